#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <functional>
#include <vector>

class PlayerView;

// Writes the sequencer's slice order as a standard MIDI file a host can take as a clip: one note
// per step, the note number being the slice, each note as long as its slice plays at the
// sample's own tempo. Needs no window; the drag button asks it for a file.
class MidiSequenceExporter
{
public:
    // What one export reads, as plain values.
    struct Sequence
    {
        std::vector<int> sliceOrder;       // slice per step; empty: step j plays slice j mod slices
        int numSteps = 0;                  // steps of the plain order
        std::vector<float> slicePositions; // boundaries as fractions, n + 1 for n slices
        double sourceBpm = 120.0;          // the sample's tempo: sets the note lengths
        double targetBpm = 120.0;          // the project's tempo: the file's tempo event
        double sampleSeconds = 0.0;
    };

    static constexpr int ticksPerQuarterNote = 960;
    static constexpr int velocity = 100;
    static constexpr int baseNote = 0;

    // Reads the player each time a file is made; the folder is asked for each time too (the
    // system's temporary folder unless one is given).
    explicit MidiSequenceExporter(const PlayerView& player);
    MidiSequenceExporter(const PlayerView& player, std::function<juce::File()> folder);

    // Writes a new file and returns it; when there is nothing to export (or it cannot be written)
    // the returned file does not exist.
    juce::File generateMidiSequenceFile() const;

    static Sequence readSequence(const PlayerView& player);
    // One track in ticks; no track at all when no step names a valid slice.
    static juce::MidiFile buildMidiFile(const Sequence& sequence);
    // A new file "vorlo_sequence.mid" in `folder`, or a numbered sibling when that name is taken.
    // An existing file is never written into, even when another process takes the name first.
    static juce::File writeMidiSequenceFile(const Sequence& sequence, const juce::File& folder);

private:
    const PlayerView& player;
    std::function<juce::File()> folder;
};
