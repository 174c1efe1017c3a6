/*
 * Covers work that outlasts the click or start that sets it off: automatic slicing, the tempo
 * render behind PRESERVE and the opening of the example break. The tests start the work, pump
 * messages until a condition holds or time runs out, and then compare the player with what the
 * window shows. A wait that times out does not fail by itself, so the checks after it carry the
 * verdict.
 */
#include "loading/ExampleBreak.h"
#include "presets/SessionFile.h"
#include "support/EditorHarness.h"
#include "support/ScopedWrapperType.h"

#include <gtest/gtest.h>

TEST(WindowWorkers, AutoShowsTheSpinnerAndPutsTheMarkersOnTheHits)
{
    EditorHarness h; // hits every quarter second
    auto& autoButton = h.find<juce::Button>("autoSlice");
    auto& waveform = h.find<WaveformDisplay>("waveform");
    h.type("slicesInput", "4"); // fewer slices than hits: every marker has a hit to sit on
    ASSERT_EQ(h.processor->getPlayer().getNumSlices(), 4);

    h.press("autoSlice");
    // Read before the test pumps any messages, since the slicing could finish during a wait and
    // take the spinner away again.
    EXPECT_TRUE(h.editor->isAutoSlicing());
    EXPECT_TRUE(h.editor->isSpinnerShowing());
    EXPECT_FALSE(autoButton.isEnabled());
    pumpMessagesUntil([&] { return !h.editor->isAutoSlicing(); }, 20000);

    EXPECT_FALSE(h.editor->isSpinnerShowing());
    EXPECT_TRUE(autoButton.isEnabled());
    const auto positions = h.processor->getPlayer().getSlicePositions();
    EXPECT_EQ(waveform.getMarkerPositions(), positions);
    // A map of n slices has n + 1 boundaries, counting both ends: 4 slices make 5.
    ASSERT_EQ(static_cast<int>(positions.size()), h.processor->params().asInt(Param::numSlices) + 1);
    for (size_t i = 1; i + 1 < positions.size(); ++i)
    {
        // Turns a fraction of the two-second break into quarter seconds: 0.375 * 2 / 0.25 = 3, a
        // hit. The tolerance of 0.05 is then 12.5 ms.
        const double quarters = positions[i] * 2.0 / 0.25;
        EXPECT_NEAR(quarters, std::round(quarters), 0.05) << "marker " << i << " is on no hit";
    }
}

TEST(WindowWorkers, PreserveRendersAtTheProjectTempoAndGoesBackWhenSwitchedOff)
{
    EditorHarness h;
    auto& preserve = h.find<juce::Button>("preserve");
    auto& waveform = h.find<WaveformDisplay>("waveform");
    // Kept to compare by pointer, which tells the very same buffer from a new one with equal
    // content.
    const auto original = h.processor->getPlayer().getBuffer();
    const float source = h.value(Param::sourceBPM), target = h.value(Param::targetBPM);
    // At tempos that need no render the player would keep its buffer, and the wait below could
    // only time out.
    ASSERT_TRUE(PitchPreserveCoordinator::needsRender(source, target));
    EXPECT_EQ(preserve.getButtonText(), "PRESERVE");

    h.click("preserve");
    bool sawProcessing = false;
    pumpMessagesUntil(
        [&]
        {
            // The caption is passing, so it is sampled on each poll and remembered once seen;
            // afterwards it would be too late to look.
            sawProcessing = sawProcessing || preserve.getButtonText() == "PROCESSING...";
            return h.processor->getPlayer().getBuffer() != original;
        },
        20000);
    // The player can have the new buffer before the window has refreshed, so the window gets a
    // little more time.
    pumpMessages(60);
    EXPECT_TRUE(sawProcessing);
    EXPECT_EQ(preserve.getButtonText(), "PRESERVING");
    // Stretching scales the length by source / target: going from 120 to 90 BPM, 96000 samples
    // would become 128000. One percent of the original length is allowed either way.
    EXPECT_NEAR(h.processor->getPlayer().getBufferLength(), original->getNumSamples() * source / target,
                0.01 * original->getNumSamples());
    EXPECT_EQ(waveform.getBuffer(), h.processor->getPlayer().getBuffer());

    h.click("preserve");
    pumpMessages(100);
    EXPECT_EQ(preserve.getButtonText(), "PRESERVE");
    EXPECT_EQ(h.processor->getPlayer().getBuffer(), original);
    EXPECT_EQ(waveform.getBuffer(), original);
}

TEST(WindowWorkers, OnlyTheStandaloneAppsFirstRunOpensWithTheExampleBreak)
{
    struct Case
    {
        const char* name;
        juce::AudioProcessor::WrapperType wrapper;
        bool sessionExists;
        bool expectExample;
    };
    const Case cases[] = {
        {"first run of the app", juce::AudioProcessor::wrapperType_Standalone, false, true},
        {"the app has run before", juce::AudioProcessor::wrapperType_Standalone, true, false},
        {"a plug-in", juce::AudioProcessor::wrapperType_VST3, false, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const ScopedWrapperType wrapper(c.wrapper);
        TempStoreDirectories stores; // the harness's own stores are made after the processor
        // Points the session file's location into the temporary folder before the processor
        // exists, so a session left on the developer's machine cannot decide the outcome.
        ScopedEnvironmentVariable home("HOME", stores.root().path().getFullPathName());
        if (c.sessionExists)
        {
            SessionFile::saveSessionState({});
            // Without the file this case would silently turn into another first run.
            ASSERT_TRUE(SessionFile::getSessionFile().existsAsFile());
        }
        VorloAudioProcessor processor;
        processor.setRateAndBufferSizeDetails(48000.0, 512);
        processor.prepareToPlay(48000.0, 512);
        // No window: the instrument opens it by itself, at its first tick.
        pumpMessagesUntil([&] { return processor.getPlayer().getBufferLength() > 0; }, 300);

        // For the two cases without an example, the wait above runs its full time before the empty
        // player counts as proof.
        EXPECT_EQ(processor.getPlayer().getBufferLength() > 0, c.expectExample);
        if (c.expectExample)
        {
            EXPECT_EQ(processor.getPlayer().getBufferLength(), ExampleBreak::lengthInSamples());
            EXPECT_EQ(processor.getPlayer().getNumSlices(), ExampleBreak::numSlices);
            EXPECT_FLOAT_EQ(processor.params().value(Param::sourceBPM), 120.0f);
            // The example does not come from a file, so the path stays empty and only the display
            // name identifies it.
            EXPECT_EQ(processor.getSession().getCurrentFilePath(), "");
            EXPECT_EQ(processor.getSession().getDisplayName(), "example break");
        }
    }
}

// The window's side of calling a render off: the next tick shows the unstretched break again, and
// the render that was cut short never lands.
TEST(WindowWorkers, SwitchingPreserveOffMidRenderShowsTheUnstretchedBreakAtOnce)
{
    EditorHarness h(12.0); // long enough to be switched off while it renders
    auto& preserve = h.find<juce::Button>("preserve");
    auto& waveform = h.find<WaveformDisplay>("waveform");
    const auto original = h.processor->getPlayer().getBuffer();
    ASSERT_TRUE(PitchPreserveCoordinator::needsRender(h.value(Param::sourceBPM), h.value(Param::targetBPM)));

    h.press("preserve");
    pumpMessagesUntil([&] { return preserve.getButtonText() == "PROCESSING..."; }, 5000);
    // Makes sure the second press really lands during the render and not before or after it.
    ASSERT_EQ(preserve.getButtonText(), "PROCESSING...");

    h.press("preserve");
    pumpMessages(10); // the click's own messages
    // Two ticks of the instrument and one of the window, run here: a slow build (sanitizers) can
    // outrun counted time.
    h.processor->getSession().tick();
    h.processor->getSession().tick();
    // Runs after the session's ticks because the window shows what those have left behind.
    h.editor->refreshOnce();
    EXPECT_EQ(preserve.getButtonText(), "PRESERVE");
    EXPECT_EQ(h.processor->getPlayer().getBuffer(), original);
    EXPECT_EQ(waveform.getBuffer(), original);
    EXPECT_FALSE(h.processor->getPlayer().getPlaybackSnapshot().buffers.stretchedActive);

    // Long enough for a render that had not been called off to finish and replace the buffer,
    // which the checks below would notice.
    pumpMessages(3000);
    EXPECT_EQ(h.processor->getPlayer().getBuffer(), original);
    EXPECT_EQ(waveform.getBuffer(), original);
    EXPECT_EQ(preserve.getButtonText(), "PRESERVE");
}
