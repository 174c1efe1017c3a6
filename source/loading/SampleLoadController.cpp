/*
 * Takes a sample from a dropped file or the built-in break to the player. attemptFilePreload()
 * starts a worker, whose result reaches preloadFinished(); that either installs at once through
 * finishLoad() or parks the result in pendingResult until the pitch coordinator calls
 * loadRenderFinished(). Each load raises loadRequestId, and results or renders carrying another
 * number are dropped. The old break stays installed until finishLoad(), so its settings are held
 * in playingFileState meanwhile.
 */
#include "loading/SampleLoadController.h"

#include "engine/SliceMap.h"
#include "loading/AudioFileTypes.h"
#include "loading/ExampleBreak.h"

#include <cmath>

namespace
{
using Setting = SampleSettings::Setting;

constexpr int urgentSaveDelayMs = 100;
constexpr int playingSaveDelayMs = 5000;
constexpr int stoppedSaveDelayMs = 1000;
// installAudio() turns this into a fraction of the audio: 0.05 s of a 2 s sample is 0.025.
constexpr double minimumSliceSeconds = 0.05;

juce::File fileAt(const juce::String& path)
{
    return juce::File::isAbsolutePath(path) ? juce::File(path) : juce::File();
}
} // namespace

SampleLoadController::SampleLoadController(AudioInstaller& p, SampleSettings& s,
                                           PitchPreserveCoordinator& pitch)
    : player(p), settings(s), pitchPreserve(pitch)
{
    pitchPreserve.onLoadRenderFinished = [this](juce::int64 requestId, SharedAudioBuffer render)
    { return loadRenderFinished(requestId, std::move(render)); };
}

SampleLoadController::~SampleLoadController()
{
    // The callback captures this, and the coordinator is held by reference and may live on;
    // clearing it before cancel() keeps a late render from reaching a dying object.
    pitchPreserve.onLoadRenderFinished = nullptr;
    if (pendingResult != nullptr)
        pitchPreserve.cancel();
    FilePreloadThread::retire(std::move(preloadWorker));
}

bool SampleLoadController::isAudioFile(const juce::File& file)
{
    return AudioFileTypes::isAudioFile(file);
}

bool SampleLoadController::isInterestedInFileDrag(const juce::StringArray& paths)
{
    for (const auto& path : paths)
        if (isAudioFile(fileAt(path)))
            return true;
    return false;
}

// Stops at the first path whose load starts; later ones are ignored. True means started, not
// loaded.
bool SampleLoadController::filesDropped(const juce::StringArray& paths)
{
    for (const auto& path : paths)
        if (attemptFilePreload(fileAt(path)))
            return true;
    return false;
}

bool SampleLoadController::attemptFilePreload(const juce::File& file)
{
    if (!isAudioFile(file))
        return false;

    // The worker reads the slice store: edits still waiting to be written must be there first, or
    // loading the file that is loaded would bring back its slices from before them.
    if (sliceStore.isSavePending())
        sliceStore.saveImmediately();

    FilePreloadThread::retire(std::move(preloadWorker));
    if (pendingResult != nullptr)
    {
        pitchPreserve.cancel(); // the render of the load this one replaces
        pendingResult.reset();
    }

    preloadInProgress = true;
    ++loadRequestId;
    // Left by an earlier keeping load; attemptFilePreloadKeeping() fills them again after this
    // method returns.
    keptSlices.clear();
    restoresWhenLoadStarted = hostRestoreCount ? hostRestoreCount() : 0;
    // The worker may outlive this controller; a callback that finds the reference gone drops its
    // result.
    juce::WeakReference<SampleLoadController> self(this);
    preloadWorker = std::make_unique<FilePreloadThread>(
        file, player.getNumSlices(),
        [self](std::shared_ptr<PreloadResult> result)
        {
            if (auto* controller = self.get())
                controller->preloadFinished(std::move(result));
        },
        loadRequestId);
    preloadWorker->startThread();
    if (onBusyChanged)
        onBusyChanged(true);
    return true;
}

bool SampleLoadController::attemptFilePreloadKeeping(const juce::File& file,
                                                     std::vector<float> slicePositions)
{
    if (!attemptFilePreload(file))
        return false;
    // Only now is the new number known. Setting both after the start is in time, as the worker
    // posts its result to the message thread instead of calling back directly.
    keepingRequestId = loadRequestId;
    keptSlices = std::move(slicePositions);
    return true;
}

// Matching by number means the mark needs no reset: the next load has another number. 0 stands for
// no such load.
bool SampleLoadController::keepsPlayingState(const PreloadResult& result) const
{
    return result.requestId == keepingRequestId && keepingRequestId != 0;
}

// Skips the worker and hands preloadFinished() a ready result. Raising the number disowns a file
// load still running, and with no file hash scheduleSaveFileState() stores nothing for the break.
void SampleLoadController::loadExampleBreak()
{
    auto result = std::make_shared<PreloadResult>();
    result->success = true;
    result->sampleRate = ExampleBreak::sampleRate;
    result->buffer = ExampleBreak::synthesise();
    result->detectedBPM = ExampleBreak::tempo;
    result->slicePositions = SliceMap::evenPositions(ExampleBreak::numSlices);
    result->requestId = ++loadRequestId;
    preloadFinished(std::move(result));
}

void SampleLoadController::preloadFinished(std::shared_ptr<PreloadResult> result)
{
    if (result == nullptr || result->requestId != loadRequestId)
        return; // a newer load is running
    // A failed or overtaken load leaves the installed audio and its settings untouched. Only a
    // true failure is reported, with a flag telling whether the file is gone.
    if (!result->success || supersededByARestore())
    {
        const bool failed = !result->success && !supersededByARestore();
        endBusy(); // the break that plays stays
        if (failed && onLoadFailed && result->file != juce::File())
            onLoadFailed(result->file, !result->file.exists());
        return;
    }

    // Until the render is in, the playing break's edits are stored with its own settings.
    playingFileState = buildSampleState();
    const bool keeping = keepsPlayingState(*result);
    // playingFileState has to be taken before this, which already overwrites the tempo of the
    // break still playing. A detected tempo of 0 leaves the setting alone.
    if (result->detectedBPM > 0.0 && !keeping)
        settings.set(Setting::sourceBpm, static_cast<float>(result->detectedBPM));

    // Installs unstretched audio right away; if the file's stored state turns preservation on,
    // finishLoad() asks for a render afterwards.
    if (!settings.isOn(Setting::pitchPreserve))
    {
        finishLoad(nullptr, *result, PitchHandling::notHandled);
        return;
    }

    // A tempo the user stored for this file beats the guess from its name or length.
    const auto& stored = keeping ? juce::ValueTree() : result->parameterState;
    const float source = stored.hasProperty("sourceBPM") ? static_cast<float>(stored["sourceBPM"])
                                                         : settings.value(Setting::sourceBpm);
    const float target = settings.value(Setting::targetBpm);
    if (!PitchPreserveCoordinator::needsRender(source, target))
    {
        finishLoad(nullptr, *result, PitchHandling::sameTempo);
        // Comes after finishLoad(), which forgets the rendered tempi.
        if (source > 0.0f && target > 0.0f)
            pitchPreserve.recordRenderedTempi(source, target);
        return;
    }

    // Parks the audio until its render arrives. onBusyChanged(false) is not sent here, so
    // listeners stay busy through the render.
    pendingResult = result;
    preloadInProgress = false;
    FilePreloadThread::retire(std::move(preloadWorker));
    pitchPreserve.renderForLoad(result->buffer, result->sampleRate, source, target, result->requestId);
}

// Returns whether the render was used. A render for load 4 that comes in after load 5 has started
// is turned away.
bool SampleLoadController::loadRenderFinished(juce::int64 requestId, SharedAudioBuffer render)
{
    if (pendingResult == nullptr || requestId != loadRequestId || pendingResult->requestId != requestId)
        return false;
    // Moved into a local because endBusy() resets pendingResult while finishLoad() still works on
    // the object.
    const auto result = std::move(pendingResult);
    if (supersededByARestore())
    {
        endBusy();
        return false;
    }
    finishLoad(std::move(render), *result, PitchHandling::rendered);
    return true;
}

void SampleLoadController::finishLoad(SharedAudioBuffer render, const PreloadResult& result,
                                      PitchHandling handling)
{
    endBusy();
    if (handling != PitchHandling::rendered)
        pitchPreserve.cancel(); // a render of the break being replaced is of no use
    pitchPreserve.forgetRenderedTempi();

    // Taken before anything is swapped, as it tells installAudio() where in the old audio playback
    // stands.
    const auto snapshot = player.getPlaybackSnapshot();
    const bool playing = snapshot.voice.playing;
    const auto where = snapshot.position;
    auto unrendered = std::make_shared<const juce::AudioBuffer<float>>(result.buffer);
    bool pitchOn = false;
    {
        // scheduleSaveFileState() does nothing while this is set. Otherwise a setting changed
        // below could be saved under currentFileHash, which still names the old file. The flag
        // falls at the end of the block, before the save for the new file.
        const juce::ScopedValueSetter<bool> applying(applyingFileState, true);
        const bool keeping = keepsPlayingState(result);
        if (!keeping)
        {
            applyStoredState(result.parameterState);
            if (applyOnsetSettings && result.customSettings.isValid())
                applyOnsetSettings(result.customSettings);
        }

        // The stored state may have switched preservation off; a render would then play stretched twice.
        pitchOn = settings.isOn(Setting::pitchPreserve);
        auto audio = render != nullptr && pitchOn ? std::move(render) : unrendered;
        // Fewer than two kept positions bound no slice, so the file's own are used.
        installAudio(std::move(audio), keeping && keptSlices.size() >= 2 ? keptSlices : result.slicePositions,
                     result.sampleRate, playing, where);
        player.setOriginalBuffer(unrendered);
        if (pitchOn)
            player.setStretchedBufferActive(true);

        currentFileHash = result.fileHash;
        currentFileSize = result.fileSize;
        currentFilePath = result.file == juce::File() ? juce::String() : result.file.getFullPathName();
        if (rememberFilePath)
            rememberFilePath(currentFilePath);
    }

    // Reads the player's audio, rate and slice count, so it has to follow the install.
    updateSequencerStepDurationFromSlices();
    if (onSampleLoaded)
        onSampleLoaded({result.file,
                        result.file == juce::File() ? ExampleBreak::displayName : result.file.getFileName()});
    scheduleSaveFileState(false);

    if (pitchOn && handling == PitchHandling::notHandled)
        pitchPreserve.requestRender(); // the stored state switched preservation on
    if (handling == PitchHandling::rendered)
        pitchPreserve.scheduleSuppressionRelease(result.requestId);
    else
        pitchPreserve.releaseSuppression();
}

void SampleLoadController::installAudio(SharedAudioBuffer audio, std::vector<float> positions,
                                        double sampleRate, bool playing, const SlicePositionInfo& where)
{
    const double rate = sampleRate > 0.0 && std::isfinite(sampleRate) ? sampleRate : 44100.0;
    // Each way of installing has its own rule for the list; the slice count must match what is
    // installed, or the processor would slice the new audio evenly again.
    if (playing)
        SliceMap::makeSafe(positions);
    else if (audio->getNumSamples() > 0)
        SliceMap::normalise(positions, minimumSliceSeconds * rate / audio->getNumSamples());
    // Positions are bounds: 0, 0.25, 0.5, 0.75, 1 makes five positions and four slices.
    if (positions.size() >= 2)
        settings.set(Setting::numSlices, static_cast<float>(positions.size() - 1));

    if (playing)
    {
        // Carries the play position over; without a valid one the swap names the start of slice 0.
        player.smoothSwapToNewBuffer(std::move(audio), {std::move(positions), rate},
                                     where.valid ? where.sliceIndex : 0, where.valid ? where.fraction : 0.0f);
        return;
    }
    player.installBuffer(std::move(audio), rate);
    if (positions.size() >= 2)
        player.setSlicePositions(positions);
    player.resetPlayback(); // and no step skipped from the audio it replaced
}

// The host recalled a session while the file loaded: the restored break wins, whichever came last.
bool SampleLoadController::supersededByARestore() const
{
    return hostRestoreCount && hostRestoreCount() != restoresWhenLoadStarted;
}

// Common end of a load, good or bad. The listener is told last, when the state is already settled.
// Callers that still need the result must hold their own pointer to it.
void SampleLoadController::endBusy()
{
    preloadInProgress = false;
    pendingResult.reset();
    FilePreloadThread::retire(std::move(preloadWorker));
    if (onBusyChanged)
        onBusyChanged(false);
}

// Copies only the properties present, so a missing one leaves its setting as it is. The names must
// match those buildSampleState() writes.
void SampleLoadController::applyStoredState(const juce::ValueTree& state)
{
    if (!state.isValid())
        return;
    const std::pair<const char*, Setting> numbers[] = {
        {"sourceBPM", Setting::sourceBpm},
        {"pitchPreserve", Setting::pitchPreserve},
        {"playbackMode", Setting::playbackMode},
        {"numSlices", Setting::numSlices},
        {"sequencerStepDuration", Setting::sequencerStepDuration}};
    for (const auto& [property, setting] : numbers)
        if (state.hasProperty(property))
            settings.set(setting, static_cast<float>(static_cast<double>(state[property])));
    if (state.hasProperty("sliceMode"))
        autoSliceMode = state["sliceMode"].toString().equalsIgnoreCase("auto");
}

// Installs nothing: it only changes which file the audio in the player counts as, so later saves
// go under this hash.
void SampleLoadController::adoptLoadedFile(const juce::File& file, const juce::String& hash, juce::int64 size)
{
    currentFilePath = file.getFullPathName();
    currentFileHash = hash;
    currentFileSize = size;
}

juce::ValueTree SampleLoadController::buildSampleState() const
{
    juce::ValueTree state("SampleState");
    state.setProperty("sourceBPM", static_cast<double>(settings.value(Setting::sourceBpm)), nullptr);
    state.setProperty("pitchPreserve", settings.isOn(Setting::pitchPreserve), nullptr);
    state.setProperty("playbackMode", static_cast<double>(settings.value(Setting::playbackMode)), nullptr);
    state.setProperty("numSlices", static_cast<double>(settings.value(Setting::numSlices)), nullptr);
    state.setProperty("sequencerStepDuration",
                      static_cast<double>(settings.value(Setting::sequencerStepDuration)), nullptr);
    state.setProperty("sliceMode", autoSliceMode ? "auto" : "even", nullptr);
    return state;
}

void SampleLoadController::scheduleSaveFileState(bool urgent)
{
    if (currentFileHash.isEmpty() || applyingFileState)
        return;
    const int delay =
        urgent ? urgentSaveDelayMs
               : (player.getPlaybackSnapshot().voice.playing ? playingSaveDelayMs : stoppedSaveDelayMs);
    // While the next file waits for its render the parameters belong half to it; the break that
    // still plays keeps the settings it had.
    sliceStore.scheduleSave(currentFileHash, player.getSlicePositions(),
                            pendingResult != nullptr ? playingFileState : buildSampleState(), {}, delay);
}

void SampleLoadController::updateSequencerStepDurationFromSlices()
{
    const double bpm = settings.value(Setting::sourceBpm);
    if (!(bpm > 0.0))
        return;
    // The source tempo describes the unstretched audio, so that buffer's length is the one to
    // measure.
    auto audio = player.getOriginalBuffer();
    if (audio == nullptr || audio->getNumSamples() < 1)
        audio = player.getBuffer();
    const int samples = audio != nullptr ? audio->getNumSamples() : 0;
    const int slices = player.getNumSlices();
    const double rate = player.getSourceSampleRate();
    if (samples < 1 || slices < 1 || !(rate > 0.0))
        return;

    const double beatsPerSlice = bpm / 60.0 * (samples / rate / slices);
    const double halfBeats = 0.25 * std::round(8.0 * beatsPerSlice); // twice the slice, to a quarter
    // A slice under 1/16 beat rounds to 0, which is no usable step.
    if (!(halfBeats > 0.0))
        return;
    // The setting clamps to the step-length range.
    settings.set(Setting::sequencerStepDuration, static_cast<float>(halfBeats));
}
