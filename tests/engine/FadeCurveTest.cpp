#include "engine/FadeCurve.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

TEST(FadeCurve, FollowsTheQuarterSineWithExactEnds)
{
    double worst = 0.0;
    for (int i = 0; i <= 100000; ++i)
    {
        const float ratio = static_cast<float>(i) / 100000.0f;
        const double angle = 1.57079632679489661923 * ratio;
        worst = std::max(worst, std::abs(FadeCurve::rise(ratio) - std::sin(angle)));
        worst = std::max(worst, std::abs(FadeCurve::fall(ratio) - std::cos(angle)));
    }
    EXPECT_LT(worst, 2e-7);

    // The ends are exact, so a finished fade is silent and an open one is unity; outside they hold.
    EXPECT_EQ(FadeCurve::rise(0.0f), 0.0f);
    EXPECT_EQ(FadeCurve::rise(1.0f), 1.0f);
    EXPECT_EQ(FadeCurve::fall(1.0f), 0.0f);
    EXPECT_EQ(FadeCurve::rise(-3.0f), 0.0f);
    EXPECT_EQ(FadeCurve::rise(7.0f), 1.0f);
    EXPECT_EQ(FadeCurve::rise(std::numeric_limits<float>::quiet_NaN()), 0.0f);

    // Equal power: the two halves of a crossfade sum to unity power.
    for (const float ratio : {0.1f, 0.37f, 0.5f, 0.93f})
        EXPECT_NEAR(FadeCurve::rise(ratio) * FadeCurve::rise(ratio) +
                        FadeCurve::fall(ratio) * FadeCurve::fall(ratio),
                    1.0f, 1e-6f);
}
