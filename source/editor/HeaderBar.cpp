#include "editor/HeaderBar.h"

#include "editor/ControlSetup.h"
#include "editor/CustomFont.h"
#include "processor/ParameterIds.h"

HeaderBar::HeaderBar(juce::AudioProcessorValueTreeState& state)
{
    setInterceptsMouseClicks(false, true);

    ControlSetup::setupCaption(title, "VORLO", juce::Justification::centredLeft);
    title.setComponentID("title");
    title.setFont(CustomFont::getPaintCans(24.0f));

    navigator.setComponentID("fileNavigator");
    navigator.setSliderStyle(juce::Slider::LinearHorizontal);
    navigator.setTextBoxStyle(juce::Slider::NoTextBox, false, 0, 0);
    navigator.setRange(0.0, 1.0, 1.0);
    navigator.setValue(0.0, juce::dontSendNotification);
    navigator.setTooltip("Scrub through audio files in the current folder.");
    navigator.setVisible(true);

    ControlSetup::setupButton(modeButton, "LET'S GO!", "Toggle between simplified and advanced interface.",
                              true);
    modeButton.setComponentID("mode");
    ControlSetup::setupButton(settingsButton, "SETTINGS", "Open settings panel.", true);
    settingsButton.setComponentID("settings");
    ControlSetup::setupButton(previousButton, "<", "Load previous file in the current folder.", false);
    previousButton.setComponentID("previousFile");
    ControlSetup::setupButton(loadButton, "LOAD", "Load an audio file to slice and manipulate.", false);
    loadButton.setComponentID("load");
    ControlSetup::setupButton(nextButton, ">", "Load next file in the current folder.", false);
    nextButton.setComponentID("nextFile");
    ControlSetup::setupButton(startButton, "START", "Start/stop sequencer playback.", true);
    startButton.setComponentID("start");

    modeButton.onClick = [this]
    {
        if (onModeButton)
            onModeButton();
    };
    settingsButton.onClick = [this]
    {
        if (onSettingsButton)
            onSettingsButton();
    };
    previousButton.onClick = [this]
    {
        if (onPreviousFile)
            onPreviousFile();
    };
    loadButton.onClick = [this]
    {
        if (onLoad)
            onLoad();
    };
    nextButton.onClick = [this]
    {
        if (onNextFile)
            onNextFile();
    };

    for (auto* child :
         std::initializer_list<juce::Component*>{&title, &modeButton, &settingsButton, &previousButton,
                                                 &loadButton, &nextButton, &navigator, &startButton})
        addAndMakeVisible(child);

    startAttachment = std::make_unique<juce::ButtonParameterAttachment>(
        *state.getParameter(ParamIds::sequencerEnabled), startButton);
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
    modeButton.setToggleState(!view.settingsVisible(), juce::dontSendNotification);
    settingsButton.setToggleState(view.settingsVisible(), juce::dontSendNotification);
}

void HeaderBar::refresh()
{
    startButton.setButtonText(startButton.getToggleState() ? "STOP" : "START");
}
