#include "engine/BufferLoopPlayer.h"
#include "support/PlayerTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace PlayerTestSupport;

namespace
{
// Largest sample-to-sample step of a buffer's first channel.
float materialStep(const BufferLoopPlayer::SharedBuffer& audio)
{
    return largestStep(*audio, 0);
}

// What an equal-power crossfade between two materials may add per sample: both materials' own steps
// plus the change of the two gains over the crossfade length, on signals up to `peak`.
float crossfadeStepBound(float stepA, float stepB, int crossfadeSamples, float peak)
{
    return stepA + stepB +
           2.0f * peak * juce::MathConstants<float>::halfPi / static_cast<float>(crossfadeSamples);
}

void setCrossfade(BufferLoopPlayer& player, float seconds)
{
    Settings settings;
    settings.voice.crossfadeSeconds = seconds;
    settings.apply(player);
}
} // namespace

TEST(BufferLoopPlayerSwap, ContinuesAtTheSameSliceAndFraction)
{
    struct Case
    {
        bool reverse;
        int sliceIndex;
        int newSlices;
        int expectedSlice;
        double expectedPosition; // in the new 24000-sample buffer
    };
    // The head plays 1500 samples of its slice (from its start, or reversed from its end); the new
    // audio has `newSlices` even slices and the swap uses the fraction the player reported.
    const Case cases[] = {
        {false, 3, 8, 3, 3 * 3000 + 0.25 * 3000},
        {false, 6, 4, 3, 3 * 6000 + 0.25 * 6000}, // index clamped to the new count
        {true, 3, 8, 3,
         3 * 3000 + 0.25 * 3000}, // reversed: the fraction from the slice end, counted from its start
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "reverse " << c.reverse << " slice " << c.sliceIndex);
        BufferLoopPlayer player;
        load(player, makeSine(2, 48000, 220.0));
        Settings settings;
        settings.voice.reverse = c.reverse;
        settings.apply(player);
        player.triggerSlice(c.sliceIndex, true);
        render(player, 1500, 100);
        const auto info = player.getCurrentSlicePositionInfo();
        ASSERT_TRUE(info.valid);
        EXPECT_NEAR(info.fraction, 0.25f, 1e-3f);

        std::vector<float> positions;
        for (int i = 0; i <= c.newSlices; ++i)
            positions.push_back(static_cast<float>(i) / static_cast<float>(c.newSlices));
        const auto newAudio = makeSine(2, 24000, 330.0);
        player.smoothSwapToNewBuffer(newAudio, {positions, 48000.0}, info.sliceIndex, info.fraction);

        const auto s = player.getPlaybackSnapshot();
        EXPECT_EQ(s.voice.currentSlice, c.expectedSlice);
        EXPECT_NEAR(s.current.head.position, c.expectedPosition, 1.0);
        EXPECT_EQ(s.current.head.bufferId, 0);
        EXPECT_EQ(s.current.head.state, HeadState::fadingIn);
        ASSERT_EQ(s.voice.numFading, 1);
        EXPECT_EQ(s.fading[0].head.bufferId, 1); // the old audio, still heard while it fades
        EXPECT_EQ(player.getNumSlices(), c.newSlices);
        EXPECT_EQ(s.buffers.length, 24000);
        EXPECT_EQ(player.getBuffer(), newAudio);
        EXPECT_EQ(player.getOriginalBuffer(), newAudio);
    }
}

TEST(BufferLoopPlayerSwap, RetiredAudioLivesUntilItsLastHeadHasFaded)
{
    BufferLoopPlayer player;
    auto first = makeSine(2, 48000, 220.0);
    std::weak_ptr<const juce::AudioBuffer<float>> firstAlive = first;
    load(player, std::move(first));
    setCrossfade(player, 0.05f); // 2400 samples
    player.triggerSlice(0, true);
    render(player, 3000, 512);

    auto second = makeSine(2, 48000, 330.0);
    std::weak_ptr<const juce::AudioBuffer<float>> secondAlive = second;
    player.smoothSwapToNewBuffer(std::move(second), {}, 0, 0.5f);
    render(player, 1000, 500);
    player.smoothSwapToNewBuffer(makeSine(2, 48000, 440.0), {}, 0, 0.5f); // during the first fade

    EXPECT_EQ(player.getPlaybackSnapshot().buffers.alternates, 2);
    // The second audio's head was still fading in (1000 of 2400 samples), so it fades out over the
    // remaining 1000 samples, before the first audio's head, which has 1400 samples left.
    render(player, 1100, 550);
    EXPECT_EQ(player.getPlaybackSnapshot().buffers.alternates, 1);
    player.releaseRetiredBuffers();
    EXPECT_TRUE(secondAlive.expired());
    EXPECT_FALSE(firstAlive.expired());

    render(player, 400, 400);
    player.releaseRetiredBuffers();
    EXPECT_TRUE(firstAlive.expired());
    EXPECT_EQ(player.getPlaybackSnapshot().buffers.alternates, 0);
}

TEST(BufferLoopPlayerSwap, OldHeadsKeepTheirSpeedAcrossSampleRates)
{
    BufferLoopPlayer player;
    load(player, makeSine(2, 44100, 220.0, 44100.0), 44100.0);
    player.triggerSlice(0, true);
    render(player, 2000, 500); // faded in
    player.smoothSwapToNewBuffer(makeSine(2, 96000, 220.0, 96000.0), {{}, 96000.0}, 0, 0.0f);

    const auto s = player.getPlaybackSnapshot();
    ASSERT_EQ(s.voice.numFading, 1);
    // Base increment now carries 96000 / 48000; the old head must still move 44100 / 48000 per sample.
    EXPECT_NEAR(s.fading[0].head.rateMultiplier * 96000.0, 44100.0, 1e-2);
    EXPECT_FLOAT_EQ(s.current.head.rateMultiplier, 1.0f);
    EXPECT_DOUBLE_EQ(s.buffers.sourceSampleRate, 96000.0);

    const double before = s.fading[0].head.position;
    render(player, 480, 480);
    EXPECT_NEAR(player.getPlaybackSnapshot().fading[0].head.position - before, 480.0 * 44100.0 / 48000.0,
                1e-3);
}

TEST(BufferLoopPlayerSwap, EmptyAudioResetsPlayback)
{
    BufferLoopPlayer player;
    load(player, makeSine(2, 48000, 220.0));
    player.triggerSlice(0, true);
    player.smoothSwapToNewBuffer(std::make_shared<juce::AudioBuffer<float>>(2, 0), {}, 0, 0.0f);
    const auto s = player.getPlaybackSnapshot();
    EXPECT_FALSE(s.voice.playing);
    EXPECT_EQ(s.buffers.alternates, 0);
    const auto out = render(player, 512, 512);
    EXPECT_EQ(out.getMagnitude(0, 512), 0.0f);
}

TEST(BufferLoopPlayerSwap, RestoreAndRenderInstallsKeepTheRelativePosition)
{
    BufferLoopPlayer player;
    const auto original = makeSine(2, 48000, 220.0);
    load(player, original);
    player.triggerSlice(2, true);
    render(player, 1000, 100); // at 13000
    player.setStretchedBufferActive(true);

    const auto renderAudio = makeSine(2, 96000, 220.0); // twice as long
    player.installRenderedBuffer(renderAudio);
    {
        const auto s = player.getPlaybackSnapshot();
        EXPECT_EQ(player.getBuffer(), renderAudio);
        EXPECT_EQ(player.getOriginalBuffer(), original);
        EXPECT_NEAR(s.current.head.position, 26000.0, 1e-9);
        EXPECT_FLOAT_EQ(s.current.head.sliceStart, 0.25f);
        ASSERT_GT(s.voice.numFading, 0);
        EXPECT_EQ(s.fading[static_cast<size_t>(s.voice.numFading - 1)].head.bufferId, 1);
    }

    player.restoreOriginalBuffer();
    const auto s = player.getPlaybackSnapshot();
    EXPECT_EQ(player.getBuffer(), original);
    EXPECT_NEAR(s.current.head.position, 13000.0, 1e-9);
    EXPECT_EQ(s.fading[static_cast<size_t>(s.voice.numFading - 1)].head.bufferId, 2);
}

TEST(BufferLoopPlayerSwap, TransitionsDoNotClick)
{
    struct Case
    {
        const char* name;
        // Runs the transition at sample 1000 of `out`; returns the sample where rendering goes on.
        std::function<int(BufferLoopPlayer&, juce::AudioBuffer<float>& out)> transition;
    };
    const auto newTone = makeSine(2, 48000, 330.0);
    const Case cases[] = {
        {"swap to new audio",
         [&](auto& p, auto&)
         {
             p.smoothSwapToNewBuffer(newTone, {}, 3, 0.4f);
             return 1000;
         }},
        {"second swap during the fade",
         [&](auto& p, auto& out)
         {
             p.smoothSwapToNewBuffer(newTone, {}, 3, 0.4f);
             p.processBlock(out, 1000, 700);
             p.smoothSwapToNewBuffer(makeSine(2, 48000, 220.0), {}, 1, 0.1f);
             return 1700;
         }},
        {"install a render",
         [&](auto& p, auto&)
         {
             p.installRenderedBuffer(newTone);
             return 1000;
         }},
    };

    const auto tone = makeSine(2, 48000, 220.0);
    const float bound = crossfadeStepBound(materialStep(tone), materialStep(newTone), 2400, 0.5f);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        BufferLoopPlayer player;
        load(player, tone);
        setCrossfade(player, 0.05f);
        player.triggerSlice(3, true);
        render(player, 3000, 64);

        juce::AudioBuffer<float> out(2, 9600);
        out.clear();
        player.processBlock(out, 0, 1000);
        const int from = c.transition(player, out);
        player.processBlock(out, from, 9600 - from);
        EXPECT_LT(largestStep(out, 0), bound);

        EXPECT_GT(out.getMagnitude(0, 8000, 1600), 0.4f);
    }
}

TEST(BufferLoopPlayerSwap, ManySwapsWithinOneFadeStayBounded)
{
    // Every swap lands the new head in a 48-sample slice, where it fades in at once (in one-shot
    // sample mode it plays on past the slice end); widening the slice then gives every head a
    // five-second fade, so each swap leaves a full-length fade behind.
    BufferLoopPlayer player;
    load(player, makeSine(2, 48000, 220.0));
    Settings settings;
    settings.voice.crossfadeSeconds = 5.0f;
    settings.voice.mode = PlaybackMode::oneShotSample;
    settings.apply(player);
    player.resetSlicesEvenly(1);
    player.triggerSlice(0, true);
    render(player, 256, 256);

    const BufferLoopPlayer::SliceInfo tinyFirstSlice{{0.0f, 0.001f, 1.0f}, 48000.0};
    for (int swap = 0; swap < 3 * BufferLoopPlayer::maxAlternateBuffers; ++swap)
    {
        player.smoothSwapToNewBuffer(makeSine(2, 48000, 200.0 + swap), tinyFirstSlice, 0, 0.0f);
        const auto out = render(player, 64, 64);
        ASSERT_TRUE(allFinite(out));
        ASSERT_EQ(currentHead(player).state, HeadState::playing);
        player.setSlicePositions({0.0f, 1.0f});
    }

    const auto s = player.getPlaybackSnapshot();
    EXPECT_EQ(s.buffers.alternates, BufferLoopPlayer::maxAlternateBuffers);
    EXPECT_GE(s.voice.numFading, BufferLoopPlayer::maxAlternateBuffers - 1);
    EXPECT_LE(s.voice.numFading, BufferLoopPlayer::maxFadingHeads);
    const auto liveIds = s.buffers.alternateIds.begin() + s.buffers.alternates;
    for (int i = 0; i < s.voice.numFading; ++i)
    {
        const int id = s.fading[static_cast<size_t>(i)].head.bufferId;
        EXPECT_TRUE(id == 0 || std::find(s.buffers.alternateIds.begin(), liveIds, id) != liveIds)
            << "head reads a buffer that was dropped: " << id;
    }
    EXPECT_GT(render(player, 4800, 480).getMagnitude(0, 0, 4800), 0.1f);
}
