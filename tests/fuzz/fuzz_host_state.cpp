// libFuzzer target: arbitrary bytes as a host state blob, read into a record without a processor.
// Whatever reads must read the same after being written, and its writing must not change again.
// Inputs without the blob header are wrapped in one half of the time, so the XML gets most of the work.
#include "FuzzEntryPoints.h"
#include "processor/HostState.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace
{
// The processor's parameter tree type; no processor is built here.
const juce::Identifier parameterType("VorloParams");

std::optional<HostState> parse(const void* data, size_t size)
{
    return HostState::parse(data, static_cast<int>(size), parameterType);
}

// Slices are written with six decimals, so they come back within half of the last one.
bool sameSlices(const std::vector<float>& a, const std::vector<float>& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (!(std::abs(a[i] - b[i]) <= 5.0e-7f + std::abs(a[i]) * 1.0e-6f))
            return false;
    return true;
}

bool sameRecord(const HostState& a, const HostState& b)
{
    return a.formatVersion == b.formatVersion && a.parameters.isEquivalentTo(b.parameters) &&
           a.loadedFile == b.loadedFile && a.loadedFileHash == b.loadedFileHash &&
           a.loadedFileSize == b.loadedFileSize && sameSlices(a.slicePositions, b.slicePositions) &&
           a.joltPreviousMode == b.joltPreviousMode && a.ccMappings.isEquivalentTo(b.ccMappings) &&
           a.instancePresets.isEquivalentTo(b.instancePresets);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;

    std::optional<HostState> first;
    withHostStateHeaderHalfTheTime(
        data, size, [&first](const void* bytes, size_t length) { first = parse(bytes, length); });
    if (!first.has_value())
        return 0;

    juce::MemoryBlock written;
    HostState::write(*first, written);
    const auto second = parse(written.getData(), written.getSize());
    if (!second.has_value() || !sameRecord(*first, *second))
        std::abort();

    juce::MemoryBlock writtenAgain;
    HostState::write(*second, writtenAgain);
    if (writtenAgain != written)
        std::abort();
    return 0;
}
