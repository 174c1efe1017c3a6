/*
 * Runs the coordinator against a real player and checks when it replaces the slices and when it
 * leaves them alone. A rig joins the two, records the callbacks and supplies the options. Each
 * test installs audio with even slices, starts the analysis, pumps messages until the coordinator
 * is idle and then reads the slice positions.
 */
#include "analysis/AutoSliceCoordinator.h"
#include "engine/BufferLoopPlayer.h"
#include "support/MessagePump.h"
#include "support/SyntheticAudio.h"
#include "support/ZeroCrossingCheck.h"

#include <gtest/gtest.h>

using namespace SyntheticAudio;

namespace
{
constexpr double rate = 44100.0;

// The callbacks capture this, so a rig must stay where it was built. The player is declared before
// the coordinator because the latter takes a reference to it and must be destroyed first.
struct AutoSliceRig
{
    BufferLoopPlayer player;
    AutoSliceCoordinator autoSlice{player};
    std::vector<bool> busyReports;
    int detected = 0;
    Onsets::SliceAnalyzerOptions options;

    AutoSliceRig()
    {
        autoSlice.onBusyChanged = [this](bool busy) { busyReports.push_back(busy); };
        autoSlice.onSlicesDetected = [this] { ++detected; };
        // Hands over a copy when called, so tests set options before startAutoSlice.
        autoSlice.onsetOptions = [this] { return options; };
    }

    void install(juce::AudioBuffer<float> audio, int slices)
    {
        player.installBuffer(std::make_shared<juce::AudioBuffer<float>>(std::move(audio)), rate);
        player.resetSlicesEvenly(slices);
    }

    // False means the wait reached its limit with the analysis still running; callers assert on it
    // before they read the positions.
    bool waitUntilIdle() const
    {
        pumpMessagesUntil([this] { return !autoSlice.isBusy(); }, 20000);
        return !autoSlice.isBusy();
    }
};
} // namespace

TEST(AutoSliceCoordinator, PutsTheSlicesOnTheHitsKeepingTheCount)
{
    AutoSliceRig rig;
    const auto hits = basicBeat(120.0, 2); // 16 hits on eighth notes, 4 s
    rig.install(drumBreak(hits, rate, 4.0, 2), 8);
    rig.options.targetCount = 99; // the count is the player's, whatever the panel says

    rig.autoSlice.startAutoSlice();
    EXPECT_TRUE(rig.autoSlice.isBusy());
    rig.autoSlice.startAutoSlice(); // ignored while one runs
    ASSERT_TRUE(rig.waitUntilIdle());

    // One pair only: the second start added no report of its own.
    EXPECT_EQ(rig.busyReports, (std::vector<bool>{true, false}));
    EXPECT_EQ(rig.detected, 1);
    const auto positions = rig.player.getSlicePositions();
    ASSERT_EQ(positions.size(), 9u);
    EXPECT_EQ(positions.front(), 0.0f);
    EXPECT_EQ(positions.back(), 1.0f);
    for (size_t i = 1; i + 1 < positions.size(); ++i)
    {
        // The buffer lasts 4 s, so position 0.125 is 0.5 s.
        const double seconds = positions[i] * 4.0;
        double nearest = 1.0e9;
        for (const auto& h : hits)
            nearest = std::min(nearest, std::abs(h.timeSeconds - seconds));
        EXPECT_LT(nearest, 0.012) << "boundary " << i << " at " << seconds << " s is on no hit";
    }
}

TEST(AutoSliceCoordinator, NothingFoundOrNothingLoadedLeavesTheSlicesAlone)
{
    AutoSliceRig rig;
    rig.autoSlice.startAutoSlice(); // an empty player: nothing starts
    EXPECT_TRUE(rig.busyReports.empty());

    rig.install(silence(88200, 2), 4);
    const auto before = rig.player.getSlicePositions();
    rig.autoSlice.startAutoSlice();
    ASSERT_TRUE(rig.waitUntilIdle());
    EXPECT_EQ(rig.busyReports, (std::vector<bool>{true, false})); // the spinner still stops
    EXPECT_EQ(rig.detected, 0);
    EXPECT_EQ(rig.player.getSlicePositions(), before);
}

TEST(AutoSliceCoordinatorWorker, HitsOfABreakReplacedMeanwhileAreNotApplied)
{
    AutoSliceRig rig;
    rig.install(drumBreak(basicBeat(120.0, 8), rate, 16.0, 2), 8);
    rig.autoSlice.startAutoSlice();
    rig.install(drumBreak(basicBeat(95.0, 2), rate, 5.0, 2), 8); // a new file arrives
    // Taken after the second install, so it holds the even slices of the new break; the old
    // break's hits must not overwrite them.
    const auto even = rig.player.getSlicePositions();
    ASSERT_TRUE(rig.waitUntilIdle());
    EXPECT_EQ(rig.detected, 0);
    EXPECT_EQ(rig.player.getSlicePositions(), even);
}

TEST(AutoSliceCoordinator, SnappedBoundariesLandOnZeroCrossingsOfBothChannelsMixed)
{
    // Each channel has a noise floor of its own, so channel 0 alone crosses zero elsewhere.
    auto audio = drumBreak(basicBeat(120.0, 1), rate, 2.0, 2);
    addNoise(audio, 0.02f);

    const struct
    {
        const char* name;
        Onsets::Refinement refinement;
        bool snap;
    } cases[] = {{"attack start", Onsets::Refinement::attackStart, false},
                 {"variance split with the snap", Onsets::Refinement::varianceSplit, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        AutoSliceRig rig;
        // install takes the buffer by value, so audio is still there for the check against the
        // mix.
        rig.install(audio, 8);
        rig.options.optimizeWindowMs = 10.0;
        rig.options.refinement = c.refinement;
        rig.options.snapToZeroCrossings = c.snap;
        rig.autoSlice.startAutoSlice();
        ASSERT_TRUE(rig.waitUntilIdle());
        // Without a detection the slices would still be even, and the zero check would judge
        // positions the coordinator never set.
        ASSERT_EQ(rig.detected, 1);
        const auto positions = rig.player.getSlicePositions();
        ASSERT_EQ(positions.size(), 9u);
        for (size_t i = 1; i + 1 < positions.size(); ++i)
            EXPECT_TRUE(startsOnZeroOfTheMix(audio, positions[i])) << "boundary " << i;
    }
}
