// libFuzzer target: arbitrary bytes as a Renoise instrument archive.
#include "FuzzEntryPoints.h"
#include "loading/RenoiseImporter.h"

#include <cstdint>
#include <cstdlib>

// A success must carry at least two markers, a start and an end for each, and some audio; a
// failure must carry a text.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    RenoiseImportLimits limits;
    limits.maxInstrumentXmlBytes = 1 << 20;
    limits.maxAudioEntryBytes = 4 << 20;
    limits.audio.maxTotalSamples = 1 << 22;

    // The stream reads the fuzzer's bytes in place, without copying them.
    juce::MemoryInputStream in(data, size, false);
    const auto r = RenoiseImporter::importArchive(in, "fuzz.xrni", {}, limits);
    if (r.success)
    {
        if (r.sliceMarkers.size() < 2 || r.sliceStarts.size() != r.sliceMarkers.size() ||
            r.sliceEnds.size() != r.sliceStarts.size() || r.audio.getNumSamples() <= 0)
            std::abort();
        // The limit counts samples over all channels, so stereo may hold 2097152 frames. The cast
        // widens the product before it can overflow.
        if ((juce::int64)r.audio.getNumChannels() * r.audio.getNumSamples() > limits.audio.maxTotalSamples)
            std::abort();
    }
    else if (r.errorText.isEmpty())
    {
        std::abort();
    }
    return 0;
}
