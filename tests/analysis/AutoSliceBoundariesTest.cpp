#include "analysis/AutoSliceBoundaries.h"
#include "support/SyntheticAudio.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace SyntheticAudio;

namespace
{
constexpr double rate = 44100.0;

// The options the editor starts from (its options dialog begins with a 10 ms refinement window).
Onsets::SliceAnalyzerOptions editorOptions(int slices)
{
    Onsets::SliceAnalyzerOptions options;
    options.targetCount = slices;
    options.optimizeWindowMs = 10.0;
    return options;
}

void expectWellFormed(const std::vector<float>& boundaries, size_t expectedCount, const std::string& what)
{
    ASSERT_EQ(boundaries.size(), expectedCount) << what;
    EXPECT_EQ(boundaries.front(), 0.0f) << what;
    EXPECT_EQ(boundaries.back(), 1.0f) << what;
    EXPECT_TRUE(std::is_sorted(boundaries.begin(), boundaries.end())) << what;
}

// Distance in seconds from each inner boundary to the nearest of the given times.
std::vector<double> innerBoundaryErrors(const std::vector<float>& boundaries,
                                        const std::vector<double>& times, int length, double sampleRate)
{
    std::vector<double> errors;
    for (size_t i = 1; i + 1 < boundaries.size(); ++i)
    {
        const double t = (int)(boundaries[i] * (float)length) / sampleRate;
        double nearest = std::numeric_limits<double>::infinity();
        for (double x : times)
            nearest = std::min(nearest, std::abs(x - t));
        errors.push_back(nearest);
    }
    return errors;
}
} // namespace

TEST(AutoSliceBoundaries, FitToTargetAlwaysGivesTargetPlusOneBoundaries)
{
    struct Case
    {
        const char* name;
        std::vector<float> input;
        int target;
        std::vector<float> expected;
    } cases[] = {
        {"too many: evenly picked",
         {0.0f, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 0.9f, 1.0f},
         4,
         {0.0f, 0.3f, 0.5f, 0.8f, 1.0f}},
        {"too few: widest gap halved each time", {0.0f, 0.6f, 1.0f}, 4, {0.0f, 0.3f, 0.6f, 0.8f, 1.0f}},
        {"ties split the first widest gap", {0.0f, 0.5f, 1.0f}, 3, {0.0f, 0.25f, 0.5f, 1.0f}},
        {"exact", {0.0f, 0.3f, 1.0f}, 2, {0.0f, 0.3f, 1.0f}},
        {"fewer than two: even", {1.0f}, 4, {0.0f, 0.25f, 0.5f, 0.75f, 1.0f}},
        {"target below one still gives a whole slice", {0.0f, 0.5f, 1.0f}, 0, {0.0f, 1.0f}},
    };
    for (const auto& c : cases)
    {
        const auto fitted = AutoSliceBoundaries::fitToTarget(c.input, c.target);
        ASSERT_EQ(fitted.size(), c.expected.size()) << c.name;
        for (size_t i = 0; i < fitted.size(); ++i)
            EXPECT_NEAR(fitted[i], c.expected[i], 1e-6) << c.name << " at " << i;
    }
}

TEST(AutoSliceBoundaries, NormaliseSortsClampsAndThinsLikeTheSliceMap)
{
    const int length = 44100; // 50 ms = 0.05 of the buffer
    struct Case
    {
        const char* name;
        std::vector<float> input;
        std::vector<float> expected;
    } cases[] = {
        {"ends added, order fixed", {0.5f, 0.25f}, {0.0f, 0.25f, 0.5f, 1.0f}},
        {"clamped and de-duplicated", {-1.0f, 0.5f, 0.5f, 2.0f}, {0.0f, 0.5f, 1.0f}},
        {"too close to the previous one dropped", {0.0f, 0.3f, 0.32f, 0.4f, 1.0f}, {0.0f, 0.3f, 0.4f, 1.0f}},
        {"last kept replaced by the end", {0.0f, 0.5f, 0.97f, 1.0f}, {0.0f, 0.5f, 1.0f}},
        {"non-finite dropped", {std::numeric_limits<float>::quiet_NaN(), 0.5f}, {0.0f, 0.5f, 1.0f}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AutoSliceBoundaries::normalise(c.input, rate, length), c.expected) << c.name;
}

TEST(AutoSliceBoundaries, MinimumSpacingKeepsTheFirstOfCloseOnsets)
{
    EXPECT_EQ(AutoSliceBoundaries::applyMinimumSpacing({0.5, 0.56, 0.7}, 80.0),
              (std::vector<double>{0.5, 0.7}));
    EXPECT_EQ(AutoSliceBoundaries::applyMinimumSpacing({}, 80.0), std::vector<double>{});
}

TEST(AutoSliceBoundaries, RefinementMovesAnOnsetToTheAttack)
{
    auto audio = silence((int)rate);
    addHit(audio, 22050, rate, HitKind::snare, 0.8f);
    const auto samples = channelAsDoubles(audio);

    const auto refined = AutoSliceBoundaries::refine(samples, rate, {0.497, 0.0, 0.9999}, 10.0);
    ASSERT_EQ(refined.size(), 3u);
    EXPECT_NEAR(refined[0], 0.5, 0.001); // the attack ramps up over 0.5 ms
    // At the very start and end the window is cut by the buffer; the onsets stay finite and inside it.
    for (double t : refined)
        EXPECT_TRUE(t >= 0.0 && t <= 1.0);
}

TEST(AutoSliceBoundaries, SyntheticBreaksAreSlicedOnTheirHits)
{
    struct Case
    {
        const char* name;
        double bpm;
        int bars;
        int slices;
        double sampleRate;
        juce::String method;
    } cases[] = {
        {"two bars, 16 slices", 170.0, 2, 16, 44100.0, "hfc"},
        {"one bar, 8 slices", 92.5, 1, 8, 44100.0, "hfc"},
        {"four bars, 32 slices at 96 kHz", 120.0, 4, 32, 96000.0, "hfc"},
        {"two bars, mkl at 48 kHz", 128.0, 2, 16, 48000.0, "mkl"},
        {"two bars, complex", 128.0, 2, 16, 44100.0, "complex"},
    };
    for (const auto& c : cases)
    {
        const auto hits = basicBeat(c.bpm, c.bars);
        const double seconds = c.bars * 4 * 60.0 / c.bpm;
        const auto samples = channelAsDoubles(drumBreak(hits, c.sampleRate, seconds));
        auto options = editorOptions(c.slices);
        options.method = c.method;

        const auto result = AutoSliceBoundaries::compute(samples, c.sampleRate, options);
        ASSERT_TRUE(result.has_value()) << c.name;
        EXPECT_TRUE(result->success) << c.name;
        expectWellFormed(result->boundaries, (size_t)c.slices + 1, c.name);
        for (double error :
             innerBoundaryErrors(result->boundaries, hitTimes(hits), (int)samples.size(), c.sampleRate))
            EXPECT_LE(error, 0.010) << c.name;
    }
}

TEST(AutoSliceBoundaries, TwelveHitsIntoEightSlicesUseTheLoudest)
{
    std::vector<Hit> hits;
    for (int i = 0; i < 12; ++i)
        hits.push_back({0.2 * i, HitKind::snare, i % 3 == 1 ? 0.15f : 0.9f}); // 4 quiet, 8 loud
    const auto samples = channelAsDoubles(drumBreak(hits, rate, 2.4));
    auto options = editorOptions(8);
    options.useMinimumSpacing = false;

    const auto result = AutoSliceBoundaries::compute(samples, rate, options);
    ASSERT_TRUE(result.has_value());
    expectWellFormed(result->boundaries, 9, "12 hits");
    std::vector<double> loud;
    for (const auto& h : hits)
        if (h.gain > 0.5f)
            loud.push_back(h.timeSeconds);
    for (double error : innerBoundaryErrors(result->boundaries, loud, (int)samples.size(), rate))
        EXPECT_LE(error, 0.010);
}

TEST(AutoSliceBoundaries, BadInputDeliversWellFormedBoundaries)
{
    auto click = silence((int)rate);
    addClick(click, 22050);
    auto nan = drumBreak(basicBeat(120.0, 1), rate, 2.0);
    for (int i = 0; i < nan.getNumSamples(); i += 1009)
        nan.setSample(0, i, std::numeric_limits<float>::quiet_NaN());

    struct Case
    {
        const char* name;
        std::vector<double> samples;
        double sampleRate;
        bool success;
    } cases[] = {
        {"silence", channelAsDoubles(silence((int)rate)), rate, false},
        {"single click", channelAsDoubles(click), rate, true},
        {"256 samples", std::vector<double>(256, 0.5), rate, false},
        {"empty", {}, rate, false},
        {"NaN samples", channelAsDoubles(nan), rate, true},
        {"zero rate", channelAsDoubles(drumBreak(basicBeat(120.0, 1), rate, 2.0)), 0.0, true},
    };
    for (const auto& c : cases)
    {
        const auto result = AutoSliceBoundaries::compute(c.samples, c.sampleRate, editorOptions(8));
        ASSERT_TRUE(result.has_value()) << c.name;
        EXPECT_EQ(result->success, c.success) << c.name;
        expectWellFormed(result->boundaries, 9, c.name);
    }
}

TEST(AutoSliceBoundaries, CorpusBreaksAreSlicedOnTheirHits)
{
    const juce::File corpus(VORLO_CORPUS_DIR);
    if (!corpus.getChildFile("loops").isDirectory())
        GTEST_SKIP() << "corpus not found at " << corpus.getFullPathName();

    // Musical slice counts; `misses` allows for boundaries placed between hits when the break has
    // fewer clearly separated hits than slices (or the spacing rule merges a flam or a roll).
    struct Case
    {
        const char* file;
        const char* name;
        int slices;
        int misses;
    } cases[] = {
        {"loops/amen_170bpm.wav", "amen_170bpm", 16, 0},
        {"loops/loop 92.5 BPM.wav", "loop 92.5 BPM", 8, 0},
        {"loops/rockbreak_120BPM_4bars.wav", "rockbreak_120BPM_4bars", 32, 3},
        {"loops/break-128.wav", "break-128", 16, 3},
        {"edge/amen_170bpm_mono.wav", "amen_170bpm", 16, 0},
        {"edge/amen_170bpm_96k_24bit.wav", "amen_170bpm", 16, 0},
    };
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    for (const auto& c : cases)
    {
        std::unique_ptr<juce::AudioFormatReader> reader(formats.createReaderFor(
            corpus.getChildFile("loops").getChildFile(juce::String(c.name) + ".wav")));
        ASSERT_NE(reader, nullptr) << c.name;
        juce::AudioBuffer<float> audio((int)reader->numChannels, (int)reader->lengthInSamples);
        reader->read(&audio, 0, audio.getNumSamples(), 0, true, true);

        std::vector<double> truth;
        juce::StringArray lines;
        lines.addLines(corpus.getChildFile("groundtruth")
                           .getChildFile(juce::String(c.name) + ".onsets.csv")
                           .loadFileAsString());
        for (int i = 1; i < lines.size(); ++i)
            if (lines[i].isNotEmpty())
                truth.push_back(lines[i].getDoubleValue());

        const auto result = AutoSliceBoundaries::compute(channelAsDoubles(audio), reader->sampleRate,
                                                         editorOptions(c.slices));
        ASSERT_TRUE(result.has_value() && result->success) << c.file;
        expectWellFormed(result->boundaries, (size_t)c.slices + 1, c.file);
        const auto errors =
            innerBoundaryErrors(result->boundaries, truth, audio.getNumSamples(), reader->sampleRate);
        const auto misses = std::count_if(errors.begin(), errors.end(), [](double e) { return e > 0.010; });
        EXPECT_LE(misses, c.misses) << c.file;
    }
}

// The breaks of the corpus at their musical slice counts, as the instrument analyses them (channel
// 0) and snaps them (both channels mixed): the share of inner boundaries within 10 ms of a true hit,
// with the refinement the panel starts with and the one it may be switched to, in the panel's
// window and in the options' own.
TEST(AutoSliceBoundaries, CorpusBoundariesLandOnTheHitsWithTheAttackRefinement)
{
    const juce::File corpus(VORLO_CORPUS_DIR);
    if (!corpus.getChildFile("loops").isDirectory())
        GTEST_SKIP() << "corpus not found at " << corpus.getFullPathName();

    struct Break
    {
        const char* name;
        int slices;
        std::vector<double> channel0;
        juce::AudioBuffer<float> audio;
        std::vector<double> truth;
        double sampleRate = 0.0;
    };
    std::vector<Break> breaks = {{"amen_170bpm", 16, {}, {}, {}},
                                 {"loop 92.5 BPM", 8, {}, {}, {}},
                                 {"rockbreak_120BPM_4bars", 32, {}, {}, {}},
                                 {"break-128", 16, {}, {}, {}}};
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    for (auto& b : breaks)
    {
        std::unique_ptr<juce::AudioFormatReader> reader(formats.createReaderFor(
            corpus.getChildFile("loops").getChildFile(juce::String(b.name) + ".wav")));
        ASSERT_NE(reader, nullptr) << b.name;
        juce::AudioBuffer<float> audio((int)reader->numChannels, (int)reader->lengthInSamples);
        reader->read(&audio, 0, audio.getNumSamples(), 0, true, true);
        b.sampleRate = reader->sampleRate;
        b.channel0 = channelAsDoubles(audio);
        b.audio = audio;
        juce::StringArray lines;
        lines.addLines(corpus.getChildFile("groundtruth")
                           .getChildFile(juce::String(b.name) + ".onsets.csv")
                           .loadFileAsString());
        for (int i = 1; i < lines.size(); ++i)
            if (lines[i].isNotEmpty())
                b.truth.push_back(lines[i].getDoubleValue());
    }

    auto withinTenMs = [&](Onsets::Refinement refinement, double windowMs, bool spacing)
    {
        int hits = 0, inner = 0;
        for (const auto& b : breaks)
        {
            Onsets::SliceAnalyzerOptions options;
            options.targetCount = b.slices;
            options.refinement = refinement;
            options.optimizeWindowMs = windowMs;
            options.useMinimumSpacing = spacing;
            const auto result = AutoSliceBoundaries::compute(b.channel0, b.audio, b.sampleRate, options);
            EXPECT_TRUE(result.has_value() && result->success) << b.name;
            if (!result)
                continue;
            expectWellFormed(result->boundaries, (size_t)b.slices + 1, b.name);
            for (double error :
                 innerBoundaryErrors(result->boundaries, b.truth, (int)b.channel0.size(), b.sampleRate))
            {
                ++inner;
                hits += error <= 0.010 ? 1 : 0;
            }
        }
        EXPECT_EQ(inner, 68);
        return hits;
    };

    using Onsets::Refinement;
    // The panel's start (10 ms, no spacing filter) and the options' own defaults (100 ms, 80 ms spacing).
    const struct
    {
        double windowMs;
        bool spacing;
    } settings[] = {{10.0, false}, {100.0, true}};
    for (const auto& s : settings)
    {
        SCOPED_TRACE(s.windowMs);
        const int attack = withinTenMs(Refinement::attackStart, s.windowMs, s.spacing);
        const int variance = withinTenMs(Refinement::varianceSplit, s.windowMs, s.spacing);
        EXPECT_GE(attack, 65) << "95 % of 68";
        EXPECT_GT(attack, variance);
    }
}
