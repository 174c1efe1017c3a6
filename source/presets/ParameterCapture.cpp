/*
 * Converts between live parameters and a tree of elements with an id and values. capture works on
 * a copy of the state, adds both value forms and then prunes it; apply walks a tree, lets
 * requestedValue settle on one normalised number per element and sets the parameters that differ.
 * markValuesPlain prepares a tree with plain values so that apply reads them as plain under either
 * ValueField.
 */
#include "presets/ParameterCapture.h"

#include "presets/StateNumbers.h"

#include <cmath>

namespace ParameterCapture
{
namespace
{
const juce::Identifier idProperty("id");
const juce::Identifier valueProperty("value");
const juce::Identifier actualValueProperty("actualValue");

// Below what a float normalised value can resolve after a plain round trip through a skewed range.
constexpr float sameValueTolerance = 1.0e-6f;

// Depth first, the element before its children; `visit` returns false to skip an element's children.
template <typename Tree, typename Visit> void walk(Tree tree, Visit&& visit)
{
    if (!visit(tree))
        return;
    for (auto child : tree)
        walk(child, visit);
}

// Treats a missing property and a NaN or infinite one alike, so callers can fall back to another
// field.
std::optional<double> finiteProperty(const juce::ValueTree& element, const juce::Identifier& name)
{
    if (!element.hasProperty(name))
        return std::nullopt;
    const auto value = StateNumbers::toDouble(element[name]);
    return std::isfinite(value) ? std::optional<double>(value) : std::nullopt;
}

float normalisedFromPlain(const juce::RangedAudioParameter& parameter, double plain)
{
    const auto& range = parameter.getNormalisableRange();
    // Limits the plain value to the range before converting: with a range of -60 to 6, a stored 12
    // becomes 6 and normalises to 1.
    const auto held = juce::jlimit(range.start, range.end, static_cast<float>(plain));
    return juce::jlimit(0.0f, 1.0f, parameter.convertTo0to1(held));
}

bool holds(const juce::RangedAudioParameter& parameter, float normalised)
{
    return std::abs(parameter.getValue() - normalised) <= sameValueTolerance;
}
} // namespace

bool isEphemeralParam(const juce::String& id)
{
    return id == "sequencerEnabled";
}

bool isSampleSpecificParam(const juce::String& id)
{
    return id == "sourceBPM" || id == "pitchPreserve" || id == "playbackMode" || id == "numSlices";
}

void writeValues(juce::ValueTree& element, const juce::RangedAudioParameter& parameter)
{
    const float normalised = parameter.getValue();
    element.setProperty(valueProperty, static_cast<double>(normalised), nullptr);
    element.setProperty(actualValueProperty, static_cast<double>(parameter.convertFrom0to1(normalised)),
                        nullptr);
}

juce::ValueTree capture(juce::AudioProcessorValueTreeState& parameters)
{
    // copyState flushes the parameter values into the tree under the tree's own lock.
    auto state = parameters.copyState();

    // The first pass only writes values; elements are removed afterwards, when no walk is
    // iterating over them.
    walk(state,
         [&parameters](juce::ValueTree element)
         {
             if (!element.hasProperty(idProperty))
                 return true;
             const auto id = element[idProperty].toString();
             if (isEphemeralParam(id))
                 return false;
             if (const auto* parameter = id.isEmpty() ? nullptr : parameters.getParameter(id))
                 writeValues(element, *parameter);
             return true;
         });

    // The sound only: what a host state keeps on the root (the sample, its slices, the format
    // version, the Jolt memory) stays out, or a capture would depend on how the state came about.
    state.removeAllProperties(nullptr);

    // Runs backwards so that a removal doesn't shift the indices still to be checked. Only direct
    // children of the root are looked at, and those without an id go too.
    for (int i = state.getNumChildren(); --i >= 0;)
    {
        const auto child = state.getChild(i);
        const auto id = child[idProperty].toString();
        if (!child.hasProperty(idProperty) || isSampleSpecificParam(id) || isEphemeralParam(id))
            state.removeChild(i, nullptr);
    }
    return state;
}

std::optional<float> requestedValue(const juce::ValueTree& element,
                                    const juce::RangedAudioParameter& parameter, ValueField meaningOfValue)
{
    // A finite actualValue wins whatever the value field holds or means.
    if (const auto plain = finiteProperty(element, actualValueProperty))
        return normalisedFromPlain(parameter, *plain);

    const auto value = finiteProperty(element, valueProperty);
    if (!value)
        return std::nullopt;
    // With presetValue, 0.5 is already normalised and returned as it is. With plainValue on a
    // linear range of 0 to 10, the same 0.5 is plain and gives 0.05. Both ends count as
    // normalised, so a preset value of 1 means the top of the range.
    if (meaningOfValue == ValueField::presetValue && *value >= 0.0 && *value <= 1.0)
        return static_cast<float>(*value);
    return normalisedFromPlain(parameter, *value);
}

int apply(juce::AudioProcessorValueTreeState& parameters, const juce::ValueTree& tree,
          ValueField meaningOfValue)
{
    int moved = 0;
    walk(tree,
         [&](const juce::ValueTree& element)
         {
             const auto id = element[idProperty].toString();
             // Returning true passes over this element but still visits its children.
             if (id.isEmpty() || isSampleSpecificParam(id) || isEphemeralParam(id))
                 return true;
             auto* parameter = parameters.getParameter(id);
             if (parameter == nullptr)
                 return true;

             const auto normalised = requestedValue(element, *parameter, meaningOfValue);
             // Skipping held values spares the host needless change messages. If an id occurs
             // twice, each element is applied in turn, so the last one wins and both may count as
             // moved.
             if (normalised && !holds(*parameter, *normalised))
             {
                 parameter->setValueNotifyingHost(*normalised);
                 ++moved;
             }
             return true;
         });
    return moved;
}

void markValuesPlain(juce::ValueTree& tree)
{
    walk(tree,
         [](juce::ValueTree element)
         {
             // An existing actualValue is left alone. Without this step a plain 0.5 applied as a
             // presetValue would be taken for a normalised position.
             if (element.hasProperty(idProperty) && !element.hasProperty(actualValueProperty))
                 if (const auto plain = finiteProperty(element, valueProperty))
                     element.setProperty(actualValueProperty, *plain, nullptr);
             return true;
         });
}
} // namespace ParameterCapture
