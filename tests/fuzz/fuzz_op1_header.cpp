// libFuzzer target: arbitrary bytes as the head of an OP-1 AIFF, and as OP-1 JSON on its own.
#include "FuzzEntryPoints.h"
#include "loading/OP1Parser.h"
#include "loading/SafeXml.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    OP1::Parser::hasOP1Marker(data, size);

    // The first byte picks the length the regions are mapped onto, including 0 and 1 frame.
    const juce::int64 frames = size > 0 ? (juce::int64)data[0] * 997 : 88200;
    OP1::Parser kit;
    if (kit.importHeader(data, size, frames))
    {
        if (kit.sliceStarts.size() != kit.sliceEnds.size())
            std::abort();
        for (size_t i = 0; i < kit.sliceStarts.size(); ++i)
            if (!(kit.sliceStarts[i] >= 0.0 && kit.sliceStarts[i] < kit.sliceEnds[i] &&
                  kit.sliceEnds[i] <= 1.0))
                std::abort();
    }
    else if (kit.errorText.isEmpty())
    {
        std::abort();
    }

    OP1::Parser json;
    json.parseOP1Json(SafeXml::fromUntrustedUtf8(reinterpret_cast<const char*>(data), size));
    return 0;
}
