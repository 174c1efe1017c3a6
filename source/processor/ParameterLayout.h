#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// Sequence length is structural, not something to automate.
class NonAutomatableIntParameter : public juce::AudioParameterInt
{
public:
    using juce::AudioParameterInt::AudioParameterInt;
    bool isAutomatable() const override { return false; }
};

// Built once by the processor; the order is the host's parameter index order and must not change.
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

juce::StringArray joltModeChoices();
