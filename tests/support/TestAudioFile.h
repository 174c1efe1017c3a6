/*
 * Makes sine test signals in memory and saves float buffers as audio files, so a test can build
 * its own input. The extension picks the format, and false covers an unknown extension, a file
 * that cannot be opened, a refused writer or a failed write.
 */
#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>

namespace TestAudioFile
{
// A deterministic, non-silent signal: a different sine per channel.
inline juce::AudioBuffer<float> makeTone(int numChannels, int numFrames, double sampleRate = 44100.0)
{
    juce::AudioBuffer<float> b(numChannels, numFrames);
    // Channel c carries 220 * (c + 1) Hz: 220 for the first, 440 for the second. Each starts at
    // zero and peaks at 0.5.
    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < numFrames; ++i)
            b.setSample(c, i,
                        0.5f * (float)std::sin(2.0 * juce::MathConstants<double>::pi * (220.0 * (c + 1)) * i /
                                               sampleRate));
    return b;
}

// Writes the buffer with the format chosen by the file's extension (.wav, .aif/.aiff, .flac, .ogg).
inline bool write(const juce::File& file, const juce::AudioBuffer<float>& buffer, double sampleRate,
                  int bitsPerSample = 16)
{
    std::unique_ptr<juce::AudioFormat> format;
    const auto ext = file.getFileExtension().toLowerCase();
    if (ext == ".wav")
        format = std::make_unique<juce::WavAudioFormat>();
    else if (ext == ".aif" || ext == ".aiff")
        format = std::make_unique<juce::AiffAudioFormat>();
    else if (ext == ".flac")
        format = std::make_unique<juce::FlacAudioFormat>();
    else if (ext == ".ogg")
        format = std::make_unique<juce::OggVorbisAudioFormat>();
    else
        return false;

    // An output stream on an existing file appends, so old content would stay in front of the new.
    file.deleteFile();
    auto stream = file.createOutputStream();
    if (stream == nullptr)
        return false;
    std::unique_ptr<juce::AudioFormatWriter> writer(format->createWriterFor(
        stream.get(), sampleRate, (unsigned int)buffer.getNumChannels(), bitsPerSample, {}, 0));
    // A refused format leaves the stream with its unique_ptr, which closes it.
    if (writer == nullptr)
        return false;
    stream.release(); // the writer owns it now
    return writer->writeFromAudioSampleBuffer(buffer, 0, buffer.getNumSamples());
}
} // namespace TestAudioFile
