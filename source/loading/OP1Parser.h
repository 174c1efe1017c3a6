#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace OP1
{
// Reads the drum-kit description an OP-1 stores as JSON in the header of its AIFF files and turns
// the kit's regions into slice bounds.
class Parser
{
public:
    // Slice bounds as fractions of the file's length, filled by an import.
    std::vector<double> sliceStarts, sliceEnds;

    int drumVersion = 0;
    juce::String type, name;
    int octave = 0;
    std::vector<int> pitch, start, end, playmode, reverse, volume;
    juce::int64 totalSamples = 0;
    juce::String errorText;

    // The JSON is looked for within this many leading bytes of the file.
    static constexpr int headerScanBytes = 8000;

    bool parseOP1Json(const juce::String& jsonText);

    // True when the head of the file (up to headerScanBytes) carries the "op-1" signature.
    static bool hasOP1Marker(const juce::File& file);
    static bool hasOP1Marker(const void* head, size_t numBytes);

    // Reads the head of the file and maps its regions onto totalFrames of audio.
    bool importFile(const juce::File& file, juce::int64 totalFrames);

    // The same on bytes already in memory: the first bytes of the file (up to headerScanBytes).
    bool importHeader(const void* head, size_t numBytes, juce::int64 totalFrames);

    // Kits before drum_version 2 store positions as frames x 4058, later ones as frames x 4096.
    double positionScale() const noexcept { return drumVersion >= 2 ? 4096.0 : 4058.0; }

private:
    bool fail(const juce::String& why);
    void buildSlices();
};
} // namespace OP1
