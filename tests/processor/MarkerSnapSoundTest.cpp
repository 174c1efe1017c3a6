#include "processor/SliceEditController.h"
#include "support/PlayerTestSupport.h"
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <cmath>

using PlayerTestSupport::largestStep;

namespace
{
constexpr double rate = ProcessorHarness::sampleRate;
constexpr double bassHz = 130.0;
constexpr double hitSpacing = 0.2; // 26 periods of the bass: every hit lands on the same phase
constexpr int numHits = 8;
// Where the user puts a marker: on the hit's edge, where the bass under it is at its crest.
constexpr double clickDelay = 0.25 / bassHz;

// A break over a held bass note: the hits swell out of it (a 3 ms rise, a 60 ms decay), so none
// starts at zero. The bass is low enough that a 1 ms fade-in at its crest is steeper than anything
// in the break, and high enough to cross zero within 2 ms of any point. The right channel is the
// left one a little quieter.
juce::AudioBuffer<float> breakOverABass()
{
    const int length = static_cast<int>(rate * hitSpacing * numHits);
    juce::AudioBuffer<float> audio(2, length);
    const double rise = 0.003;
    for (int i = 0; i < length; ++i)
    {
        const double t = i / rate;
        const double sinceHit = std::fmod(t, hitSpacing);
        const double swell =
            (sinceHit < rise ? 0.5 - 0.5 * std::cos(juce::MathConstants<double>::pi * sinceHit / rise)
                             : 1.0) *
            std::exp(-sinceHit / 0.06);
        const auto v = static_cast<float>((0.75 + 0.15 * swell) *
                                          std::sin(2.0 * juce::MathConstants<double>::pi * bassHz * t));
        audio.setSample(0, i, v);
        audio.setSample(1, i, 0.8f * v);
    }
    // The note fades out before the end, where one-shot playback stops without a fade.
    const int fade = static_cast<int>(rate * 0.03);
    for (int c = 0; c < 2; ++c)
        audio.applyGainRamp(c, length - fade, fade, 1.0f, 0.0f);
    return audio;
}

struct SnapSoundHarness
{
    ProcessorHarness h;
    SliceEditController edits{*h.processor};
    bool snapping = true;

    SnapSoundHarness()
    {
        h.loadBreak(breakOverABass());
        h.set(Param::crossfade, 0.0f); // the shortest fade there is (1 ms): where a start clicks
        h.set(Param::numSlices, 1.0f);
        h.render(512, [](int) { return 512; });
        h.processor->getPlayer().resetSlicesEvenly(1);
        edits.snapsToZeroCrossings = [this] { return snapping; };
    }

    // A marker added near every hit but the first, then each dragged onto its hit's edge.
    void placeMarkersByHand()
    {
        for (int k = 1; k < numHits; ++k)
            edits.addMarker(static_cast<float>((hitSpacing * k + 0.01) / (hitSpacing * numHits)));
        for (int k = 1; k < numHits; ++k)
            edits.moveMarker(k, static_cast<float>((hitSpacing * k + clickDelay) / (hitSpacing * numHits)));
    }

    juce::AudioBuffer<float> play(int mode, int slice, int samples)
    {
        h.set(Param::playbackMode, static_cast<float>(mode));
        h.render(512, [](int) { return 512; }); // the mode reaches the player
        h.processor->getPlayer().triggerSlice(slice, true);
        return h.render(samples, [](int) { return 256; });
    }

    // The largest step of either output channel where slice k starts: from silence, and after
    // slice k - 1 played up to it (as the sequencer plays them); in looping mode also where slice k
    // starts again at its end. The first 5 ms of a start hold its fade-in.
    float largestStepAtSliceStarts(int mode)
    {
        const int fadeIn = static_cast<int>(rate * 0.005);
        const auto positions = h.processor->getPlayer().getSlicePositions();
        const int length = h.processor->getPlayer().getBufferLength();
        auto sampleAt = [&](int marker) { return SliceMap::toSample(positions[(size_t)marker], length); };
        float largest = 0.0f;
        auto measure = [&](const juce::AudioBuffer<float>& out, int from, int to)
        {
            for (int c = 0; c < 2; ++c)
                largest = std::max(largest, largestStep(out, c, from, std::min(to, out.getNumSamples())));
        };
        for (int slice = 1; slice < numHits; ++slice)
        {
            const int before = sampleAt(slice) - sampleAt(slice - 1);
            const int own = sampleAt(slice + 1) - sampleAt(slice);
            h.processor->getPlayer().releaseNote();
            h.render(static_cast<int>(rate * 0.05), [](int) { return 512; }); // silent again
            measure(play(mode, slice, fadeIn), 1, fadeIn);

            h.processor->getPlayer().releaseNote();
            h.render(static_cast<int>(rate * 0.05), [](int) { return 512; });
            play(mode, slice - 1, before - 1); // its last sample next
            h.processor->getPlayer().triggerSlice(slice, true);
            const auto followed = h.render(own + fadeIn, [](int) { return 64; });
            measure(followed, 1, fadeIn);
            if (mode == 2)
                measure(followed, own - fadeIn, own + fadeIn);
        }
        return largest;
    }
};

// The break's own steepest edge, as the same output plays it straight through.
float ownSteepestEdge()
{
    SnapSoundHarness s;
    const auto straight = s.play(1, 0, static_cast<int>(rate * hitSpacing * numHits) - 1024);
    float own = 0.0f;
    for (int c = 0; c < 2; ++c)
        own = std::max(own, largestStep(straight, c, 2048));
    return own;
}
} // namespace

TEST(MarkerSnapSound, HandPlacedMarkersStartSlicesNoSteeperThanTheBreakInEveryMode)
{
    const float own = ownSteepestEdge();
    ASSERT_GT(own, 0.005f);
    // Where two slopes line up an equal-power crossfade reaches sqrt 2 of the steeper one; a start
    // away from zero adds a step of its own on top.
    const float bound = std::sqrt(2.0f) * own;

    const struct
    {
        int mode;
        const char* name;
    } modes[] = {{0, "Oneshot Slice"}, {1, "Oneshot Sample"}, {2, "Looping"}, {3, "Pingpong"}};
    for (const auto& m : modes)
    {
        SCOPED_TRACE(m.name);
        SnapSoundHarness snapped;
        snapped.placeMarkersByHand();
        ASSERT_EQ(snapped.h.processor->getPlayer().getNumSlices(), numHits);
        EXPECT_LE(snapped.largestStepAtSliceStarts(m.mode), bound) << "own edge " << own;

        SnapSoundHarness unsnapped;
        unsnapped.snapping = false;
        unsnapped.placeMarkersByHand();
        ASSERT_EQ(unsnapped.h.processor->getPlayer().getNumSlices(), numHits);
        EXPECT_GT(unsnapped.largestStepAtSliceStarts(m.mode), bound) << "own edge " << own;
    }
}
