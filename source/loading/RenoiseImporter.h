#pragma once

#include "loading/AudioFileDecoder.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <vector>

// Size bounds for what an archive may make the importer inflate or decode.
struct RenoiseImportLimits
{
    juce::int64 maxInstrumentXmlBytes = 32 * 1024 * 1024;
    juce::int64 maxAudioEntryBytes = 512 * 1024 * 1024;
    AudioDecodeLimits audio;
};

// Loads the first sample of a Renoise instrument (.xrni, a zip archive) with its slice markers.
// Archive entries are only ever read into memory, each within a size bound.
class RenoiseImporter
{
public:
    struct Result
    {
        bool success = false;
        juce::String errorText;
        juce::AudioBuffer<float> audio;
        double sampleRate = 44100.0;
        juce::String sampleName, sampleFile, loopMode;
        int loopStart = 0, loopEnd = 0;
        std::vector<int> sliceMarkers;              // frames, in document order
        std::vector<double> sliceStarts, sliceEnds; // fractions of the decoded length
        double tempo = 0.0;                         // from the length; 0 when unknown
    };

    using Limits = RenoiseImportLimits;

    // The worker's probe: at least one entry, and one named "...Instrument.xml".
    static bool looksLikeInstrument(const juce::File& file);

    static Result importFile(const juce::File& file, const AudioFileDecoder::StopCheck& shouldStop = {},
                             const Limits& limits = Limits());

    // The archive's bytes; `source` names it in error texts.
    static Result importArchive(juce::InputStream& zipStream, const juce::String& source,
                                const AudioFileDecoder::StopCheck& shouldStop = {},
                                const Limits& limits = Limits());

    // Tempo for a loop of 1, 2, 4 or 8 bars of 4 beats.
    static double tempoFromDuration(double seconds);
};
