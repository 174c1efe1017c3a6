#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <vector>

class VorloAudioProcessor;

// Saves and restores a processor for the host: parameters, the loaded sample's path, the slices,
// the Jolt memory, the CC mappings and the instance preset slots, as JUCE's binary-wrapped XML.
class ProcessorState
{
public:
    static void save(VorloAudioProcessor& processor, juce::MemoryBlock& destination);
    static void restore(VorloAudioProcessor& processor, const void* data, int sizeInBytes);

    // The XML inside a blob, or null for a wrong magic, no text, hostile nesting or bad XML.
    static std::unique_ptr<juce::XmlElement> parseBlob(const void* data, int sizeInBytes);

    // "0.000000,0.062500,..." and back; tokens that are not finite numbers read as 0.
    static juce::String formatSlicePositions(const std::vector<float>& positions);
    static std::vector<float> parseSlicePositions(const juce::String& text);

    // "control:cc;control:cc" from a "CCMappings" tree and back (an empty tree when nothing parses).
    static juce::String formatCCMappings(const juce::ValueTree& mappings);
    static juce::ValueTree parseCCMappings(const juce::String& text);

private:
    static bool reloadSample(VorloAudioProcessor& processor, const juce::String& path, bool keepSourceTempo);
};
