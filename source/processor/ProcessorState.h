#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class VorloAudioProcessor;

// Saves and restores a processor for the host: builds a HostState from the processor and writes it,
// or reads one and applies it (parameters, the loaded sample and its slices, the Jolt memory, the
// CC mappings and the instance preset slots).
class ProcessorState
{
public:
    static void save(VorloAudioProcessor& processor, juce::MemoryBlock& destination);
    static void restore(VorloAudioProcessor& processor, const void* data, int sizeInBytes);

private:
    static bool reloadSample(VorloAudioProcessor& processor, const juce::String& path, bool keepSourceTempo);
};
