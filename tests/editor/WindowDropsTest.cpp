#include "support/AudioDeviceThread.h"
#include "support/CorpusFiles.h"
#include "support/EditorHarness.h"
#include "support/TestAudioFile.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// The window open on a processor that an audio device thread plays: the harness's break loops.
struct PlayingWindow
{
    EditorHarness h{2.0, EditorHarness::Audio::byTheTest}; // a device that records, below
    std::unique_ptr<AudioDeviceThread> device;

    // Keeps what the device renders, up to recordSeconds of it.
    explicit PlayingWindow(int recordSeconds = 0)
    {
        h.processor->params().setNotifyingHost(Param::playbackMode, 2.0f); // looping
        h.processor->getPlayer().triggerSlice(0, true);
        device = std::make_unique<AudioDeviceThread>(
            *h.processor, static_cast<int>(EditorHarness::sampleRate) * recordSeconds);
    }

    ~PlayingWindow() { device.reset(); }

    BufferLoopPlayer& player() { return h.processor->getPlayer(); }

    // Back to the harness's break, playing from its start.
    void playTestBreak()
    {
        player().installBuffer(EditorHarness::makeBreak(2.0), EditorHarness::sampleRate);
        player().triggerSlice(0, true);
        pumpMessages(20);
    }

    bool settle() // every load ended
    {
        pumpMessagesUntil([this] { return !h.editor->isLoading(); }, 20000);
        return !h.editor->isLoading();
    }

    // The loudest sample over a stretch longer than the break's gap between two hits.
    float peakFromNowOn()
    {
        device->takePeak();
        pumpMessages(300);
        return device->takePeak();
    }
};

float largestStep(const std::vector<float>& samples)
{
    float step = 0.0f;
    for (size_t i = 1; i < samples.size(); ++i)
        step = std::max(step, std::abs(samples[i] - samples[i - 1]));
    return step;
}

// A steady tone; length and pitch tell the files apart.
juce::File toneFile(const juce::File& folder, const juce::String& name, int frames, double frequency)
{
    juce::AudioBuffer<float> audio(2, frames);
    for (int i = 0; i < frames; ++i)
    {
        const auto v = static_cast<float>(0.5 * std::sin(2.0 * juce::MathConstants<double>::pi * frequency *
                                                         i / EditorHarness::sampleRate));
        audio.setSample(0, i, v);
        audio.setSample(1, i, v);
    }
    const auto file = folder.getChildFile(name);
    EXPECT_TRUE(TestAudioFile::write(file, audio, EditorHarness::sampleRate));
    return file;
}
} // namespace

// Each corpus file dropped on the window of a playing processor: audio files load and show
// themselves; everything else is refused, and a refused or undecodable file leaves the break as it
// plays.
TEST(WindowDrops, CorpusFilesLoadOrLeaveThePlayingBreakUntouched)
{
    if (!CorpusFiles::directory().isDirectory())
        GTEST_SKIP() << "corpus not found at " << CorpusFiles::directory().getFullPathName();

    PlayingWindow w;
    auto& editor = *w.h.editor;
    auto& info = w.h.find<juce::Label>("fileInfo");
    auto& waveform = w.h.find<WaveformDisplay>("waveform");
    int loaded = 0, refused = 0;

    for (const auto& file : CorpusFiles::all())
    {
        SCOPED_TRACE(file.getFullPathName());
        w.playTestBreak();
        const auto before = w.player().getBuffer();
        const auto labelBefore = info.getText();
        const auto pathBefore = editor.getCurrentFilePath();
        const juce::StringArray dropped{file.getFullPathName()};

        const bool audio = CorpusFiles::hasAudioExtension(file);
        EXPECT_EQ(editor.isInterestedInFileDrag(dropped), audio);
        editor.filesDropped(dropped, 400, 200);
        ASSERT_TRUE(w.settle());

        if (audio && CorpusFiles::undecodable().count(file.getFileName()) == 0)
        {
            ++loaded;
            EXPECT_NE(w.player().getBuffer(), before);
            EXPECT_EQ(info.getText(), file.getFileName());
            EXPECT_EQ(editor.getCurrentFilePath(), file.getFullPathName());
            EXPECT_EQ(w.h.processor->getLastLoadedFilePath(), file.getFullPathName());
            EXPECT_EQ(waveform.getBuffer(), w.player().getBuffer());
            continue;
        }
        refused += audio ? 1 : 0;
        EXPECT_EQ(w.player().getBuffer(), before);
        EXPECT_EQ(info.getText(), labelBefore);
        EXPECT_EQ(editor.getCurrentFilePath(), pathBefore);
        EXPECT_FALSE(w.h.editor->isSpinnerShowing());
        EXPECT_GT(w.peakFromNowOn(), 0.05f) << "the playing break went quiet";
    }
    EXPECT_GT(loaded, 30);
    EXPECT_EQ(refused, static_cast<int>(CorpusFiles::undecodable().size()));
}

TEST(WindowDrops, ATextFileDroppedWithAWavLoadsTheWav)
{
    PlayingWindow w;
    const auto text = w.h.stores.root().file("notes.txt");
    ASSERT_TRUE(text.replaceWithText("not a break"));
    const auto wav = toneFile(w.h.stores.root().path(), "break.wav", 24000, 330.0);

    EXPECT_FALSE(w.h.editor->isInterestedInFileDrag({text.getFullPathName()}));
    ASSERT_TRUE(w.h.editor->isInterestedInFileDrag({text.getFullPathName(), wav.getFullPathName()}));
    w.h.editor->filesDropped({text.getFullPathName(), wav.getFullPathName()}, 400, 200);
    ASSERT_TRUE(w.settle());
    EXPECT_EQ(w.h.editor->getCurrentFilePath(), wav.getFullPathName());
    EXPECT_EQ(w.player().getBufferLength(), 24000);
}

// Ten drops, one on the heels of the other, while the break plays: the window ends with the last
// file, and the one swap that happens is as smooth as the two materials themselves.
TEST(WindowDrops, TenQuickDropsEndWithTheLastAndSwapWithoutAClick)
{
    PlayingWindow w(60);
    const auto folder = w.h.stores.root().file("quick");
    ASSERT_TRUE(folder.createDirectory());
    juce::StringArray paths;
    for (int i = 0; i < 10; ++i)
        paths.add(toneFile(folder, "quick" + juce::String(i) + ".wav", 40000 + 1000 * i, 200.0 + 40.0 * i)
                      .getFullPathName());
    pumpMessages(300); // some of the old break first

    const auto old = w.player().getBuffer();
    for (const auto& path : paths)
        w.h.editor->filesDropped({path}, 400, 200);
    pumpMessagesUntil([&] { return w.player().getBuffer() != old; }, 20000);
    const auto swapAt = w.device->renderedSamples();
    ASSERT_TRUE(w.settle());
    pumpMessages(500);

    EXPECT_EQ(w.h.editor->getCurrentFilePath(), paths[9]);
    EXPECT_EQ(w.h.find<juce::Label>("fileInfo").getText(), "quick9.wav");
    EXPECT_EQ(w.player().getBufferLength(), 49000);

    // The swap lies within a few blocks of where the message thread saw it.
    const int margin = 16 * AudioDeviceThread::blockSize;
    const float oldOwn = largestStep(w.device->recorded(swapAt - 20000, swapAt - margin));
    const float newOwn = largestStep(w.device->recorded(swapAt + 4 * margin, swapAt + 20000));
    const float atSwap = largestStep(w.device->recorded(swapAt - margin, swapAt + 4 * margin));
    ASSERT_GT(oldOwn, 0.001f);
    ASSERT_GT(newOwn, 0.001f);
    // An equal-power crossfade may reach sqrt 2 of the larger slope where both line up; a cut is
    // many times more.
    EXPECT_LE(atSwap, std::sqrt(2.0f) * std::max(oldOwn, newOwn)) << "old " << oldOwn << ", new " << newOwn;
}
