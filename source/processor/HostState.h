#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <memory>
#include <optional>
#include <vector>

// What a host keeps of an instance, read from and written to JUCE's binary-wrapped XML (magic
// 0x21324356): the parameter tree is the root element, and the sample's path, its slices, the Jolt
// memory, the CC mappings and the format version ride on it as attributes or children. Nothing here
// touches a processor; the processor builds a record of itself and applies one.
struct HostState
{
    static constexpr int currentFormatVersion = 1;

    // 0 when the state names no positive integer version: nothing else in it is read then.
    int formatVersion = 0;
    // The processor's parameter tree (PARAM children and whatever else the state kept on its root),
    // without the fields below; invalid when the root is some other element.
    juce::ValueTree parameters;
    juce::String loadedFile;
    // What the loaded file was, so a search can find it again once it has moved: its content hash
    // (32 lower-case hex digits, else empty) and its size in bytes (negative when unknown). States
    // from earlier builds have neither.
    juce::String loadedFileHash;
    juce::int64 loadedFileSize = -1;
    std::vector<float> slicePositions;
    std::optional<int> joltPreviousMode;
    juce::ValueTree ccMappings;      // "CCMappings"; invalid when the state has none
    juce::ValueTree instancePresets; // "INSTANCE_PRESETS"; invalid when the state has none

    // Nothing for a blob that holds no XML (wrong magic, no text, hostile nesting, bad XML).
    // A root whose tag differs from parameterStateType only in case still counts as parameters.
    static std::optional<HostState> parse(const void* data, int sizeInBytes,
                                          const juce::Identifier& parameterStateType);
    // Replaces destination's contents. Read back, it gives the same record, slices to the six
    // decimals kept and a CC tree that reads the same; a record without parameters is written under
    // a root no processor's tree has.
    static void write(const HostState& state, juce::MemoryBlock& destination);

    // The XML inside a blob, or null for a wrong magic, no text, hostile nesting or bad XML.
    static std::unique_ptr<juce::XmlElement> parseBlob(const void* data, int sizeInBytes);

    // "0.000000,0.062500,..." and back; tokens that are not finite floats read as 0.
    static juce::String formatSlicePositions(const std::vector<float>& positions);
    static std::vector<float> parseSlicePositions(const juce::String& text);

    // "control:cc;control:cc" from a "CCMappings" tree and back (an empty tree when nothing parses).
    static juce::String formatCCMappings(const juce::ValueTree& mappings);
    static juce::ValueTree parseCCMappings(const juce::String& text);
};
