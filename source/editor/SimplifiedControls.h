#pragma once

#include "editor/EditorLayout.h"
#include "editor/EditorLooks.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>
#include <memory>

// The simplified control set ("LET'S GO!"): the two large performance knobs JOLT and BREAK with
// their value labels, and the button that rerolls the JOLT sequence.
class SimplifiedControls : public juce::Component, private juce::AudioProcessorValueTreeState::Listener
{
public:
    SimplifiedControls(juce::AudioProcessorValueTreeState& state, EditorLooks& looks, int initialJoltMode);
    ~SimplifiedControls() override;

    void layOut(const EditorLayout::Simplified& layout);

    // Message thread: shows a JOLT choice the parameter reported since the last call.
    void refresh();

    // "WTF" at 100 and above, else the rounded percentage.
    static juce::String breakText(double value);
    static double breakValueFromText(const juce::String& text);

    std::function<void()> onReroll;

private:
    void parameterChanged(const juce::String& parameterID, float newValue) override;
    void refreshBreakValueLabel();
    void showJoltChoice(int index);

    juce::AudioProcessorValueTreeState& state;
    juce::Slider joltKnob, breakKnob;
    juce::Label joltCaption, breakCaption, joltValue, breakValue;
    juce::ImageButton rerollButton;

    std::unique_ptr<juce::SliderParameterAttachment> joltAttachment, breakAttachment;

    // Written by the parameter listener on whatever thread changes JOLT; read by refresh().
    std::atomic<int> pendingJoltChoice{-1};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(SimplifiedControls)
};
