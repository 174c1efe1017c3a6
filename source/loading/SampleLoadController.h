#pragma once

#include "analysis/PitchPreserveCoordinator.h"
#include "analysis/SampleSettings.h"
#include "engine/AudioInstaller.h"
#include "loading/FilePreloadThread.h"
#include "loading/SlicePersistence.h"

#include <functional>
#include <memory>

// What happens when a file is dropped or chosen and when it finishes loading.
//
// attemptFilePreload numbers the request and starts a FilePreloadThread; a result of an older
// request is dropped by its id. On completion the file's tempo is set and, with "pitchPreserve" on
// and a tempo 1 % or more from the project's, the PitchPreserveCoordinator renders it first.
// Finishing a load: the file's stored parameters and onset settings are applied, the audio is
// swapped in (crossfaded at the same slice and relative position while playing), the unstretched
// audio becomes the player's original buffer, and the per-file state goes back to the slice store
// after a debounce (scheduleSaveFileState). A refused or undecodable file leaves the playing break
// as it is.
//
// Message thread only; no Component. Wiring in the instrument's session:
//   - drops (isInterestedInFileDrag, filesDropped), the file chooser, navigation and tunnels call
//     attemptFilePreload;
//   - onBusyChanged shows or hides the spinner over the load button;
//   - onSampleLoaded updates the labels and the waveform, the slice markers, the navigation
//     controls and saves the session;
//   - applyOnsetSettings hands a file's stored onset settings to the options panel;
//   - parameter and options changes call scheduleSaveFileState(false); edits call it with true;
//   - isApplyingFileState tells the session's parameter listener to ignore this class's own writes.
// Workers are never killed: a superseded preload is retired (asked to exit, never delivers) and
// nothing is delivered once this object is gone.
class SampleLoadController
{
public:
    struct LoadedSample
    {
        juce::File file;          // none for the example break
        juce::String displayName; // the file name with its extension
    };

    // The pitch-preserve coordinator must outlive this object (declare it first).
    SampleLoadController(AudioInstaller& player, SampleSettings& settings,
                         PitchPreserveCoordinator& pitchPreserve);
    ~SampleLoadController();

    // The processor remembers the loaded path for a new window and the host state.
    std::function<void(const juce::String& path)> rememberFilePath;
    std::function<void(bool busy)> onBusyChanged;
    std::function<void(const LoadedSample&)> onSampleLoaded;
    std::function<void(const juce::ValueTree& onsetSettings)> applyOnsetSettings;
    // Counts the host's state restores; a restore after a load started supersedes that load.
    std::function<juce::uint32()> hostRestoreCount;
    // A load ended without a sample; `gone` when its file no longer exists.
    std::function<void(const juce::File& file, bool gone)> onLoadFailed;

    // A plain file (no FIFO or device, whose open would block) with an extension the loader reads.
    static bool isAudioFile(const juce::File& file);
    static bool isInterestedInFileDrag(const juce::StringArray& paths);
    // Loads the first dropped path that is an audio file; false when none is.
    bool filesDropped(const juce::StringArray& paths);

    // Starts loading; false (and nothing changes) for a file that is not an audio file.
    bool attemptFilePreload(const juce::File& file);

    // Loads a file that was found again in place of a missing one: the slices given and the
    // parameters as they are now stay (a host restore brought them), instead of the file's stored
    // ones and the tempo its name suggests.
    bool attemptFilePreloadKeeping(const juce::File& file, std::vector<float> slicePositions);

    // Loads the synthesised example break as if it were a file without a path.
    void loadExampleBreak();

    // Posts the per-file state (slices and "SampleState") to the slice store: after 100 ms when
    // urgent, else after 5 s while playing and 1 s when stopped.
    void scheduleSaveFileState(bool urgent);
    // "sequencerStepDuration" = twice the slice length in beats, to the nearest quarter.
    void updateSequencerStepDurationFromSlices();

    // The file a host restore put in place, with the hash the restore found (none for no file):
    // edits from now on are stored under it.
    void adoptLoadedFile(const juce::File& file, const juce::String& hash, juce::int64 size);

    bool isBusy() const noexcept { return preloadInProgress || pendingResult != nullptr; }
    bool isApplyingFileState() const noexcept { return applyingFileState; }
    const juce::String& getCurrentFilePath() const noexcept { return currentFilePath; }
    const juce::String& getCurrentFileHash() const noexcept { return currentFileHash; }
    juce::int64 getCurrentFileSize() const noexcept { return currentFileSize; }
    juce::int64 getLoadRequestId() const noexcept { return loadRequestId; }
    bool isAutoSliceMode() const noexcept { return autoSliceMode; }
    void setAutoSliceMode(bool slicesFromHits) noexcept { autoSliceMode = slicesFromHits; }

    SlicePersistence& getSliceStore() noexcept { return sliceStore; }

    // The "SampleState" tree of the current parameters and slice mode.
    juce::ValueTree buildSampleState() const;

private:
    enum class PitchHandling
    {
        notHandled, // preservation was off when the file arrived
        sameTempo,  // on, but the file is within 1 % of the project tempo: played as it is
        rendered    // on, and the file waited for its render
    };

    void preloadFinished(std::shared_ptr<PreloadResult> result);
    bool loadRenderFinished(juce::int64 requestId, SharedAudioBuffer render);
    // `render` is null when the file plays unrendered.
    void finishLoad(SharedAudioBuffer render, const PreloadResult& result, PitchHandling handling);
    bool keepsPlayingState(const PreloadResult& result) const;
    void endBusy();
    bool supersededByARestore() const;
    void applyStoredState(const juce::ValueTree& state);
    void installAudio(SharedAudioBuffer audio, std::vector<float> positions, double sampleRate, bool playing,
                      const SlicePositionInfo& where);

    AudioInstaller& player;
    SampleSettings& settings;
    PitchPreserveCoordinator& pitchPreserve;
    SlicePersistence sliceStore;

    std::unique_ptr<FilePreloadThread> preloadWorker;
    bool preloadInProgress = false;
    juce::int64 loadRequestId = 0;
    juce::uint32 restoresWhenLoadStarted = 0;
    std::shared_ptr<PreloadResult> pendingResult; // waits for its pitch-preserved render
    juce::ValueTree playingFileState;             // the playing file's settings while it waits

    juce::String currentFilePath;
    juce::String currentFileHash;
    juce::int64 currentFileSize = -1;
    // The request that brings back a missing break under the slices and parameters that play.
    juce::int64 keepingRequestId = 0;
    std::vector<float> keptSlices;
    bool autoSliceMode = false;
    bool applyingFileState = false;

    JUCE_DECLARE_WEAK_REFERENCEABLE(SampleLoadController)
    JUCE_DECLARE_NON_COPYABLE(SampleLoadController)
};
