/*
 * Checks how slice boundaries are cleaned up, shared and edited, and what an edit does to heads
 * that are already sounding. The first tests call the map's own functions with plain lists. The
 * later ones go through the player, where a buffer is loaded before most edits because the minimum
 * gap is a time and its share of the buffer depends on length and sample rate. The last two render
 * up to a known position, edit the map, and compare the heads or the audio.
 */
#include "engine/SliceMap.h"
#include "engine/BufferLoopPlayer.h"
#include "support/PlayerTestSupport.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
constexpr float infinity = std::numeric_limits<float>::infinity();

using Floats = std::vector<float>;

void expectPositions(const Floats& actual, const Floats& expected)
{
    // Stops this helper before the loop can index past the shorter list. The calling test itself
    // carries on.
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(actual[i], expected[i], 1e-6f) << "entry " << i;
}
} // namespace

TEST(SliceMap, NormalisesClampsSortsAndThins)
{
    struct Case
    {
        const char* name;
        Floats input;
        double minimumGap;
        Floats expected;
    };
    // The gap is a fraction of the buffer, so 2.0 means a gap twice as long as the audio. With
    // 0.05, the boundary at 0.02 is too close to 0 and goes, while 0.97 is too close to the end
    // and gives way to 1. NaN has to go before the sort because it has no order relative to other
    // values.
    const Case cases[] = {
        {"adds both ends", {0.3f, 0.6f}, 0.0, {0.0f, 0.3f, 0.6f, 1.0f}},
        {"duplicates and out of range collapse", {1.5f, 0.3f, -0.5f, 0.3f}, 0.0, {0.0f, 0.3f, 1.0f}},
        {"unsorted input", {0.9f, 0.1f, 0.5f, 0.0f, 1.0f}, 0.0, {0.0f, 0.1f, 0.5f, 0.9f, 1.0f}},
        {"non-finite entries dropped before sorting",
         {notANumber, 0.5f, infinity, -infinity, 0.25f},
         0.0,
         {0.0f, 0.25f, 0.5f, 1.0f}},
        {"only non-finite entries give one slice", {notANumber, notANumber}, 0.0, {0.0f, 1.0f}},
        {"close boundaries dropped, one near the end replaced by 1",
         {0.0f, 0.02f, 0.1f, 0.97f, 1.0f},
         0.05,
         {0.0f, 0.1f, 1.0f}},
        {"boundary exactly one gap away is kept", {0.0f, 0.5f, 1.0f}, 0.5, {0.0f, 0.5f, 1.0f}},
        {"buffer shorter than the gap keeps one whole slice", {0.0f, 0.5f, 1.0f}, 2.0, {0.0f, 1.0f}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto values = c.input;
        ASSERT_TRUE(SliceMap::normalise(values, c.minimumGap));
        expectPositions(values, c.expected);
    }
}

// The number of entries is judged before bad values are dropped: two NaNs are accepted and become
// one whole slice, while a single valid 0.5 is refused. A refused list is left as it was.
TEST(SliceMap, FewerThanTwoEntriesAreRejected)
{
    for (const auto& input : {Floats{}, Floats{0.5f}})
    {
        auto values = input;
        EXPECT_FALSE(SliceMap::normalise(values, 0.0));
        EXPECT_EQ(values, input);
    }
}

TEST(BufferLoopPlayerSliceMap, NewPlayerHasEightEvenSlices)
{
    BufferLoopPlayer player;
    EXPECT_EQ(player.getNumSlices(), 8);
    expectPositions(player.getSlicePositions(),
                    {0.0f, 0.125f, 0.25f, 0.375f, 0.5f, 0.625f, 0.75f, 0.875f, 1.0f});
}

TEST(BufferLoopPlayerSliceMap, SetPositionsThinsByFiftyMillisecondsOfSourceAudio)
{
    BufferLoopPlayer player;
    PlayerTestSupport::load(player, PlayerTestSupport::makeConstant(1, 48000, 0.1f)); // one second

    // Fifty milliseconds of a one-second buffer is a gap of 0.05. That removes 0.03, and 0.98
    // gives way to the end at 1.
    player.setSlicePositions({0.0f, 0.03f, 0.3f, 0.6f, 0.98f});
    expectPositions(player.getSlicePositions(), {0.0f, 0.3f, 0.6f, 1.0f});
    EXPECT_EQ(player.getNumSlices(), 3);

    player.setSlicePositions({0.4f}); // ignored
    EXPECT_EQ(player.getNumSlices(), 3);
}

TEST(BufferLoopPlayerSliceMap, MovingABoundaryKeepsTheCountAndTheOrder)
{
    BufferLoopPlayer player;
    PlayerTestSupport::load(player, PlayerTestSupport::makeConstant(1, 48000, 0.1f));
    player.resetSlicesEvenly(4);

    player.moveSlicePosition(2, 0.26f); // closer than 50 ms to its neighbour: kept, unlike a new map
    expectPositions(player.getSlicePositions(), {0.0f, 0.25f, 0.26f, 0.75f, 1.0f});
    // A boundary stops at its neighbour, so 0.9 becomes 0.75 and slice 2 is left with no length.
    // It is not removed, so the slice count and the indices of later slices stay the same.
    player.moveSlicePosition(2, 0.9f); // past the next boundary
    expectPositions(player.getSlicePositions(), {0.0f, 0.25f, 0.75f, 0.75f, 1.0f});
    player.moveSlicePosition(1, -3.0f);
    // Four slices have five boundaries, 0 to 4, so these indices are outside the list and change
    // nothing. The NaN below is ignored as well, and the one check after it covers all of these
    // calls.
    for (int bad : {-1, 5, 100})
        player.moveSlicePosition(bad, 0.5f);
    player.moveSlicePosition(3, std::numeric_limits<float>::quiet_NaN());
    expectPositions(player.getSlicePositions(), {0.0f, 0.0f, 0.75f, 0.75f, 1.0f});
    EXPECT_EQ(player.getNumSlices(), 4);
}

TEST(BufferLoopPlayerSliceMap, ShrinkingTheMapKeepsTheCurrentSliceValid)
{
    BufferLoopPlayer player;
    PlayerTestSupport::load(player, PlayerTestSupport::makeConstant(1, 48000, 0.1f));
    player.triggerSlice(7, true);

    // Slice 7 no longer exists in a map of two, so the current slice becomes the last one, index
    // 1. Its bounds and the head's bounds have to change with it, or playback would go on with
    // limits from the old map.
    player.setSlicePositions({0.0f, 0.5f, 1.0f});
    auto s = player.getPlaybackSnapshot();
    EXPECT_EQ(s.voice.currentSlice, 1);
    EXPECT_FLOAT_EQ(s.voice.activeBounds.start, 0.5f);
    EXPECT_FLOAT_EQ(s.current.head.sliceStart, 0.5f);
    EXPECT_GE(s.current.head.position, 24000.0);

    // A request for zero slices still gives one, so there is a slice for the current index to
    // point at.
    player.resetSlicesEvenly(0);
    EXPECT_EQ(player.getNumSlices(), 1);
    EXPECT_EQ(player.getPlaybackSnapshot().voice.currentSlice, 0);
}

TEST(BufferLoopPlayerSliceMap, EvenMapsAreSharedAndOthersAreNot)
{
    // Compares the returned pointers, not the contents: both calls must hand out the same map.
    EXPECT_EQ(SliceMap::even(16), SliceMap::even(16));
    EXPECT_TRUE(SliceMap::even(SliceMap::maxPermanentEvenSlices)->isPermanent());
    // One slice above the limit gives a map that is not permanent but is otherwise complete,
    // ending at exactly 1.
    const auto large = SliceMap::even(SliceMap::maxPermanentEvenSlices + 1);
    EXPECT_FALSE(large->isPermanent());
    EXPECT_EQ(large->numSlices(), SliceMap::maxPermanentEvenSlices + 1);
    EXPECT_FLOAT_EQ(large->positions().back(), 1.0f);
    EXPECT_EQ(SliceMap::fromPositions({0.5f})->numSlices(), 1); // too short: one whole slice
}

TEST(BufferLoopPlayerSliceMap, EditMovesHeadsIntoNewBounds)
{
    struct Case
    {
        PlaybackMode mode;
        bool reverse;
        double expectedPosition; // of the current head after the edit
        bool expectsFadingCopy;
    };
    // Slice 0 of [0, 0.5, 1] on 1000 samples is played to sample 400; the edit moves the end to 0.2.
    const Case cases[] = {
        {PlaybackMode::looping, false, 0.0, true},         // looping: outside, so crossfade back to the start
        {PlaybackMode::looping, true, 199.0, true},        // looping reversed restarts at the last sample
        {PlaybackMode::oneShotSlice, false, 199.0, false}, // one-shot: clamped
        {PlaybackMode::pingPong, false, 199.0, true},      // ping-pong: forward head past the new end bounces
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "mode " << static_cast<int>(c.mode) << " reverse " << c.reverse);
        BufferLoopPlayer player;
        // 1 kHz audio at 48 kHz out: 48 output samples per source sample.
        PlayerTestSupport::load(player, PlayerTestSupport::makeConstant(1, 1000, 0.1f), 1000.0);
        player.setSlicePositions({0.0f, 0.5f, 1.0f});
        PlayerTestSupport::Settings settings;
        settings.voice.mode = c.mode;
        settings.voice.reverse = c.reverse;
        settings.apply(player);
        player.triggerSlice(0, true);
        // Both directions arrive at sample 400: forward from 0 after 400 source samples, reversed
        // from 499 after 99. Each source sample lasts 48 output samples.
        PlayerTestSupport::render(player, c.reverse ? 99 * 48 : 400 * 48, 480);
        ASSERT_NEAR(PlayerTestSupport::currentHead(player).position, 400.0, 1e-6);
        // The fade-in has to be over by now, so that a fading head seen after the edit comes from
        // the edit.
        ASSERT_EQ(PlayerTestSupport::currentHead(player).state, HeadState::playing);

        // Slice 0 now covers samples 0 to 199, which leaves the head at 400 outside it in all four
        // cases.
        player.setSlicePositions({0.0f, 0.2f, 1.0f});
        const auto s = player.getPlaybackSnapshot();
        EXPECT_NEAR(s.current.head.position, c.expectedPosition, 1e-9);
        EXPECT_FLOAT_EQ(s.current.head.sliceEnd, 0.2f);
        EXPECT_EQ(s.voice.numFading > 0, c.expectsFadingCopy);
    }
}

TEST(BufferLoopPlayerSliceMap, EditsLeaveFadingHeadsWhereTheirAudioIs)
{
    // A loop wrap or a ping-pong bounce leaves a head fading out past the slice's edge; its audio is
    // still there, so moving any boundary must not pull it back (that jump is a click).
    struct Case
    {
        const char* name;
        PlaybackMode mode;
        bool reverse;
    };
    const Case cases[] = {{"looping", PlaybackMode::looping, false},
                          {"looping reversed", PlaybackMode::looping, true},
                          {"ping-pong", PlaybackMode::pingPong, false}};
    const Floats even{0.0f, 0.125f, 0.25f, 0.375f, 0.5f, 0.625f, 0.75f, 0.875f, 1.0f};
    auto otherSliceMoved = even;
    // Boundary 5 separates slices 4 and 5, well away from the playing slice 1. Boundary 2 below is
    // the end of slice 1, which moves from sample 12000 to 11040.
    otherSliceMoved[5] = 0.6f;
    auto playingSliceShrunk = even;
    playingSliceShrunk[2] = 0.23f;

    const auto start = [](BufferLoopPlayer& player, const Case& c)
    {
        PlayerTestSupport::load(player, PlayerTestSupport::makeSine(2, 48000, 220.0)); // slices of 6000
        PlayerTestSupport::Settings settings;
        settings.voice.crossfadeSeconds = 0.01f;
        settings.voice.mode = c.mode;
        settings.voice.reverse = c.reverse;
        settings.apply(player);
        player.triggerSlice(1, true);
        // The edge is reached after 6000 samples, so 100 of the 480 crossfade samples have passed
        // and exactly one head is fading out.
        PlayerTestSupport::render(player, 6100, 100); // 100 samples into the crossfade at the edge
    };
    const auto fadingHeads = [](const BufferLoopPlayer& player)
    {
        const auto snapshot = player.getPlaybackSnapshot();
        std::vector<std::pair<double, int>> heads; // position, crossfade length
        for (int i = 0; i < snapshot.voice.numFading; ++i)
            heads.emplace_back(snapshot.fading[static_cast<size_t>(i)].head.position,
                               snapshot.fading[static_cast<size_t>(i)].crossfadeSamples);
        return heads;
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Both players get identical calls up to the edit, so any difference afterwards comes from
        // the edit alone.
        BufferLoopPlayer untouched, edited;
        start(untouched, c);
        start(edited, c);
        const auto before = fadingHeads(edited);
        // Without this check, two empty lists would compare equal and the test would prove
        // nothing.
        ASSERT_EQ(before.size(), 1u);

        // An edit elsewhere changes nothing that is heard.
        edited.setSlicePositions(otherSliceMoved);
        EXPECT_EQ(fadingHeads(edited), before);
        // The fade has 380 samples left, so 600 samples cover the rest of it and some of the
        // playback after it.
        const auto expected = PlayerTestSupport::render(untouched, 600, 100);
        const auto heard = PlayerTestSupport::render(edited, 600, 100);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 600; ++i)
                ASSERT_EQ(heard.getSample(ch, i), expected.getSample(ch, i))
                    << "channel " << ch << " sample " << i;

        // Editing the playing slice itself moves the playing head, not the one fading out.
        BufferLoopPlayer shrunk;
        // Needs a new player, since the edited one has already rendered past its fade. The same
        // start brings this one to the state recorded in before.
        start(shrunk, c);
        shrunk.setSlicePositions(playingSliceShrunk);
        EXPECT_EQ(fadingHeads(shrunk), before);
    }
}
