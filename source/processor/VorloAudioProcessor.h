#pragma once

#include "engine/BufferLoopPlayer.h"
#include "presets/CCLearnManager.h"
#include "processor/ActiveSlotFollower.h"
#include "processor/AudioThreadHost.h"
#include "processor/BreakEffects.h"
#include "processor/CarriedTransport.h"
#include "processor/DeferredParameterQueue.h"
#include "processor/HostReportLedger.h"
#include "processor/HostState.h"
#include "processor/HostTransportSync.h"
#include "processor/InstancePresetSlots.h"
#include "processor/JoltModeController.h"
#include "processor/MidiClockSync.h"
#include "processor/OutputStage.h"
#include "processor/ParameterHandles.h"
#include "processor/ParameterIds.h"
#include "processor/WindowRequests.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <memory>
#include <optional>

class EngineConfigurator;
class InstrumentSession;
class MidiInputHandler;
class PlayerSequencerControl;
class BreakEffectsTarget;

class VorloAudioProcessor : public juce::AudioProcessor, private AudioThreadHost, private juce::Timer
{
public:
    VorloAudioProcessor();
    // A processor for an offline render of another: no session and no timer, so nothing but the
    // renderer changes it. getSession() must not be called on it.
    struct Offline
    {
    };
    explicit VorloAudioProcessor(Offline);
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
    // How many host state restores have finished; any thread.
    uint32_t getRestoreCount() const noexcept { return restoreGeneration.load(std::memory_order_acquire); }

    // Audio-thread helpers: "deferred" changes the parameter when the timer drains the queue;
    // "now" changes it at once (visible in this block) and tells the host later.
    void setParameterDeferred(Param p, float realValue) override;
    void setParameterNow(Param p, float normalisedValue) override;

    void resetPlaybackStateAfterLoad();
    // Message thread: the player takes the positions and "numSlices" their count, in one step, so
    // the audio thread never divides them evenly.
    void installSlices(const std::vector<float>& positions);
    // The same for a map the player had before, installed as it is (undo and redo).
    void restoreSlices(SliceMap::Shared map);
    // The file that plays, as the host state keeps it, and its content hash and size in bytes when
    // known (size negative when not); any thread. Another path forgets both; the same path keeps them.
    void setLastLoadedFilePath(const juce::String& path);
    void setLastLoadedFile(const juce::String& path, const juce::String& hash, juce::int64 size);
    juce::String getLastLoadedFilePath() const;
    juce::String getLastLoadedFileHash() const;
    juce::int64 getLastLoadedFileSize() const;

    // Loading, slicing, presets, navigation and tunnels, with the window open or closed.
    InstrumentSession& getSession() noexcept { return *session; }

    // JOLT patterns, for the message thread (state restore, the editor's reroll control): host
    // notifications go out directly, never through the audio thread's queue.
    void regenerateJoltSequence();
    void setJoltMode(int mode, bool notifyHost);
    void rerollJolt();
    int getJoltMode() const noexcept { return jolt.joltMode(); }
    int getJoltPreviousMode() const noexcept { return jolt.joltPreviousMode(); }
    std::vector<int> getJoltSequence() const { return jolt.sequenceSnapshot(); }
    // Another processor's JOLT state, as it is: the sequence, the mode and the remembered mode.
    // Message thread, or a renderer's own thread while no block renders.
    void adoptJolt(const std::vector<int>& sequence, int mode, int previousMode);

    // Told of every sequencer step as it starts, on the thread that renders: the sample counted from
    // the first block and the slice it plays.
    class StepObserver
    {
    public:
        virtual ~StepObserver() = default;
        virtual void stepStarted(int64_t sample, int slice) = 0;
    };
    // Call while no block renders; null stops it.
    void setStepObserver(StepObserver* observer) noexcept { stepObserver = observer; }

    // Repeatable randomness for tests: seeds the step orders, the Jolt patterns (drawn on either
    // thread) and the BREAK dice. Call while no block renders; the Jolt sequence drawn so far stays
    // until it is drawn again.
    void seedRandom(uint32_t seed);

    const ParameterHandles& params() const noexcept { return handles; }
    const juce::ValueTree& getDefaultState() const noexcept { return defaultState; }
    juce::AudioProcessorValueTreeState& getValueTreeState() noexcept { return parameters; }

    // The player's faces for the instrument's message-thread collaborators: readers take the view,
    // slice edits the slice control, loads and renders the audio installer. The processor alone
    // renders.
    const PlayerView& playerView() const noexcept { return player; }
    SliceControl& sliceControl() noexcept { return player; }
    AudioInstaller& audioInstaller() noexcept { return player; }
    // The whole player, for tests and tools that drive it as the processor does.
    BufferLoopPlayer& getPlayer() noexcept { return player; }
    const BufferLoopPlayer& getPlayer() const noexcept { return player; }
    juce::AudioFormatManager& getFormatManager() noexcept { return formatManager; }
    CCLearnManager& getCCLearnManager() noexcept { return ccLearnManager; }
    WindowRequests& getWindowRequests() noexcept { return windowRequests; }

    // The instance's own preset slots, saved with the host state (message thread).
    InstancePresetSlots& getInstancePresets() noexcept { return instancePresets; }
    bool hasInstancePresetState() const { return instancePresets.hasPresetState(); }

    // While set, the slice count parameter does not re-slice evenly (the window is installing
    // slices of its own).
    void setEvenResliceSuppressed(bool suppressed) noexcept { suppressEvenReslice = suppressed; }
    bool isEvenResliceSuppressed() const noexcept { return suppressEvenReslice; }

    // Whether the last state restore brought parameters (the session then keeps the slots it
    // brought).
    bool wasHostStateRestored() const noexcept { return hostStateRestored; }

    // The host's tempo as of the last block, when the host gives one.
    std::optional<double> getHostTempo() const noexcept
    {
        if (!hostTempoAvailable.load())
            return std::nullopt;
        return hostBpm.load();
    }

private:
    void timerCallback() override;
    void followSliceCount();

    // The host state, read and written by the record's own functions; applying it is the one
    // place a restore changes the processor.
    HostState captureHostState();
    void applyHostState(HostState& state);
    bool reloadSample(const juce::String& path, bool keepSourceTempo);
    // Drops what is queued: changes from before a state restore would overwrite what it restored.
    void discardDeferredChanges();
    // Starts a state restore: until it ends, nothing queued reaches the parameters or the host.
    void beginStateRestore();
    // Ends a state restore: what blocks that overlapped it queued is dropped, later blocks queue
    // their changes again, and the host hears the restored value of what it may hold older
    // reports of.
    void finishStateRestore();
    // The host heard a parameter change from the message thread.
    void noteReportToHost(int index, float normalisedValue);
    // A host may hand back an old report just before it saves (JUCE's VST3 host does): what came
    // back over a restore before the host heard the restored value again is put back.
    void putBackEchoedReports();
    // Reports a restore made due, taken out of the ledger so that no parameter is set under its
    // lock: a parameter's listeners run under the parameter's own lock and report into the ledger.
    struct DueReport
    {
        juce::AudioProcessorParameter* parameter = nullptr;
        float restored = 0.0f;
        float heldByHost = 0.0f;
    };
    struct DueReports
    {
        void add(const DueReport& r) noexcept { items[count++] = r; }
        const DueReport* begin() const noexcept { return items.data(); }
        const DueReport* end() const noexcept { return items.data() + count; }
        std::array<DueReport, numParams> items{};
        size_t count = 0;
    };
    DueReports takeDueReports();
    void setHostStateRestored(bool restored) noexcept { hostStateRestored = restored; }
    void setJoltPreviousMode(int mode) noexcept { jolt.setJoltPreviousMode(mode); }

    // The audio callback's helpers reach the host through these.
    AudioThreadHost& asHost() noexcept { return *this; }
    void setNormalisedDeferred(Param p, float normalisedValue) override;
    void deferGesture(Param p, float realValue) override;
    void setJoltModeFromAudio(int mode, bool notifyHost) override;
    void rerollJoltFromAudio() override;

    BufferLoopPlayer player;
    juce::AudioFormatManager formatManager;
    CCLearnManager ccLearnManager;
    InstancePresetSlots instancePresets;
    juce::ValueTree defaultState;
    juce::AudioProcessorValueTreeState parameters;
    ActiveSlotFollower activeSlot{parameters, instancePresets};
    WindowRequests windowRequests;

    std::atomic<double> hostBpm{0.0};
    std::atomic<bool> hostTempoAvailable{false};
    std::atomic<bool> suppressEvenReslice{false};
    std::atomic<bool> hostStateRestored{false};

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

    void renderUpTo(juce::AudioBuffer<float>& buffer, int& rendered, int sample, struct BlockSettings& block);
    void rollBreakDice(struct BlockSettings& block, int stepSample);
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
    std::atomic<uint32_t> restoreGeneration{0};
    std::atomic<int> restoresRunning{0};
    // What the host heard from the message thread, under its own lock, never held while a
    // parameter is set; and the drain from which the host hears what a restore made due, under
    // the reader lock.
    juce::CriticalSection reportsLock;
    HostReportLedger hostReports;
    uint64_t tellReportsFromDrain = 0;
    struct ReportListener : juce::AudioProcessorListener
    {
        explicit ReportListener(VorloAudioProcessor& p) : processor(p) {}
        void audioProcessorParameterChanged(juce::AudioProcessor*, int index, float value) override;
        void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
        VorloAudioProcessor& processor;
    };
    ReportListener reportListener{*this};
    // Audio thread: the restore generation a block began in, and whether a block is running.
    uint32_t blockRestoreGeneration = 0;
    bool insideBlock = false;

    JoltModeController jolt;
    DeferredStepCount deferredStepCount{*this};
    DirectStepCount directStepCount{*this};
    BreakEffects breakEffects;
    OutputStage outputStage;
    CarriedTransport hostTransport;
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
    StepObserver* stepObserver = nullptr;
    double deviceSampleRate = 0.0;
    juce::CriticalSection loadedFileLock; // never taken by the audio thread
    juce::String lastLoadedFilePath;
    juce::String lastLoadedFileHash;
    juce::int64 lastLoadedFileSize = -1;

    // Last: it uses everything above, and goes first.
    std::unique_ptr<InstrumentSession> session;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(VorloAudioProcessor)
};
