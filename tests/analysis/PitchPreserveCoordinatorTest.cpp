/*
 * Drives sample loads and tempo changes with pitch preservation on, and checks which buffer the
 * player ends up with. The fixture supplies the loader, the coordinator and the parameters; a test
 * sets parameters, starts a load and lets runUntil turn the loop until a condition holds. Renders
 * come in two kinds, one that a load waits for and one started by a tempo change on a loaded file,
 * and both are also cut short midway. Waits on a condition that is never true give a late render
 * time to show itself.
 */
#include "loading/LoadControllerFixture.h"

using PitchPreserveCoordinatorTest = LoadControllerFixture;

namespace
{
// Read from the playback snapshot, so it tells what playback is told about its buffer, not what
// the coordinator believes.
bool stretchedFlag(const BufferLoopPlayer& player)
{
    return player.getPlaybackSnapshot().buffers.stretchedActive;
}
} // namespace

TEST_F(PitchPreserveCoordinatorTest, LoadsWithinOnePercentSwapAtOnceOthersWaitForTheirRender)
{
    struct Case
    {
        const char* name;
        float storedSourceBpm; // 0: none stored; the tempo comes from the name
        float target;
        double expectedRatio; // 1: played as it is
    };
    const Case cases[] = {
        {"loop_170bpm.wav", 0.0f, 171.0f, 1.0},               // within 1 %: no render
        {"break_170bpm.wav", 0.0f, 85.0f, 2.0},               // twice as long, same pitch
        {"stored_150bpm.wav", 120.0f, 175.0f, 120.0 / 175.0}, // the stored tempo, not the name's
    };
    int variant = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Gives 66151, 66152 and 66153 frames, and the pitch rises with the row too.
        const int frames = 66150 + ++variant; // distinct content for the store
        const auto file = wav(c.name, frames, 250.0 + 20.0 * variant);
        if (c.storedSourceBpm > 0.0f)
        {
            juce::ValueTree state("SampleState");
            state.setProperty("sourceBPM", c.storedSourceBpm, nullptr);
            // Must be stored before the load starts, since the load is expected to take its tempo
            // from here: 120, although the name says 150.
            storeState(file, {}, state);
        }
        // Both parameters are set before the load, so the decision whether to render falls within
        // the load itself.
        harness.set(Param::pitchPreserve, 1.0f);
        harness.set(Param::targetBPM, c.target);

        bool rendered = false;
        ASSERT_TRUE(loader->attemptFilePreload(file));
        ASSERT_TRUE(runUntil(
            [&]
            {
                // Latched on each turn, because the render is expected to be over by the time the
                // loader is idle, and a check after the wait would miss it.
                rendered = rendered || pitch->isRenderingForLoad();
                return !loader->isBusy();
            }));

        EXPECT_EQ(rendered, c.expectedRatio != 1.0);
        // The original keeps its length even when a render plays, so later renders can start from
        // it.
        EXPECT_EQ(player().getOriginalBuffer()->getNumSamples(), frames);
        // For the third row 66153 * 120 / 175 is about 45362 frames, give or take 1 %.
        EXPECT_NEAR(player().getBufferLength(), frames * c.expectedRatio, 0.01 * frames * c.expectedRatio);
        // Holds for the first row as well: a loop within 1 % counts as stretched although nothing
        // was rendered.
        EXPECT_TRUE(stretchedFlag(player())) << "the player would stretch the render once more";
        EXPECT_FLOAT_EQ(params().value(Param::sourceBPM),
                        c.storedSourceBpm > 0.0f ? c.storedSourceBpm : 170.0f);
        EXPECT_FLOAT_EQ(pitch->getRenderedTargetBpm(), c.target);

        // Nothing more renders once the load has settled.
        int changes = 0;
        pitch->onBufferChanged = [&] { ++changes; };
        runUntil([] { return false; }, 700);
        EXPECT_EQ(changes, 0);
        EXPECT_FALSE(pitch->isRendering());
        // The callback refers to a counter that ends with this pass of the loop, so it must be
        // gone before the next load.
        pitch->onBufferChanged = nullptr;
    }
}

TEST_F(PitchPreserveCoordinatorTest, TempoChangesWithinTheDebounceStartOneRender)
{
    const auto file = wav("steady_120bpm.wav", 88200);
    ASSERT_TRUE(loadAndWait(file));
    int changes = 0;
    pitch->onBufferChanged = [&] { ++changes; };

    // The tempo goes first, so that switching preservation on finds 150 already set and one render
    // is enough.
    harness.set(Param::targetBPM, 150.0f);
    harness.set(Param::pitchPreserve, 1.0f);
    // 88200 frames at 120 BPM become 70560 at 150.
    ASSERT_TRUE(runUntil([&] { return changes == 1 && !pitch->isRendering(); }));
    EXPECT_NEAR(player().getBufferLength(), 88200 * 120.0 / 150.0, 900.0);

    // The changes come faster than the debounce runs out, so 140 and 130 must never be rendered
    // and only 125 counts.
    for (const float target : {140.0f, 130.0f, 125.0f})
    {
        harness.set(Param::targetBPM, target);
        runUntil([] { return false; }, 60);
    }
    ASSERT_TRUE(runUntil([&] { return pitch->getRenderedTargetBpm() == 125.0f && !pitch->isRendering(); }));
    // Extra time for a surplus render, which would raise the count past 2: one for 150, one for
    // 125.
    runUntil([] { return false; }, 600);
    EXPECT_EQ(changes, 2);
    // The length alone, 84672, cannot reveal stacking, since stretching the 70560 frames from 150
    // to 125 gives the same number. The untouched original below does.
    EXPECT_NEAR(player().getBufferLength(), 88200 * 120.0 / 125.0, 900.0);
    EXPECT_EQ(player().getOriginalBuffer()->getNumSamples(), 88200) << "renders must not stack";
}

TEST_F(PitchPreserveCoordinatorTest, SwitchingOffMidRenderRestoresTheUnstretchedBuffer)
{
    enum class Running
    {
        tempoRender,
        renderForLoad
    };
    for (const auto running : {Running::tempoRender, Running::renderForLoad})
    {
        SCOPED_TRACE(static_cast<int>(running));
        // Both passes start with preservation off, so the first branch can load the file without a
        // render.
        harness.set(Param::pitchPreserve, 0.0f);
        runUntil([] { return false; }, 50);
        // Twelve times 44100 frames keep the render busy long enough to be interrupted. The added
        // 0 or 1 makes the two files differ.
        const int frames = 44100 * 12 + static_cast<int>(running);
        const auto file = wav("long_120bpm_" + juce::String(static_cast<int>(running)) + ".wav", frames);
        harness.set(Param::targetBPM, 90.0f);

        if (running == Running::tempoRender)
        {
            ASSERT_TRUE(loadAndWait(file));
            harness.set(Param::pitchPreserve, 1.0f);
            ASSERT_TRUE(runUntil([&] { return pitch->isRendering(); }));
        }
        else
        {
            // Switched on before the load here and after it in the other branch: that order
            // decides which kind of render runs.
            harness.set(Param::pitchPreserve, 1.0f);
            ASSERT_TRUE(loader->attemptFilePreload(file));
            ASSERT_TRUE(runUntil([&] { return pitch->isRenderingForLoad(); }));
        }

        harness.set(Param::pitchPreserve, 0.0f);
        // Polled by hand so that the switch takes effect now and the checks below need no waiting.
        pitch->poll();
        EXPECT_FALSE(pitch->isRendering());
        // A load that was waiting for its render must finish without it, or the loader would stay
        // busy for good.
        EXPECT_FALSE(loader->isBusy());
        EXPECT_EQ(loader->getCurrentFilePath(), file.getFullPathName());
        // Compares the buffers themselves, not their contents: the original has to be playing
        // again.
        EXPECT_EQ(player().getBuffer(), player().getOriginalBuffer());
        EXPECT_EQ(player().getBufferLength(), frames);

        // The render that was cut short never arrives.
        runUntil([] { return false; }, 1500);
        EXPECT_EQ(player().getBufferLength(), frames);
        EXPECT_FALSE(stretchedFlag(player()));
        EXPECT_TRUE(playerIsPlaying());
    }
}

TEST_F(PitchPreserveCoordinatorTest, ALoadSupersedingARenderForALoadEndsWithTheNewFile)
{
    harness.set(Param::pitchPreserve, 1.0f);
    harness.set(Param::targetBPM, 150.0f);
    const auto slow = wav("first_120bpm.wav", 44100 * 12);
    const auto next = wav("second_150bpm.wav", 44100); // at the project tempo: no render
    ASSERT_TRUE(loader->attemptFilePreload(slow));
    ASSERT_TRUE(runUntil([&] { return pitch->isRenderingForLoad(); }));
    ASSERT_TRUE(loadAndWait(next));
    // Time for the abandoned render to turn up. It would be about 423360 frames long, far from the
    // 44100 expected below.
    runUntil([] { return false; }, 1500);

    // Only the second load reports itself; the superseded one must leave no entry.
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_EQ(loaded.back().file, next);
    EXPECT_EQ(player().getBufferLength(), 44100);
    EXPECT_FALSE(pitch->isRendering());
}
