/*
 * Fills the editor's top row and links it to the rest of the editor. The constructor sets up the
 * children, then hands clicks on five of the buttons to the public callbacks, while START is bound
 * straight to the sequencer parameter. After that the owner drives the bar: it positions it,
 * pushes in view state and file availability, and calls refresh to bring the START text in step.
 */
#include "editor/HeaderBar.h"

#include "editor/ControlSetup.h"
#include "editor/CustomFont.h"
#include "processor/ParameterTable.h"

HeaderBar::HeaderBar(juce::AudioProcessorValueTreeState& state)
{
    // Clicks on the bare bar fall through to whatever lies behind it; the child controls still
    // receive theirs.
    setInterceptsMouseClicks(false, true);

    ControlSetup::setupCaption(title, "VORLO", juce::Justification::centredLeft);
    title.setComponentID("title");
    title.setFont(CustomFont::getPaintCans(24.0f));

    navigator.setComponentID("fileNavigator");
    navigator.setSliderStyle(juce::Slider::LinearHorizontal);
    navigator.setTextBoxStyle(juce::Slider::NoTextBox, false, 0, 0);
    // Whole steps from 0 to 1, so the slider rests on one of two positions until a caller sets
    // another range through fileNavigator().
    navigator.setRange(0.0, 1.0, 1.0);
    navigator.setValue(0.0, juce::dontSendNotification);
    navigator.setTooltip("Scrub through audio files in the current folder.");
    navigator.setVisible(true);

    ControlSetup::setupButton(modeButton, "mode", "LET'S GO!",
                              "Toggle between simplified and advanced interface.", true);
    ControlSetup::setupButton(settingsButton, "settings", "SETTINGS", "Open settings panel.", true);
    ControlSetup::setupButton(previousButton, "previousFile", "<",
                              "Load previous file in the current folder.", false);
    ControlSetup::setupButton(loadButton, "load", "LOAD", "Load an audio file to slice and manipulate.",
                              false);
    ControlSetup::setupButton(nextButton, "nextFile", ">", "Load next file in the current folder.", false);
    ControlSetup::setupButton(startButton, "start", "START", "Start/stop sequencer playback.", true);

    ControlSetup::forwardClicks(modeButton, onModeButton);
    ControlSetup::forwardClicks(settingsButton, onSettingsButton);
    ControlSetup::forwardClicks(previousButton, onPreviousFile);
    ControlSetup::forwardClicks(loadButton, onLoad);
    ControlSetup::forwardClicks(nextButton, onNextFile);

    for (auto* child :
         std::initializer_list<juce::Component*>{&title, &modeButton, &settingsButton, &previousButton,
                                                 &loadButton, &nextButton, &navigator, &startButton})
        addAndMakeVisible(child);

    // The parameter must already be in the state, since the result is dereferenced at once. The
    // attachment is declared after startButton in the class, so it is destroyed first and does not
    // outlive its button.
    startAttachment = std::make_unique<juce::ButtonParameterAttachment>(
        *state.getParameter(parameterId(Param::sequencerEnabled)), startButton);
}

HeaderBar::~HeaderBar() = default;

void HeaderBar::layOut(const EditorLayout::Header& layout)
{
    setBounds(layout.area);
    ControlSetup::place(title, layout.title);
    ControlSetup::place(modeButton, layout.mode);
    ControlSetup::place(settingsButton, layout.settings);
    ControlSetup::place(previousButton, layout.previous);
    ControlSetup::place(loadButton, layout.load);
    ControlSetup::place(nextButton, layout.next);
    ControlSetup::place(startButton, layout.start);
    ControlSetup::place(navigator, layout.navigator);
}

void HeaderBar::showViewState(const EditorViewState& view)
{
    modeButton.setButtonText(view.advancedMode() ? "CAREFUL!" : "LET'S GO!");
    // The two switches are opposites: while settings are visible, SETTINGS is on and the mode
    // button off. Setting them silently keeps the update from counting as a press.
    modeButton.setToggleState(!view.settingsVisible(), juce::dontSendNotification);
    settingsButton.setToggleState(view.settingsVisible(), juce::dontSendNotification);
}

void HeaderBar::refresh()
{
    startButton.setButtonText(startButton.getToggleState() ? "STOP" : "START");
}

void HeaderBar::enableFileStepping(bool enabled)
{
    previousButton.setEnabled(enabled);
    nextButton.setEnabled(enabled);
}
