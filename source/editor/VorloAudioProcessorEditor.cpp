/*
 * Builds the plug-in window and keeps it in step with the instrument. The constructor wires the
 * panels' callbacks, most of them straight to the session, then shows the current state and starts
 * listening. From there news arrives in two ways: listener calls from the session for changes such
 * as a new file, and a timer that polls play positions and parameter values. Visibility and bounds
 * come from resized(), which reads the view state, so a change of mode or page ends with a call to
 * it. The destructor undoes the links to the session, which belongs to the processor and not to
 * the window.
 */
#include "editor/VorloAudioProcessorEditor.h"

#include "editor/CustomFont.h"
#include "editor/EditorLayout.h"
#include "editor/EditorTheme.h"
#include "editor/PlayOverlay.h"
#include "processor/ParameterTable.h"
#include "processor/ParameterValues.h"
#include "processor/VorloAudioProcessor.h"

namespace
{
constexpr int windowWidth = 840;
constexpr int windowHeight = 550;
// 1000 / 33 gives about 30 ticks a second.
constexpr int refreshIntervalMs = 33;

// Walks the whole tree below the component, because a child can have a look-and-feel of its own
// that clearing the parent's would leave set.
void clearLookAndFeels(juce::Component& component)
{
    component.setLookAndFeel(nullptr);
    for (auto* child : component.getChildren())
        clearLookAndFeels(*child);
}
} // namespace

// Member order matters here. The session reference is bound before the panels whose callbacks use
// it, the looks exist before the two control sets that take them, and heldEffects comes after
// advanced because it stores the addresses of its toggles. Toggles 0 to 3 are paired with reverse,
// timestretch, stutter and tape stop; refreshEffectButtons() lists its states in the same order.
VorloAudioProcessorEditor::VorloAudioProcessorEditor(VorloAudioProcessor& p)
    : juce::AudioProcessorEditor(p), vorlo(p), session(p.getSession()), header(p.getValueTreeState()),
      toolbar(p.getValueTreeState()), advanced(p.getValueTreeState(), looks),
      simplified(p.getValueTreeState(), looks, p.getJoltMode()),
      options(p.getValueTreeState(), p.getCCLearnManager(), [this] { session.panelSettingsChanged(); }),
      keys(p.params(), p.sliceControl(), p.wrapperType == juce::AudioProcessor::wrapperType_Standalone),
      heldEffects({{&advanced.toggle(0), &p.getWindowRequests().reverseHeld},
                   {&advanced.toggle(1), &p.getWindowRequests().timestretchHeld},
                   {&advanced.toggle(2), &p.getWindowRequests().stutterHeld},
                   {&advanced.toggle(3), &p.getWindowRequests().tapeStopHeld}})
{
    looks.installDefaultTypeface();

    tooltipWindow = std::make_unique<juce::TooltipWindow>(this, 700);
    tooltipWindow->setName("tooltip");
    // The tooltip window is a child of this window and is added first, so without this the panels
    // added below would be stacked over it.
    tooltipWindow->setAlwaysOnTop(true);

    fileNameLabel.setFont(CustomFont::getMonaspaceKrypton(12.0f, juce::Font::plain));
    fileNameLabel.setJustificationType(juce::Justification::centredLeft);

    fileInfoLabel.setComponentID("fileInfo");
    fileInfoLabel.setFont(CustomFont::getMonaspaceKryptonItalic(11.0f));
    fileInfoLabel.setColour(juce::Label::backgroundColourId, juce::Colours::transparentBlack);
    // Clicks on the label fall through to whatever lies beneath it.
    fileInfoLabel.setInterceptsMouseClicks(false, false);
    fileInfoLabel.setJustificationType(juce::Justification::centredRight);

    connectGestures();
    connectPanel();

    for (auto* child : std::initializer_list<juce::Component*>{&header, &toolbar, &waveform, &fileInfoLabel,
                                                               &advanced, &simplified})
        addAndMakeVisible(child);
    // These four are added hidden. The missing-break view, the settings and the spinner appear
    // when the state calls for them, the notice when there is a message.
    addChildComponent(missingView);
    addChildComponent(options);
    addChildComponent(spinner);
    addChildComponent(exportNotice);

    applyTheme();

    // What the instrument already plays, as it plays it: opening the window changes nothing.
    showFileName(session.getDisplayName());
    waveform.setBuffer(vorlo.playerView().getBuffer());
    updateNavigationControls();
    showMissingBreak();
    // Registered after the first state has been shown, so a callback finds the window already
    // filled in.
    session.addListener(this);

    // Without keyboard focus the window would not get the presses that keyPressed() hands to the
    // shortcuts.
    setWantsKeyboardFocus(true);
    // Setting the size runs resized() at once, so the panels and the view state must be ready by
    // now.
    setSize(windowWidth, windowHeight);
    startTimer(refreshIntervalMs);
    updateWaveformSlices();
    // Comes after setSize() because the spinner is placed over a button, and the buttons have no
    // bounds before the first layout. It asks the session directly, so a load already under way
    // when the window opens is shown too.
    showBusyState();
}

VorloAudioProcessorEditor::~VorloAudioProcessorEditor()
{
    // The timer and the listener go first, so neither can call into a window that is being taken
    // apart. The panel is detached because the session outlives it.
    stopTimer();
    session.removeListener(this);
    session.attachPanel(nullptr);
    // The looks are a member and are destroyed before the base component is, so the pointers to
    // them are dropped while they still exist.
    clearLookAndFeels(*this);
    // This label was never added as a child, so the walk above does not reach it.
    fileNameLabel.setLookAndFeel(nullptr);
}

// Buttons, keys, the navigator and the waveform's markers go to the session.
void VorloAudioProcessorEditor::connectGestures()
{
    header.onModeButton = [this] { pressModeButton(); };
    header.onSettingsButton = [this] { pressSettingsButton(); };
    header.onLoad = [this] { openFileChooser(); };
    header.onPreviousFile = [this] { session.stepThroughFolder(-1); };
    header.onNextFile = [this] { session.stepThroughFolder(1); };
    header.fileNavigator().onValueChange = [this]
    {
        // updateNavigationControls() moves this same slider to follow the session. Without the
        // flag that move would come back as if the user had scrubbed to another file.
        if (!updatingNavigator)
            session.navigatorMoved(header.fileNavigator().getValue());
    };

    toolbar.onAutoSlice = [this] { session.autoSlice(); };
    toolbar.onEvenSlice = [this] { session.sliceEvenly(); };
    toolbar.onSliceCountTyped = [this](float count) { session.sliceCountTyped(count); };
    toolbar.midiDragButton().fileProvider = [this] { return generateMidiSequenceFile(); };
    toolbar.kitButton().onClick = [this] { openKitFolderChooser(); };
    toolbar.kitButton().kitProvider = [this] { return session.writeKitForDrag(); };
    auto& loop = toolbar.loopDragButton();
    // The length is kept by the session's loop export, so a newly opened window takes it from
    // there; later changes go the other way through onBarsChanged.
    loop.setBars(session.getLoopExport().getBars());
    loop.onBarsChanged = [this](int bars) { session.getLoopExport().setBars(bars); };
    loop.startRender = [this] { return session.getLoopExport().startRender(); };
    loop.renderedFile = [this](int ticket, bool midi)
    {
        return session.getLoopExport().fileFor(ticket, midi ? LoopExportController::Format::midi
                                                            : LoopExportController::Format::audio);
    };

    // This one goes to the processor itself instead of the session.
    simplified.onReroll = [this] { vorlo.rerollJolt(); };

    keys.onStepThroughFolder = [this](int offset) { session.stepThroughFolder(offset); };
    keys.onToggleTunnel = [this] { session.toggleTunnel(); };
    keys.onUndo = [this] { return session.undoSliceEdit(); };
    keys.onRedo = [this] { return session.redoSliceEdit(); };

    waveform.onSliceClicked = [this](int slice) { session.auditionSlice(slice); };
    waveform.onSliceMarkerMoved = [this](int marker, float position)
    { session.moveMarker(marker, position); };
    waveform.onSliceMarkerDragEnded = [this] { session.markerDragEnded(); };
    waveform.onSliceMarkerRemoved = [this](int marker) { session.removeMarker(marker); };
    waveform.onSliceMarkerAdded = [this](float position) { session.addMarker(position); };

    missingView.onLocate = [this](const juce::File& folder) { session.locateMissingBreak(folder); };
    missingView.onCancel = [this] { session.cancelMissingBreakSearch(); };
    missingView.chooseFolder = [](const juce::File& startIn, MissingBreakView::FolderChosen done)
    {
        auto chooser = std::make_shared<juce::FileChooser>("Where is the break?", startIn);
        // launchAsync() returns while the dialog is still open. The callback holds the shared
        // pointer, which keeps the chooser alive until it has finished. A cancelled dialog passes
        // an empty File to done.
        chooser->launchAsync(
            juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectDirectories,
            [chooser, done](const juce::FileChooser& finished) { done(finished.getResult()); });
    };
    waveform.onSliceDraggedOut = [this](int slice) { dragSliceOut(slice); };
}

void VorloAudioProcessorEditor::connectPanel()
{
    options.onPresetSelected = [this](int slot) { session.selectPreset(slot); };
    options.onInitializePreset = [this](int slot) { session.initializePreset(slot); };
    options.onCCPresetSelected = [this](int slot) { session.selectCCPreset(slot); };
    // Attached after the preset callbacks are set, so the session gets a panel that can already
    // answer. The tooltip delay is then read from the session, which needs the tooltip window the
    // constructor made earlier.
    session.attachPanel(&options);
    updateTooltipsEnabled();
}

void VorloAudioProcessorEditor::updateNavigationControls()
{
    header.enableFileStepping(session.canNavigate());
    const auto range = session.navigatorRange();
    // Set for the rest of the method and put back on leaving it. setRange() has no notification
    // argument, so the flag covers it as well as setValue().
    const juce::ScopedValueSetter<bool> ownUpdate(updatingNavigator, true);
    auto& navigator = header.fileNavigator();
    // The range goes first because a slider clamps its value to the range it has. Moving from a
    // maximum of 3 to one of 20 with the value at 10, the other order would leave the slider at 3.
    navigator.setRange(0.0, range.maximum, 1.0);
    navigator.setValue(range.value, juce::dontSendNotification);
}

void VorloAudioProcessorEditor::showBusyState()
{
    // Loading wins when both are running, as there is one spinner for two buttons.
    if (session.isLoading())
        spinner.showOver(header.loadButtonArea());
    else if (session.isAutoSlicing())
        spinner.showOver(getLocalArea(&toolbar, toolbar.autoSliceButton().getBounds()));
    else
        spinner.hide();
    // Follows auto-slicing alone, so the button is also disabled while the spinner sits over the
    // load button.
    toolbar.autoSliceButton().setEnabled(!session.isAutoSlicing());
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

    // The settings page replaces everything below the header. The early return leaves the hidden
    // panels with their old bounds; they are laid out again when the page closes.
    if (view.settingsVisible())
    {
        options.setBounds(layout.options);
        options.setVisible(true);
        setMainUIComponentsVisible(false);
        exportNotice.setVisible(false);
        simplified.setVisible(false);
        return;
    }

    options.setVisible(false);
    toolbar.layOut(layout.toolbar);
    // A visible spinner may be sitting over the load button, so it is left where showBusyState()
    // put it.
    if (!spinner.isVisible())
        spinner.setBounds(layout.toolbar.autoSlice);
    waveform.setBounds(layout.waveform);
    // Takes the same area as the waveform, which it covers while the break is missing.
    missingView.setBounds(layout.waveform);
    fileInfoLabel.setBounds(layout.fileInfo);
    exportNotice.setBounds(layout.exportNotice);
    // This also shows the advanced controls, so it has to run before the mode is handled: the
    // advanced branch then just hides the simplified set, and the other branch hides the advanced
    // set again.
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

// The simplified controls are not in this list; resized() handles them itself. The missing-break
// view comes back only if the break is still missing.
void VorloAudioProcessorEditor::setMainUIComponentsVisible(bool shouldBeVisible)
{
    for (auto* part : std::initializer_list<juce::Component*>{&toolbar, &waveform, &fileInfoLabel, &advanced})
        part->setVisible(shouldBeVisible);
    missingView.setVisible(shouldBeVisible && session.getMissingBreak().isMissing());
}

void VorloAudioProcessorEditor::showMissingBreak()
{
    const auto& finder = session.getMissingBreak();
    missingView.show(finder);
    // A visible waveform means the settings page is closed. If the break goes missing while that
    // page is open, the view stays hidden until resized() shows the main parts again.
    missingView.setVisible(finder.isMissing() && waveform.isVisible());
    if (missingView.isVisible())
        missingView.toFront(false);
}

void VorloAudioProcessorEditor::applyTheme()
{
    currentPalette = ThemePalette::lightMode();
    waveform.setPalette(currentPalette);
    missingView.setPalette(currentPalette);
    spinner.setPalette(currentPalette);
    exportNotice.setPalette(currentPalette);

    EditorTheme::apply(currentPalette, *this, &looks.mainKnob());
    // Themed by itself because the label is not among the window's children.
    EditorTheme::applyToLabel(currentPalette, fileNameLabel);
    // After the window's theme, which would give the panel's controls the main face's colours.
    options.setPalette(currentPalette);
    repaint();
}

//==================================================================================================
// Settings

void VorloAudioProcessorEditor::updateTooltipsEnabled()
{
    // JUCE has no switch for tooltips; a delay nobody waits out hides them.
    if (tooltipWindow != nullptr)
        tooltipWindow->setMillisecondsBeforeTipAppears(session.areTooltipsDisabled() ? 999999999 : 700);
}

//==================================================================================================
// Buttons and inputs

void VorloAudioProcessorEditor::pressModeButton()
{
    // The view state changes first, since both the header and the layout read it. resized() is
    // called by hand because the window keeps its size and JUCE would not call it.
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
    // The dialog is asynchronous and the window may be closed before it is answered. The safe
    // pointer then reads as null and the answer is dropped; capturing this would leave a dangling
    // pointer.
    juce::Component::SafePointer<VorloAudioProcessorEditor> safeThis(this);
    chooser->launchAsync(juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                         [safeThis, chooser](const juce::FileChooser& finished)
                         {
                             if (safeThis != nullptr)
                                 safeThis->attemptFilePreload(finished.getResult());
                         });
}

void VorloAudioProcessorEditor::openKitFolderChooser()
{
    auto chooser = std::make_shared<juce::FileChooser>("Choose a folder for the kit...", juce::File());
    juce::Component::SafePointer<VorloAudioProcessorEditor> safeThis(this);
    chooser->launchAsync(juce::FileBrowserComponent::openMode |
                             juce::FileBrowserComponent::canSelectDirectories,
                         [safeThis, chooser](const juce::FileChooser& finished)
                         {
                             const auto folder = finished.getResult();
                             // An empty File means the dialog was cancelled, and then nothing is
                             // written.
                             if (safeThis != nullptr && folder != juce::File())
                                 safeThis->writeKitInto(folder);
                         });
}

juce::File VorloAudioProcessorEditor::writeKitInto(const juce::File& folder)
{
    // Success is judged by the folder being there on disk, and just that case is announced here.
    const auto kit = session.writeKit(folder);
    if (kit.isDirectory())
        exportNotice.show("KIT: written to " + kit.getFullPathName());
    return kit; // a failure reaches the notice through the session
}

void VorloAudioProcessorEditor::dragSliceOut(int slice)
{
    const auto file = session.writeSliceForDrag(slice);
    // If the slice could not be written there is no file, and no drag starts. The true below lets
    // the drop target move the file instead of copying it, which suits a file written for this one
    // drag.
    if (file.existsAsFile())
        juce::DragAndDropContainer::performExternalDragDropOfFiles(juce::StringArray(file.getFullPathName()),
                                                                   true, &waveform);
}

//==================================================================================================
// Loading

bool VorloAudioProcessorEditor::isInterestedInFileDrag(const juce::StringArray& files)
{
    return SampleLoadController::isInterestedInFileDrag(files);
}

// The drop position is ignored, so a file can land anywhere in the window.
void VorloAudioProcessorEditor::filesDropped(const juce::StringArray& files, int, int)
{
    session.filesDropped(files);
}

void VorloAudioProcessorEditor::loadedFileChanged()
{
    showFileName(session.getDisplayName());
    waveform.setBuffer(vorlo.playerView().getBuffer());
    updateWaveformSlices();
    updateNavigationControls();
    repaint();
}

void VorloAudioProcessorEditor::audioChanged()
{
    // New audio under the same file: the buffer and the slices are read again, while the name and
    // the navigator stay as they are.
    waveform.setBuffer(vorlo.playerView().getBuffer());
    updateWaveformSlices();
}

void VorloAudioProcessorEditor::showFileName(const juce::String& name)
{
    // Kept apart from the labels so that shownFileName() can return a reference to it.
    shownName = name;
    fileNameLabel.setText(name, juce::dontSendNotification);
    fileInfoLabel.setText(name, juce::dontSendNotification);
}

//==================================================================================================
// Refresh

void VorloAudioProcessorEditor::updateWaveformSlices()
{
    // Starts from a copy of the current overlay so that its other lines survive. The play line
    // goes back to 0, where the waveform does not draw it, until the next tick puts in the real
    // positions.
    auto overlay = waveform.getOverlay();
    overlay.play.shown = true;
    overlay.play.position = 0.0f;
    waveform.setOverlay(overlay);
    waveform.setMarkerPositions(vorlo.playerView().getSlicePositions());
}

void VorloAudioProcessorEditor::timerCallback()
{
    // Polled, so a parameter moved by the host shows up at the next tick without a listener for
    // each one.
    refreshPlayPositions();
    header.refresh();
    simplified.refresh();
    const auto& p = vorlo.params();
    toolbar.refresh(p.value(Param::sourceBPM), p.value(Param::targetBPM), p.asInt(Param::numSlices));
    refreshEffectButtons();
    toolbar.showPreserveState(session.isRendering(), p.isOn(Param::pitchPreserve));
}

void VorloAudioProcessorEditor::refreshEffectButtons()
{
    // Runs on each tick and also from tunnelChanged(), so a tunnel switch shows without waiting
    // for the timer. The order of the values is what ties each one to its button.
    const auto& p = vorlo.params();
    advanced.showEffectsRunning({p.isOn(Param::reverse), p.isOn(Param::timestretchEnabled),
                                 p.isOn(Param::stutterEnabled), p.isOn(Param::tapeStopEnabled),
                                 session.isTunnelActive()},
                                currentPalette);
}

bool VorloAudioProcessorEditor::keyPressed(const juce::KeyPress& key)
{
    // Returning false lets JUCE offer the key to the parent component.
    return keys.keyPressed(key);
}

void VorloAudioProcessorEditor::refreshPlayPositions()
{
    // The overlay is built afresh on each tick. That stays cheap because setOverlay() repaints
    // just what differs from the last one.
    waveform.setOverlay(PlayOverlay::fromPositions(vorlo.playerView().getPlayPositions()));
}
