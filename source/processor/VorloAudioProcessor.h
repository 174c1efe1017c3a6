#pragma once

#include "engine/BufferLoopPlayer.h"
#include "presets/CCLearnManager.h"
#include "processor/BreakEffects.h"
#include "processor/DeferredParameterQueue.h"
#include "processor/HostTransportSync.h"
#include "processor/InstancePresetSlots.h"
#include "processor/JoltModeController.h"
#include "processor/MidiClockSync.h"
#include "processor/OutputStage.h"
#include "processor/ParameterHandles.h"
#include "processor/ParameterIds.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <memory>

class EngineConfigurator;
class MidiInputHandler;
class PlayerSequencerControl;
class BreakEffectsTarget;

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
    // Only the audio callback (and prepareToPlay, which never overlaps it) may call this.
    void deferParameterChange(juce::RangedAudioParameter* parameter, float normalisedValue, bool asGesture);
    void processDeferredChanges();
    // Drops what is queued: changes from before a state restore would overwrite what it restored.
    void discardDeferredChanges();

    // Audio-thread helpers: "deferred" changes the parameter when the timer drains the queue;
    // "now" changes it at once (visible in this block) and tells the host later.
    void setParameterDeferred(Param p, float realValue);
    void setParameterNow(Param p, float normalisedValue);

    void resetPlaybackStateAfterLoad();
    void setLastLoadedFilePath(const juce::String& path);
    const juce::String& getLastLoadedFilePath() const noexcept { return lastLoadedFilePath; }

    // JOLT patterns, for the message thread (state restore, the editor's reroll control): host
    // notifications go out directly, never through the audio thread's queue.
    void regenerateJoltSequence();
    void setJoltMode(int mode, bool notifyHost);
    void rerollJolt();
    int getJoltMode() const noexcept { return jolt.joltMode(); }
    int getJoltPreviousMode() const noexcept { return jolt.joltPreviousMode(); }
    void setJoltPreviousMode(int mode) noexcept { jolt.setJoltPreviousMode(mode); }
    std::vector<int> getJoltSequence() const { return jolt.sequenceSnapshot(); }

    // Repeatable randomness for tests: seeds the step orders, the Jolt patterns (drawn on either
    // thread) and the BREAK dice. Call while no block renders; the Jolt sequence drawn so far stays
    // until it is drawn again.
    void seedRandom(uint32_t seed);

    const ParameterHandles& params() const noexcept { return handles; }
    const juce::ValueTree& getDefaultState() const noexcept { return defaultState; }

    BufferLoopPlayer player;
    juce::AudioFormatManager formatManager;
    CCLearnManager ccLearnManager;

    // The instance's own preset slots, saved with the host state (message thread).
    InstancePresetSlots instancePresets;
    bool hasInstancePresetState() const { return instancePresets.hasPresetState(); }
    void setInstancePresetSlot(int slot, const PresetManager::PresetData& data)
    {
        instancePresets.setPresetSlot(slot, data);
    }
    void setInstanceCCPresetSlot(int slot, const CCPresetManager::CCPresetData& data)
    {
        instancePresets.setCCPresetSlot(slot, data);
    }
    void setActivePresetIndex(int index) { instancePresets.setActivePresetIndex(index); }
    void setActiveCCPresetIndex(int index) { instancePresets.setActiveCCPresetIndex(index); }

private:
    void timerCallback() override;

    juce::ValueTree defaultState;

public:
    juce::AudioProcessorValueTreeState parameters;

    std::atomic<double> hostBpm{0.0};
    std::atomic<bool> hostTempoAvailable{false};
    std::atomic<bool> suppressEvenReslice{false};

    // Requests for the editor, raised here and exchanged back to false by its refresh timer.
    std::atomic<bool> tunnelActive{false};
    std::atomic<bool> tunnelRequested{false};
    std::atomic<bool> autoSliceRequested{false};
    std::atomic<bool> evenSlicesRequested{false};
    std::atomic<bool> fileNavigatorRequested{false};
    std::atomic<float> fileNavigatorValue{0.0f};

    // Effects the user engaged by hand (editor buttons, CC toggles); the break leaves them on.
    std::atomic<bool> reverseHeld{false};
    std::atomic<bool> stutterHeld{false};
    std::atomic<bool> timestretchHeld{false};
    std::atomic<bool> tapeStopHeld{false};

    std::atomic<bool> hostStateRestored{false};

private:
    friend class EngineConfigurator;
    friend class MidiInputHandler;
    friend class PlayerSequencerControl;
    friend class BreakEffectsTarget;

    // Where a change of the sequence length is reported to the host.
    struct DeferredStepCount : JoltModeController::StepCountListener
    {
        explicit DeferredStepCount(VorloAudioProcessor& p) : processor(p) {}
        void sequenceLengthChanged(int steps) override;
        VorloAudioProcessor& processor;
    };
    struct DirectStepCount : JoltModeController::StepCountListener
    {
        explicit DirectStepCount(VorloAudioProcessor& p) : processor(p) {}
        void sequenceLengthChanged(int steps) override;
        VorloAudioProcessor& processor;
    };

    // Audio-thread forms of the JOLT operations (host notification through the queue).
    void setJoltModeFromAudio(int mode, bool notifyHost);
    void deferGesture(Param p, float realValue);

    void renderUpTo(juce::AudioBuffer<float>& buffer, int& rendered, int sample);
    float followHostTempo(const juce::Optional<juce::AudioPlayHead::PositionInfo>& position, bool clockMode);
    void driveSequencer(const juce::Optional<juce::AudioPlayHead::PositionInfo>& position, bool clockMode,
                        int numSamples, struct BlockSettings& block);
    BreakEffects::Flags breakFlags() noexcept;

    ParameterHandles handles;
    DeferredParameterQueue pendingChanges;
    // The queue has one reader, but a host may restore state on its own thread while the timer
    // drains; both reading sides take this. The audio thread never does.
    juce::CriticalSection pendingChangesReaderLock;
    // Per parameter: the value last queued and the drain it waits for, so a value the audio thread
    // re-queues every block (it has not landed yet) takes one slot, not the whole ring.
    std::array<float, numParams> lastQueuedValue{};
    std::array<uint64_t, numParams> lastQueuedDrain{};
    std::atomic<uint64_t> drainCount{1};

    JoltModeController jolt;
    DeferredStepCount deferredStepCount{*this};
    DirectStepCount directStepCount{*this};
    BreakEffects breakEffects;
    OutputStage outputStage;
    HostTransportSync hostSync;
    MidiClockSync midiClock;
    std::unique_ptr<PlayerSequencerControl> sequencerControl;
    std::unique_ptr<BreakEffectsTarget> breakTarget;
    std::unique_ptr<EngineConfigurator> configurator;
    std::unique_ptr<MidiInputHandler> midiInput;

    std::atomic<bool> needsResetOnPrepare{true};
    // The transport state belongs to the audio thread; a reset from elsewhere is applied there.
    std::atomic<bool> hostSyncResetPending{false};
    int prevMidiMode = 0;
    bool prevSequencerEnabled = false;

    int64_t sampleCounter = 0;
    double deviceSampleRate = 0.0;
    juce::String lastLoadedFilePath;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(VorloAudioProcessor)
};
