/*
 * Builds complete presets from the parameters, onset settings, controller mappings and tooltip
 * switch, and applies them again. Loading a slot marks it active, picks its data from the store,
 * the slot file or the defaults, applies it and stores it back. The flags applyingPreset and
 * applyingParameters block saveActivePreset meanwhile, so callbacks fired by an apply can't save a
 * half-changed state.
 */
#include "presets/PresetController.h"

#include "presets/OnsetSettingsState.h"
#include "presets/ParameterCapture.h"

namespace
{
const juce::Identifier idProperty("id");
const juce::Identifier valueProperty("value");
const juce::Identifier actualValueProperty("actualValue");
const juce::Identifier parametersType("Parameters");

int clampSlot(int slot)
{
    return juce::jlimit(1, PresetManager::numSlots, slot);
}

// Depth first, the element before its children; `visit` returns false to skip an element's children.
template <typename Visit> void walk(juce::ValueTree tree, Visit&& visit)
{
    if (!visit(tree))
        return;
    for (auto child : tree)
        walk(child, visit);
}

// Returns the first match in depth-first order, or an invalid tree. An element without an id reads
// as an empty string, so callers pass a non-empty id.
juce::ValueTree findById(const juce::ValueTree& tree, const juce::String& id)
{
    if (tree.getProperty(idProperty).toString() == id)
        return tree;
    for (const auto& child : tree)
        if (auto found = findById(child, id); found.isValid())
            return found;
    return {};
}

} // namespace

PresetController::PresetController(juce::AudioProcessorValueTreeState& state,
                                   const juce::ValueTree& defaultState, CCLearnManager& learn,
                                   PresetSlotStore& store, PresetPanel& settingsPanel)
    : parameters(state), ccLearn(learn), slots(store), panel(settingsPanel),
      defaultPresetData(buildDefaultPresetData(defaultState))
{
}

// Returns null for an element without an id or with an empty one, so container elements can be
// passed in during a walk.
juce::RangedAudioParameter* PresetController::parameterFor(const juce::ValueTree& element) const
{
    if (!element.hasProperty(idProperty))
        return nullptr;
    const auto id = element[idProperty].toString();
    return id.isEmpty() ? nullptr : parameters.getParameter(id);
}

juce::ValueTree PresetController::buildPresetParameterState() const
{
    return ParameterCapture::capture(parameters);
}

juce::ValueTree PresetController::buildOnsetSettingsState() const
{
    return OnsetSettingsState::toTree(panel.getOnsetSettings());
}

PresetManager::PresetData PresetController::buildPresetData() const
{
    PresetManager::PresetData data;
    data.parameterTree = buildPresetParameterState();
    data.onsetSettings = buildOnsetSettingsState();
    data.ccMappings = ccLearn.getState();
    data.disableTooltips = panel.areTooltipsDisabled();
    return data;
}

PresetManager::PresetData PresetController::buildDefaultPresetData(const juce::ValueTree& defaultState) const
{
    // Copied first, because the walk writes into the elements and would otherwise change the
    // caller's tree.
    auto state = defaultState.createCopy();
    walk(state,
         [this](juce::ValueTree element)
         {
             // These elements keep the values they came with; applying a preset ignores them
             // anyway.
             if (ParameterCapture::isEphemeralParam(element[idProperty].toString()))
                 return true;
             if (const auto* parameter = parameterFor(element))
             {
                 const float normalised = parameter->getDefaultValue();
                 element.setProperty(valueProperty, static_cast<double>(normalised), nullptr);
                 element.setProperty(actualValueProperty,
                                     static_cast<double>(parameter->convertFrom0to1(normalised)), nullptr);
             }
             return true;
         });

    // A fresh preset starts at unity gain, undecimated, with flat stutter ramps.
    for (const char* id : {"outputVolume", "decimation", "stutterVolStart", "stutterVolEnd",
                           "stutterPitchStart", "stutterPitchEnd"})
    {
        auto element = findById(state, id);
        const auto* parameter = parameters.getParameter(id);
        // An id missing from the tree or from the parameters is skipped, not added.
        if (!element.isValid() || parameter == nullptr)
            continue;
        // Both fields must describe the same plain zero. On a linear range of -60 to 12 the
        // normalised value is 60/72, about 0.833, while actualValue is 0.
        element.setProperty(valueProperty, static_cast<double>(parameter->convertTo0to1(0.0f)), nullptr);
        element.setProperty(actualValueProperty, 0.0, nullptr);
    }

    // ccMappings stays unset, so applying the defaults leaves the current controller mappings in
    // place.
    PresetManager::PresetData data;
    data.parameterTree = state;
    data.onsetSettings = buildOnsetSettingsState();
    return data;
}

void PresetController::applyPresetParameters(const juce::ValueTree& tree)
{
    ParameterCapture::apply(parameters, tree, ParameterCapture::ValueField::presetValue);
}

void PresetController::applyOnsetSettings(const juce::ValueTree& tree)
{
    // Starts from what the panel shows, so settings the tree lacks keep their current values.
    const auto settings = OnsetSettingsState::applyTree(tree, panel.getOnsetSettings());
    // The setter puts back the earlier value on leaving, so this also nests correctly inside
    // applyPresetData.
    const juce::ScopedValueSetter<bool> quiet(applyingParameters, true);
    panel.showOnsetSettings(settings);
}

void PresetController::applyPresetData(const PresetManager::PresetData& data)
{
    // Covers the whole function, including the callbacks for mappings and tooltips, and is lifted
    // on return.
    const juce::ScopedValueSetter<bool> applying(applyingPreset, true);

    if (data.parameterTree.isValid())
    {
        const juce::ScopedValueSetter<bool> quiet(applyingParameters, true);
        auto tree = data.parameterTree;
        // Peels off up to two "Parameters" wrappers by taking the first child: Parameters,
        // Parameters, state becomes state. A tree of another type or an empty wrapper stays as it
        // is.
        for (int i = 0; i < 2; ++i)
            if (tree.hasType(parametersType) && tree.getNumChildren() > 0)
                tree = tree.getChild(0);
        applyPresetParameters(tree);
    }

    if (data.onsetSettings.isValid())
        applyOnsetSettings(data.onsetSettings);
    if (data.ccMappings.isValid())
        ccLearn.setState(data.ccMappings);

    panel.showTooltipsDisabled(data.disableTooltips);
    if (onTooltipsChanged)
        onTooltipsChanged();
}

void PresetController::loadPresetSlot(int slot)
{
    slot = clampSlot(slot);
    activePresetIndex = slot;
    panel.showPresetSlot(slot);
    slots.setActivePresetIndex(slot);

    // The store comes first because it can hold changes that were never written to the slot file.
    auto data = PresetManager::deserializePreset(slots.copyPresetSlot(slot));
    if (!data)
        data = PresetManager().loadPreset(slot);
    if (!data)
        data = defaultPresetData;

    applyPresetData(*data);
    // Stores the preset as loaded, not a fresh capture, so a slot filled from its file or the
    // defaults now has an entry of its own.
    slots.setPresetSlot(slot, *data);
}

// Shows a slot without loading it: its parameters and controller mappings are not applied, just
// its onset settings and tooltip switch. If the store holds no readable preset for the slot, only
// the slot number changes.
void PresetController::adoptActiveSlot(int slot)
{
    slot = clampSlot(slot);
    activePresetIndex = slot;
    panel.showPresetSlot(slot);
    slots.setActivePresetIndex(slot);
    if (const auto data = PresetManager::deserializePreset(slots.copyPresetSlot(slot)))
    {
        const juce::ScopedValueSetter<bool> applying(applyingPreset, true);
        if (data->onsetSettings.isValid())
            applyOnsetSettings(data->onsetSettings);
        panel.showTooltipsDisabled(data->disableTooltips);
        if (onTooltipsChanged)
            onTooltipsChanged();
    }
}

// Any one of three conditions is enough; the callback is optional, and without it only the two
// flags count.
bool PresetController::savingSuppressed() const
{
    return applyingPreset || applyingParameters || (parameterApplySuppressed && parameterApplySuppressed());
}

void PresetController::saveActivePreset(bool writeFile)
{
    if (savingSuppressed())
        return;

    // Built once, so the store and the file receive the same snapshot.
    const auto data = buildPresetData();
    slots.setPresetSlot(activePresetIndex, data);
    slots.setActivePresetIndex(activePresetIndex);
    if (writeFile && activePresetIndex >= 1 && activePresetIndex <= PresetManager::numSlots)
        PresetManager().savePreset(activePresetIndex, data);
}

void PresetController::presetSlotClicked(int slot)
{
    // With slot 2 active, clicking 5 loads slot 5, while clicking 2 saves it to the store and its
    // file. During an apply a click on the active slot loads as well, since a save would be
    // dropped.
    if (slot != activePresetIndex || applyingPreset)
    {
        loadPresetSlot(slot);
        if (onActiveSlotChanged)
            onActiveSlotChanged();
        return;
    }
    saveActivePreset(true);
}

void PresetController::initializePreset(int slot)
{
    slot = clampSlot(slot);
    // Overwrites the stored slot whether or not it is active; the slot file is not touched.
    slots.setPresetSlot(slot, defaultPresetData);
    // Only the active slot is in use, so resetting another one must not change the current sound
    // or panel.
    if (slot == activePresetIndex)
    {
        applyPresetData(defaultPresetData);
        slots.setActivePresetIndex(activePresetIndex);
    }
}
