/*
 * Checks what the window gets to read: update() copies the state of voice, stretcher, bank and
 * slice map, and read() returns the last copy. Nothing is rendered, so the tests place heads and
 * fade counters by hand. The second test calls the static head view directly, without a publisher.
 */
#include "engine/PositionPublisher.h"
#include "support/PlayerTestSupport.h"

#include <gtest/gtest.h>

TEST(PositionPublisher, PublishesWhilePlayingAndOnceWhenItStops)
{
    BufferBank bank;
    ReleaseList released;
    bank.replaceMain(PlayerTestSupport::makeConstant(1, 48000, 0.1f), released);
    Voice voice;
    voice.prepare(48000.0);
    GrainStretcher stretcher;
    const auto slices = SliceMap::even(4);
    PositionPublisher publisher;

    struct Step
    {
        const char* name;
        bool start; // else silence
        double position;
        bool expectedPlaying;
        double expectedPosition; // of the published current head
    };
    // While nothing plays, what was published last stays: the window shows nothing either way.
    const Step steps[] = {
        {"a slice starts", true, 15000.0, true, 15000.0},
        {"it moves on", true, 18000.0, true, 18000.0},
        {"it stops", false, 19000.0, false, 19000.0},
        {"a silent head moves", false, 20000.0, false, 19000.0},
        {"it plays again", true, 21000.0, true, 21000.0},
    };
    EXPECT_FALSE(publisher.read().playing);
    for (const auto& s : steps)
    {
        SCOPED_TRACE(s.name);
        // Starts the voice only when it is silent, so the second step moves the running head
        // instead of triggering it again.
        if (s.start && !voice.isPlaying())
            voice.startStep(1, slices->bounds(1), false, {}, bank);
        if (!s.start)
            voice.silence();
        // Has to follow startStep(), which puts the head at the start of its slice.
        voice.current().position = s.position;
        publisher.update(voice, stretcher, bank, *slices);

        const auto p = publisher.read();
        EXPECT_EQ(p.playing, s.expectedPlaying);
        EXPECT_DOUBLE_EQ(p.current.head.position, s.expectedPosition);
        EXPECT_EQ(p.bufferLength, 48000);
        EXPECT_EQ(p.position.valid, s.expectedPlaying);
        if (s.expectedPlaying)
        {
            EXPECT_EQ(p.position.sliceIndex, 1);
            // Slice 1 spans samples 12000 to 24000, so position 15000 gives (0.3125 - 0.25) / 0.25
            // = 0.25.
            EXPECT_FLOAT_EQ(p.position.fraction, static_cast<float>((s.position / 48000.0 - 0.25) / 0.25));
        }
    }
}

TEST(PositionPublisher, HeadViewsTellTheProgressOfTheirFade)
{
    BufferBank bank;
    ReleaseList released;
    bank.replaceMain(PlayerTestSupport::makeConstant(1, 48000, 0.1f), released);
    Voice voice;
    voice.prepare(48000.0);
    voice.setCrossfadeSeconds(0.01f); // 480 samples

    struct Case
    {
        HeadState state;
        int fadeCounter;
        float expectedProgress;
    };
    // Progress is the counter divided by the voice's 480 samples: 120 gives 0.25, and 2000 is held
    // at 1. It counts upwards for a fade-out too, and a head that is not fading reports 1 even
    // though its counter is 0.
    const Case cases[] = {{HeadState::fadingIn, 0, 0.0f},
                          {HeadState::fadingIn, 120, 0.25f},
                          {HeadState::fadingOut, 480, 1.0f},
                          {HeadState::fadingOut, 2000, 1.0f},
                          {HeadState::playing, 0, 1.0f}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.fadeCounter);
        PlayHead head;
        head.state = c.state;
        head.fadeCounter = c.fadeCounter;
        const auto view = PositionPublisher::headView(head, voice, bank);
        EXPECT_EQ(view.crossfadeSamples, 480);
        EXPECT_FLOAT_EQ(view.fadeProgress, c.expectedProgress);
    }
}
