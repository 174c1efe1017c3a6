#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// For parameters hosts must not offer for automation.
class NonAutomatableIntParameter : public juce::AudioParameterInt
{
public:
    using juce::AudioParameterInt::AudioParameterInt;
    bool isAutomatable() const override { return false; }
};

// Built once by the processor from ParameterTable, in the host's parameter index order.
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();
