// libFuzzer target: arbitrary text as a slice file, then the loader's clean-up of its positions.
#include "FuzzEntryPoints.h"
#include "loading/SampleLoader.h"
#include "loading/SlicePersistence.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SlicePersistence::SavedState state;
    // The result is ignored on purpose: whatever a failed parse leaves in the state must still
    // come out of the clean-up in order.
    SlicePersistence::parseSliceFile(data, size, state);

    const auto positions = SampleLoader::sortedUniquePositions(state.slicePositions);
    // With greater_equal a pair of equal neighbours is a hit too, so the positions must rise
    // strictly.
    if (std::adjacent_find(positions.begin(), positions.end(), std::greater_equal<float>()) !=
        positions.end())
        std::abort();
    // The negated form also catches NaN, for which both comparisons are false.
    for (const float p : positions)
        if (!(p >= 0.0f && p <= 1.0f))
            std::abort();

    // Clean positions survive being written and read back, to the 6 decimals stored.
    if (positions.size() >= 2)
    {
        // Builds by hand the PROPERTIES and VALUE layout that the parser reads, with the positions
        // as one text attribute.
        juce::XmlElement root("PROPERTIES");
        auto* value = root.createNewChildElement("VALUE");
        value->setAttribute("name", "slicePositions");
        value->setAttribute("val", SlicePersistence::formatPositions(positions));
        SlicePersistence::SavedState back;
        const auto text = root.toString();
        if (!SlicePersistence::parseSliceFile(text.toRawUTF8(), text.getNumBytesAsUTF8(), back) ||
            back.slicePositions.size() != positions.size())
            std::abort();
        // Rounding to six decimals moves a value by at most 0.0000005, so this tolerance leaves
        // room for float error.
        for (size_t i = 0; i < positions.size(); ++i)
            if (std::abs(back.slicePositions[i] - positions[i]) > 1.0e-6f)
                std::abort();
    }
    return 0;
}
