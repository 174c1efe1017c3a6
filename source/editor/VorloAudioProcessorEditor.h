#pragma once

#include "editor/AdvancedControls.h"
#include "editor/EditorLooks.h"
#include "editor/EditorViewState.h"
#include "editor/ExportNotice.h"
#include "editor/HeaderBar.h"
#include "editor/HeldEffectButtons.h"
#include "editor/KeyboardShortcuts.h"
#include "editor/MissingBreakView.h"
#include "editor/OptionsDialog.h"
#include "editor/SimplifiedControls.h"
#include "editor/SliceToolbar.h"
#include "editor/SpinnerOverlay.h"
#include "editor/ThemePalette.h"
#include "editor/WaveformDisplay.h"
#include "processor/InstrumentSession.h"

#include <juce_audio_processors/juce_audio_processors.h>

class VorloAudioProcessor;

// The plug-in's window: a header, the slicing toolbar, the waveform, and either the simplified or
// the advanced control set (or the options area). The panels own their controls and parameter
// attachments; this class shows what the instrument's session tells it and hands it the user's
// gestures. Opening or closing it changes nothing the instrument plays.
class VorloAudioProcessorEditor
    : public juce::AudioProcessorEditor,
      public juce::FileDragAndDropTarget,
      public juce::DragAndDropContainer, // the MIDI and KIT buttons drag out of it
      private InstrumentSession::Listener,
      private juce::Timer
{
public:
    explicit VorloAudioProcessorEditor(VorloAudioProcessor& processor);
    ~VorloAudioProcessorEditor() override;

    void paint(juce::Graphics& g) override;
    void resized() override;

    bool isInterestedInFileDrag(const juce::StringArray& files) override;
    void filesDropped(const juce::StringArray& files, int x, int y) override;

    void applyTheme();
    void setMainUIComponentsVisible(bool shouldBeVisible);
    // Copies the player's slice boundaries into the waveform view.
    void updateWaveformSlices();
    // Loads a file in the background; false when there is nothing to load.
    bool attemptFilePreload(const juce::File& file) { return session.attemptFilePreload(file); }
    // Writes the sequence as a new MIDI file in the temporary folder; the file does not exist when
    // there was nothing to write.
    juce::File generateMidiSequenceFile() const { return session.generateMidiSequenceFile(); }

    const EditorViewState& viewState() const noexcept { return view; }
    juce::String getCurrentFilePath() const { return session.getCurrentFilePath(); }
    bool isLoading() const noexcept { return session.isLoading(); }
    bool isSpinnerShowing() const noexcept { return spinner.isVisible(); }
    // Writes the kit into a new folder inside `folder`, as the KIT button's chooser does.
    juce::File writeKitInto(const juce::File& folder);
    bool isAutoSlicing() const noexcept { return session.isAutoSlicing(); }
    const juce::String& shownFileName() const noexcept { return shownName; }
    // Shown over the waveform while the break's file is missing; tests answer its folder choice.
    MissingBreakView& missingBreakView() noexcept { return missingView; }

    bool keyPressed(const juce::KeyPress& key) override;

    // The tooltip window's delay follows the settings panel's DISABLE TOOLTIPS.
    void updateTooltipsEnabled();

    // One tick of the 33 ms refresh, as its timer runs it; for measuring the tick.
    void refreshOnce() { timerCallback(); }

private:
    void timerCallback() override;

    // InstrumentSession::Listener
    void loadedFileChanged() override;
    void audioChanged() override;
    void slicesChanged() override { updateWaveformSlices(); }
    void busyChanged() override { showBusyState(); }
    void tunnelChanged() override { refreshEffectButtons(); }
    void tooltipsChanged() override { updateTooltipsEnabled(); }
    void mappingsChanged() override { options.updateCCLearnDisplay(); }
    void missingBreakChanged() override { showMissingBreak(); }
    void exportFailed(const juce::String& message) override { exportNotice.show(message); }

    void pressModeButton();
    void pressSettingsButton();
    void openFileChooser();
    void openKitFolderChooser();
    void dragSliceOut(int slice);
    void refreshPlayPositions();
    void connectGestures();
    void connectPanel();
    void showBusyState();
    void updateNavigationControls();
    void showFileName(const juce::String& name);
    void refreshEffectButtons();
    void showMissingBreak();

    VorloAudioProcessor& vorlo;
    InstrumentSession& session;
    EditorLooks looks;
    EditorViewState view;
    ThemePalette currentPalette = ThemePalette::lightMode();

    HeaderBar header;
    SliceToolbar toolbar;
    WaveformDisplay waveform;
    MissingBreakView missingView;
    juce::Label fileInfoLabel;
    juce::Label fileNameLabel; // never shown; holds the file name as text
    AdvancedControls advanced;
    SimplifiedControls simplified;
    OptionsDialog options;
    SpinnerOverlay spinner;
    ExportNotice exportNotice;
    std::unique_ptr<juce::TooltipWindow> tooltipWindow;

    KeyboardShortcuts keys;
    HeldEffectButtons heldEffects;
    juce::String shownName;
    bool updatingNavigator = false; // the window's own slider update is no scrub

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(VorloAudioProcessorEditor)
};
