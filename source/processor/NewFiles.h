#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <functional>

// Files the instrument hands out (MIDI, kits, loops): they appear whole or not at all, and never
// in place of something that already has the name.
namespace NewFiles
{
// Creates `file` only if nothing has that name and writes all of `data`: 0, or the error number
// (EEXIST when the name is taken). A file left short is removed.
int write(const juce::File& file, const void* data, size_t size);

// Gives the finished `temporary` (a file or a folder) the first free name `choose` returns,
// choosing again when another writer takes it first: 0, or the error number. On failure the
// temporary goes.
int moveIntoPlace(const juce::File& temporary, const std::function<juce::File()>& choose);

// A 24-bit WAV of `audio` in memory; empty when it cannot be encoded.
juce::MemoryBlock wav24(const juce::AudioBuffer<float>& audio, double sampleRate);

// The system's words for an error number.
juce::String describe(int error);
} // namespace NewFiles
