#include "engine/SliceMap.h"

#include <algorithm>
#include <cmath>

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

bool SliceMap::normalise(std::vector<float>& values, double minimumGap)
{
    if (values.size() < 2)
        return false;

    auto result = values;
    dropNonFiniteAndClamp(result);
    std::sort(result.begin(), result.end());
    result.erase(std::unique(result.begin(), result.end()), result.end());

    if (result.empty() || result.front() > 0.0f)
        result.insert(result.begin(), 0.0f);
    if (result.back() < 1.0f)
        result.push_back(1.0f);

    if (minimumGap > 0.0 && result.size() > 2)
    {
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
