#include "editor/VorloAudioProcessorEditor.h"

#include "editor/CustomFont.h"
#include "editor/EditorLayout.h"
#include "editor/EditorTheme.h"
#include "editor/ParameterValues.h"
#include "editor/PlayOverlay.h"
#include "loading/ExampleBreak.h"
#include "presets/PresetSlotsAtStart.h"
#include "presets/SessionFile.h"
#include "processor/ParameterTable.h"
#include "processor/VorloAudioProcessor.h"

namespace
{
constexpr int windowWidth = 840;
constexpr int windowHeight = 550;
constexpr int refreshIntervalMs = 33;

void clearLookAndFeels(juce::Component& component)
{
    component.setLookAndFeel(nullptr);
    for (auto* child : component.getChildren())
        clearLookAndFeels(*child);
}
} // namespace

VorloAudioProcessorEditor::VorloAudioProcessorEditor(VorloAudioProcessor& p)
    : juce::AudioProcessorEditor(p), vorlo(p), header(p.getValueTreeState()), toolbar(p.getValueTreeState()),
      advanced(p.getValueTreeState(), looks), simplified(p.getValueTreeState(), looks, p.getJoltMode()),
      options(p.getValueTreeState(), p.getCCLearnManager(), [this] { settingsChanged(); }), sliceEdits(p),
      sampleSettings(p.params()), pitchPreserve(p.getPlayer(), sampleSettings),
      loadController(p.getPlayer(), sampleSettings, pitchPreserve), midiExporter(p.getPlayer()),
      autoSlice(p.getPlayer()), presets(p.getValueTreeState(), p.getDefaultState(), p.getCCLearnManager(),
                                        p.getInstancePresets(), options),
      ccPresets(p.getCCLearnManager(), p.getInstancePresets(), options), parameterReader(p.params()),
      folderNavigator(*this),
      navigatorDebounce([this](int index) { folderNavigator.navigateToFileIndex(index); }),
      tunnels(*this, folderNavigator, parameterReader), engineRequests(p.getWindowRequests()),
      keys(p.params(), p.getPlayer(), p.wrapperType == juce::AudioProcessor::wrapperType_Standalone),
      heldEffects({{&advanced.toggle(0), &p.getWindowRequests().reverseHeld},
                   {&advanced.toggle(1), &p.getWindowRequests().timestretchHeld},
                   {&advanced.toggle(2), &p.getWindowRequests().stutterHeld},
                   {&advanced.toggle(3), &p.getWindowRequests().tapeStopHeld}})
{
    looks.installDefaultTypeface();

    tooltipWindow = std::make_unique<juce::TooltipWindow>(this, 700);
    tooltipWindow->setName("tooltip");
    tooltipWindow->setAlwaysOnTop(true);

    header.onModeButton = [this] { pressModeButton(); };
    header.onSettingsButton = [this] { pressSettingsButton(); };
    header.onLoad = [this] { openFileChooser(); };

    toolbar.onAutoSlice = [this] { startAutoSlice(); };
    toolbar.onEvenSlice = [this] { sliceEvenly(); };
    toolbar.onSliceCountTyped = [this](float count) { sliceCountTyped(count); };
    toolbar.midiDragButton().fileProvider = [this] { return generateMidiSequenceFile(); };

    simplified.onReroll = [this] { vorlo.rerollJolt(); };

    fileNameLabel.setFont(CustomFont::getMonaspaceKrypton(12.0f, juce::Font::plain));
    fileNameLabel.setJustificationType(juce::Justification::centredLeft);

    fileInfoLabel.setComponentID("fileInfo");
    fileInfoLabel.setFont(CustomFont::getMonaspaceKryptonItalic(11.0f));
    fileInfoLabel.setColour(juce::Label::backgroundColourId, juce::Colours::transparentBlack);
    fileInfoLabel.setInterceptsMouseClicks(false, false);
    fileInfoLabel.setJustificationType(juce::Justification::centredRight);

    connectWaveform();
    connectWorkers();
    connectNavigation();
    connectPresets();

    for (auto* child : std::initializer_list<juce::Component*>{&header, &toolbar, &waveform, &fileInfoLabel,
                                                               &advanced, &simplified})
        addAndMakeVisible(child);
    addChildComponent(options);
    addChildComponent(spinner);

    applyTheme();
    openPresetSlots();

    // Looking at the instrument never stops it: a running sequencer keeps running.
    openWithExampleBreakOnFirstRun();
    updateNavigationControls();
    vorlo.getValueTreeState().state.addListener(this);

    setWantsKeyboardFocus(true);
    setSize(windowWidth, windowHeight);
    startTimer(refreshIntervalMs);
    updateWaveformSlices();
}

VorloAudioProcessorEditor::~VorloAudioProcessorEditor()
{
    isShuttingDown = true;
    stopTimer();
    vorlo.getValueTreeState().state.removeListener(this);
    tunnels.shutDown(); // no return load from a closing window
    navigatorDebounce.cancel();
    clearLookAndFeels(*this);
    fileNameLabel.setLookAndFeel(nullptr);
}

void VorloAudioProcessorEditor::connectWaveform()
{
    waveform.setBuffer(vorlo.getPlayer().getBuffer());
    waveform.onSliceClicked = [this](int slice) { sliceEdits.auditionSlice(slice); };
    waveform.onSliceMarkerMoved = [this](int marker, float position)
    {
        sliceEdits.moveMarker(marker, position);
        loadController.scheduleSaveFileState(false);
    };
    waveform.onSliceMarkerRemoved = [this](int marker)
    {
        if (sliceEdits.removeMarker(marker))
            slicesChanged(false);
    };
    waveform.onSliceMarkerAdded = [this](float position)
    {
        if (sliceEdits.addMarker(position))
            slicesChanged(false);
    };
}

// After the slice map changed by an added or removed marker, even slicing or detection: the
// markers, the step that fits the new slices, the session and the file's stored state.
void VorloAudioProcessorEditor::slicesChanged(bool urgentSave)
{
    updateWaveformSlices();
    loadController.updateSequencerStepDurationFromSlices();
    saveSessionState();
    loadController.scheduleSaveFileState(urgentSave);
}

// Loading, auto-slicing and pitch preservation run in the background; here their results reach
// the waveform, the labels and the spinner.
void VorloAudioProcessorEditor::connectWorkers()
{
    loadController.rememberFilePath = [this](const juce::String& path) { vorlo.setLastLoadedFilePath(path); };
    loadController.onSampleLoaded = [this](const SampleLoadController::LoadedSample& sample)
    { showLoadedSample(sample); };
    loadController.onBusyChanged = [this](bool) { showBusyState(); };
    loadController.hostRestoreCount = [this] { return vorlo.getRestoreCount(); };

    pitchPreserve.onBufferChanged = [this]
    {
        waveform.setBuffer(vorlo.getPlayer().getBuffer());
        updateWaveformSlices();
    };

    autoSlice.onBusyChanged = [this](bool busy)
    {
        toolbar.autoSliceButton().setEnabled(!busy);
        showBusyState();
    };
    autoSlice.onSlicesDetected = [this]
    {
        loadController.setAutoSliceMode(true);
        slicesChanged(false);
    };
    sliceEdits.isAutoSliceRunning = [this] { return autoSlice.isBusy(); };
}

// "<", ">", the arrow keys, the navigator, a learned controller and tunnels all step through the
// loaded file's folder.
void VorloAudioProcessorEditor::connectNavigation()
{
    header.onPreviousFile = [this] { folderNavigator.navigateToSiblingFile(-1); };
    header.onNextFile = [this] { folderNavigator.navigateToSiblingFile(1); };
    header.fileNavigator().onValueChange = [this]
    { navigatorDebounce.sliderValueChanged(header.fileNavigator().getValue()); };
    keys.onStepThroughFolder = [this](int offset) { folderNavigator.navigateToSiblingFile(offset); };
    keys.onToggleTunnel = [this] { tunnels.toggleFromKey(); };

    tunnels.onTunnelActiveChanged = [this](bool active)
    {
        vorlo.getWindowRequests().tunnelActive.exchange(active);
        refreshEffectButtons();
    };
    engineRequests.onAutoSlice = [this] { startAutoSlice(); };
    engineRequests.onEvenSlices = [this] { sliceEvenly(); };
    engineRequests.onNavigate = [this](double fraction) { moveNavigatorTo(fraction); };
}

void VorloAudioProcessorEditor::updateNavigationControls()
{
    header.enableFileStepping(folderNavigator.canNavigate());
    const auto range = folderNavigator.getNavigatorRange();
    navigatorDebounce.withoutCallbacks(
        [this, range]
        {
            auto& navigator = header.fileNavigator();
            navigator.setRange(0.0, range.maximum, 1.0);
            navigator.setValue(range.value, juce::dontSendNotification);
        });
}

// A learned controller moves the navigator as a scrub would, so only where it rests loads.
void VorloAudioProcessorEditor::moveNavigatorTo(double fraction)
{
    auto& navigator = header.fileNavigator();
    const FolderNavigator::NavigatorRange range{juce::roundToInt(navigator.getMaximum()), 0};
    navigator.setValue(FolderNavigator::valueForFraction(range, fraction), juce::sendNotificationAsync);
}

void VorloAudioProcessorEditor::showBusyState()
{
    if (isShuttingDown)
        return;
    if (loadController.isBusy())
        spinner.showOver(header.loadButtonArea());
    else if (autoSlice.isBusy())
        spinner.showOver(getLocalArea(&toolbar, toolbar.autoSliceButton().getBounds()));
    else
        spinner.hide();
}

// The stand-alone app's first run has no session and nothing to play: it opens with a break of
// its own, so it sounds at once. Plug-ins start empty.
void VorloAudioProcessorEditor::openWithExampleBreakOnFirstRun()
{
    const ExampleBreak::Opening opening{vorlo.wrapperType == juce::AudioProcessor::wrapperType_Standalone,
                                        SessionFile::getSessionFile().existsAsFile(),
                                        vorlo.getPlayer().getBufferLength() > 0,
                                        vorlo.getLastLoadedFilePath().isNotEmpty()};
    if (ExampleBreak::shouldOpenWith(opening))
        loadController.loadExampleBreak();
}

//==================================================================================================
// Layout and theme

void VorloAudioProcessorEditor::paint(juce::Graphics& g)
{
    g.fillAll(currentPalette.background);
    g.setColour(currentPalette.outline);
    g.drawRect(getLocalBounds().toFloat(), 2.0f);
}

void VorloAudioProcessorEditor::resized()
{
    const auto layout = EditorLayout::compute(getLocalBounds(), view);
    header.layOut(layout.header);
    scheduleInitialUiSync();

    if (view.settingsVisible())
    {
        options.setBounds(layout.options);
        options.setVisible(true);
        setMainUIComponentsVisible(false);
        simplified.setVisible(false);
        return;
    }

    options.setVisible(false);
    toolbar.layOut(layout.toolbar);
    if (!spinner.isVisible())
        spinner.setBounds(layout.toolbar.autoSlice);
    waveform.setBounds(layout.waveform);
    fileInfoLabel.setBounds(layout.fileInfo);
    setMainUIComponentsVisible(true);

    if (view.advancedMode())
    {
        advanced.layOut(layout.advanced);
        simplified.setVisible(false);
    }
    else
    {
        simplified.layOut(layout.simplified);
        advanced.setVisible(false);
        simplified.setVisible(true);
    }
}

void VorloAudioProcessorEditor::setMainUIComponentsVisible(bool shouldBeVisible)
{
    for (auto* part : std::initializer_list<juce::Component*>{&toolbar, &waveform, &fileInfoLabel, &advanced})
        part->setVisible(shouldBeVisible);
}

void VorloAudioProcessorEditor::applyTheme()
{
    currentPalette = ThemePalette::lightMode();
    waveform.setPalette(currentPalette);
    spinner.setPalette(currentPalette);

    EditorTheme::apply(currentPalette, *this, &looks.mainKnob());
    EditorTheme::applyToLabel(currentPalette, fileNameLabel);
    // After the window's theme, which would give the panel's controls the main face's colours.
    options.setPalette(currentPalette);
    repaint();
}

//==================================================================================================
// Presets and settings

void VorloAudioProcessorEditor::connectPresets()
{
    const auto windowWritesParameters = [this]
    { return suppressParameterCallbacks || loadController.isApplyingFileState(); };
    presets.parameterApplySuppressed = windowWritesParameters;
    ccPresets.parameterApplySuppressed = windowWritesParameters;
    presets.onActiveSlotChanged = [this] { saveSessionState(); };
    presets.onTooltipsChanged = [this] { updateTooltipsEnabled(); };
    loadController.applyOnsetSettings = [this](const juce::ValueTree& tree)
    { presets.applyOnsetSettings(tree); };
    autoSlice.onsetOptions = [this] { return options.getOnsetSettings(); };

    options.onPresetSelected = [this](int slot) { presets.presetSlotClicked(slot); };
    options.onInitializePreset = [this](int slot) { presets.initializePreset(slot); };
    options.onCCPresetSelected = [this](int slot)
    {
        ccPresets.loadCCPresetSlot(slot);
        saveSessionState();
    };
}

// Opens the slots the instance (or, for a new instance, the session file) had active.
void VorloAudioProcessorEditor::openPresetSlots()
{
    const auto session =
        SessionFile::loadSessionState({presets.getActivePresetIndex(), ccPresets.getActiveCCPresetIndex()});
    options.showTooltipsDisabled(session.disableTooltips);
    updateTooltipsEnabled();
    PresetSlotsAtStart::open(presets, ccPresets, vorlo.getInstancePresets(), session,
                             vorlo.wasHostStateRestored());
}

void VorloAudioProcessorEditor::settingsChanged()
{
    if (isShuttingDown || presets.isApplyingPreset())
        return;
    loadController.scheduleSaveFileState(false);
    updateTooltipsEnabled();
    saveSessionState();
    presets.saveActivePreset(false);
    if (!ccPresets.isApplyingCCPreset())
        ccPresets.saveActiveCCPreset();
}

void VorloAudioProcessorEditor::updateTooltipsEnabled()
{
    // JUCE has no switch for tooltips; a delay nobody waits out hides them.
    if (tooltipWindow != nullptr)
        tooltipWindow->setMillisecondsBeforeTipAppears(options.areTooltipsDisabled() ? 999999999 : 700);
}

void VorloAudioProcessorEditor::saveSessionState()
{
    SessionFile::State state;
    state.slicePositions = vorlo.getPlayer().getSlicePositions();
    state.numSlices = vorlo.params().asInt(Param::numSlices);
    state.disableTooltips = options.areTooltipsDisabled();
    state.activeSlots = {presets.getActivePresetIndex(), ccPresets.getActiveCCPresetIndex()};
    SessionFile::saveSessionState(state);
}

//==================================================================================================
// Buttons and inputs

void VorloAudioProcessorEditor::pressModeButton()
{
    view.pressModeButton();
    header.showViewState(view);
    resized();
}

void VorloAudioProcessorEditor::pressSettingsButton()
{
    view.pressSettingsButton();
    header.showViewState(view);
    resized();
}

void VorloAudioProcessorEditor::openFileChooser()
{
    auto chooser = std::make_shared<juce::FileChooser>("Select audio file...", juce::File(),
                                                       "*.wav;*.mp3;*.aiff;*.flac;*.ogg;*.xrni");
    juce::Component::SafePointer<VorloAudioProcessorEditor> safeThis(this);
    chooser->launchAsync(juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                         [safeThis, chooser](const juce::FileChooser& finished)
                         {
                             if (safeThis != nullptr && !safeThis->isShuttingDown)
                                 safeThis->attemptFilePreload(finished.getResult());
                         });
}

void VorloAudioProcessorEditor::sliceEvenly()
{
    loadController.setAutoSliceMode(false);
    sliceEdits.sliceEvenly();
    slicesChanged(true);
}

void VorloAudioProcessorEditor::sliceCountTyped(float count)
{
    setParameterActualValue(parameterId(Param::numSlices), count);
    if (sliceEdits.isEvenlySliced())
        sliceEvenly();
    else
        startAutoSlice();
}

void VorloAudioProcessorEditor::startAutoSlice()
{
    loadController.setAutoSliceMode(true);
    autoSlice.startAutoSlice();
}

float VorloAudioProcessorEditor::getParameterActualValue(const juce::String& parameterId)
{
    return ParameterValues::get(vorlo.getValueTreeState(), parameterId);
}

void VorloAudioProcessorEditor::setParameterActualValue(const juce::String& parameterId, float value)
{
    ParameterValues::set(vorlo.getValueTreeState(), parameterId, value);
}

//==================================================================================================
// Loading

bool VorloAudioProcessorEditor::attemptFilePreload(const juce::File& file)
{
    return !isShuttingDown && loadController.attemptFilePreload(file);
}

bool VorloAudioProcessorEditor::isInterestedInFileDrag(const juce::StringArray& files)
{
    return SampleLoadController::isInterestedInFileDrag(files);
}

void VorloAudioProcessorEditor::filesDropped(const juce::StringArray& files, int, int)
{
    if (!isShuttingDown)
        loadController.filesDropped(files);
}

void VorloAudioProcessorEditor::showLoadedSample(const SampleLoadController::LoadedSample& sample)
{
    if (isShuttingDown)
        return;
    showFileName(sample.displayName);
    waveform.setBuffer(vorlo.getPlayer().getBuffer());
    updateWaveformSlices();
    updateNavigationControls();
}

void VorloAudioProcessorEditor::showFileName(const juce::String& name)
{
    fileNameLabel.setText(name, juce::dontSendNotification);
    fileInfoLabel.setText(name, juce::dontSendNotification);
}

// A window opened on a processor that already plays a file (another window had loaded it, or the
// host restored it) takes that file as its own once the processor has it.
void VorloAudioProcessorEditor::scheduleInitialUiSync()
{
    if (initialUiSynced)
        return;
    juce::Component::SafePointer<VorloAudioProcessorEditor> safeThis(this);
    juce::MessageManager::callAsync(
        [safeThis]
        {
            if (safeThis != nullptr)
                safeThis->syncWithLoadedFile();
        });
}

void VorloAudioProcessorEditor::syncWithLoadedFile()
{
    if (initialUiSynced || isShuttingDown)
        return;
    const auto path = vorlo.getLastLoadedFilePath();
    const auto file = juce::File::isAbsolutePath(path) ? juce::File(path) : juce::File();
    if (!file.existsAsFile() || vorlo.getPlayer().getBufferLength() <= 0)
        return; // a later call tries again
    if (loadController.getCurrentFilePath() != file.getFullPathName())
        loadController.adoptLoadedFile(file);
    showFileName(file.getFileName());
    waveform.setBuffer(vorlo.getPlayer().getBuffer());
    updateWaveformSlices();
    updateNavigationControls();
    initialUiSynced = true;
    repaint();
}

//==================================================================================================
// Refresh

void VorloAudioProcessorEditor::updateWaveformSlices()
{
    auto overlay = waveform.getOverlay();
    overlay.play.shown = true;
    overlay.play.position = 0.0f;
    waveform.setOverlay(overlay);
    waveform.setMarkerPositions(vorlo.getPlayer().getSlicePositions());
}

void VorloAudioProcessorEditor::timerCallback()
{
    if (isShuttingDown)
        return;
    tunnels.refresh([this] { return engineRequests.takeTunnelRequest(); });
    engineRequests.poll();
    refreshPlayPositions();
    header.refresh();
    simplified.refresh();
    const auto& p = vorlo.params();
    toolbar.refresh(p.value(Param::sourceBPM), p.value(Param::targetBPM), p.asInt(Param::numSlices));
    refreshEffectButtons();
    toolbar.showPreserveState(pitchPreserve.isRendering(), p.isOn(Param::pitchPreserve));
    pitchPreserve.poll();
}

void VorloAudioProcessorEditor::refreshEffectButtons()
{
    if (isShuttingDown)
        return;
    const auto& p = vorlo.params();
    advanced.showEffectsRunning({p.isOn(Param::reverse), p.isOn(Param::timestretchEnabled),
                                 p.isOn(Param::stutterEnabled), p.isOn(Param::tapeStopEnabled),
                                 tunnels.isTunnelActive()},
                                currentPalette);
}

// Every parameter change goes into the loaded file's stored state and the active preset slots; the
// window's own writes while it applies a file's state do not.
void VorloAudioProcessorEditor::valueTreePropertyChanged(juce::ValueTree&, const juce::Identifier& property)
{
    if (property == juce::Identifier("loadedFile"))
        scheduleInitialUiSync();
    if (isShuttingDown || suppressParameterCallbacks || loadController.isApplyingFileState() ||
        property.isNull())
        return;
    loadController.scheduleSaveFileState(false);
    presets.saveActivePreset(false);
    if (!ccPresets.isApplyingCCPreset())
        ccPresets.saveActiveCCPreset();
}

bool VorloAudioProcessorEditor::keyPressed(const juce::KeyPress& key)
{
    return !isShuttingDown && keys.keyPressed(key);
}

void VorloAudioProcessorEditor::refreshPlayPositions()
{
    waveform.setOverlay(PlayOverlay::fromPositions(vorlo.getPlayer().getPlayPositions()));
}
