#include "processor/ProcessorState.h"

#include "loading/SafeXml.h"
#include "loading/SampleLoader.h"
#include "presets/ParameterCapture.h"
#include "presets/StateNumbers.h"
#include "processor/VorloAudioProcessor.h"

#include <cmath>

namespace
{
constexpr juce::uint32 blobMagic = 0x21324356;

const juce::Identifier instancePresetsType("INSTANCE_PRESETS");
const juce::Identifier ccMappingsType("CCMappings");
const juce::Identifier mappingType("Mapping");
const juce::Identifier controlProperty("control");
const juce::Identifier ccProperty("cc");
const juce::Identifier paramType("PARAM");
const juce::Identifier valueProperty("value");
const juce::Identifier loadedFileProperty("loadedFile");
const juce::Identifier slicePositionsProperty("slicePositions");
const juce::Identifier joltPreviousModeProperty("joltPreviousMode");
const juce::Identifier ccMappingsProperty("ccMappings");
const char* const stateFormatVersionAttribute = "stateFormatVersion";

bool isPositiveInteger(const juce::String& text)
{
    const auto trimmed = text.trim();
    return trimmed.isNotEmpty() && trimmed.containsOnly("0123456789") && StateNumbers::parseInt(trimmed) > 0;
}

// Host data can carry any text for a parameter value; a non-finite one would reach the audio
// thread (and integer conversions of it are undefined), so it falls back to the default.
void dropNonFiniteParameterValues(juce::ValueTree& state)
{
    for (auto child : state)
        if (child.hasType(paramType) && child.hasProperty(valueProperty) &&
            !std::isfinite(static_cast<double>(child[valueProperty])))
            child.removeProperty(valueProperty, nullptr);
}
} // namespace

std::unique_ptr<juce::XmlElement> ProcessorState::parseBlob(const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 8)
        return {};

    const auto* bytes = static_cast<const char*>(data);
    if (juce::ByteOrder::littleEndianInt(bytes) != blobMagic)
        return {};

    const auto storedLength = static_cast<int>(juce::ByteOrder::littleEndianInt(bytes + 4));
    if (storedLength <= 0)
        return {};

    const auto textLength = static_cast<size_t>(juce::jmin(sizeInBytes - 8, storedLength));
    return SafeXml::parseBytes(bytes + 8, textLength);
}

juce::String ProcessorState::formatSlicePositions(const std::vector<float>& positions)
{
    juce::StringArray parts;
    for (const auto position : positions)
        parts.add(juce::String(static_cast<double>(position), 6));
    return parts.joinIntoString(",");
}

std::vector<float> ProcessorState::parseSlicePositions(const juce::String& text)
{
    std::vector<float> positions;
    if (text.isEmpty())
        return positions;

    const auto tokens = juce::StringArray::fromTokens(text, ",", "");
    positions.reserve(static_cast<size_t>(tokens.size()));
    for (const auto& token : tokens)
    {
        const auto value = token.getDoubleValue();
        positions.push_back(std::isfinite(value) ? static_cast<float>(value) : 0.0f);
    }
    return positions;
}

juce::String ProcessorState::formatCCMappings(const juce::ValueTree& mappings)
{
    juce::String text;
    for (const auto& child : mappings)
    {
        if (!child.hasProperty(controlProperty) || !child.hasProperty(ccProperty))
            continue;
        if (text.isNotEmpty())
            text << ";";
        text << StateNumbers::toInt(child[controlProperty]) << ":" << StateNumbers::toInt(child[ccProperty]);
    }
    return text;
}

juce::ValueTree ProcessorState::parseCCMappings(const juce::String& text)
{
    juce::ValueTree mappings(ccMappingsType);
    for (const auto& part : juce::StringArray::fromTokens(text, ";", ""))
    {
        auto fields = juce::StringArray::fromTokens(part, ":", "");
        fields.removeEmptyStrings(false);
        if (fields.size() != 2)
            continue;

        juce::ValueTree mapping(mappingType);
        mapping.setProperty(controlProperty, StateNumbers::parseInt(fields[0]), nullptr);
        mapping.setProperty(ccProperty, StateNumbers::parseInt(fields[1]), nullptr);
        mappings.appendChild(mapping, nullptr);
    }
    return mappings;
}

void ProcessorState::save(VorloAudioProcessor& processor, juce::MemoryBlock& destination)
{
    auto state = processor.getValueTreeState().copyState();

    // Slices belong to a sample; without one there are none to keep. A sample whose file has
    // gone missing still counts, so its slices survive until the file is back.
    const auto& path = processor.getLastLoadedFilePath();
    const bool sampleLoaded = path.isNotEmpty() || processor.getPlayer().getBufferLength() > 0;
    const auto slices =
        sampleLoaded ? formatSlicePositions(processor.getPlayer().getSlicePositions()) : juce::String();

    if (path.isNotEmpty())
        state.setProperty(loadedFileProperty, path, nullptr);
    else
        state.removeProperty(loadedFileProperty, nullptr);

    if (slices.isNotEmpty())
        state.setProperty(slicePositionsProperty, slices, nullptr);
    else
        state.removeProperty(slicePositionsProperty, nullptr);

    state.setProperty(joltPreviousModeProperty, processor.getJoltPreviousMode(), nullptr);

    const auto instance = processor.getInstancePresets().copyState();
    if (instance.isValid())
    {
        state.removeChild(state.getChildWithName(instancePresetsType), nullptr);
        state.appendChild(instance, nullptr);
    }

    auto xml = state.createXml();
    if (xml == nullptr)
        return;

    xml->setAttribute(stateFormatVersionAttribute, 1);
    const auto mappings = formatCCMappings(processor.getCCLearnManager().getState());
    if (mappings.isNotEmpty())
        xml->setAttribute(ccMappingsProperty, mappings);

    juce::AudioProcessor::copyXmlToBinary(*xml, destination);
}

void ProcessorState::restore(VorloAudioProcessor& processor, const void* data, int sizeInBytes)
{
    const auto xml = parseBlob(data, sizeInBytes);
    if (xml == nullptr)
        return;

    if (!isPositiveInteger(xml->getStringAttribute(stateFormatVersionAttribute)))
    {
        processor.resetPlaybackStateAfterLoad();
        return;
    }

    processor.discardDeferredChanges();
    // However the restore ends, changes that blocks derived from the state it replaced are dropped.
    const juce::ScopeGuard finishRestore{[&processor] { processor.finishStateRestore(); }};
    processor.setHostStateRestored(false);
    int mode = processor.getJoltMode();
    int previous = xml->hasAttribute(joltPreviousModeProperty.toString())
                       ? StateNumbers::parseInt(xml->getStringAttribute(joltPreviousModeProperty.toString()))
                       : processor.getJoltMode();

    const auto parameterType = processor.getValueTreeState().state.getType();
    const auto whole = juce::ValueTree::fromXml(*xml);
    juce::ValueTree state;
    if (whole.hasType(parameterType))
    {
        state = whole;
    }
    else if (xml->getTagName().equalsIgnoreCase(parameterType.toString()))
    {
        // A tag differing only in case still restores under the parameter tree's own type.
        state = juce::ValueTree(parameterType);
        state.copyPropertiesAndChildrenFrom(whole, nullptr);
    }

    auto presets = state.getChildWithName(instancePresetsType);
    if (!presets.isValid())
        presets = whole.getChildWithName(instancePresetsType);
    presets = presets.createCopy(); // the state's own child is removed below

    if (state.isValid())
    {
        const auto mappings = parseCCMappings(xml->getStringAttribute(ccMappingsProperty.toString()));
        if (mappings.getNumChildren() > 0)
            processor.getCCLearnManager().setState(mappings);
        else if (const auto child = state.getChildWithName(ccMappingsType); child.isValid())
            processor.getCCLearnManager().setState(child);

        state.removeChild(state.getChildWithName(ccMappingsType), nullptr);
        state.removeChild(state.getChildWithName(instancePresetsType), nullptr);
        state.removeProperty(ccMappingsProperty, nullptr);
        if (state.hasProperty(joltPreviousModeProperty))
            previous = StateNumbers::toInt(state[joltPreviousModeProperty]);
        dropNonFiniteParameterValues(state);

        processor.getValueTreeState().replaceState(state);

        processor.setHostStateRestored(true);
        mode = processor.params().asInt(Param::joltKnobMode) + 1;
    }

    auto path = xml->getStringAttribute(loadedFileProperty.toString());
    if (path.isEmpty() && state.isValid())
        path = state[loadedFileProperty].toString();
    previous = JoltModeController::clampMode(previous);
    mode = JoltModeController::clampMode(mode);

    if (path.isNotEmpty())
    {
        reloadSample(processor, path, processor.wasHostStateRestored());

        auto slices = xml->getStringAttribute(slicePositionsProperty.toString());
        if (slices.isEmpty() && state.isValid())
            slices = state[slicePositionsProperty].toString();
        const auto positions = parseSlicePositions(slices);
        if (!positions.empty())
        {
            processor.getPlayer().setSlicePositions(positions);
            // The count follows the slices the state brought, so nothing divides them again.
            if (auto* count = processor.params().parameter(Param::numSlices))
                count->setValueNotifyingHost(
                    count->convertTo0to1(static_cast<float>(processor.getPlayer().getNumSlices())));
        }

        processor.setLastLoadedFilePath(path);
    }

    processor.setJoltPreviousMode(previous);
    processor.setJoltMode(mode, true);
    processor.resetPlaybackStateAfterLoad();

    // Last, once every parameter the restore sets is set: the active slots take what now plays.
    processor.getInstancePresets().restore(presets, {ParameterCapture::capture(processor.getValueTreeState()),
                                                     processor.getCCLearnManager().getState(),
                                                     processor.getDefaultState()});
}

bool ProcessorState::reloadSample(VorloAudioProcessor& processor, const juce::String& path,
                                  bool keepSourceTempo)
{
    if (!juce::File::isAbsolutePath(path))
        return false;

    const juce::File file(path);
    auto loaded =
        SampleLoader::load(processor.getFormatManager(), file, processor.getPlayer().getNumSlices());
    if (!loaded.success || loaded.buffer.getNumSamples() <= 0)
        return false;

    auto audio = std::make_shared<const juce::AudioBuffer<float>>(std::move(loaded.buffer));
    // Both the playing and the unrendered copy become the file's audio, even over a stretched render.
    processor.getPlayer().installBuffer(audio, loaded.sampleRate);
    processor.getPlayer().setOriginalBuffer(std::move(audio));

    // The saved parameters already hold the tempo the user had for this sample; a guess would
    // overwrite it. Only a state without parameters takes the guess.
    if (!keepSourceTempo && loaded.detectedBPM > 0.0)
        if (auto* sourceBpm = processor.params().parameter(Param::sourceBPM))
            sourceBpm->setValueNotifyingHost(
                sourceBpm->convertTo0to1(static_cast<float>(loaded.detectedBPM)));

    // The state brings its own slices; until they are set, the count the parameters ask for.
    processor.getPlayer().resetSlicesEvenly(processor.getPlayer().getNumSlices());
    // The restore sets the saved slices next and then tells the host the final step count; an
    // interim one could reach the host after the final one.
    processor.setJoltMode(processor.getJoltMode(), false);
    processor.setLastLoadedFilePath(file.getFullPathName());
    return true;
}
