/*
 * Drives a whole processor through short blocks and checks how stutter and time-stretch end, both
 * in the player and in the host's parameters. The two can differ for a while: a block changes the
 * player at once, while the matching parameter follows when the deferred changes are processed.
 * Most steps therefore run a block and then the timer, and the host-stop test splits the two to
 * look in between.
 */
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

namespace
{
// One block, then the timer: the host hears what the block deferred.
void blockAndTimer(ProcessorHarness& h, int numSamples)
{
    h.block(numSamples);
    h.processor->processDeferredChanges();
}

bool stretching(VorloAudioProcessor& p)
{
    // Reads the player's own state, not the timestretchEnabled parameter, which may lag behind it.
    return p.getPlayer().getPlaybackSnapshot().stretcher.enabled;
}
} // namespace

TEST(ProcessorStutter, TheSwitchTurnsItselfOffAfterItsRepeatsAndCanBeUsedAgain)
{
    ProcessorHarness h;
    h.set(Param::targetBPM, 120.0f);
    h.set(Param::stutterTimes, 2.0f);
    h.set(Param::stutterRate, 4.0f); // repeats 6000 samples apart: done after 12000
    h.midi.noteOn(0, 3);
    blockAndTimer(h, 512);

    // The second round sets the switch to 1 again, which is a change only because the first round
    // ended with it at 0.
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE(round);
        h.set(Param::stutterEnabled, 1.0f);
        blockAndTimer(h, 512);
        EXPECT_TRUE(h.processor->getPlayer().isStutterActive());
        // 30 blocks of 512 are 15360 samples, past the 12000 the two repeats take.
        for (int i = 0; i < 30; ++i)
            blockAndTimer(h, 512);
        EXPECT_FALSE(h.processor->getPlayer().isStutterActive());
        EXPECT_FALSE(h.processor->params().isOn(Param::stutterEnabled));
    }
}

TEST(ProcessorStutter, BreakCanStartAStutterAgainOnceTheLastOneIsOver)
{
    ProcessorHarness h;
    h.set(Param::targetBPM, 300.0f);
    h.set(Param::sequencerStepDuration, 0.25f); // a step every 1200 samples
    h.set(Param::sequencerEnabled, 1.0f);
    h.set(Param::breakAmount, 100.0f); // a stutter starts on a quarter of the steps
    for (auto p : {Param::breakAllowReverse, Param::breakAllowTimestretch, Param::breakAllowTapestop,
                   Param::breakAllowJump, Param::breakAllowReroll, Param::breakAllowBraindance})
        h.set(p, 0.0f);

    int stutters = 0;
    bool wasActive = false;
    // The steps are chosen by chance, so the loop is bounded: 2000 blocks of 600 samples span
    // about 1000 steps.
    for (int i = 0; i < 2000 && stutters < 3; ++i)
    {
        blockAndTimer(h, 600);
        const bool active = h.processor->getPlayer().isStutterActive();
        // Counts only the change from inactive to active, so a stutter lasting several blocks
        // counts once.
        stutters += active && !wasActive ? 1 : 0;
        wasActive = active;
    }
    EXPECT_EQ(stutters, 3);
}

TEST(ProcessorStutter, HostStopEndsTimestretchAndAStutterSwitchedOnWithIt)
{
    struct Case
    {
        const char* name;
        int dawSequencing;
        bool stretch;
        bool stutterAtStop;
    };
    const Case cases[] = {
        {"time-stretch, host driving the steps", 0, true, false},
        {"time-stretch, MIDI only", 1, true, false},
        {"stutter switched on as the transport stops", 0, false, true},
        {"both", 0, true, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ProcessorHarness h;
        h.set(Param::dawSequencing, static_cast<float>(c.dawSequencing));
        h.set(Param::stutterTimes, 64.0f);
        h.midi.noteOn(0, 2);
        h.playHead.play(true);
        blockAndTimer(h, 4800);
        if (c.stretch)
            h.set(Param::timestretchEnabled, 1.0f);
        blockAndTimer(h, 4800);
        // Without this, the checks after the stop could pass on a stretch that never began.
        ASSERT_EQ(stretching(*h.processor), c.stretch);

        h.playHead.play(false);
        if (c.stutterAtStop)
            h.set(Param::stutterEnabled, 1.0f);
        // No timer yet: the block that sees the stop must end both effects by itself.
        h.block(512);
        EXPECT_FALSE(stretching(*h.processor));
        EXPECT_FALSE(h.processor->getPlayer().isStutterActive());

        h.processor->processDeferredChanges();
        EXPECT_FALSE(h.processor->params().isOn(Param::timestretchEnabled));
        EXPECT_FALSE(h.processor->params().isOn(Param::stutterEnabled));
        // A further block would show an effect starting again from a switch left on.
        blockAndTimer(h, 4800);
        EXPECT_FALSE(stretching(*h.processor));
        EXPECT_FALSE(h.processor->getPlayer().isStutterActive());
    }
}
