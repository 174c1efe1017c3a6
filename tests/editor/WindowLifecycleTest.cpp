#include "support/AudioDeviceThread.h"
#include "support/EditorHarness.h"
#include "support/TestAudioFile.h"

#include <gtest/gtest.h>

namespace
{
enum class Running
{
    load,
    autoSlice,
    pitchPreserveRender
};

const char* nameOf(Running r)
{
    switch (r)
    {
        case Running::load:
            return "load";
        case Running::autoSlice:
            return "auto-slice";
        case Running::pitchPreserveRender:
            return "pitch-preserving render";
    }
    return "";
}
} // namespace

// The window closes while the instrument is busy and an audio device plays the processor: the work
// belongs to the instrument, so it finishes (a render switched off meanwhile does not land), and
// the break goes on playing. Run under ThreadSanitizer by tools/test --tsan.
TEST(WindowLifecycle, ClosingTheWindowMidWorkLetsTheInstrumentFinishIt)
{
    for (const auto running : {Running::load, Running::autoSlice, Running::pitchPreserveRender})
    {
        SCOPED_TRACE(nameOf(running));
        // Long enough that the work is still running when the window closes.
        EditorHarness h(20.0, EditorHarness::Audio::byTheTest);
        const auto longFile = h.stores.root().file("long.wav");
        ASSERT_TRUE(TestAudioFile::write(longFile, TestAudioFile::makeTone(2, 48000 * 20, 48000.0), 48000.0));
        auto& player = h.processor->getPlayer();
        h.processor->params().setNotifyingHost(Param::playbackMode, 2.0f); // looping
        player.triggerSlice(0, true);
        AudioDeviceThread device(*h.processor);

        const auto playing = player.getBuffer();
        const auto slices = player.getSlicePositions();
        switch (running)
        {
            case Running::load:
                ASSERT_TRUE(h.editor->attemptFilePreload(longFile));
                ASSERT_TRUE(h.editor->isLoading());
                break;
            case Running::autoSlice:
                h.press("autoSlice");
                ASSERT_TRUE(h.editor->isAutoSlicing());
                break;
            case Running::pitchPreserveRender:
            {
                auto& preserve = h.find<juce::Button>("preserve");
                h.press("preserve");
                pumpMessagesUntil([&] { return preserve.getButtonText() == "PROCESSING..."; }, 5000);
                ASSERT_EQ(preserve.getButtonText(), "PROCESSING...");
                h.processor->params().setNotifyingHost(Param::pitchPreserve, 0.0f); // no render on reopening
                break;
            }
        }
        h.editor.reset(); // the window closes

        auto& session = h.processor->getSession();
        pumpMessagesUntil([&] { return !session.isLoading() && !session.isAutoSlicing(); }, 20000);
        pumpMessages(1500); // a render cut short would have landed by now
        device.takePeak();
        pumpMessages(300);
        switch (running)
        {
            case Running::load:
                EXPECT_NE(player.getBuffer(), playing);
                EXPECT_EQ(player.getBuffer()->getNumSamples(), 48000 * 20);
                EXPECT_EQ(h.processor->getLastLoadedFilePath(), longFile.getFullPathName());
                break;
            case Running::autoSlice:
                EXPECT_EQ(player.getBuffer(), playing);
                EXPECT_NE(player.getSlicePositions(), slices) << "the detection never landed";
                break;
            case Running::pitchPreserveRender:
                EXPECT_EQ(player.getBuffer(), playing);
                EXPECT_EQ(player.getSlicePositions(), slices);
                break;
        }
        EXPECT_GT(device.takePeak(), 0.05f) << "the break stopped";
        EXPECT_TRUE(player.getCurrentSlicePositionInfo().valid);
    }
}
