#pragma once

#include "processor/SliceKitWriter.h"

#include <functional>

class PlayerView;
class ParameterHandles;

// Takes what the instrument holds now (the loaded file's audio, never a pitch-preserving render,
// its slices, the crossfade, the playback and MIDI modes) and writes it as a kit or one slice.
// Needs no window: the window's KIT button and slice drag only ask it for files.
class SliceKitExporter
{
public:
    SliceKitExporter(const PlayerView& player, const ParameterHandles& parameters,
                     std::function<juce::String()> breakName, std::function<juce::File()> dragFolder);

    SliceKitWriter::Kit readKit() const;

    SliceKitWriter::Written writeKit(const juce::File& parent) const;
    // Into the folder drags leave from (the system's temporary folder).
    SliceKitWriter::Written writeKitForDrag() const { return writeKit(dragFolder()); }
    SliceKitWriter::Written writeSliceForDrag(int slice) const;

    // Replaces the file writing, for tests that fill the disk.
    SliceKitWriter::FileWriter fileWriter;

private:
    const PlayerView& player;
    const ParameterHandles& parameters;
    std::function<juce::String()> breakName;
    std::function<juce::File()> dragFolder;
};
