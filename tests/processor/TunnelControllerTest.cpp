/*
 * Drives a TunnelController against a recording loader and an in-memory parameter table, checking
 * where it jumps, when it comes back and what it loads on the way. A tunnel starts from
 * beginTunnel(), toggleFromKey() or refresh(), which polls both tunnelEnabled and a break-request
 * callable. A manual tunnel lasts until it is ended, while a timed one ends from a timer and so
 * needs the message loop pumped. The final test reads the same settings through a real processor's
 * parameters instead of the table.
 */
#include "processor/TunnelController.h"
#include "processor/NavigationTestSupport.h"
#include "processor/VorloAudioProcessor.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

namespace
{
using Names = std::vector<std::string>;

// A parameter missing from the map reads as nullopt rather than zero, which lets a test tell an
// absent value from a low one.
class ParameterTable : public ParameterReader
{
public:
    std::map<Param, float> values;

    std::optional<float> getValue(Param parameter) const override
    {
        const auto found = values.find(parameter);
        return found == values.end() ? std::nullopt : std::optional<float>(found->second);
    }
};

// Eleven files f00..f10 with f05 loaded; loads complete at once (RecordingLoader).
class Tunnels : public ::testing::Test
{
protected:
    SampleFolder folder{"f00.wav", "f01.wav", "f02.wav", "f03.wav", "f04.wav", "f05.wav",
                        "f06.wav", "f07.wav", "f08.wav", "f09.wav", "f10.wav"};
    RecordingLoader loader;
    FolderNavigator navigator{loader};
    ParameterTable parameters;
    // Members are built in declaration order, so this has to follow the loader, navigator and
    // parameters handed to its constructor. The fixed seed makes the sequence of jumps the same on
    // every run.
    TunnelController tunnels{loader, navigator, parameters, juce::Random(1234)};
    std::vector<bool> activeChanges;

    void SetUp() override
    {
        // f05 has five files on either side, so jumps of up to five files in both directions have
        // a distinct target.
        loader.setCurrent(folder["f05.wav"]);
        parameters.values = {
            {Param::tunnelDistance, 1.0f}, {Param::tunnelDurationMs, 100.0f}, {Param::tunnelEnabled, 0.0f}};
        tunnels.onTunnelActiveChanged = [this](bool active) { activeChanges.push_back(active); };
    }

    // Only changes the table; the controller acts on it at the next refresh().
    void setTunnelEnabled(bool on) { parameters.values[Param::tunnelEnabled] = on ? 1.0f : 0.0f; }
    static bool noRequest() { return false; }
    static bool request() { return true; }

    // Characters 1 and 2 of the name hold the index: "f05.wav" gives "05", hence 5.
    int currentIndex() const { return loader.currentName().substring(1, 3).getIntValue(); }
};

TEST_F(Tunnels, TheJumpStaysWithinTheDistanceAndReachesEveryOffsetInIt)
{
    for (const int distance : {1, 3, 5})
    {
        // 1.7 must act as 1: were it rounded to 2, offsets of two files would turn up and fail the
        // checks below.
        parameters.values[Param::tunnelDistance] = static_cast<float>(distance) + 0.7f; // truncated
        std::map<int, int> jumps;
        constexpr int rounds = 600;
        for (int i = 0; i < rounds; ++i)
        {
            // Untimed, so the loop decides when it ends and no messages need pumping.
            tunnels.beginTunnel(false);
            ++jumps[currentIndex() - 5];
            // Each round has to return to f05, because the offsets are measured from index 5;
            // otherwise the jumps would add up to a random walk.
            tunnels.endTunnel();
            ASSERT_EQ(loader.currentName(), "f05.wav");
        }
        // With offset 0 and anything beyond the distance ruled out below, exactly 2 * distance
        // distinct offsets means that each one was reached.
        EXPECT_EQ(jumps.size(), static_cast<size_t>(2 * distance)) << distance;
        for (const auto& [offset, count] : jumps)
        {
            EXPECT_TRUE(offset != 0 && std::abs(offset) <= distance) << distance << ": " << offset;
            // Uniform over the 2D offsets: each within a wide band around its share.
            const double expected = rounds / (2.0 * distance);
            // For distance 5 there are ten offsets, so each is expected 60 times in 600 rounds and
            // may differ by up to 21.
            EXPECT_NEAR(count, expected, expected * 0.35) << distance << ": " << offset;
        }
    }
}

TEST_F(Tunnels, DistanceAndDurationAreReadTruncatedWithinTheirBounds)
{
    struct Case
    {
        std::optional<float> raw;
        int distance;
        int durationMs;
    };
    // One raw value feeds both parameters, so each row shows two clamps: 50 is a valid distance
    // but rises to the 100 ms minimum, while 99999 is kept as a distance and cut to 4000 ms. NaN
    // falls to the lower bounds, and 1e30 stops at 1 << 20, a value that fits an int.
    const Case cases[] = {
        {std::nullopt, 1, 100}, {0.2f, 1, 100},          {1.9f, 1, 100},         {3.7f, 3, 100},
        {-5.0f, 1, 100},        {NAN, 1, 100},           {50.0f, 50, 100},       {1234.9f, 1234, 1234},
        {4000.0f, 4000, 4000},  {99999.0f, 99999, 4000}, {1e30f, 1 << 20, 4000},
    };
    for (const auto& c : cases)
    {
        ParameterTable table;
        // For nullopt the table stays empty, which exercises the fallback for missing parameters.
        if (c.raw)
            table.values = {{Param::tunnelDistance, *c.raw}, {Param::tunnelDurationMs, *c.raw}};
        EXPECT_EQ(TunnelController::jumpDistance(table), c.distance) << c.raw.value_or(-1.0f);
        EXPECT_EQ(TunnelController::timedDurationMs(table), c.durationMs) << c.raw.value_or(-1.0f);
    }
}

TEST_F(Tunnels, ABreakTriggeredTunnelReturnsAfterItsDuration)
{
    parameters.values[Param::tunnelDurationMs] = 150.0f;
    // Taken before the tunnel begins, so the measured time can't come out shorter than the tunnel
    // itself.
    const auto start = juce::Time::getMillisecondCounterHiRes();
    tunnels.refresh(request);
    ASSERT_TRUE(tunnels.isTimedTunnelRunning());
    const auto target = loader.currentName();
    EXPECT_NE(target, "f05.wav");

    // Off, tunnelEnabled would end a manual tunnel; a timed one is left to its timer.
    tunnels.refresh(noRequest);
    EXPECT_TRUE(tunnels.isTunnelActive());

    pumpMessagesUntil([&] { return !tunnels.isTunnelActive(); }, 3000);
    const auto elapsed = juce::Time::getMillisecondCounterHiRes() - start;
    EXPECT_FALSE(tunnels.isTunnelActive());
    // One millisecond below the 150 ms duration, as slack for timer granularity.
    EXPECT_GE(elapsed, 149.0);
    EXPECT_EQ(loader.attemptedNames(), (Names{target.toStdString(), "f05.wav"}));
    EXPECT_EQ(activeChanges, (std::vector<bool>{true, false}));
    EXPECT_TRUE(tunnels.getReturnPath().isEmpty());
}

TEST_F(Tunnels, ABreakRequestWaitsUntilTheRunningTunnelHasEnded)
{
    setTunnelEnabled(true);
    tunnels.refresh(noRequest);
    ASSERT_TRUE(tunnels.isTunnelActive());

    int taken = 0;
    const auto pendingRequest = [&]
    {
        // Counts how often refresh() asks for the request, since asking is what would use it up.
        ++taken;
        return true;
    };
    tunnels.refresh(pendingRequest);
    EXPECT_EQ(taken, 0);
    EXPECT_FALSE(tunnels.isTimedTunnelRunning());

    setTunnelEnabled(false);
    tunnels.refresh(pendingRequest); // ends the manual tunnel; the request still waits
    EXPECT_EQ(taken, 0);
    EXPECT_FALSE(tunnels.isTunnelActive());

    // No tunnel is running and tunnelEnabled is off, so this refresh polls the request once and
    // starts a timed tunnel.
    tunnels.refresh(pendingRequest);
    EXPECT_EQ(taken, 1);
    EXPECT_TRUE(tunnels.isTimedTunnelRunning());
}

TEST_F(Tunnels, TunnelEnabledWaitsForATimedTunnelToEndAndThenBeginsAManualOne)
{
    setTunnelEnabled(true);
    // With both a request and tunnelEnabled pending, the request wins and the tunnel is timed.
    tunnels.refresh(request);
    ASSERT_TRUE(tunnels.isTimedTunnelRunning());
    tunnels.refresh(noRequest);
    EXPECT_EQ(loader.attempts.size(), 1u); // no second jump while the timed tunnel runs

    pumpMessagesUntil([&] { return !tunnels.isTunnelActive(); }, 3000);
    // Still on f05 although tunnelEnabled is on: the timer only ends the tunnel, and starting the
    // manual one takes another refresh().
    ASSERT_EQ(loader.currentName(), "f05.wav");

    tunnels.refresh(noRequest);
    EXPECT_TRUE(tunnels.isTunnelActive());
    EXPECT_FALSE(tunnels.isTimedTunnelRunning());
    EXPECT_NE(loader.currentName(), "f05.wav");
}

TEST_F(Tunnels, AManualTunnelFollowsTunnelEnabled)
{
    setTunnelEnabled(true);
    tunnels.refresh(noRequest);
    ASSERT_TRUE(tunnels.isTunnelActive());
    EXPECT_EQ(tunnels.getReturnPath(), folder["f05.wav"].getFullPathName());
    const auto target = loader.currentName();

    // refresh() is called repeatedly while tunnelEnabled stays on; only the first call may jump,
    // hence the single load attempt below.
    for (int tick = 0; tick < 5; ++tick)
        tunnels.refresh(noRequest);
    pumpMessages(150); // longer than any duration: a manual tunnel has none
    EXPECT_TRUE(tunnels.isTunnelActive());
    EXPECT_EQ(loader.attempts.size(), 1u);

    setTunnelEnabled(false);
    tunnels.refresh(noRequest);
    EXPECT_FALSE(tunnels.isTunnelActive());
    EXPECT_EQ(loader.attemptedNames(), (Names{target.toStdString(), "f05.wav"}));
    EXPECT_EQ(activeChanges, (std::vector<bool>{true, false}));
}

TEST_F(Tunnels, KeySixTogglesAndTheNextRefreshFollowsTunnelEnabledAgain)
{
    // The key starts a tunnel without touching the parameter, so the next refresh() sees
    // tunnelEnabled off and ends it. The second half is the mirror image: the key ends a tunnel
    // that the parameter still asks for, and refresh() starts a new one.
    tunnels.toggleFromKey();
    EXPECT_TRUE(tunnels.isTunnelActive());
    tunnels.refresh(noRequest); // tunnelEnabled is off
    EXPECT_FALSE(tunnels.isTunnelActive());
    EXPECT_EQ(loader.currentName(), "f05.wav");

    setTunnelEnabled(true);
    tunnels.refresh(noRequest);
    tunnels.toggleFromKey();
    EXPECT_FALSE(tunnels.isTunnelActive());
    tunnels.refresh(noRequest);
    EXPECT_TRUE(tunnels.isTunnelActive());
}

TEST_F(Tunnels, AJumpThatGoesNowhereStillRunsItsCourse)
{
    // notes.txt is no candidate for a jump, which leaves solo.wav without a neighbour.
    SampleFolder solo{"solo.wav", "notes.txt"};
    loader.setCurrent(solo["solo.wav"]);
    tunnels.beginTunnel(true);
    EXPECT_TRUE(tunnels.isTunnelActive());
    EXPECT_TRUE(loader.attempts.empty());

    pumpMessagesUntil([&] { return !tunnels.isTunnelActive(); }, 3000);
    // The return loads the original file even though the jump never left it.
    EXPECT_EQ(loader.attemptedNames(), (Names{"solo.wav"}));

    loader.attempts.clear();
    // With nothing loaded there is no path to return to, so neither the jump nor the end attempts
    // a load.
    loader.currentPath = {};
    tunnels.beginTunnel(false);
    EXPECT_TRUE(tunnels.isTunnelActive());
    tunnels.endTunnel();
    EXPECT_TRUE(loader.attempts.empty());
}

TEST_F(Tunnels, AVanishedReturnFileIsNotLoaded)
{
    tunnels.beginTunnel(false);
    // Removed while the tunnel is active, so the return path is set but its file no longer exists
    // when the tunnel ends.
    ASSERT_TRUE(folder["f05.wav"].deleteFile());
    tunnels.endTunnel();
    EXPECT_FALSE(tunnels.isTunnelActive());
    EXPECT_EQ(loader.attempts.size(), 1u);
}

TEST_F(Tunnels, ShuttingDownEndsWithoutReturningAndStopsTheTimer)
{
    tunnels.beginTunnel(true);
    tunnels.shutDown();
    EXPECT_FALSE(tunnels.isTunnelActive());
    // Listeners still hear that the tunnel ended, although no return load is made.
    EXPECT_EQ(activeChanges, (std::vector<bool>{true, false}));

    // After shutDown() neither a request, tunnelEnabled nor the key may start a tunnel. The 200 ms
    // of pumping exceeds the 100 ms duration, so a timer left running would have fired by then.
    setTunnelEnabled(true);
    tunnels.refresh(request);
    tunnels.toggleFromKey();
    pumpMessages(200);
    EXPECT_EQ(loader.attempts.size(), 1u); // only the jump
    EXPECT_FALSE(tunnels.isTunnelActive());
}

TEST(TunnelParameters, AreReadFromTheProcessorsParametersAsSoonAsTheyAreSet)
{
    VorloAudioProcessor processor;
    const ParameterHandlesReader reader(processor.params());
    EXPECT_EQ(TunnelController::jumpDistance(reader), 1);
    EXPECT_EQ(TunnelController::timedDurationMs(reader), 1000);
    EXPECT_EQ(reader.getValue(Param::tunnelEnabled), std::optional<float>(0.0f));

    // No messages are pumped between setting and reading, so the new values must be visible to the
    // reader at once.
    processor.params().setNotifyingHost(Param::tunnelDistance, 7.0f);
    processor.params().setNotifyingHost(Param::tunnelDurationMs, 2500.0f);
    processor.params().setNotifyingHost(Param::tunnelEnabled, 1.0f);
    EXPECT_EQ(TunnelController::jumpDistance(reader), 7);
    EXPECT_EQ(TunnelController::timedDurationMs(reader), 2500);
    EXPECT_EQ(reader.getValue(Param::tunnelEnabled), std::optional<float>(1.0f));
}
} // namespace
