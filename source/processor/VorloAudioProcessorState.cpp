#include "processor/VorloAudioProcessor.h"

#include "loading/SampleLoader.h"
#include "presets/ParameterCapture.h"
#include "processor/InstrumentSession.h"

namespace
{
const juce::Identifier instancePresetsType("INSTANCE_PRESETS");
const juce::Identifier loadedFileProperty("loadedFile");
} // namespace

HostState VorloAudioProcessor::captureHostState()
{
    HostState state;
    state.formatVersion = HostState::currentFormatVersion;
    state.parameters = parameters.copyState();
    state.loadedFile = getLastLoadedFilePath();
    if (state.loadedFile.isNotEmpty())
    {
        state.loadedFileHash = getLastLoadedFileHash();
        state.loadedFileSize = getLastLoadedFileSize();
    }

    // Slices belong to a sample; without one there are none to keep. A sample whose file has
    // gone missing still counts, so its slices survive until the file is back.
    if (state.loadedFile.isNotEmpty() || player.getBufferLength() > 0)
        state.slicePositions = player.getSlicePositions();

    state.joltPreviousMode = getJoltPreviousMode();

    state.instancePresets = instancePresets.copyState();
    // A second slots child that an earlier state left in the parameters gives way to the live slots.
    if (state.instancePresets.isValid())
        state.parameters.removeChild(state.parameters.getChildWithName(instancePresetsType), nullptr);

    // No mappings are saved as none, which a restore reads as "leave the mappings alone".
    if (auto mappings = ccLearnManager.getState(); mappings.getNumChildren() > 0)
        state.ccMappings = mappings;

    return state;
}

void VorloAudioProcessor::getStateInformation(juce::MemoryBlock& destination)
{
    putBackEchoedReports();
    HostState::write(captureHostState(), destination);
}

void VorloAudioProcessor::setStateInformation(const void* data, int sizeInBytes)
{
    if (auto state = HostState::parse(data, sizeInBytes, parameters.state.getType()))
        applyHostState(*state);
    // A restore on the message thread is taken up at once, so a window opened next shows it; one
    // on another thread at the session's next tick.
    if (juce::MessageManager::existsAndIsCurrentThread())
        session->takeUpHostRestore();
}

void VorloAudioProcessor::applyHostState(HostState& state)
{
    if (state.formatVersion <= 0)
    {
        resetPlaybackStateAfterLoad();
        return;
    }

    beginStateRestore();
    // However the restore ends, changes that blocks derived from the state it replaced are dropped.
    const juce::ScopeGuard finishRestore{[this] { finishStateRestore(); }};
    setHostStateRestored(false);
    int mode = getJoltMode();
    int previous = state.joltPreviousMode.value_or(getJoltMode());

    if (state.parameters.isValid())
    {
        if (state.ccMappings.isValid())
            ccLearnManager.setState(state.ccMappings);

        // The path goes back into the tree, which has always carried it from the state, so the
        // tree's listeners see no change of "loadedFile" when the restored file is reloaded.
        if (state.loadedFile.isNotEmpty())
            state.parameters.setProperty(loadedFileProperty, state.loadedFile, nullptr);
        parameters.replaceState(state.parameters);

        setHostStateRestored(true);
        mode = handles.asInt(Param::joltKnobMode) + 1;
    }

    const auto& path = state.loadedFile;
    previous = JoltModeController::clampMode(previous);
    mode = JoltModeController::clampMode(mode);

    if (path.isNotEmpty())
    {
        // A file that cannot be read keeps what the state knew of it, so it can be looked for and
        // a save until then keeps it too. One that is gone also takes the break from before the
        // restore out of the player: that break is not this session's, and slices laid over it
        // would be thinned to its length. The slices then wait, as saved, for the file.
        if (!reloadSample(path, wasHostStateRestored()))
        {
            setLastLoadedFile(path, state.loadedFileHash, state.loadedFileSize);
            if (juce::File::isAbsolutePath(path) && !juce::File(path).exists())
            {
                player.installBuffer(nullptr, player.getSourceSampleRate());
                player.setOriginalBuffer(nullptr);
            }
        }

        if (!state.slicePositions.empty())
            installSlices(state.slicePositions);

        setLastLoadedFilePath(path);
    }

    setJoltPreviousMode(previous);
    setJoltMode(mode, true);
    resetPlaybackStateAfterLoad();

    // Last, once every parameter the restore sets is set: the active slots take what now plays.
    instancePresets.restore(state.instancePresets,
                            {ParameterCapture::capture(parameters), ccLearnManager.getState(), defaultState});
}

bool VorloAudioProcessor::reloadSample(const juce::String& path, bool keepSourceTempo)
{
    if (!juce::File::isAbsolutePath(path))
        return false;

    const juce::File file(path);
    auto loaded = SampleLoader::load(formatManager, file, player.getNumSlices());
    if (!loaded.success || loaded.buffer.getNumSamples() <= 0)
        return false;

    auto audio = std::make_shared<const juce::AudioBuffer<float>>(std::move(loaded.buffer));
    // Both the playing and the unrendered copy become the file's audio, even over a stretched render.
    player.installBuffer(audio, loaded.sampleRate);
    player.setOriginalBuffer(std::move(audio));

    // The saved parameters already hold the tempo the user had for this sample; a guess would
    // overwrite it. Only a state without parameters takes the guess.
    if (!keepSourceTempo && loaded.detectedBPM > 0.0)
        if (auto* sourceBpm = handles.parameter(Param::sourceBPM))
            sourceBpm->setValueNotifyingHost(
                sourceBpm->convertTo0to1(static_cast<float>(loaded.detectedBPM)));

    // The state brings its own slices; until they are set, the count the parameters ask for.
    player.resetSlicesEvenly(player.getNumSlices());
    // The restore sets the saved slices next and then tells the host the final step count; an
    // interim one could reach the host after the final one.
    setJoltMode(getJoltMode(), false);
    setLastLoadedFile(file.getFullPathName(), loaded.fileHash, loaded.fileSize);
    return true;
}
