#include "editor/VorloAudioProcessorEditor.h"
#include "processor/VorloAudioProcessor.h"

// Defined with the window so that the processor does not depend on the layer above it.
juce::AudioProcessorEditor* VorloAudioProcessor::createEditor()
{
    return new VorloAudioProcessorEditor(*this);
}
