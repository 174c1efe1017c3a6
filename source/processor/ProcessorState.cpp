#include "processor/ProcessorState.h"

#include "loading/SampleLoader.h"
#include "presets/ParameterCapture.h"
#include "processor/HostState.h"
#include "processor/VorloAudioProcessor.h"

namespace
{
const juce::Identifier instancePresetsType("INSTANCE_PRESETS");
const juce::Identifier loadedFileProperty("loadedFile");
} // namespace

void ProcessorState::save(VorloAudioProcessor& processor, juce::MemoryBlock& destination)
{
    HostState state;
    state.formatVersion = HostState::currentFormatVersion;
    state.parameters = processor.getValueTreeState().copyState();
    state.loadedFile = processor.getLastLoadedFilePath();

    // Slices belong to a sample; without one there are none to keep. A sample whose file has
    // gone missing still counts, so its slices survive until the file is back.
    if (state.loadedFile.isNotEmpty() || processor.getPlayer().getBufferLength() > 0)
        state.slicePositions = processor.getPlayer().getSlicePositions();

    state.joltPreviousMode = processor.getJoltPreviousMode();

    state.instancePresets = processor.getInstancePresets().copyState();
    // A second slots child that an earlier state left in the parameters gives way to the live slots.
    if (state.instancePresets.isValid())
        state.parameters.removeChild(state.parameters.getChildWithName(instancePresetsType), nullptr);

    // No mappings are saved as none, which a restore reads as "leave the mappings alone".
    if (auto mappings = processor.getCCLearnManager().getState(); mappings.getNumChildren() > 0)
        state.ccMappings = mappings;

    HostState::write(state, destination);
}

void ProcessorState::restore(VorloAudioProcessor& processor, const void* data, int sizeInBytes)
{
    auto state = HostState::parse(data, sizeInBytes, processor.getValueTreeState().state.getType());
    if (!state.has_value())
        return;

    if (state->formatVersion <= 0)
    {
        processor.resetPlaybackStateAfterLoad();
        return;
    }

    processor.discardDeferredChanges();
    // However the restore ends, changes that blocks derived from the state it replaced are dropped.
    const juce::ScopeGuard finishRestore{[&processor] { processor.finishStateRestore(); }};
    processor.setHostStateRestored(false);
    int mode = processor.getJoltMode();
    int previous = state->joltPreviousMode.value_or(processor.getJoltMode());

    if (state->parameters.isValid())
    {
        if (state->ccMappings.isValid())
            processor.getCCLearnManager().setState(state->ccMappings);

        // The path goes back into the tree, which has always carried it from the state, so the
        // tree's listeners see no change of "loadedFile" when the restored file is reloaded.
        if (state->loadedFile.isNotEmpty())
            state->parameters.setProperty(loadedFileProperty, state->loadedFile, nullptr);
        processor.getValueTreeState().replaceState(state->parameters);

        processor.setHostStateRestored(true);
        mode = processor.params().asInt(Param::joltKnobMode) + 1;
    }

    const auto& path = state->loadedFile;
    previous = JoltModeController::clampMode(previous);
    mode = JoltModeController::clampMode(mode);

    if (path.isNotEmpty())
    {
        reloadSample(processor, path, processor.wasHostStateRestored());

        if (!state->slicePositions.empty())
        {
            processor.getPlayer().setSlicePositions(state->slicePositions);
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
    processor.getInstancePresets().restore(
        state->instancePresets, {ParameterCapture::capture(processor.getValueTreeState()),
                                 processor.getCCLearnManager().getState(), processor.getDefaultState()});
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
    processor.setLastLoadedFile(file.getFullPathName(), loaded.fileHash);
    return true;
}
