/*
 * Gathers the player's audio and slices with the current parameter values into one kit, then
 * passes it to the writer. Each export reads the kit afresh, so it reflects the moment of the
 * call.
 */
#include "processor/SliceKitExporter.h"

#include "engine/PlayerView.h"
#include "processor/ParameterHandles.h"

SliceKitExporter::SliceKitExporter(const PlayerView& p, const ParameterHandles& handles,
                                   std::function<juce::String()> name, std::function<juce::File()> folder)
    : player(p), parameters(handles), breakName(std::move(name)), dragFolder(std::move(folder))
{
}

SliceKitWriter::Kit SliceKitExporter::readKit() const
{
    SliceKitWriter::Kit kit;
    // The name is optional: without a callback it stays empty and the writer picks a fallback.
    kit.name = breakName ? breakName() : juce::String();
    // With PRESERVE on the player plays a render at the project tempo; the file is the original.
    kit.audio = player.getBuffer();
    if (player.getPlaybackSnapshot().buffers.stretchedActive)
        if (auto original = player.getOriginalBuffer(); original != nullptr)
            kit.audio = std::move(original);
    kit.sampleRate = player.getSourceSampleRate();
    kit.slicePositions = player.getSlicePositions();
    kit.fadeMs = parameters.value(Param::crossfade);
    kit.mode = playbackModeFromChoiceIndex(parameters.asInt(Param::playbackMode));
    // A note-off ends a slice only while the MIDI sequencing choice is at index 0.
    kit.noteOffReleases = parameters.asInt(Param::midiSequencing) == 0;
    return kit;
}

SliceKitWriter::Written SliceKitExporter::writeKit(const juce::File& parent) const
{
    return SliceKitWriter::writeKit(readKit(), parent, fileWriter);
}

SliceKitWriter::Written SliceKitExporter::writeSliceForDrag(int slice) const
{
    // Unlike the name, the folder callback must be set, as it is called without a test.
    return SliceKitWriter::writeSlice(readKit(), slice, dragFolder(), fileWriter);
}
