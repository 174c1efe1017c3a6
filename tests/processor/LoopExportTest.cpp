// The LOOP export of an instrument whose window is closed: rendered in the background while the
// audio device plays, written whole or not at all, and every failure told to the listeners.
#include "processor/InstrumentSession.h"
#include "processor/LoopExportController.h"
#include "processor/LoopRenderer.h"
#include "processor/VorloAudioProcessor.h"
#include "support/AudioDeviceThread.h"
#include "support/MessagePump.h"
#include "support/SyntheticAudio.h"
#include "support/TempDirectory.h"
#include "support/TestAudioFile.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

namespace
{
constexpr double rate = 48000.0;

struct FailureRecorder : InstrumentSession::Listener
{
    juce::StringArray messages;
    void exportFailed(const juce::String& message) override { messages.add(message); }
};

struct ClosedInstrument
{
    // HOME points into the temporary directory before the processor is built, so the order of
    // these members matters: whatever the processor looks up there while it is being built stays
    // inside that directory.
    TempStoreDirectories stores;
    ScopedEnvironmentVariable home{"HOME", stores.root().path().getFullPathName()};
    juce::File loops = stores.root().file("loops");
    std::unique_ptr<VorloAudioProcessor> processor = std::make_unique<VorloAudioProcessor>();
    InstrumentSession& session = processor->getSession();
    LoopExportController& loop = session.getLoopExport();
    FailureRecorder failures;
    std::unique_ptr<AudioDeviceThread> device;
    int finished = 0;

    explicit ClosedInstrument(bool loadBreak = true)
    {
        session.addListener(&failures);
        // The folder is read through the fixture each time it is asked for, so a test can point
        // loops elsewhere after construction.
        loop.setFolder([this] { return loops; });
        // Failed renders count as well as good ones, since the failure cases wait on this same
        // counter.
        loop.onFinished = [this](int) { ++finished; };
        processor->setRateAndBufferSizeDetails(rate, AudioDeviceThread::blockSize);
        processor->prepareToPlay(rate, AudioDeviceThread::blockSize);
        if (loadBreak)
        {
            const auto file = stores.root().file(juce::CharPointer_UTF8("Amen brother \xc3\xbc.wav"));
            TestAudioFile::write(file, SyntheticAudio::distinctHitBreak(120.0, 1, rate), rate);
            EXPECT_TRUE(session.attemptFilePreload(file));
            pumpMessagesUntil([&] { return !session.isLoading(); }, 10000);
            processor->params().setNotifyingHost(Param::sourceBPM, 120.0f);
            processor->params().setNotifyingHost(Param::targetBPM, 120.0f);
            processor->params().setNotifyingHost(Param::breakAmount, 70.0f);
            processor->params().setNotifyingHost(Param::joltKnobMode, 4.0f);
        }
        device = std::make_unique<AudioDeviceThread>(*processor);
        // The first blocks take up the settings (the JOLT pattern) before anything is rendered.
        pumpMessagesUntil([&] { return device->renderedSamples() > 8 * AudioDeviceThread::blockSize; }, 5000);
    }

    // The device stops first, as it renders from the processor on its own thread. The recorder is
    // declared after the processor and so dies before it; it must leave the session's list while
    // both still exist.
    ~ClosedInstrument()
    {
        device.reset();
        session.removeListener(&failures);
    }

    // True only if a render has finished and its WAV is on disk. The counter is not cleared here,
    // so a test that renders twice has to zero it in between, or the second wait ends at once on
    // the first render's count.
    bool waitForRender(int ticket)
    {
        pumpMessagesUntil([&] { return finished > 0; }, 20000);
        return finished > 0 && loop.fileFor(ticket, LoopExportController::Format::audio).existsAsFile();
    }

    juce::Array<juce::File> filesInLoops() const
    {
        return loops.findChildFiles(juce::File::findFiles, false); // hidden ones too
    }
};

std::unique_ptr<juce::AudioFormatReader> readWav(const juce::File& file)
{
    // The reader takes over the released stream. The last argument has the stream deleted if it
    // cannot be opened as a WAV; the result is then null.
    juce::WavAudioFormat wav;
    return std::unique_ptr<juce::AudioFormatReader>(
        wav.createReaderFor(file.createInputStream().release(), true));
}

// Sets the largest file this process may write, as a full disk would stop it.
class ScopedFileSizeLimit
{
public:
    // The limit holds for the whole process, so it also reaches the background writer. Only the
    // soft limit is lowered, because an unprivileged process could not raise a lowered hard limit
    // again.
    explicit ScopedFileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &previous);
        // By default this signal ends the process. Ignored, it leaves the write to fail with
        // EFBIG, the source of the "File too large" text that the full-disk case expects.
        previousHandler = std::signal(SIGXFSZ, SIG_IGN); // a write past the limit fails instead
        rlimit limit = previous;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    // The limit goes back before the signal handler, so no write can run into the small limit once
    // the earlier handler is in force.
    ~ScopedFileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &previous);
        std::signal(SIGXFSZ, previousHandler);
    }

private:
    rlimit previous{};
    void (*previousHandler)(int) = nullptr;
};
} // namespace

TEST(LoopExport, WritesTheLoopInTheBackgroundWhileTheInstrumentPlaysOn)
{
    ClosedInstrument i;
    i.loop.setBars(2);
    i.loop.setSeed(31);
    const auto playing = i.processor->getPlayer().getBuffer();
    const auto slices = i.processor->getPlayer().getSlicePositions();
    const auto renderedBefore = i.device->renderedSamples();

    const int ticket = i.loop.startRender();
    ASSERT_NE(ticket, 0);
    ASSERT_TRUE(i.waitForRender(ticket));
    EXPECT_TRUE(i.failures.messages.isEmpty()) << i.failures.messages.joinIntoString("\n");

    const auto wavFile = i.loop.fileFor(ticket, LoopExportController::Format::audio);
    const auto midiFile = i.loop.fileFor(ticket, LoopExportController::Format::midi);
    EXPECT_EQ(wavFile.getFileName(),
              juce::String(juce::CharPointer_UTF8("Amen brother \xc3\xbc loop 2 bars.wav")));
    EXPECT_EQ(midiFile.getFileName(),
              juce::String(juce::CharPointer_UTF8("Amen brother \xc3\xbc loop 2 bars.mid")));
    EXPECT_EQ(i.filesInLoops().size(), 2) << "no temporary file is left behind";

    auto reader = readWav(wavFile);
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->sampleRate, rate);
    EXPECT_EQ(reader->numChannels, 2u);
    EXPECT_EQ(reader->bitsPerSample, 24u);
    // Eight beats of half a second are 4 s, and 4 x 48000 is 192000.
    EXPECT_EQ(reader->lengthInSamples, 192000); // two bars at 120 BPM

    // The file holds the render of these settings and seed, to 24-bit precision (and clipped to
    // full scale, as a fixed-point file is).
    VorloAudioProcessor twin{VorloAudioProcessor::Offline{}};
    // The bars and seed repeat those set on the controller above. The render runs in a second
    // processor, so the one the device is playing is left alone.
    const auto expected = LoopRenderer::render(LoopRenderer::capture(*i.processor, 2, 31), twin);
    juce::AudioBuffer<float> written(2, static_cast<int>(reader->lengthInSamples));
    reader->read(&written, 0, written.getNumSamples(), 0, true, true);
    float worst = 0.0f;
    for (int c = 0; c < 2; ++c)
        for (int s = 0; s < written.getNumSamples(); ++s)
            worst = std::max(worst, std::abs(written.getSample(c, s) -
                                             juce::jlimit(-1.0f, 1.0f, expected.audio.getSample(c, s))));
    // 8388608 is 2 to the 23rd, full scale of a signed 24-bit sample, so the tolerance is two of
    // its steps.
    EXPECT_LT(worst, 2.0f / 8388608.0f);
    EXPECT_GT(expected.audio.getMagnitude(0, expected.audio.getNumSamples()), 0.05f);

    // The live instrument played on and kept its audio and slices.
    EXPECT_GT(i.device->renderedSamples(), renderedBefore);
    EXPECT_EQ(i.processor->getPlayer().getBuffer(), playing);
    EXPECT_EQ(i.processor->getPlayer().getSlicePositions(), slices);

    // Another render of unchanged settings: a new file, the same audio.
    i.finished = 0;
    const int second = i.loop.startRender();
    ASSERT_TRUE(i.waitForRender(second));
    const auto secondFile = i.loop.fileFor(second, LoopExportController::Format::audio);
    EXPECT_NE(secondFile, wavFile);
    juce::MemoryBlock a, b;
    wavFile.loadFileAsData(a);
    secondFile.loadFileAsData(b);
    // Whole files are compared, headers included, so nothing that varies between runs, such as a
    // time, may be written into them.
    EXPECT_EQ(a, b);
}

TEST(LoopExport, TellsTheListenersWhyAndLeavesNothingHalfWritten)
{
    struct Case
    {
        const char* name;
        bool loaded;
        std::function<void(ClosedInstrument&)> arrange;
        juce::StringArray expectedWords;
        // False where startRender itself refuses: it returns 0, and the message has to be there at
        // once, as nothing is pumped for it.
        bool renderStarts;
    };
    const Case cases[] = {
        {"no sample loaded", false, [](ClosedInstrument&) {}, {"no sample is loaded"}, false},
        {"a folder that cannot be made",
         true,
         [](ClosedInstrument& i)
         {
             // A plain file stands where the parent folder should be, so loops cannot be created
             // under it, whatever rights the test runs with.
             i.stores.root().file("not a folder").replaceWithText("x");
             i.loops = i.stores.root().file("not a folder").getChildFile("loops");
         },
         {"not saved", "not a folder"},
         true},
        {"a full disk",
         true,
         [](ClosedInstrument& i) { i.loops.createDirectory(); },
         {"not saved", "loops", "File too large"},
         true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ClosedInstrument i(c.loaded);
        c.arrange(i);
        const auto playing = i.processor->getPlayer().getBuffer();
        // Set only after the instrument has loaded and the case is arranged, so that the export is
        // what meets the limit, and lifted before the checks.
        std::unique_ptr<ScopedFileSizeLimit> limit;
        if (juce::String(c.name) == "a full disk")
            limit = std::make_unique<ScopedFileSizeLimit>(64 * 1024); // the WAV is over 1 MB

        const int ticket = i.loop.startRender();
        EXPECT_EQ(ticket != 0, c.renderStarts);
        if (c.renderStarts)
            pumpMessagesUntil([&] { return i.finished > 0; }, 20000);
        limit.reset();

        // One failure gives one message, not one for each of the two files of an export.
        ASSERT_EQ(i.failures.messages.size(), 1);
        for (const auto& word : c.expectedWords)
            EXPECT_TRUE(i.failures.messages[0].contains(word)) << i.failures.messages[0];
        EXPECT_FALSE(i.loop.fileFor(ticket, LoopExportController::Format::audio).exists());
        if (i.loops.isDirectory())
        {
            EXPECT_EQ(i.filesInLoops().size(), 0);
        }
        EXPECT_EQ(i.processor->getPlayer().getBuffer(), playing);
    }
}

TEST(LoopExport, SessionToldOfAFailureTellsEveryListenerTheSameText)
{
    ClosedInstrument i(false);
    FailureRecorder another;
    i.session.addListener(&another);
    // No break is needed, since the text is handed straight to the session. Both recorders must
    // have it when the call returns: nothing is pumped before the second one is removed.
    i.session.reportExportFailure("The kit was not saved.");
    i.session.removeListener(&another);
    EXPECT_EQ(i.failures.messages, juce::StringArray("The kit was not saved."));
    EXPECT_EQ(another.messages, juce::StringArray("The kit was not saved."));
}
