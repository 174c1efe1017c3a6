#pragma once

#include "editor/EditorLayout.h"
#include "editor/EditorViewState.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

// The top row: title, view switches, file stepping and loading, the folder navigator and START.
class HeaderBar : public juce::Component
{
public:
    explicit HeaderBar(juce::AudioProcessorValueTreeState& state);
    ~HeaderBar() override;

    void layOut(const EditorLayout::Header& layout);

    // Mode button text and both switches after a press of either.
    void showViewState(const EditorViewState& view);

    // START reads STOP while the sequencer runs.
    void refresh();

    // "<" and ">" work only while a loaded file exists.
    void enableFileStepping(bool enabled);

    juce::Slider& fileNavigator() noexcept { return navigator; }
    // LOAD's bounds in the coordinates of the bar's parent.
    juce::Rectangle<int> loadButtonArea() const { return loadButton.getBounds() + getPosition(); }

    std::function<void()> onModeButton, onSettingsButton, onPreviousFile, onLoad, onNextFile;

private:
    juce::Label title;
    juce::TextButton modeButton, settingsButton, previousButton, loadButton, nextButton, startButton;
    juce::Slider navigator;
    std::unique_ptr<juce::ButtonParameterAttachment> startAttachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(HeaderBar)
};
