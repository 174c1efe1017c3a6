#pragma once

#include "processor/LoopRenderer.h"

#include <juce_core/juce_core.h>

// Turns a loop render into files: the audio as a 24-bit WAV at the render's rate, its steps as a
// standard MIDI file (one note per step, the note being the slice, as the sequence export has it).
// Files appear whole or not at all: written under a hidden temporary name, then given their name.
class LoopFileWriter
{
public:
    static constexpr int ticksPerQuarterNote = 960;
    static constexpr int velocity = 100;

    struct Written
    {
        juce::File file;    // exists when the write succeeded
        juce::String error; // why not, for the user
        bool ok() const { return error.isEmpty(); }
    };

    // Each note lasts until the next step starts, the last until the loop ends.
    static juce::MidiFile buildMidi(const LoopRenderer::Result& render);
    static juce::MemoryBlock encodeMidi(const LoopRenderer::Result& render);

    // Writes `bytes` as a new file "<stem><extension>" in `folder` (numbered when the name is
    // taken); an existing file is never written into or replaced.
    static Written writeNewFile(const juce::MemoryBlock& bytes, const juce::File& folder,
                                const juce::String& stem, const juce::String& extension);
};
