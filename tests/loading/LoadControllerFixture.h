#pragma once

#include "analysis/PitchPreserveCoordinator.h"
#include "loading/SampleLoadController.h"
#include "processor/ParameterSampleSettings.h"
#include "support/MessagePump.h"
#include "support/ProcessorHarness.h"
#include "support/TempDirectory.h"
#include "support/TestAudioFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

// A processor playing its test break in a loop, with load and pitch-preserve
// controllers of its own on it, wired as the session wires its. The test thread is both the message thread
// and the audio thread: runUntil renders blocks and runs the message loop in between, so workers deliver
// between two blocks just as they would in a host. Stores and HOME point into a temporary folder.
class LoadControllerFixture : public ::testing::Test
{
protected:
    static constexpr int blockSize = 256;

    TempStoreDirectories stores;
    ScopedEnvironmentVariable home{"HOME", stores.root().path().getFullPathName()};
    juce::File audioDir = stores.root().file("audio");
    ProcessorHarness harness{4096, false}; // no host: the project tempo is the parameter's
    ParameterSampleSettings settings{harness.processor->params()};
    std::unique_ptr<PitchPreserveCoordinator> pitch;
    std::unique_ptr<SampleLoadController> loader;

    std::vector<SampleLoadController::LoadedSample> loaded;
    std::vector<juce::ValueTree> onsetSettingsApplied;
    int busyOn = 0, busyOff = 0;
    std::vector<float> output; // left channel of every block rendered by runUntil / render
    std::vector<BufferLoopPlayer::SlicePositionInfo> positionAfterBlock;
    bool pollEachTurn = true; // runUntil plays the window's refresh tick as well

    void SetUp() override
    {
        audioDir.createDirectory();
        makeControllers();
        harness.set(Param::playbackMode, 2.0f); // looping: the break sounds until something stops it
        play();
    }

    void TearDown() override
    {
        loader.reset();
        pitch.reset();
    }

    void makeControllers()
    {
        auto& processor = *harness.processor;
        pitch = std::make_unique<PitchPreserveCoordinator>(processor.getPlayer(), settings);
        loader = std::make_unique<SampleLoadController>(processor.getPlayer(), settings, *pitch);
        loader->rememberFilePath = [&processor](const juce::String& path)
        { processor.setLastLoadedFilePath(path); };
        loader->onBusyChanged = [this](bool busy) { ++(busy ? busyOn : busyOff); };
        loader->onSampleLoaded = [this](const SampleLoadController::LoadedSample& s) { loaded.push_back(s); };
        loader->applyOnsetSettings = [this](const juce::ValueTree& t) { onsetSettingsApplied.push_back(t); };
        loader->hostRestoreCount = [&processor] { return processor.getRestoreCount(); };
    }

    BufferLoopPlayer& player() { return harness.processor->getPlayer(); }
    const ParameterHandles& params() { return harness.processor->params(); }

    void play(int slice = 0)
    {
        player().triggerSlice(slice, true);
        render(4 * blockSize);
    }

    void render(int samples)
    {
        for (int done = 0; done < samples; done += blockSize)
            renderBlock();
    }

    void renderBlock()
    {
        juce::AudioBuffer<float> out(2, blockSize);
        juce::MidiBuffer midi;
        harness.processor->processBlock(out, midi);
        output.insert(output.end(), out.getReadPointer(0), out.getReadPointer(0) + blockSize);
        positionAfterBlock.push_back(player().getCurrentSlicePositionInfo());
    }

    // Blocks and message-loop turns until done() or the timeout; false on timeout.
    bool runUntil(const std::function<bool()>& done, int timeoutMs = 20000)
    {
        const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32>(timeoutMs);
        while (!done())
        {
            if (juce::Time::getMillisecondCounter() > end)
                return false;
            // First, before any message runs: the processor's own session polls from its timer, and
            // the change the test just made is this coordinator's to act on.
            if (pollEachTurn && pitch != nullptr)
                pitch->poll();
            renderBlock();
            pumpMessages(1);
        }
        return true;
    }

    bool loadAndWait(const juce::File& file)
    {
        if (!loader->attemptFilePreload(file))
            return false;
        return runUntil([this] { return !loader->isBusy(); });
    }

    // A stereo WAV of a steady tone; the tone and length tell files apart.
    juce::File wav(const juce::String& name, int frames, double frequency = 330.0, double rate = 44100.0)
    {
        juce::AudioBuffer<float> audio(2, frames);
        for (int i = 0; i < frames; ++i)
        {
            const auto v = static_cast<float>(
                0.5 * std::sin(2.0 * juce::MathConstants<double>::pi * frequency * i / rate));
            audio.setSample(0, i, v);
            audio.setSample(1, i, v);
        }
        const auto file = audioDir.getChildFile(name);
        EXPECT_TRUE(TestAudioFile::write(file, audio, rate));
        return file;
    }

    static void storeState(const juce::File& audio, const std::vector<float>& positions,
                           const juce::ValueTree& state, const juce::ValueTree& custom = {})
    {
        SlicePersistence store;
        store.scheduleSave(SlicePersistence::computeFileHash(audio), positions, state, custom, 1000);
        store.saveImmediately();
    }

    bool playerIsPlaying() { return player().getPlaybackSnapshot().voice.playing; }

    // The loudest sample of the last `samples` rendered.
    float recentPeak(int samples)
    {
        float peak = 0.0f;
        for (size_t i = output.size() - std::min(output.size(), static_cast<size_t>(samples));
             i < output.size(); ++i)
            peak = std::max(peak, std::abs(output[i]));
        return peak;
    }
};
