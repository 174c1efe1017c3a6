#include "analysis/AutoSliceCoordinator.h"
#include "analysis/PitchPreserveCoordinator.h"
#include "loading/SampleLoadController.h"
#include "processor/ParameterSampleSettings.h"
#include "support/AudioDeviceThread.h"
#include "support/MessagePump.h"
#include "support/ProcessorHarness.h"
#include "support/SyntheticAudio.h"
#include "support/TempDirectory.h"
#include "support/TestAudioFile.h"

#include <gtest/gtest.h>

namespace
{
enum class Running
{
    preload,
    renderForLoad,
    tempoRender,
    autoSlice
};

const char* nameOf(Running r)
{
    switch (r)
    {
        case Running::preload:
            return "preload";
        case Running::renderForLoad:
            return "render for a load";
        case Running::tempoRender:
            return "tempo render";
        case Running::autoSlice:
            return "auto-slice";
    }
    return "";
}
} // namespace

// Controllers go away while a worker is busy: nothing it delivers afterwards may touch the player,
// and the break that plays goes on playing. The processor's own session keeps the break at the
// project tempo meanwhile, so its audio is compared unrendered. Run under ThreadSanitizer by
// tools/test --tsan.
TEST(LoadControllersLifecycle, ControllersGoneMidWorkLeaveTheBreakPlaying)
{
    TempStoreDirectories stores;
    ScopedEnvironmentVariable home("HOME", stores.root().path().getFullPathName());
    const auto longFile = stores.root().file("long_120bpm.wav");
    ASSERT_TRUE(TestAudioFile::write(longFile, TestAudioFile::makeTone(2, 44100 * 20), 44100.0));

    for (const auto running :
         {Running::preload, Running::renderForLoad, Running::tempoRender, Running::autoSlice})
    {
        SCOPED_TRACE(nameOf(running));
        ProcessorHarness harness(4096, false); // no host: the project tempo is the parameter's
        auto& player = harness.processor->getPlayer();
        if (running == Running::autoSlice)
        {
            // Hits over a steady tone, so the loop never goes quiet.
            auto drums = SyntheticAudio::drumBreak(SyntheticAudio::basicBeat(120.0, 15), 48000.0, 30.0, 2);
            const auto tone = TestAudioFile::makeTone(2, drums.getNumSamples(), 48000.0);
            for (int ch = 0; ch < 2; ++ch)
                drums.addFrom(ch, 0, tone, ch, 0, drums.getNumSamples());
            player.installBuffer(std::make_shared<juce::AudioBuffer<float>>(drums), 48000.0);
        }
        harness.set(Param::playbackMode, 2.0f); // looping
        harness.set(Param::targetBPM, 90.0f);
        harness.set(Param::pitchPreserve,
                    running == Running::renderForLoad || running == Running::tempoRender);
        harness.block(256); // the processor sets the slice count up before the device runs
        AudioDeviceThread device(*harness.processor);
        player.triggerSlice(0, true);

        const auto playing = player.getOriginalBuffer();
        const auto slices = player.getSlicePositions();
        {
            ParameterSampleSettings settings(harness.processor->params());
            PitchPreserveCoordinator pitch(player, settings);
            SampleLoadController loader(player, settings, pitch);
            AutoSliceCoordinator autoSlice(player);
            loader.rememberFilePath = [&](const juce::String& p)
            { harness.processor->setLastLoadedFilePath(p); };

            switch (running)
            {
                case Running::preload:
                    ASSERT_TRUE(loader.attemptFilePreload(longFile));
                    break;
                case Running::renderForLoad:
                    ASSERT_TRUE(loader.attemptFilePreload(longFile));
                    pumpMessagesUntil([&] { return pitch.isRenderingForLoad(); }, 20000);
                    ASSERT_TRUE(pitch.isRenderingForLoad());
                    break;
                case Running::tempoRender:
                    pumpMessagesUntil(
                        [&]
                        {
                            pitch.poll();
                            return pitch.isRendering();
                        },
                        20000);
                    ASSERT_TRUE(pitch.isRendering());
                    break;
                case Running::autoSlice:
                    autoSlice.startAutoSlice();
                    ASSERT_TRUE(autoSlice.isBusy());
                    break;
            }
        } // the controllers go

        pumpMessages(1500); // whatever the workers had posted arrives now
        device.takePeak();
        pumpMessages(100);
        EXPECT_EQ(player.getOriginalBuffer(), playing);
        EXPECT_EQ(player.getSlicePositions(), slices);
        EXPECT_TRUE(harness.processor->getLastLoadedFilePath().isEmpty());
        EXPECT_GT(device.takePeak(), 0.05f) << "the break stopped";
        EXPECT_TRUE(player.getCurrentSlicePositionInfo().valid);
    }
}
