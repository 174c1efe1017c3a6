#pragma once

#include "analysis/AutoSliceCoordinator.h"
#include "analysis/PitchPreserveCoordinator.h"
#include "loading/SampleLoadController.h"
#include "presets/CCPresetController.h"
#include "presets/PresetController.h"
#include "processor/CurrentFileLoader.h"
#include "processor/EngineRequestPoller.h"
#include "processor/FileNavigatorDebounce.h"
#include "processor/FolderNavigator.h"
#include "processor/LoopExportController.h"
#include "processor/MidiSequenceExporter.h"
#include "processor/MissingBreakFinder.h"
#include "processor/ParameterReader.h"
#include "processor/ParameterSampleSettings.h"
#include "processor/PresetPanelState.h"
#include "processor/SliceEditController.h"
#include "processor/SliceEditRecorder.h"
#include "processor/SliceKitExporter.h"
#include "processor/TunnelController.h"

#include <juce_data_structures/juce_data_structures.h>

#include <atomic>

class VorloAudioProcessor;

// Everything the instrument does between the host and the audio thread, window or not: loading
// files (drops, the chooser, folder steps, tunnels), pitch preservation, auto and even slicing,
// marker edits, the preset and CC preset slots, the per-file store and the small session file, and
// what the audio thread asks for (learned controllers, BREAK's tunnel). The processor owns it and
// drives it from its 33 ms timer; a window listens, draws and forwards gestures.
//
// Message thread only. A host restore may run on another thread: it is taken up at the next tick.
class InstrumentSession : public CurrentFileLoader, private juce::ValueTree::Listener
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        // Another file plays (a load finished, a host restore): name, waveform, navigation.
        virtual void loadedFileChanged() {}
        // The audio was replaced by a render of it; the slices stay.
        virtual void audioChanged() {}
        // The slice map changed, whoever changed it.
        virtual void slicesChanged() {}
        // Loading, auto-slicing or rendering began or ended.
        virtual void busyChanged() {}
        virtual void tunnelChanged() {}
        // The tooltip switch changed (a preset or the panel).
        virtual void tooltipsChanged() {}
        // A controller mapping was learned, removed or replaced by a CC preset.
        virtual void mappingsChanged() {}
        // The loaded break's file went missing, a search for it began or ended, or it was found.
        virtual void missingBreakChanged() {}
        // An export (kit, loop, slice) failed; the text says why, for the window to show.
        virtual void exportFailed(const juce::String& message) { juce::ignoreUnused(message); }
    };

    explicit InstrumentSession(VorloAudioProcessor& processor);
    ~InstrumentSession() override;

    void addListener(Listener* listener) { listeners.add(listener); }
    void removeListener(Listener* listener) { listeners.remove(listener); }

    // The processor's timer.
    void tick();
    // Makes the break a host restore put in place the session's own, when one came since the last
    // call; the processor calls it after a restore on the message thread.
    void takeUpHostRestore();

    // The one way a file is loaded: starts loading in the background; false (nothing changes) for a
    // file that is not an audio file. A load during a tunnel cancels the tunnel's return.
    bool attemptFilePreload(const juce::File& file) override;
    bool filesDropped(const juce::StringArray& paths);
    juce::String getCurrentFilePath() const override { return loads.getCurrentFilePath(); }
    const juce::String& getCurrentFileHash() const noexcept { return loads.getCurrentFileHash(); }
    const juce::String& getDisplayName() const noexcept { return displayName; }

    void sliceEvenly();
    void autoSlice();
    // The count typed into the toolbar: even slices stay even, detected ones are detected again.
    void sliceCountTyped(float count);
    void auditionSlice(int slice) { sliceEdits.auditionSlice(slice); }
    // The moves of one drag, which is one step to undo once it ends.
    void moveMarker(int marker, float position);
    void markerDragEnded();
    void removeMarker(int marker);
    void addMarker(float position);

    // Undo and redo of the loaded break's slice edits (marker drags, adds and removals, EVEN, AUTO's
    // result, a typed count); false when there is nothing to undo (redo), so a window passes the key
    // on. Loading another break starts a new history; a tunnel's return brings back the one it left.
    bool undoSliceEdit();
    bool redoSliceEdit();
    const SliceEditHistory& getSliceHistory() const noexcept { return sliceSteps.history(); }

    // "<", ">", the arrow keys.
    void stepThroughFolder(int offset);
    // The navigator slider, as the user scrubs it: only where it comes to rest loads.
    void navigatorMoved(double value);
    bool canNavigate() const { return navigator.canNavigate(); }
    FolderNavigator::NavigatorRange navigatorRange() const { return navigator.getNavigatorRange(); }

    // Key "6".
    void toggleTunnel() { tunnels.toggleFromKey(); }
    bool isTunnelActive() const noexcept { return tunnels.isTunnelActive(); }

    void selectPreset(int slot) { presets.presetSlotClicked(slot); }
    void initializePreset(int slot) { presets.initializePreset(slot); }
    void selectCCPreset(int slot);
    // The settings panel of an open window; null as it closes.
    void attachPanel(PresetPanel* panel) { panelState.attach(panel); }
    // The panel's onset settings, break permissions, tooltip switch or CC mappings changed.
    void panelSettingsChanged();
    bool areTooltipsDisabled() const noexcept { return panelState.areTooltipsDisabled(); }

    // The break whose file has gone, and the search for it (see MissingBreakFinder).
    const MissingBreakFinder& getMissingBreak() const noexcept { return missingBreak; }
    // LOCATE: search the folder the user picked and its sub-folders.
    void locateMissingBreak(const juce::File& folder) { missingBreak.locate(folder); }
    void cancelMissingBreakSearch() { missingBreak.cancel(); }

    bool isLoading() const noexcept { return loads.isBusy(); }
    bool isAutoSlicing() const noexcept { return autoSlicer.isBusy(); }
    bool isRendering() const noexcept { return pitchPreserve.isRendering(); }

    juce::File generateMidiSequenceFile() const { return midiExporter.generateMidiSequenceFile(); }
    // The slices as a sampler kit in a new folder inside `parent` (the user's choice), in the
    // temporary folder for a drag, or one slice as a WAV file there. Each returns what it wrote;
    // on failure the file does not exist and the listeners hear why.
    juce::File writeKit(const juce::File& parent);
    juce::File writeKitForDrag();
    juce::File writeSliceForDrag(int slice);
    // LOOP: the played loop as audio (and its steps as MIDI), rendered in the background.
    LoopExportController& getLoopExport() noexcept { return loopExport; }
    void reportExportFailure(const juce::String& message);

    // For tests and measurements.
    PresetController& getPresets() noexcept { return presets; }
    CCPresetController& getCCPresets() noexcept { return ccPresets; }
    SampleLoadController& getLoads() noexcept { return loads; }
    MissingBreakFinder& getMissingBreakFinder() noexcept { return missingBreak; }
    SliceKitExporter& getKitExporter() noexcept { return kitExporter; }

private:
    // The tunnel's own loads, which must not cancel its return.
    class TunnelLoads final : public CurrentFileLoader
    {
    public:
        explicit TunnelLoads(InstrumentSession& owner) : session(owner) {}
        juce::String getCurrentFilePath() const override { return session.getCurrentFilePath(); }
        bool attemptFilePreload(const juce::File& file) override
        {
            if (!session.startLoad(file))
                return false;
            session.latestLoadByTunnel = true;
            return true;
        }

    private:
        InstrumentSession& session;
    };

    void valueTreePropertyChanged(juce::ValueTree& tree, const juce::Identifier& property) override;

    bool startLoad(const juce::File& file);
    void connectWorkers();
    void connectRequests();
    void openPresetSlots();
    void openExampleBreakOnFirstRun();
    void fileLoaded(const SampleLoadController::LoadedSample& sample);
    void slicesEdited(bool urgentSave);
    SliceEditHistory::State sliceState() const;
    void divideEvenly(const SliceEditHistory::State& before);
    void startAutoSlice(const SliceEditHistory::State& before);
    void restoreSliceState(const SliceEditHistory::State& state);
    void noticeSliceMapChanges();
    void mappingsChanged();
    void saveChangedParameters();
    void saveSessionFile();
    void connectMissingBreak();
    // The loaded file is gone: look for it, keeping the slices and settings that play.
    bool noticeLoadedFileGone();
    juce::File exported(const SliceKitWriter::Written& written, const juce::String& what);
    juce::String breakName() const;

    template <typename Call> void tell(Call&& call)
    {
        listeners.call([&call](Listener& l) { call(l); });
    }

    VorloAudioProcessor& processor;
    ParameterSampleSettings sampleSettings;
    PitchPreserveCoordinator pitchPreserve;
    SampleLoadController loads;
    AutoSliceCoordinator autoSlicer;
    SliceEditController sliceEdits;
    MidiSequenceExporter midiExporter;
    SliceKitExporter kitExporter;
    LoopExportController loopExport;
    PresetPanelState panelState;
    PresetController presets;
    CCPresetController ccPresets;

    ParameterHandlesReader parameterReader;
    FolderNavigator navigator{*this};
    FileNavigatorDebounce navigatorDebounce;
    TunnelLoads tunnelLoads{*this};
    FolderNavigator tunnelNavigator{tunnelLoads};
    TunnelController tunnels;
    EngineRequestPoller engineRequests;
    MissingBreakFinder missingBreak;

    SliceEditRecorder sliceSteps{[this] { return sliceState(); }};
    bool latestLoadByTunnel = false;

    juce::ListenerList<Listener> listeners;
    juce::String displayName;
    SliceMap::Shared shownSlices;
    juce::uint32 restoresTakenUp = 0;
    std::atomic<bool> parametersChanged{false};
    bool firstTick = true;
    bool shuttingDown = false;

    JUCE_DECLARE_WEAK_REFERENCEABLE(InstrumentSession)
    JUCE_DECLARE_NON_COPYABLE(InstrumentSession)
};
