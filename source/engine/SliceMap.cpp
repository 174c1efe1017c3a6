/*
 * Turns lists of boundary fractions into immutable slice maps shared by pointer. A raw list is
 * meant to pass through normalise or makeSafe before fromPositions, which installs it unchecked,
 * while small even maps come from a prebuilt table. N slices need N + 1 boundaries, since slice i
 * runs from entry i to entry i + 1.
 */
#include "engine/SliceMap.h"

#include "engine/PlayHead.h"

#include <algorithm>
#include <array>
#include <cmath>

struct SliceMap::Key
{
};

namespace
{
void dropNonFiniteAndClamp(std::vector<float>& values)
{
    // NaN must go before sorting: std::sort with NaN has no strict weak order.
    values.erase(std::remove_if(values.begin(), values.end(), [](float v) { return !std::isfinite(v); }),
                 values.end());
    for (auto& v : values)
        v = std::clamp(v, 0.0f, 1.0f);
}
} // namespace

// Divides afresh for each entry, so rounding does not pile up and the last entry is exactly 1: a
// count of 4 gives 0, 0.25, 0.5, 0.75, 1.
std::vector<float> SliceMap::evenPositions(int count)
{
    const int n = std::max(1, count);
    std::vector<float> positions(static_cast<size_t>(n) + 1);
    for (int i = 0; i <= n; ++i)
        positions[static_cast<size_t>(i)] =
            std::clamp(static_cast<float>(i) / static_cast<float>(n), 0.0f, 1.0f);
    return positions;
}

SliceMap::SliceMap(const Key&, std::vector<float> positions, bool isPermanent)
    : values(std::move(positions)), permanent(isPermanent)
{
    if (values.size() < 2)
        values = {0.0f, 1.0f};
}

SliceBounds SliceMap::bounds(int index) const noexcept
{
    const auto i = static_cast<size_t>(index);
    return {values[i], values[i + 1]};
}

SliceMap::Shared SliceMap::even(int count)
{
    // The first call, whatever its count, allocates the whole table; later calls within the limit
    // only copy a pointer. The table keeps its own reference, so a caller letting go frees
    // nothing.
    static const auto permanentMaps = []
    {
        std::array<Shared, maxPermanentEvenSlices> maps;
        for (int n = 1; n <= maxPermanentEvenSlices; ++n)
            maps[static_cast<size_t>(n - 1)] =
                std::make_shared<const SliceMap>(Key{}, evenPositions(n), true);
        return maps;
    }();

    const int n = std::max(1, count);
    if (n <= maxPermanentEvenSlices)
        return permanentMaps[static_cast<size_t>(n - 1)];
    return std::make_shared<const SliceMap>(Key{}, evenPositions(n), false);
}

SliceMap::Shared SliceMap::fromPositions(std::vector<float> positions)
{
    return std::make_shared<const SliceMap>(Key{}, std::move(positions), false);
}

bool SliceMap::normalise(std::vector<float>& values, double minimumGap)
{
    if (values.size() < 2)
        return false;

    auto result = values;
    dropNonFiniteAndClamp(result);
    std::sort(result.begin(), result.end());
    result.erase(std::unique(result.begin(), result.end()), result.end());

    // A list that held no finite value is empty by now and becomes {0, 1}.
    if (result.empty() || result.front() > 0.0f)
        result.insert(result.begin(), 0.0f);
    if (result.back() < 1.0f)
        result.push_back(1.0f);

    if (minimumGap > 0.0 && result.size() > 2)
    {
        // With a gap of 0.1, {0, 0.05, 0.5, 0.95, 1} first thins to {0, 0.5, 0.95}; then 1 is too
        // close to 0.95 and replaces it, giving {0, 0.5, 1}.
        std::vector<float> thinned;
        thinned.reserve(result.size());
        thinned.push_back(result.front());
        for (size_t i = 1; i + 1 < result.size(); ++i)
            if (static_cast<double>(result[i]) - static_cast<double>(thinned.back()) >= minimumGap)
                thinned.push_back(result[i]);

        const float last = result.back();
        if (static_cast<double>(last) - static_cast<double>(thinned.back()) >= minimumGap ||
            thinned.size() == 1)
            thinned.push_back(last);
        else
            thinned.back() = last;
        result = std::move(thinned);
    }

    values = std::move(result);
    return true;
}

void SliceMap::makeSafe(std::vector<float>& values)
{
    dropNonFiniteAndClamp(values);
    std::sort(values.begin(), values.end());
}
