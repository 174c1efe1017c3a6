#pragma once

#include "analysis/AutoSliceCoordinator.h"
#include "analysis/PitchPreserveCoordinator.h"
#include "editor/AdvancedControls.h"
#include "editor/CurrentFileLoader.h"
#include "editor/EditorLooks.h"
#include "editor/EditorViewState.h"
#include "editor/EngineRequestPoller.h"
#include "editor/FileNavigatorDebounce.h"
#include "editor/FolderNavigator.h"
#include "editor/HeaderBar.h"
#include "editor/HeldEffectButtons.h"
#include "editor/KeyboardShortcuts.h"
#include "editor/MidiSequenceExporter.h"
#include "editor/OptionsDialog.h"
#include "editor/SimplifiedControls.h"
#include "editor/SliceEditController.h"
#include "editor/SliceToolbar.h"
#include "editor/SpinnerOverlay.h"
#include "editor/ThemePalette.h"
#include "editor/TunnelController.h"
#include "editor/WaveformDisplay.h"
#include "loading/SampleLoadController.h"
#include "presets/CCPresetController.h"
#include "presets/PresetController.h"
#include "processor/ParameterSampleSettings.h"

#include <juce_audio_processors/juce_audio_processors.h>

class VorloAudioProcessor;

// The plug-in's window: a header, the slicing toolbar, the waveform, and either the simplified or
// the advanced control set (or the options area). The panels own their controls and parameter
// attachments; this class wires them to the processor and the player.
class VorloAudioProcessorEditor : public juce::AudioProcessorEditor,
                                  public juce::FileDragAndDropTarget,
                                  public juce::DragAndDropContainer, // the MIDI drag button drags out of it
                                  public CurrentFileLoader,
                                  private juce::Timer,
                                  private juce::ValueTree::Listener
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
    bool attemptFilePreload(const juce::File& file) override;
    // Writes the sequence as a new MIDI file in the temporary folder; the file does not exist when
    // there was nothing to write.
    juce::File generateMidiSequenceFile() const { return midiExporter.generateMidiSequenceFile(); }

    float getParameterActualValue(const juce::String& parameterId);
    void setParameterActualValue(const juce::String& parameterId, float value);

    const EditorViewState& viewState() const noexcept { return view; }
    juce::String getCurrentFilePath() const override { return loadController.getCurrentFilePath(); }
    bool isLoading() const noexcept { return loadController.isBusy(); }
    bool isSpinnerShowing() const noexcept { return spinner.isVisible(); }
    bool isAutoSlicing() const noexcept { return autoSlice.isBusy(); }

    bool keyPressed(const juce::KeyPress& key) override;

    // The tooltip window's delay follows the settings panel's DISABLE TOOLTIPS.
    void updateTooltipsEnabled();
    void saveSessionState();

    // One tick of the 33 ms refresh, as its timer runs it; for measuring the tick.
    void refreshOnce() { timerCallback(); }

private:
    void timerCallback() override;
    void valueTreePropertyChanged(juce::ValueTree& tree, const juce::Identifier& property) override;

    void pressModeButton();
    void pressSettingsButton();
    void openFileChooser();
    void sliceEvenly();
    void sliceCountTyped(float count);
    void showLoadedSample(const SampleLoadController::LoadedSample& sample);
    void refreshPlayPositions();
    void connectWaveform();
    void connectWorkers();
    void slicesChanged(bool urgentSave);
    void startAutoSlice();
    void showBusyState();
    void openWithExampleBreakOnFirstRun();
    void connectNavigation();
    void updateNavigationControls();
    void moveNavigatorTo(double fraction);
    void scheduleInitialUiSync();
    void syncWithLoadedFile();
    void showFileName(const juce::String& name);
    void refreshEffectButtons();
    void connectPresets();
    void openPresetSlots();
    void settingsChanged();

    VorloAudioProcessor& vorlo;
    EditorLooks looks;
    EditorViewState view;
    ThemePalette currentPalette = ThemePalette::lightMode();

    HeaderBar header;
    SliceToolbar toolbar;
    WaveformDisplay waveform;
    juce::Label fileInfoLabel;
    juce::Label fileNameLabel; // never shown; holds the file name as text
    AdvancedControls advanced;
    SimplifiedControls simplified;
    OptionsDialog options;
    SpinnerOverlay spinner;
    std::unique_ptr<juce::TooltipWindow> tooltipWindow;

    SliceEditController sliceEdits;
    ParameterSampleSettings sampleSettings;
    PitchPreserveCoordinator pitchPreserve;
    SampleLoadController loadController;
    MidiSequenceExporter midiExporter;
    AutoSliceCoordinator autoSlice;
    PresetController presets;
    CCPresetController ccPresets;

    ParameterHandlesReader parameterReader;
    FolderNavigator folderNavigator;
    FileNavigatorDebounce navigatorDebounce;
    TunnelController tunnels;
    EngineRequestPoller engineRequests;
    KeyboardShortcuts keys;
    HeldEffectButtons heldEffects;

    bool isShuttingDown = false;
    bool suppressParameterCallbacks = false;
    bool initialUiSynced = false; // the window has taken over the file the processor plays

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(VorloAudioProcessorEditor)
};
