#pragma once

#include "engine/PlayHead.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <functional>
#include <vector>

// Writes the slices of a break as files a sampler takes: one 24-bit WAV per slice, exactly its
// samples from boundary to boundary with a short fade at both ends, and an SFZ that puts each
// slice on the note that plays it in the instrument, so one MIDI clip drives both. Everything is
// written under a hidden temporary name and renamed at the end: a failure leaves nothing behind.
class SliceKitWriter
{
public:
    // What one kit is made of, as plain values.
    struct Kit
    {
        juce::String name;                 // the break's name: folder and file names
        SharedAudioBuffer audio;           // the loaded file's audio, never a render of it
        double sampleRate = 0.0;           // the loaded file's rate
        std::vector<float> slicePositions; // boundaries as fractions, n + 1 for n slices
        double fadeMs = 0.0;               // the crossfade setting
        PlaybackMode mode = PlaybackMode::looping;
        bool noteOffReleases = true; // "NOTE ON + OFF": a note-off ends the note
    };

    // Creates `file` (which must not exist) with `size` bytes; an error names the cause.
    using FileWriter = std::function<juce::Result(const juce::File& file, const void* data, size_t size)>;

    struct Written
    {
        juce::Result result = juce::Result::ok();
        juce::File file; // the kit's folder or the slice's file; only when the result is ok
    };

    static constexpr int bitsPerSample = 24;
    // Keys a MIDI note can name; slices past them are written but not mapped.
    static constexpr int numKeys = 128;

    // A new folder in `parent` named after the break, holding every slice and the SFZ.
    static Written writeKit(const Kit& kit, const juce::File& parent, const FileWriter& writer = {});
    // One slice as a new WAV file in `folder`.
    static Written writeSlice(const Kit& kit, int slice, const juce::File& folder,
                              const FileWriter& writer = {});

    static int numSlices(const Kit& kit) noexcept;
    // The slice's samples with the fades applied.
    static juce::AudioBuffer<float> sliceAudio(const Kit& kit, int slice);
    // Samples of each fade for a slice of `sliceLength`: the crossfade, never under 1 ms (as the
    // player's), never over a quarter of the slice (so half of it stays untouched).
    static int fadeSamples(const Kit& kit, int sliceLength) noexcept;
    // "<name> 07.wav": the number is the slice's key, padded so the files sort in key order.
    static juce::String sliceFileName(const Kit& kit, int slice);
    // The key that plays a slice: the note the MIDI export writes for it.
    static int keyForSlice(int slice) noexcept;
    static juce::String sfzText(const Kit& kit);
    // The break's name made safe as a file name.
    static juce::String fileStem(const Kit& kit);

    // The default writer: O_EXCL create, write, close; a cut-off file is removed.
    static juce::Result writeNewFile(const juce::File& file, const void* data, size_t size);
};
