#include "engine/FadeCurve.h"

#include <cmath>

namespace
{
// Built before main, so the audio thread never builds it.
const auto quarterSine = []
{
    std::array<float, 2050> values{};
    constexpr int points = 2048;
    for (int i = 0; i <= points; ++i)
        values[static_cast<size_t>(i)] =
            static_cast<float>(std::sin(1.57079632679489661923 * static_cast<double>(i) / points));
    values[points + 1] = 1.0f; // read with weight 0 at the very end
    return values;
}();
} // namespace

const FadeCurve::Table& FadeCurve::table() noexcept
{
    static_assert(std::tuple_size<Table>::value == 2050, "table size");
    return quarterSine;
}
