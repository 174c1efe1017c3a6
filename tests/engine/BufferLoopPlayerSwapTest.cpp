#include "engine/BufferLoopPlayer.h"
#include "engine/PlayerTestSupport.h"

#include <gtest/gtest.h>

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

template <typename F> auto locked(BufferLoopPlayer& player, F&& f)
{
    const juce::ScopedLock sl(player.getLock());
    return f(player);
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
    // The new audio has `newSlices` even slices; the swap uses the fraction the player reported.
    const Case cases[] = {
        {false, 3, 8, 3, 3 * 3000 + 0.25 * 3000},
        {false, 6, 4, 3, 3 * 6000 + 0.25 * 6000}, // index clamped to the new count
        {true, 3, 8, 3, 3 * 3000 + 0.75 * 3000},  // reversed: reported fraction counted from the slice start
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "reverse " << c.reverse << " slice " << c.sliceIndex);
        BufferLoopPlayer player;
        load(player, makeSine(2, 48000, 220.0));
        player.setReverse(c.reverse);
        player.triggerSlice(c.sliceIndex, true);
        {
            const juce::ScopedLock sl(player.getLock());
            player.currentHead.position = c.sliceIndex * 6000 + 1500.0; // a quarter into the slice
        }
        const auto info = player.getCurrentSlicePositionInfo();
        ASSERT_TRUE(info.valid);

        std::vector<float> positions;
        for (int i = 0; i <= c.newSlices; ++i)
            positions.push_back(static_cast<float>(i) / static_cast<float>(c.newSlices));
        player.smoothSwapToNewBuffer(makeSine(2, 24000, 330.0), {positions, 48000.0}, info.sliceIndex,
                                     info.fraction);

        const juce::ScopedLock sl(player.getLock());
        EXPECT_EQ(player.currentSlice, c.expectedSlice);
        EXPECT_NEAR(player.currentHead.position, c.expectedPosition, 0.01);
        EXPECT_EQ(player.currentHead.bufferId, 0);
        EXPECT_EQ(player.currentHead.state, 0);
        ASSERT_EQ(player.fadingHeads.size(), 1u);
        EXPECT_EQ(player.fadingHeads[0].bufferId, 1); // the old audio, still heard while it fades
        EXPECT_EQ(player.numSlices, c.newSlices);
        EXPECT_EQ(player.buffer->getNumSamples(), 24000);
        EXPECT_EQ(player.originalBuffer, player.buffer);
    }
}

TEST(BufferLoopPlayerSwap, RetiredAudioLivesUntilItsLastHeadHasFaded)
{
    BufferLoopPlayer player;
    auto first = makeSine(2, 48000, 220.0);
    std::weak_ptr<const juce::AudioBuffer<float>> firstAlive = first;
    load(player, std::move(first));
    player.setCrossfadeSeconds(0.05f); // 2400 samples
    player.triggerSlice(0, true);
    render(player, 3000, 512);

    auto second = makeSine(2, 48000, 330.0);
    std::weak_ptr<const juce::AudioBuffer<float>> secondAlive = second;
    player.smoothSwapToNewBuffer(std::move(second), {}, 0, 0.5f);
    render(player, 1000, 500);
    player.smoothSwapToNewBuffer(makeSine(2, 48000, 440.0), {}, 0, 0.5f); // during the first fade

    EXPECT_EQ(locked(player, [](auto& p) { return p.alternateBuffers.size(); }), 2u);
    // The second audio's head was still fading in (1000 of 2400 samples), so it fades out over the
    // remaining 1000 samples, before the first audio's head, which has 1400 samples left.
    render(player, 1100, 550);
    EXPECT_EQ(locked(player, [](auto& p) { return p.alternateBuffers.size(); }), 1u);
    player.releaseRetiredBuffers();
    EXPECT_TRUE(secondAlive.expired());
    EXPECT_FALSE(firstAlive.expired());

    render(player, 400, 400);
    player.releaseRetiredBuffers();
    EXPECT_TRUE(firstAlive.expired());
    EXPECT_EQ(locked(player, [](auto& p) { return p.alternateBuffers.size(); }), 0u);
}

TEST(BufferLoopPlayerSwap, OldHeadsKeepTheirSpeedAcrossSampleRates)
{
    BufferLoopPlayer player;
    load(player, makeSine(2, 44100, 220.0, 44100.0), 44100.0);
    player.triggerSlice(0, true);
    {
        const juce::ScopedLock sl(player.getLock());
        player.currentHead.state = 1;
    }
    player.smoothSwapToNewBuffer(makeSine(2, 96000, 220.0, 96000.0), {{}, 96000.0}, 0, 0.0f);

    const juce::ScopedLock sl(player.getLock());
    ASSERT_EQ(player.fadingHeads.size(), 1u);
    // Base increment now carries 96000 / 48000; the old head must still move 44100 / 48000 per sample.
    EXPECT_NEAR(player.fadingHeads[0].rateMultiplier * 96000.0, 44100.0, 1e-2);
    EXPECT_FLOAT_EQ(player.currentHead.rateMultiplier, 1.0f);
    EXPECT_DOUBLE_EQ(player.sourceSampleRate, 96000.0);
}

TEST(BufferLoopPlayerSwap, EmptyAudioResetsPlayback)
{
    BufferLoopPlayer player;
    load(player, makeSine(2, 48000, 220.0));
    player.triggerSlice(0, true);
    player.smoothSwapToNewBuffer(std::make_shared<juce::AudioBuffer<float>>(2, 0), {}, 0, 0.0f);
    EXPECT_FALSE(player.isPlaying);
    EXPECT_TRUE(player.alternateBuffers.empty());
    const auto out = render(player, 512, 512);
    EXPECT_EQ(out.getMagnitude(0, 512), 0.0f);
}

TEST(BufferLoopPlayerSwap, RestoreAndRenderInstallsKeepTheRelativePosition)
{
    BufferLoopPlayer player;
    load(player, makeSine(2, 48000, 220.0));
    player.triggerSlice(2, true);
    {
        const juce::ScopedLock sl(player.getLock());
        player.currentHead.position = 13000.0;
        player.stretchedBufferActive = true;
    }

    player.installRenderedBuffer(makeSine(2, 96000, 220.0)); // twice as long
    {
        const juce::ScopedLock sl(player.getLock());
        EXPECT_EQ(player.buffer->getNumSamples(), 96000);
        EXPECT_EQ(player.originalBuffer->getNumSamples(), 48000);
        EXPECT_NEAR(player.currentHead.position, 26000.0, 1e-9);
        EXPECT_FLOAT_EQ(player.currentHead.sliceStart, 0.25f);
        EXPECT_EQ(player.fadingHeads.back().bufferId, 1);
    }

    player.restoreOriginalBuffer();
    const juce::ScopedLock sl(player.getLock());
    EXPECT_EQ(player.buffer, player.originalBuffer);
    EXPECT_NEAR(player.currentHead.position, 13000.0, 1e-9);
    EXPECT_EQ(player.fadingHeads.back().bufferId, 2);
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
        player.setCrossfadeSeconds(0.05f);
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
    BufferLoopPlayer player;
    load(player, makeSine(2, 48000, 220.0));
    player.setCrossfadeSeconds(5.0f);
    player.resetSlicesEvenly(1);
    player.triggerSlice(0, true);
    render(player, 256, 256);

    for (int swap = 0; swap < 3 * BufferLoopPlayer::maxAlternateBuffers; ++swap)
    {
        player.smoothSwapToNewBuffer(makeSine(2, 48000, 200.0 + swap), {}, 0, 0.5f);
        {
            const juce::ScopedLock sl(player.getLock());
            player.currentHead.state = 1;
        }
        const auto out = render(player, 256, 256);
        ASSERT_TRUE(allFinite(out));
    }
    const juce::ScopedLock sl(player.getLock());
    EXPECT_LE(static_cast<int>(player.alternateBuffers.size()), BufferLoopPlayer::maxAlternateBuffers);
    EXPECT_LE(static_cast<int>(player.fadingHeads.size()), BufferLoopPlayer::maxFadingHeads);
    for (const auto& head : player.fadingHeads)
    {
        const bool found = std::any_of(player.alternateBuffers.begin(), player.alternateBuffers.end(),
                                       [&](const auto& e) { return e.id == head.bufferId; });
        EXPECT_TRUE(found) << "head reads a buffer that was dropped: " << head.bufferId;
    }
}
