#include "analysis/DetectionFunction.h"
#include "analysis/AdaptiveWhitening.h"
#include "analysis/OnsetMethod.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>

using Onsets::DetectionKind;

namespace
{
constexpr double pi = 3.14159265358979323846;

struct Frame
{
    std::vector<double> magnitude, phase;
};

// Three bins over three frames. Bin 1 starts below the 0.1 magnitude threshold. From B to C every
// bin keeps its level and advances its phase by the same step as from A to B: a steady partial.
const Frame frameA{{1.0, 0.05, 2.0}, {0.0, 0.0, 0.0}};
const Frame frameB{{2.0, 0.5, 1.0}, {pi, pi / 2, 0.0}};
const Frame frameC{{2.0, 0.5, 1.0}, {2 * pi, pi, 0.0}};
} // namespace

TEST(DetectionFunction, NoveltyOfHandMadeSpectra)
{
    struct Case
    {
        const char* name;
        DetectionKind kind;
        double expected[3]; // after A (from silence), B, C
    };
    const Case cases[] = {
        // 1 + 0.0025 + 4; 4 + 0.25 + 1
        {"energy", DetectionKind::energy, {5.0025, 5.25, 5.25}},
        // sqrt of rising squared magnitudes above the threshold: sqrt(1) + sqrt(4); sqrt(3) + sqrt(0.2475)
        {"spectral difference", DetectionKind::spectralDifference, {3.0, 2.2295445261221873, 0.0}},
        // bins weighted 1, 2, 3
        {"high-frequency content", DetectionKind::highFrequencyContent, {7.1, 6.0, 6.0}},
        // B: distances from the predicted partials 3 + sqrt(0.2525) + 1; C is predicted exactly
        {"complex domain", DetectionKind::complexDomain, {3.05, 4.502493781056044, 0.0}},
        // B and C: pi + pi/2 over the bins above the threshold
        {"phase deviation", DetectionKind::phaseDeviation, {0.0, 1.5 * pi, 1.5 * pi}},
        // weighted by magnitude: 2 pi + 0.5 pi/2
        {"weighted phase deviation", DetectionKind::weightedPhaseDeviation, {0.0, 2.25 * pi, 2.25 * pi}},
        // B: 2 ln(1 + 2/1.1) + 0.5 ln(1 + 0.5/0.15) + ln(1 + 1/2.1)
        {"Kullback-Leibler",
         DetectionKind::kullbackLeibler,
         {8.507213403650624, 3.1948171645319885, 2.28779432467198}},
        {"modified Kullback-Leibler",
         DetectionKind::modifiedKullbackLeibler,
         {5.847882818629959, 2.891893767241926, 1.921812597476253}},
        // only the rises: 1 + 0.45
        {"spectral flux", DetectionKind::spectralFlux, {3.05, 1.45, 0.0}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Onsets::DetectionFunction function(c.kind, 3);
        const Frame* frames[] = {&frameA, &frameB, &frameC};
        for (int f = 0; f < 3; ++f)
            EXPECT_NEAR(function.compute(frames[f]->magnitude, frames[f]->phase), c.expected[f], 1e-6)
                << "frame " << f;
    }
}

TEST(DetectionFunction, KullbackLeiblerSumsThatAreNotANumberCountAsZero)
{
    const std::vector<double> broken{std::numeric_limits<double>::quiet_NaN(), 1.0, 1.0};
    const std::vector<double> phases(3, 0.0);
    for (const auto kind : {DetectionKind::kullbackLeibler, DetectionKind::modifiedKullbackLeibler})
    {
        Onsets::DetectionFunction function(kind, 3);
        EXPECT_EQ(function.compute(broken, phases), 0.0);
    }
}

TEST(DetectionFunction, WhiteningDividesByAPeakThatDecaysPerHopDownToTheFloor)
{
    // One hop a second and a relax time of three seconds: the peak falls to a tenth per hop.
    Onsets::AdaptiveWhitening whitening(3, 3.0, 0.001, 256, 256.0);
    struct Step
    {
        std::vector<double> in, expected;
    };
    const Step steps[] = {
        {{2.0, 0.5, 0.0}, {1.0, 1.0, 0.0}},     // every bin at its own peak; silence stays silent
        {{0.1, 0.5, 0.0005}, {0.5, 1.0, 0.5}},  // 0.1 over the decayed 0.2; 0.0005 over the floor
        {{0.1, 0.01, 0.0005}, {1.0, 0.2, 0.5}}, // the peak of bin 0 has decayed to 0.02 < 0.1
    };
    for (size_t s = 0; s < std::size(steps); ++s)
    {
        auto m = steps[s].in;
        whitening.process(m);
        for (size_t k = 0; k < m.size(); ++k)
            EXPECT_NEAR(m[k], steps[s].expected[k], 1e-9) << "hop " << s << " bin " << k;
    }
}

TEST(DetectionFunction, LogCompressionFollowsEachMethodsLambda)
{
    const double e = std::exp(1.0);
    struct Case
    {
        const char* method;
        std::vector<double> in, expected;
    };
    const Case cases[] = {
        {"hfc", {0.0, 1.0, e - 1.0}, {0.0, std::log(2.0), 1.0}},   // lambda 1
        {"complex", {1.0}, {std::log(2.0)}},                       // lambda 1
        {"kl", {50.0, 0.0}, {std::log(2.0), 0.0}},                 // lambda 0.02
        {"mkl", {450.0}, {std::log(10.0)}},                        // lambda 0.02
        {"specflux", {0.1, 0.9}, {std::log(2.0), std::log(10.0)}}, // lambda 10
        {"energy", {0.5, 3.0}, {0.5, 3.0}},                        // none
        {"old_default", {0.5, 3.0}, {0.5, 3.0}},                   // none
        {"no such method", {0.5, 3.0}, {0.5, 3.0}},                // none
    };
    for (const auto& c : cases)
    {
        auto m = c.in;
        Onsets::OnsetMethod::fromName(c.method).compress(m);
        for (size_t k = 0; k < m.size(); ++k)
            EXPECT_NEAR(m[k], c.expected[k], 1e-12) << c.method << " bin " << k;
    }
}

TEST(DetectionFunction, EveryMethodNameResolvesToItsFunctionAndConditioning)
{
    struct Case
    {
        const char* name;
        DetectionKind kind;
        double lambda;
        bool whitening;
        double relaxSeconds, floor;
        double delayHops;
    };
    const Case cases[] = {
        {"energy", DetectionKind::energy, 0.0, false, 0, 0, 4.3},
        {"specdiff", DetectionKind::spectralDifference, 0.0, false, 0, 0, 4.3},
        {"hfc", DetectionKind::highFrequencyContent, 1.0, false, 0, 0, 4.3},
        {"default", DetectionKind::highFrequencyContent, 1.0, false, 0, 0, 4.3},
        {"complex", DetectionKind::complexDomain, 1.0, true, 250.0, 1e-4, 4.6},
        {"complexdomain", DetectionKind::complexDomain, 1.0, true, 250.0, 1e-4, 4.6},
        {"phase", DetectionKind::phaseDeviation, 0.0, false, 0, 0, 4.3},
        {"wphase", DetectionKind::weightedPhaseDeviation, 0.0, false, 0, 0, 4.3},
        {"kl", DetectionKind::kullbackLeibler, 0.02, true, 250.0, 1e-4, 4.3},
        {"mkl", DetectionKind::modifiedKullbackLeibler, 0.02, true, 250.0, 1e-4, 4.3},
        {"specflux", DetectionKind::spectralFlux, 10.0, true, 100.0, 1.0, 4.3},
        {"old_default", DetectionKind::highFrequencyContent, 0.0, false, 0, 0, 4.3},
        {"no such method", DetectionKind::highFrequencyContent, 0.0, false, 0, 0, 4.3},
        {"", DetectionKind::highFrequencyContent, 0.0, false, 0, 0, 4.3},
        {"SpecFlux", DetectionKind::spectralFlux, 10.0, true, 100.0, 1.0, 4.3}, // names ignore case
        {"COMPLEX", DetectionKind::complexDomain, 1.0, true, 250.0, 1e-4, 4.6},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto m = Onsets::OnsetMethod::fromName(c.name);
        EXPECT_EQ(m.kind, c.kind);
        EXPECT_DOUBLE_EQ(m.compressionLambda, c.lambda);
        EXPECT_EQ(m.whitening, c.whitening);
        if (c.whitening)
        {
            EXPECT_DOUBLE_EQ(m.whiteningRelaxSeconds, c.relaxSeconds);
            EXPECT_DOUBLE_EQ(m.whiteningFloor, c.floor);
        }
        EXPECT_DOUBLE_EQ(m.delayHops, c.delayHops);
    }

    // The consensus pools nine different functions, and each of its names is one of the above.
    std::set<DetectionKind> kinds;
    for (const auto& name : Onsets::OnsetMethod::consensusMethodNames())
        kinds.insert(Onsets::OnsetMethod::fromName(name).kind);
    EXPECT_EQ(Onsets::OnsetMethod::consensusMethodNames().size(), 9);
    EXPECT_EQ(kinds.size(), 9u);
}
