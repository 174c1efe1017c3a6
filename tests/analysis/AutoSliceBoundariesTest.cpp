/*
 * Checks how detected onsets become slice boundaries, which are fractions of the buffer from 0 to
 * 1, so N slices have N + 1 boundaries. The first tests feed hand-written numbers to the single
 * steps: fitting to a count, normalising, spacing and refining. The later ones take audio whose
 * hit times are known, synthetic or from the corpus, run the whole computation and measure in
 * seconds how far each inner boundary lies from the nearest hit.
 */
#include "analysis/AutoSliceBoundaries.h"
#include "analysis/SliceAnalyzer.h"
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

// A failed ASSERT returns from this helper only, and the calling test goes on. expectedCount must
// not be 0: the size check is what keeps front() and back() off an empty vector.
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
    // The first and last boundary are the buffer's ends whether or not a hit is there, so they are
    // left out. size() - 1 would wrap round on an empty vector; i + 1 does not.
    for (size_t i = 1; i + 1 < boundaries.size(); ++i)
    {
        // The cast cuts to a whole sample before dividing: 0.25 of 44100 samples is sample 11025,
        // or 0.25 s at 44.1 kHz.
        const double t = (int)(boundaries[i] * (float)length) / sampleRate;
        // With no times given the error stays infinite and exceeds any limit, so an empty list of
        // hits cannot pass.
        double nearest = std::numeric_limits<double>::infinity();
        for (double x : times)
            nearest = std::min(nearest, std::abs(x - t));
        errors.push_back(nearest);
    }
    return errors;
}
} // namespace

// For four slices out of eleven boundaries the expected picks are at index i * 10 / 4, with 2.5, 5
// and 7.5 rounded to 3, 5 and 8. Too few boundaries grow one at a time: 0 to 0.6 is halved at 0.3,
// which leaves 0.6 to 1 the widest gap, halved at 0.8. A target of 0 counts as 1.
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

// The buffer lasts one second, so fractions and seconds are the same number. 0.32 goes because it
// is 0.02 after 0.3; 0.4 is measured from 0.3, the last one kept, and stays. 0.97 is 0.03 before
// the end, and there the end wins, because 1 must be the last boundary.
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
    // Onsets are in seconds, the spacing in milliseconds. 0.56 is 60 ms after 0.5 and goes; 0.7 is
    // 200 ms after the last one kept and stays.
    EXPECT_EQ(AutoSliceBoundaries::applyMinimumSpacing({0.5, 0.56, 0.7}, 80.0),
              (std::vector<double>{0.5, 0.7}));
    EXPECT_EQ(AutoSliceBoundaries::applyMinimumSpacing({}, 80.0), std::vector<double>{});
}

TEST(AutoSliceBoundaries, RefinementMovesAnOnsetToTheAttack)
{
    auto audio = silence((int)rate);
    addHit(audio, 22050, rate, HitKind::snare, 0.8f);
    const auto samples = channelAsDoubles(audio);

    // 0.497 is 3 ms before the attack, within reach of a 10 ms window. The other two lie on the
    // first sample and about four samples before the end.
    const auto refined = AutoSliceBoundaries::refine(samples, rate, {0.497, 0.0, 0.9999}, 10.0);
    ASSERT_EQ(refined.size(), 3u);
    EXPECT_NEAR(refined[0], 0.5, 0.001); // the attack ramps up over 0.5 ms
    // At the very start and end the window is cut by the buffer; the onsets stay finite and inside it.
    for (double t : refined)
        EXPECT_TRUE(t >= 0.0 && t <= 1.0);
}

// Each row asks for eight slices a bar, one per eighth note of the beat, so an inner boundary has
// a hit of its own to land on.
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
        // A bar has four beats of 60 / bpm seconds: two bars at 170 bpm last 8 * 60 / 170, about
        // 2.82 s.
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

// The first loud hit is at 0 s, which is a boundary anyway. That leaves seven inner boundaries for
// the seven other loud hits, at 0.4, 0.6, 1.0, 1.2, 1.6, 1.8 and 2.2 s.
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
    // 0.5 lies between the two gains used above. A boundary on a quiet hit is 0.2 s from the
    // nearest loud one and so fails the 10 ms limit.
    for (const auto& h : hits)
        if (h.gain > 0.5f)
            loud.push_back(h.timeSeconds);
    for (double error : innerBoundaryErrors(result->boundaries, loud, (int)samples.size(), rate))
        EXPECT_LE(error, 0.010);
}

// A kick, an open hat whose wash flickers 120 ms on, 30 ms before a loud snare, and a quiet closed hat:
// the detector reports the flicker, and measured from there it would borrow the snare's attack.
TEST(AutoSliceBoundaries, ADetectionInASustainGivesWayToTheNextRealHit)
{
    auto audio = silence((int)(rate * 1.3));
    addHit(audio, 0, rate, HitKind::kick, 0.9f, 1);
    addOpenHat(audio, (int)(0.4 * rate), rate, 0.5f, 0.05, 0.12, 4.0);
    addHit(audio, (int)(0.55 * rate), rate, HitKind::snare, 0.9f, 2);
    addHit(audio, (int)(0.9 * rate), rate, HitKind::hat, 0.2f, 3);
    const auto samples = channelAsDoubles(audio);
    const std::vector<double> hits{0.0, 0.4, 0.55, 0.9};

    // Checks the scene before the result: without the reported flicker the cases below would prove
    // nothing. The count has to be asserted first, since it makes detected[2] a valid index, the
    // entry after the kick and the open hat.
    const auto detected = Onsets::SliceAnalyzer::detectOnsetsInternal(samples, rate, "hfc");
    ASSERT_EQ(detected.size(), 5u) << "the four hits and the flicker";
    for (double h : hits)
        ASSERT_GT(std::abs(detected[2] - h), 0.03) << "the flicker is no hit";

    using Onsets::Refinement;
    struct Case
    {
        const char* name;
        double windowMs;
        bool spacing;
        Refinement refinement;
        bool onTheHits;
    } cases[] = {
        {"attack start, 100 ms, spacing", 100.0, true, Refinement::attackStart, true},
        {"attack start, 10 ms", 10.0, false, Refinement::attackStart, true},
        {"attack start, 10 ms, spacing", 10.0, true, Refinement::attackStart, true},
        // The variance split keeps the detector's loudest, measured from where it put them.
        {"variance split, 10 ms", 10.0, false, Refinement::varianceSplit, false},
    };
    for (const auto& c : cases)
    {
        // Four slices have three inner boundaries, just enough for the hits at 0.4, 0.55 and 0.9
        // s. If the flicker takes one, a real hit goes without.
        auto options = editorOptions(4);
        options.optimizeWindowMs = c.windowMs;
        options.useMinimumSpacing = c.spacing;
        options.refinement = c.refinement;
        const auto result = AutoSliceBoundaries::compute(samples, rate, options);
        ASSERT_TRUE(result.has_value() && result->success) << c.name;
        expectWellFormed(result->boundaries, 5, c.name);
        const auto errors = innerBoundaryErrors(result->boundaries, hits, (int)samples.size(), rate);
        const bool allOnHits = std::all_of(errors.begin(), errors.end(), [](double e) { return e <= 0.005; });
        // The last row expects false, so a variance split that began to land on all the hits would
        // fail here too.
        EXPECT_EQ(allOnHits, c.onTheHits) << c.name;
    }
}

// Ghost snares a sixteenth before each backbeat, 18 dB under it, with a slice for every hit. A
// boundary is at most 2 ms before its attack, and its zero crossing at most 2 ms from there.
TEST(AutoSliceBoundaries, GhostNotesKeepTheirBoundaries)
{
    auto hits = basicBeat(100.0, 2);
    // 0.15 s at 100 bpm, which is more than the default spacing of 80 ms, so a ghost is not too
    // close to its backbeat.
    const double sixteenth = 60.0 / 100.0 / 4.0;
    std::vector<double> ghosts;
    // Loops over a copy because the body appends to hits, which may reallocate the vector and
    // would also give the ghosts ghosts of their own.
    for (const auto& h : std::vector<Hit>(hits))
        if (h.kind == HitKind::snare)
        {
            ghosts.push_back(h.timeSeconds - sixteenth);
            hits.push_back({ghosts.back(), HitKind::snare, h.gain / 8.0f});
        }
    std::sort(hits.begin(), hits.end(),
              [](const Hit& a, const Hit& b) { return a.timeSeconds < b.timeSeconds; });
    const double seconds = 8 * 60.0 / 100.0;
    const auto samples = channelAsDoubles(drumBreak(hits, rate, seconds));

    const struct
    {
        double windowMs;
        bool spacing;
    } settings[] = {{100.0, true}, {10.0, false}, {10.0, true}};
    for (const auto& s : settings)
    {
        auto options = editorOptions((int)hits.size());
        options.optimizeWindowMs = s.windowMs;
        options.useMinimumSpacing = s.spacing;
        const auto result = AutoSliceBoundaries::compute(samples, rate, options);
        ASSERT_TRUE(result.has_value() && result->success) << s.windowMs;
        expectWellFormed(result->boundaries, hits.size() + 1, "ghosts");
        for (double error :
             innerBoundaryErrors(result->boundaries, hitTimes(hits), (int)samples.size(), rate))
            EXPECT_LE(error, 0.005) << s.windowMs << " ms, spacing " << s.spacing;
        // Every ghost has its own boundary, at or just before it.
        for (double g : ghosts)
            EXPECT_TRUE(std::any_of(result->boundaries.begin(), result->boundaries.end(),
                                    [&](float b)
                                    {
                                        // The window is lopsided: a boundary may be 5 ms early but
                                        // just 0.5 ms late, since a later one would cut into the
                                        // attack. The loop above goes from boundaries to hits;
                                        // this one goes from ghosts to boundaries and so notices a
                                        // skipped ghost.
                                        const double t = (double)b * (double)samples.size() / rate;
                                        return t >= g - 0.005 && t <= g + 0.0005;
                                    }))
                << "ghost at " << g << ", " << s.windowMs << " ms";
    }
}

// compute returns a result with nine boundaries for eight slices in every row, even where success
// is false, as for silence or an empty buffer. A failed analysis shows in the flag, not in a
// missing or short list.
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

    // Musical slice counts; every inner boundary within 5 ms of a true hit (its attack start is at
    // most 2 ms before it, its zero crossing 2 ms more), `name` the ground truth's.
    struct Case
    {
        const char* file;
        const char* name;
        int slices;
    } cases[] = {
        {"loops/amen_170bpm.wav", "amen_170bpm", 16},
        {"loops/loop 92.5 BPM.wav", "loop 92.5 BPM", 8},
        {"loops/rockbreak_120BPM_4bars.wav", "rockbreak_120BPM_4bars", 32},
        {"loops/break-128.wav", "break-128", 16},
        {"edge/amen_170bpm_mono.wav", "amen_170bpm", 16},
        {"edge/amen_170bpm_96k_24bit.wav", "amen_170bpm", 16},
    };
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    for (const auto& c : cases)
    {
        // createReaderFor hands ownership to the caller and returns null if it cannot open the
        // file or no registered format fits.
        std::unique_ptr<juce::AudioFormatReader> reader(formats.createReaderFor(corpus.getChildFile(c.file)));
        ASSERT_NE(reader, nullptr) << c.file;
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
        for (double error :
             innerBoundaryErrors(result->boundaries, truth, audio.getNumSamples(), reader->sampleRate))
            EXPECT_LE(error, 0.005) << c.file;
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

    // Keeps each decoded break in memory, so the files are read once and scored under several
    // settings. sampleRate stays 0 until the loading loop fills it in.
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

    struct Score
    {
        int withinTenMs = 0;
        double worst = 0.0;
    };
    // Uses EXPECT throughout because a fatal ASSERT needs a function that returns void, and this
    // one returns a Score. A missing result is therefore skipped by hand.
    auto score = [&](Onsets::Refinement refinement, double windowMs, bool spacing)
    {
        Score s;
        int inner = 0;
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
                s.withinTenMs += error <= 0.010 ? 1 : 0;
                s.worst = std::max(s.worst, error);
            }
        }
        // n slices have n - 1 inner boundaries: 15 + 7 + 31 + 15 = 68. The check shows that no
        // break was skipped, so the two refinements are compared over the same total.
        EXPECT_EQ(inner, 68);
        return s;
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
        const auto attack = score(Refinement::attackStart, s.windowMs, s.spacing);
        const auto variance = score(Refinement::varianceSplit, s.windowMs, s.spacing);
        EXPECT_EQ(attack.withinTenMs, 68) << "every inner boundary";
        EXPECT_LE(attack.worst, 0.005)
            << "an attack start is at most 2 ms before its hit, its zero crossing 2 ms more";
        // With the first score at 68, this demands that the variance split puts at least one
        // boundary more than 10 ms from a hit.
        EXPECT_GT(attack.withinTenMs, variance.withinTenMs);
    }
}
