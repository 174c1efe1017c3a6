#pragma once

#include <memory>
#include <vector>

struct SliceBounds;

// A list of slice boundaries (fractions of a buffer's length, ascending, in [0, 1]), with the rules
// that make one. A map is immutable once made and shared by pointer: the player swaps pointers
// under its lock, and readers keep the map they were given for as long as they like.
class SliceMap
{
public:
    using Shared = std::shared_ptr<const SliceMap>;

    // Even maps up to this many slices are made once and never freed, so the audio thread can
    // switch to one without allocating or freeing.
    static constexpr int maxPermanentEvenSlices = 128;

    // max(1, count) equal slices; entry i is i / count.
    static Shared even(int count);
    // The same boundaries as a plain list, for whoever builds slices before a player takes them.
    static std::vector<float> evenPositions(int count);
    // Installs the list as it is (the caller normalised or made it safe); fewer than two entries
    // give one whole slice.
    static Shared fromPositions(std::vector<float> positions);

    int numSlices() const noexcept { return static_cast<int>(values.size()) - 1; }
    bool hasSlice(int index) const noexcept
    {
        return index >= 0 && index + 1 < static_cast<int>(values.size());
    }
    // Boundaries of a slice that exists (see hasSlice).
    SliceBounds bounds(int index) const noexcept;
    const std::vector<float>& positions() const noexcept { return values; }
    // Dropping the last reference to a permanent map frees nothing.
    bool isPermanent() const noexcept { return permanent; }

    // Drops non-finite values, clamps to [0, 1], sorts, removes duplicates and adds the ends 0 and 1.
    // Then, when minimumGap > 0, drops boundaries closer than minimumGap to the last kept one; the
    // final 1.0 replaces the last kept boundary when it is too close to it.
    // Returns false (leaving `values` as it came) when fewer than two entries were given.
    static bool normalise(std::vector<float>& values, double minimumGap);

    // For lists installed as they are: drops non-finite values, clamps and sorts, nothing else.
    static void makeSafe(std::vector<float>& values);

    // Sample index of a boundary: the boundary times the length, truncated toward zero.
    static int toSample(float boundary, int length) noexcept
    {
        return static_cast<int>(static_cast<double>(boundary) * static_cast<double>(length));
    }

    // The samples [lo, hi) a region covers in a buffer of `length` samples: at least one sample,
    // never beyond the buffer.
    struct SampleRange
    {
        int lo = 0;
        int hi = 0;
    };
    static SampleRange sampleRange(float start, float end, int length) noexcept
    {
        SampleRange range;
        range.lo = toSample(start, length);
        const int lastIndex = length - 1 > 0 ? length - 1 : 0;
        range.lo = range.lo < 0 ? 0 : (range.lo > lastIndex ? lastIndex : range.lo);
        int hi = toSample(end, length);
        hi = hi > range.lo + 1 ? hi : range.lo + 1;
        hi = hi < length ? hi : length;
        range.hi = hi > range.lo + 1 ? hi : range.lo + 1;
        return range;
    }

    struct Key; // restricts construction to the factories
    SliceMap(const Key&, std::vector<float> positions, bool permanent);

private:
    std::vector<float> values;
    bool permanent = false;
};
