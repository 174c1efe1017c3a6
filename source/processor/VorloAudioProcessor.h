#pragma once

#include "engine/BufferLoopPlayer.h"
#include "presets/CCLearnManager.h"
#include "processor/DeferredParameterQueue.h"
#include "processor/ParameterHandles.h"
#include "processor/ParameterIds.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <random>

class VorloAudioProcessor : public juce::AudioProcessor, private juce::Timer
{
public:
    VorloAudioProcessor();
    ~VorloAudioProcessor() override;

    void prepareToPlay(double sampleRate, int maximumBlockSize) override;
    void releaseResources() override;
    bool isBusesLayoutSupported(const BusesLayout& layouts) const override;
    void processBlock(juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

    const juce::String getName() const override { return "VORLO"; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    double getTailLengthSeconds() const override { return 30.0; }

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram(int) override {}
    const juce::String getProgramName(int) override { return {}; }
    void changeProgramName(int, const juce::String&) override {}

    void getStateInformation(juce::MemoryBlock& destData) override;
    void setStateInformation(const void* data, int sizeInBytes) override;

    // Queues a host notification from the audio thread; drained by the message-thread timer.
    void deferParameterChange(juce::RangedAudioParameter* parameter, float normalisedValue, bool asGesture);
    void processDeferredChanges();

    // Audio-thread helpers: "deferred" changes the parameter when the timer drains the queue;
    // "now" changes it at once (visible in this block) and tells the host later.
    void setParameterDeferred(Param p, float realValue);
    void setParameterNow(Param p, float normalisedValue);

    void resetPlaybackStateAfterLoad();
    void setLastLoadedFilePath(const juce::String& path);
    const juce::String& getLastLoadedFilePath() const noexcept { return lastLoadedFilePath; }

    const ParameterHandles& params() const noexcept { return handles; }
    const juce::ValueTree& getDefaultState() const noexcept { return defaultState; }

    BufferLoopPlayer player;
    juce::AudioFormatManager formatManager;
    CCLearnManager ccLearnManager;

private:
    void timerCallback() override
    {
        processDeferredChanges();
        ccLearnManager.dispatchPendingChange();
        player.releaseRetiredBuffers();
    }

    juce::ValueTree defaultState;

public:
    juce::AudioProcessorValueTreeState parameters;

    double hostBpm = 0.0;
    bool hostTempoAvailable = false;
    bool suppressEvenReslice = false;

    // Requests for the editor, raised here and exchanged back to false by its refresh timer.
    std::atomic<bool> tunnelActive{false};
    std::atomic<bool> tunnelRequested{false};
    std::atomic<bool> autoSliceRequested{false};
    std::atomic<bool> evenSlicesRequested{false};
    std::atomic<bool> fileNavigatorRequested{false};
    std::atomic<float> fileNavigatorValue{0.0f};

    bool reverseHeld = false;
    bool stutterHeld = false;
    bool timestretchHeld = false;
    bool tapeStopHeld = false;

    std::atomic<bool> hostStateRestored{false};

private:
    ParameterHandles handles;
    DeferredParameterQueue pendingChanges;

    bool prevRandomize = false;
    bool prevWithReplacement = false;
    int lastNumSlices = -1;
    bool hostNeverPlayed = true;
    bool needsResetOnPrepare = true;
    int prevMidiMode = 0;
    bool prevSequencerEnabled = false;

    std::mt19937 effectRng;

    // Host-transport sync state.
    double lastHostPpq = -1.0;
    bool hostWasPlaying = false;
    double nextStepPpq = -1.0;

    int64_t sampleCounter = 0;
    juce::String lastLoadedFilePath;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(VorloAudioProcessor)
};
