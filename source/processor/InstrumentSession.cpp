#include "processor/InstrumentSession.h"

#include "loading/ExampleBreak.h"
#include "presets/PresetSlotsAtStart.h"
#include "presets/SessionFile.h"
#include "processor/ParameterTable.h"
#include "processor/ParameterValues.h"
#include "processor/VorloAudioProcessor.h"

InstrumentSession::InstrumentSession(VorloAudioProcessor& p)
    : processor(p), sampleSettings(p.params()), pitchPreserve(p.audioInstaller(), sampleSettings),
      loads(p.audioInstaller(), sampleSettings, pitchPreserve), autoSlicer(p.sliceControl()), sliceEdits(p),
      midiExporter(p.playerView()),
      kitExporter(
          p.playerView(), p.params(), [this] { return breakName(); },
          [] { return juce::File::getSpecialLocation(juce::File::tempDirectory); }),
      loopExport(
          p, [this] { return breakName(); },
          [this](const juce::String& message) { reportExportFailure(message); }),
      presets(p.getValueTreeState(), p.getDefaultState(), p.getCCLearnManager(), p.getInstancePresets(),
              panelState),
      ccPresets(p.getCCLearnManager(), p.getInstancePresets(), panelState), parameterReader(p.params()),
      navigatorDebounce([this](int index) { navigator.navigateToFileIndex(index); }),
      tunnels(tunnelLoads, tunnelNavigator, parameterReader), engineRequests(p.getWindowRequests())
{
    connectWorkers();
    connectRequests();
    connectMissingBreak();
    openPresetSlots();
    shownSlices = p.playerView().getSliceMap();
    restoresTakenUp = p.getRestoreCount();
    p.getValueTreeState().state.addListener(this);
}

InstrumentSession::~InstrumentSession()
{
    shuttingDown = true;
    processor.getCCLearnManager().onChange = nullptr;
    processor.getValueTreeState().state.removeListener(this);
    tunnels.shutDown(); // no return load from an instance going away
    navigatorDebounce.cancel();
}

// Loading, auto-slicing and pitch preservation run in the background; here their results reach
// the processor, the stores and the listeners.
void InstrumentSession::connectWorkers()
{
    loads.rememberFilePath = [this](const juce::String& path)
    { processor.setLastLoadedFile(path, loads.getCurrentFileHash(), loads.getCurrentFileSize()); };
    loads.onLoadFailed = [this](const juce::File& file, bool gone)
    {
        if (gone)
            missingBreak.breakIsMissing({file, {}, -1, false});
        else
            missingBreak.matchFailed();
    };
    loads.onSampleLoaded = [this](const SampleLoadController::LoadedSample& sample) { fileLoaded(sample); };
    loads.onBusyChanged = [this](bool) { tell([](Listener& l) { l.busyChanged(); }); };
    loads.hostRestoreCount = [this] { return processor.getRestoreCount(); };
    loads.applyOnsetSettings = [this](const juce::ValueTree& tree) { presets.applyOnsetSettings(tree); };

    pitchPreserve.onBufferChanged = [this] { tell([](Listener& l) { l.audioChanged(); }); };

    autoSlicer.onBusyChanged = [this](bool busy)
    {
        // With or without a result: a detection that found nothing may still follow a typed count.
        if (!busy)
            sliceSteps.detectionEnded();
        tell([](Listener& l) { l.busyChanged(); });
    };
    autoSlicer.onSlicesDetected = [this]
    {
        loads.setAutoSliceMode(true);
        slicesEdited(false);
    };
    autoSlicer.onsetOptions = [this] { return panelState.getOnsetSettings(); };
    sliceEdits.isAutoSliceRunning = [this] { return autoSlicer.isBusy(); };
    sliceEdits.snapsToZeroCrossings = [this] { return panelState.getOnsetSettings().snapHandEdits; };

    presets.parameterApplySuppressed = [this] { return loads.isApplyingFileState(); };
    ccPresets.parameterApplySuppressed = [this] { return loads.isApplyingFileState(); };
    presets.onActiveSlotChanged = [this] { saveSessionFile(); };
    presets.onTooltipsChanged = [this] { tell([](Listener& l) { l.tooltipsChanged(); }); };

    // Posted, so a CC preset being applied finishes before its own mappings count as a change.
    juce::WeakReference<InstrumentSession> self(this);
    processor.getCCLearnManager().onChange = [self]
    {
        juce::MessageManager::callAsync(
            [self]
            {
                if (self != nullptr)
                    self->mappingsChanged();
            });
    };
}

// What learned controllers, BREAK's dice and the tunnel ask for.
void InstrumentSession::connectRequests()
{
    tunnels.onTunnelActiveChanged = [this](bool active)
    {
        processor.getWindowRequests().tunnelActive.exchange(active);
        tell([](Listener& l) { l.tunnelChanged(); });
    };
    engineRequests.onAutoSlice = [this] { autoSlice(); };
    engineRequests.onEvenSlices = [this] { sliceEvenly(); };
    // A controller moves the navigator as a scrub would, so only where it rests loads.
    engineRequests.onNavigate = [this](double fraction)
    {
        navigatorDebounce.sliderValueChanged(
            FolderNavigator::valueForFraction(navigator.getNavigatorRange(), fraction));
    };
}

// A missing break is looked for in the background; a match loads as any file does, and the folder
// it was found in becomes a recent one (through the load).
void InstrumentSession::connectMissingBreak()
{
    missingBreak.recentFolders = [] { return SessionFile::loadRecentFolders(); };
    missingBreak.onChanged = [this] { tell([](Listener& l) { l.missingBreakChanged(); }); };
    missingBreak.onFound = [this](const juce::File& match, const MissingBreakFinder::Break& missing)
    {
        const bool started =
            missing.keepsPlayingState
                ? loads.attemptFilePreloadKeeping(match, processor.playerView().getSlicePositions())
                : startLoad(match);
        if (!started)
            missingBreak.matchFailed();
    };
}

bool InstrumentSession::noticeLoadedFileGone()
{
    const auto path = getCurrentFilePath();
    if (!juce::File::isAbsolutePath(path) || juce::File(path).exists())
        return false;
    if (!missingBreak.isMissing() || missingBreak.getMissingBreak().file != juce::File(path))
        missingBreak.breakIsMissing(
            {juce::File(path), loads.getCurrentFileHash(), loads.getCurrentFileSize(), true});
    return true;
}

// The slots the instance recorded, else the session file's; a new instance fills its slots first.
void InstrumentSession::openPresetSlots()
{
    const auto session =
        SessionFile::loadSessionState({presets.getActivePresetIndex(), ccPresets.getActiveCCPresetIndex()});
    panelState.showTooltipsDisabled(session.disableTooltips);
    PresetSlotsAtStart::open(presets, ccPresets, processor.getInstancePresets(), session,
                             processor.wasHostStateRestored());
}

// The stand-alone app's first run has no session and nothing to play: it opens with a break of
// its own, so it sounds at once. Plug-ins start empty. Asked at the first tick, after the app has
// restored what it saved.
void InstrumentSession::openExampleBreakOnFirstRun()
{
    const ExampleBreak::Opening opening{processor.wrapperType == juce::AudioProcessor::wrapperType_Standalone,
                                        SessionFile::getSessionFile().existsAsFile(),
                                        processor.playerView().getBufferLength() > 0,
                                        processor.getLastLoadedFilePath().isNotEmpty()};
    if (ExampleBreak::shouldOpenWith(opening))
        loads.loadExampleBreak();
}

void InstrumentSession::tick()
{
    if (shuttingDown)
        return;
    if (std::exchange(firstTick, false))
        openExampleBreakOnFirstRun();
    takeUpHostRestore();
    tunnels.refresh([this] { return engineRequests.takeTunnelRequest(); });
    engineRequests.poll();
    pitchPreserve.poll();
    noticeSliceMapChanges();
    saveChangedParameters();
}

// The host put another break in place (on whatever thread it restores): it is the session's file
// from now on, with the hash the restore found, and nothing started before it lands over it.
void InstrumentSession::takeUpHostRestore()
{
    if (shuttingDown || processor.getRestoreCount() == restoresTakenUp)
        return;
    restoresTakenUp = processor.getRestoreCount();
    navigatorDebounce.cancel();
    tunnels.cancelReturn();
    if (!pitchPreserve.isRenderingForLoad()) // a load's render ends that load, which the restore supersedes
        pitchPreserve.cancel();
    pitchPreserve.forgetRenderedTempi();

    const auto path = processor.getLastLoadedFilePath();
    const auto file = juce::File::isAbsolutePath(path) ? juce::File(path) : juce::File();
    auto hash = processor.getLastLoadedFileHash();
    auto size = processor.getLastLoadedFileSize();
    // A state from an earlier build knows only the path; the session file may know the rest.
    if (hash.isEmpty() && file != juce::File() && !file.exists())
    {
        const auto last = SessionFile::loadSessionState({}).loadedBreak;
        if (last.path == path)
        {
            hash = last.hash;
            size = last.size;
            processor.setLastLoadedFile(path, hash, size);
        }
    }
    loads.adoptLoadedFile(file, hash, size);
    displayName = file.getFileName();
    missingBreak.forget();
    noticeLoadedFileGone();
    shownSlices = processor.playerView().getSliceMap();
    sliceSteps.breakLoaded(loads.getCurrentFileHash(), false);
    // The restored slots are the ones in use. Their active ones hold what now plays, so nothing is
    // applied again: the audio thread may already have moved on from it.
    const auto& restored = processor.getInstancePresets();
    presets.adoptActiveSlot(restored.getActivePresetIndex());
    ccPresets.adoptActiveSlot(restored.getActiveCCPresetIndex());
    tell([](Listener& l) { l.loadedFileChanged(); });
}

//==================================================================================================
// Loading

bool InstrumentSession::attemptFilePreload(const juce::File& file)
{
    if (!startLoad(file))
        return false;
    latestLoadByTunnel = false;
    tunnels.cancelReturn(); // the user's file, not the tunnel's
    return true;
}

bool InstrumentSession::startLoad(const juce::File& file)
{
    return !shuttingDown && loads.attemptFilePreload(file);
}

bool InstrumentSession::filesDropped(const juce::StringArray& paths)
{
    for (const auto& path : paths)
        if (juce::File::isAbsolutePath(path) && SampleLoadController::isAudioFile(juce::File(path)))
            return attemptFilePreload(juce::File(path));
    return false;
}

void InstrumentSession::fileLoaded(const SampleLoadController::LoadedSample& sample)
{
    missingBreak.forget();
    displayName = sample.displayName;
    shownSlices = processor.playerView().getSliceMap();
    sliceSteps.breakLoaded(loads.getCurrentFileHash(), latestLoadByTunnel);
    // The session file records the break and where it came from, for a search once it has moved.
    // The example break has no file; a first run that only played it stays a first run.
    if (sample.file != juce::File())
    {
        SessionFile::rememberRecentFolder(sample.file.getParentDirectory());
        saveSessionFile();
    }
    tell([](Listener& l) { l.loadedFileChanged(); });
}

//==================================================================================================
// Slices

void InstrumentSession::sliceEvenly()
{
    divideEvenly(sliceSteps.beginEdit());
}

void InstrumentSession::autoSlice()
{
    startAutoSlice(sliceSteps.beginEdit());
}

// One step from the slices before the count changed, whatever the audio thread or the detection
// install on the way.
void InstrumentSession::sliceCountTyped(float count)
{
    const auto before = sliceSteps.beginEdit();
    ParameterValues::set(processor.getValueTreeState(), parameterId(Param::numSlices), count);
    if (sliceEdits.isEvenlySliced())
    {
        divideEvenly(before);
        return;
    }
    // The detection keeps the player's count, so the player takes the new one first.
    sliceEdits.sliceEvenly();
    startAutoSlice(before);
}

void InstrumentSession::divideEvenly(const SliceEditHistory::State& before)
{
    loads.setAutoSliceMode(false);
    sliceEdits.sliceEvenly();
    sliceSteps.endEdit(before);
    slicesEdited(true);
}

void InstrumentSession::startAutoSlice(const SliceEditHistory::State& before)
{
    loads.setAutoSliceMode(true);
    autoSlicer.startAutoSlice();
    if (autoSlicer.isBusy())
        sliceSteps.detectionStarted(before);
}

void InstrumentSession::moveMarker(int marker, float position)
{
    sliceSteps.dragMoving();
    sliceEdits.moveMarker(marker, position);
    loads.scheduleSaveFileState(false);
}

void InstrumentSession::markerDragEnded()
{
    sliceSteps.dragEnded();
}

void InstrumentSession::removeMarker(int marker)
{
    const auto before = sliceSteps.beginEdit();
    if (sliceEdits.removeMarker(marker))
    {
        sliceSteps.endEdit(before);
        slicesEdited(false);
    }
}

void InstrumentSession::addMarker(float position)
{
    const auto before = sliceSteps.beginEdit();
    if (sliceEdits.addMarker(position))
    {
        sliceSteps.endEdit(before);
        slicesEdited(false);
    }
}

//==================================================================================================
// Undo and redo

// What the player really got, after the edit was applied.
SliceEditHistory::State InstrumentSession::sliceState() const
{
    return {processor.playerView().getSliceMap(), loads.isAutoSliceMode()};
}

bool InstrumentSession::undoSliceEdit()
{
    return sliceSteps.undo([this](const SliceEditHistory::State& state) { restoreSliceState(state); });
}

bool InstrumentSession::redoSliceEdit()
{
    return sliceSteps.redo([this](const SliceEditHistory::State& state) { restoreSliceState(state); });
}

// Reaches the player, "numSlices", the session file and the file's stored state as an edit does.
void InstrumentSession::restoreSliceState(const SliceEditHistory::State& state)
{
    loads.setAutoSliceMode(state.fromHits);
    processor.restoreSlices(state.slices);
    slicesEdited(false);
}

// After the slice map changed by an edit, even slicing or detection: the step that fits the new
// slices, the session file and the file's stored state.
void InstrumentSession::slicesEdited(bool urgentSave)
{
    noticeSliceMapChanges();
    loads.updateSequencerStepDurationFromSlices();
    saveSessionFile();
    loads.scheduleSaveFileState(urgentSave);
}

// Host automation, a learned controller or the audio thread's even division change the map too.
void InstrumentSession::noticeSliceMapChanges()
{
    auto current = processor.playerView().getSliceMap();
    if (current == shownSlices)
        return;
    shownSlices = std::move(current);
    tell([](Listener& l) { l.slicesChanged(); });
}

//==================================================================================================
// Navigation

void InstrumentSession::stepThroughFolder(int offset)
{
    if (!noticeLoadedFileGone())
        navigator.navigateToSiblingFile(offset);
}

void InstrumentSession::navigatorMoved(double value)
{
    if (!noticeLoadedFileGone())
        navigatorDebounce.sliderValueChanged(value);
}

//==================================================================================================
// Presets and settings

void InstrumentSession::selectCCPreset(int slot)
{
    ccPresets.loadCCPresetSlot(slot);
    saveSessionFile();
}

void InstrumentSession::panelSettingsChanged()
{
    if (shuttingDown || presets.isApplyingPreset())
        return;
    panelState.takeFromView();
    loads.scheduleSaveFileState(false);
    tell([](Listener& l) { l.tooltipsChanged(); });
    saveSessionFile();
    presets.saveActivePreset(false);
    if (!ccPresets.isApplyingCCPreset())
        ccPresets.saveActiveCCPreset();
}

void InstrumentSession::mappingsChanged()
{
    if (shuttingDown)
        return;
    tell([](Listener& l) { l.mappingsChanged(); });
    if (presets.isApplyingPreset() || ccPresets.isApplyingCCPreset())
        return;
    presets.saveActivePreset(false);
    ccPresets.saveActiveCCPreset();
}

void InstrumentSession::saveSessionFile()
{
    SessionFile::State state;
    state.slicePositions = processor.playerView().getSlicePositions();
    state.numSlices = processor.params().asInt(Param::numSlices);
    state.disableTooltips = panelState.areTooltipsDisabled();
    state.activeSlots = {presets.getActivePresetIndex(), ccPresets.getActiveCCPresetIndex()};
    state.loadedBreak = {getCurrentFilePath(), loads.getCurrentFileHash(), loads.getCurrentFileSize()};
    SessionFile::saveSessionState(state);
}

// Every parameter change goes into the loaded file's stored state and the active slots, except the
// session's own writes while it applies a file's state. A burst of automation is saved once, at
// the next tick. The tree may change on a host's restore thread: nothing here but the flag.
void InstrumentSession::valueTreePropertyChanged(juce::ValueTree&, const juce::Identifier& property)
{
    if (shuttingDown || property.isNull() || property == juce::Identifier("loadedFile"))
        return;
    if (juce::MessageManager::existsAndIsCurrentThread() && loads.isApplyingFileState())
        return;
    parametersChanged.store(true, std::memory_order_release);
}

void InstrumentSession::saveChangedParameters()
{
    if (!parametersChanged.exchange(false, std::memory_order_acq_rel))
        return;
    loads.scheduleSaveFileState(false);
    presets.saveActivePreset(false);
    if (!ccPresets.isApplyingCCPreset())
        ccPresets.saveActiveCCPreset();
}

//==================================================================================================
// Exports

juce::File InstrumentSession::writeKit(const juce::File& parent)
{
    return exported(kitExporter.writeKit(parent), "KIT");
}

juce::File InstrumentSession::writeKitForDrag()
{
    return exported(kitExporter.writeKitForDrag(), "KIT");
}

juce::File InstrumentSession::writeSliceForDrag(int slice)
{
    return exported(kitExporter.writeSliceForDrag(slice), "SLICE");
}

void InstrumentSession::reportExportFailure(const juce::String& message)
{
    tell([&message](Listener& l) { l.exportFailed(message); });
}

juce::File InstrumentSession::exported(const SliceKitWriter::Written& written, const juce::String& what)
{
    if (written.result.wasOk())
        return written.file;
    reportExportFailure(what + ": " + written.result.getErrorMessage());
    return {};
}

// The file's name, as the kit's folder and files are named after it.
juce::String InstrumentSession::breakName() const
{
    const auto path = getCurrentFilePath();
    if (juce::File::isAbsolutePath(path))
        return juce::File(path).getFileNameWithoutExtension();
    const auto dot = displayName.lastIndexOfChar('.');
    return dot > 0 ? displayName.substring(0, dot) : displayName;
}
