/*
 * Renders synthetic drum hits into a buffer and checks which candidate onset times survive when
 * only a given number may stay. Rows of a table place the hits, the audio is turned into doubles,
 * and the candidates go through HitSelection::strongest, whose answer is held against the times to
 * keep and to drop. The first test also runs SliceAnalyzer::keepStrongest on the same input to
 * show where the two choices differ. The loudness measure behind the ranking gets a test of its
 * own, and the last test varies the minimum gap between kept hits.
 */
#include "analysis/HitSelection.h"
#include "analysis/SliceAnalyzer.h"
#include "support/SyntheticAudio.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace SyntheticAudio;

namespace
{
constexpr double rate = 44100.0;

bool near(const std::vector<double>& times, double t, double tolerance)
{
    for (double x : times)
        if (std::abs(x - t) <= tolerance)
            return true;
    return false;
}
} // namespace

TEST(HitSelection, TheLoudestHitsAreMeasuredOnTheirOwnSound)
{
    struct Placed
    {
        double time;
        HitKind kind;
        float gain;
    };
    struct Case
    {
        const char* name;
        std::vector<Placed> hits;
        double openHat; // start of an open hat's sustain, or < 0
        std::vector<double> candidates;
        // How many hits may stay. 0, or as many as there are candidates, drops nothing, as the
        // last two rows expect.
        int target;
        std::vector<double> kept, dropped;
        // Measured 50 ms from where the detector put it, a dropped one would have been kept.
        bool borrowsFromTheNextHit;
    } cases[] = {
        {"a detection in a hat's sustain just before a loud snare gives way to a quiet hat",
         {{0.1, HitKind::kick, 0.9f}, {0.55, HitKind::snare, 0.9f}, {0.9, HitKind::hat, 0.2f}},
         0.4,
         {0.1, 0.4, 0.52, 0.55, 0.9},
         4,
         {0.1, 0.4, 0.55, 0.9},
         {0.52},
         true},
        {"ghost notes before the backbeat stay, the quietest hit goes",
         {{0.1, HitKind::kick, 0.9f},
          {0.46, HitKind::snare, 0.12f},
          {0.5, HitKind::snare, 0.9f},
          {0.75, HitKind::hat, 0.04f},
          {0.96, HitKind::snare, 0.12f},
          {1.0, HitKind::snare, 0.9f}},
         -1.0,
         {0.1, 0.46, 0.5, 0.75, 0.96, 1.0},
         5,
         {0.1, 0.46, 0.5, 0.96, 1.0},
         {0.75},
         false},
        {"a ghost over a kick's decay beats a detection in a sustain",
         {{0.1, HitKind::kick, 0.9f}, {0.16, HitKind::snare, 0.1f}, {0.7, HitKind::snare, 0.9f}},
         0.5,
         {0.1, 0.16, 0.5, 0.68, 0.7},
         4,
         {0.1, 0.16, 0.5, 0.7},
         {0.68},
         true},
        {"as many wanted as detected keeps every one",
         {{0.1, HitKind::kick, 0.9f}, {0.3, HitKind::hat, 0.05f}},
         -1.0,
         {0.1, 0.3},
         2,
         {0.1, 0.3},
         {},
         false},
        {"a target of 0 keeps every one",
         {{0.1, HitKind::kick, 0.9f}, {0.3, HitKind::hat, 0.05f}},
         -1.0,
         {0.1, 0.3},
         0,
         {0.1, 0.3},
         {},
         false},
    };
    for (const auto& c : cases)
    {
        // The latest hit starts at 1.0 s, so 1.3 s leaves it 300 ms of room before the buffer
        // ends.
        auto audio = silence((int)(rate * 1.3));
        // Restarted for each row and raised for each hit, so a row's audio does not depend on the
        // rows before it.
        juce::uint32 seed = 5;
        for (const auto& h : c.hits)
            addHit(audio, (int)std::lround(h.time * rate), rate, h.kind, h.gain, seed++);
        if (c.openHat >= 0.0)
            addOpenHat(audio, (int)std::lround(c.openHat * rate), rate, 0.5f, 0.05);
        // Has to come after the last sound is added, since both selections below work on this
        // result.
        const auto samples = channelAsDoubles(audio);

        // With a gap of 0.0 candidates compete on loudness alone: 0.68 and 0.7 are only 20 ms
        // apart, yet neither is ruled out for being close to the other.
        const auto kept = HitSelection::strongest(samples, rate, c.candidates, c.target, 100.0, 0.0);
        // Stops the test on a mismatch, because the loop below reads c.kept with the indices of
        // kept. The pairing by index also relies on both lists rising in time.
        ASSERT_EQ(kept.size(), c.kept.size()) << c.name;
        EXPECT_TRUE(std::is_sorted(kept.begin(), kept.end())) << c.name;
        for (size_t i = 0; i < kept.size(); ++i)
        {
            // Attack starts: at most 2 ms before the hit, never after it.
            EXPECT_LE(kept[i], c.kept[i] + 0.0005) << c.name << ", hit " << c.kept[i];
            // A hit expected at 0.4 may be reported from 0.398 to 0.4005: 2 ms early for the
            // attack start, half a millisecond late as slack.
            EXPECT_GE(kept[i], c.kept[i] - 0.002) << c.name << ", hit " << c.kept[i];
        }
        // Gets the same candidates and target, so a different outcome comes from the selection and
        // not from the input.
        const auto former = Onsets::SliceAnalyzer::keepStrongest(samples, rate, c.candidates, c.target);
        for (double d : c.dropped)
        {
            // 5 ms of tolerance here, because strongest may move a time to its attack start and an
            // exact comparison would miss a moved one.
            EXPECT_FALSE(near(kept, d, 0.005)) << c.name << ", " << d;
            // Exact comparison, as this function is expected to hand candidate times back unmoved.
            // In the first row 50 ms from 0.52 reach 0.57, past the snare at 0.55, so 0.52 ranks
            // as loud. In the ghost note row 50 ms from 0.75 end at 0.80, well before the hit at
            // 0.96, so nothing is borrowed.
            EXPECT_EQ(near(former, d, 0.0), c.borrowsFromTheNextHit) << c.name << ", " << d;
        }
    }
}

TEST(HitSelection, LoudnessEndsWhereTheNextAttackBegins)
{
    // A quiet hat 20 ms before a loud snare: its own sound is those 20 ms, not the snare.
    auto audio = silence((int)rate);
    addHit(audio, (int)(0.5 * rate), rate, HitKind::hat, 0.1f, 1);
    addHit(audio, (int)(0.52 * rate), rate, HitKind::snare, 0.9f, 2);
    const auto samples = channelAsDoubles(audio);

    const auto alone = HitSelection::loudness(samples, rate, {0.5});
    // The samples are the same in both calls and only the list of times differs. Alone, the hat is
    // measured up to 0.55 and takes in 30 ms of snare; with 0.52 listed, its measurement ends
    // there.
    const auto beforeTheSnare = HitSelection::loudness(samples, rate, {0.5, 0.52});
    ASSERT_EQ(beforeTheSnare.size(), 2u);
    EXPECT_GT(alone[0], 3.0 * beforeTheSnare[0]) << "50 ms reach into the snare";
    EXPECT_GT(beforeTheSnare[1], 5.0 * beforeTheSnare[0]);

    // Bad input gives silence, never a crash.
    EXPECT_EQ(HitSelection::loudness(samples, 0.0, {0.5}), std::vector<double>{0.0});
    // 2.0 s lies past the end of the one-second buffer. A bad time still gets its own 0.0, so
    // results stay aligned with the times by index.
    EXPECT_EQ(HitSelection::loudness(samples, rate, {std::nan(""), 2.0}), (std::vector<double>{0.0, 0.0}));
    EXPECT_TRUE(HitSelection::strongest({}, rate, {}, 4, 100.0, 0.05).empty());
}

TEST(HitSelection, OfDetectionsCloserThanTheGapOnlyTheLoudestTakesASlot)
{
    struct Placed
    {
        double time;
        HitKind kind;
        float gain;
    };
    struct Case
    {
        const char* name;
        std::vector<Placed> hits;
        std::vector<double> candidates;
        // In seconds: 0.05 is 50 ms. Under 0.08 the snare at 0.16 is too close to the louder kick
        // at 0.1, so the second slot passes to the much quieter hat at 0.7.
        double gap;
        int target;
        std::vector<double> kept, dropped;
    } cases[] = {
        {"a snare reported twice, 12 ms apart, leaves the other slot to a quiet hat",
         {{0.1, HitKind::kick, 0.9f}, {0.4, HitKind::snare, 0.9f}, {0.7, HitKind::hat, 0.2f}},
         {0.1, 0.4, 0.412, 0.7},
         0.05,
         3,
         {0.1, 0.4, 0.7},
         {}},
        {"a flam's grace note gives way to its main hit",
         {{0.1, HitKind::kick, 0.9f},
          {0.382, HitKind::snare, 0.15f},
          {0.4, HitKind::snare, 0.9f},
          {0.7, HitKind::hat, 0.2f}},
         {0.1, 0.382, 0.4, 0.7},
         0.05,
         3,
         {0.1, 0.4, 0.7},
         {0.382}},
        {"hits 60 ms apart both count under a 50 ms gap",
         {{0.1, HitKind::kick, 0.9f}, {0.16, HitKind::snare, 0.6f}, {0.7, HitKind::hat, 0.1f}},
         {0.1, 0.16, 0.7},
         0.05,
         2,
         {0.1, 0.16},
         {0.7}},
        {"but not under an 80 ms spacing",
         {{0.1, HitKind::kick, 0.9f}, {0.16, HitKind::snare, 0.6f}, {0.7, HitKind::hat, 0.1f}},
         {0.1, 0.16, 0.7},
         0.08,
         2,
         {0.1, 0.7},
         {0.16}},
        {"without a gap the second report takes the quiet hat's slot",
         {{0.1, HitKind::kick, 0.9f}, {0.4, HitKind::snare, 0.9f}, {0.7, HitKind::hat, 0.2f}},
         {0.1, 0.4, 0.412, 0.7},
         0.0,
         3,
         {0.1, 0.4},
         {0.7}},
    };
    for (const auto& c : cases)
    {
        auto audio = silence((int)rate);
        juce::uint32 seed = 9;
        for (const auto& h : c.hits)
            addHit(audio, (int)std::lround(h.time * rate), rate, h.kind, h.gain, seed++);
        const auto samples = channelAsDoubles(audio);

        const auto kept = HitSelection::strongest(samples, rate, c.candidates, c.target, 100.0, c.gap);
        // The gap must not cost a slot while candidates far enough apart remain: with 0.412 ruled
        // out, the first row still has three for its three slots.
        ASSERT_EQ(kept.size(), (size_t)c.target) << c.name;
        // Searched by time instead of paired by index, because a row may name fewer hits than it
        // has slots: the last one lists two of three, the third being the second report of the
        // snare.
        for (double h : c.kept)
            EXPECT_TRUE(std::any_of(kept.begin(), kept.end(),
                                    [h](double k) { return k <= h + 0.0005 && k >= h - 0.002; }))
                << c.name << ", hit " << h;
        for (double d : c.dropped)
            EXPECT_FALSE(near(kept, d, 0.005)) << c.name << ", " << d;
    }
}
