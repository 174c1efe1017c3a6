#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <functional>

// Decodes a whole audio file or in-memory audio into a float buffer without trusting its header:
// the frame count a header claims is checked against the bytes that could hold it before any
// buffer is sized, and decoding runs in chunks so a caller can abandon it between chunks.
// Bounds that keep a lying header from sizing a huge buffer.
struct AudioDecodeLimits
{
    int maxChannels = 64;
    // frames x channels; 2^28 floats is 1 GiB, more than an hour of stereo at 48 kHz.
    juce::int64 maxTotalSamples = juce::int64(1) << 28;
    // Compressed formats: samples a single byte of the source may plausibly expand to.
    juce::int64 maxSamplesPerCompressedByte = 1024;
    int chunkFrames = 65536;
};

class AudioFileDecoder
{
public:
    using Limits = AudioDecodeLimits;

    struct Result
    {
        bool success = false;
        juce::AudioBuffer<float> buffer;
        double sampleRate = 44100.0;
        juce::String formatName;
        juce::String error;
    };

    // Returns true when the caller no longer wants the result; checked between chunks.
    using StopCheck = std::function<bool()>;

    static Result decodeFile(juce::AudioFormatManager& formats, const juce::File& file,
                             const StopCheck& shouldStop = {}, const Limits& limits = Limits());

    // Tries every registered format in registration order on the bytes, which must outlive the call.
    static Result decodeMemory(juce::AudioFormatManager& formats, const void* data, size_t numBytes,
                               const StopCheck& shouldStop = {}, const Limits& limits = Limits());

    // Reads everything a reader offers; sourceBytes is the size of the data behind it.
    static Result decodeReader(juce::AudioFormatReader& reader, juce::int64 sourceBytes,
                               const StopCheck& shouldStop = {}, const Limits& limits = Limits());

    // The number of frames worth reading, or a negative value when the header cannot be believed.
    static juce::int64 plausibleFrameCount(const juce::AudioFormatReader& reader, juce::int64 sourceBytes,
                                           const Limits& limits);
};
