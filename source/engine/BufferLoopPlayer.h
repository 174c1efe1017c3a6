#pragma once

#include "engine/AudioInstaller.h"
#include "engine/PlayerLock.h"
#include "engine/PlayerRecords.h"
#include "engine/PlayerRenderer.h"
#include "engine/PositionPublisher.h"

#include <vector>

// Plays slices of one loaded break through crossfading play heads, with a step sequencer, click-free
// buffer swaps, a granular time-stretch mode, a stutter and a tape stop. It composes one unit per
// job and keeps the operations through which the rest of the instrument talks to it. Its callers
// hold one of its faces: the view (readers), slice control (edits and triggers), the audio
// installer (loads and renders) or the renderer (the processor).
//
// Threads: the audio thread renders, applies the block's settings and plays steps and notes. Other
// threads edit the slice map, trigger slices, swap buffers and read snapshots. All state sits
// behind one lock; every holder other than the audio thread keeps it only for pointer and scalar
// exchanges and bounded copies: slice maps and buffers are immutable, shared and prepared before
// locking, and what the player lets go of is freed after unlocking (or, on the audio thread, in
// releaseRetiredBuffers() on another thread).
class BufferLoopPlayer final : public AudioInstaller, public PlayerRenderer, private Stutter::Restarter
{
public:
    using SharedBuffer = SharedAudioBuffer;
    using PlayHead = ::PlayHead;
    using VirtualCursor = ::VirtualCursor;
    using AlternateBufferEntry = BufferBank::AlternateBufferEntry;

    using SliceInfo = ::SliceInfo;
    using SlicePositionInfo = ::SlicePositionInfo;
    using VoiceSettings = ::VoiceSettings;
    using SequencerSettings = ::SequencerSettings;
    using EffectSettings = ::EffectSettings;
    using HeadView = ::HeadView;
    using PlaybackSnapshot = ::PlaybackSnapshot;
    using PlayPositions = ::PlayPositions;

    static constexpr int maxFadingHeads = Voice::maxFadingHeads;
    static constexpr int maxAlternateBuffers = BufferBank::maxAlternateBuffers;

    BufferLoopPlayer();

    //==============================================================================================
    // Rendering (PlayerRenderer: the processor, on the audio thread unless noted)

    // Device rate and crossfade lengths; the stutter volume ramp gets 100 ms at that rate.
    void prepare(double sampleRate, int maximumBlockSize) override;
    void releaseResources() override;
    // A load or a processor reset.
    void resetPlayback() override;
    void processBlock(juce::AudioBuffer<float>& output) override;
    void processBlock(juce::AudioBuffer<float>& output, int startSample, int numSamples) override;
    void applyVoiceSettings(const VoiceSettings& settings) override;
    void applySequencerAndEffectSettings(const SequencerSettings& sequencer,
                                         const EffectSettings& effects) override;
    void setTargetBpm(float bpm) override;
    void releaseNote() override;

    void setSequencerEnabled(bool enabled, bool resetPosition) override;
    void setSyncFlags(bool hostSyncActive, bool externalClockActive) override;
    void advanceSequencerStep() override;
    void triggerSequencerStepAtIndex(int step) override;
    int getCurrentStep() const override;
    void installStepOrder(const int* order, int count, bool useOrder, int numSteps) override;
    void setPendingStepOffset(int offset) override;
    bool consumeStepFired() override;
    int samplesUntilNextInternalStep() const override;
    bool drawsWithReplacement() const override;
    void seedRandom(std::uint32_t seed) override;
    bool isStutterActive() const override;
    bool isStutterFinished() const override;

    //==============================================================================================
    // Slice map and triggering (SliceControl; triggering is the renderer's too)

    // The audio thread re-slices only through VoiceSettings::evenSlices.
    void setSlicePositions(const std::vector<float>& positions) override;
    void moveSlicePosition(int index, float position) override;
    void resetSlicesEvenly(int count) override;
    void installSliceMap(SliceMap::Shared map) override;
    void triggerSlice(int sliceIndex, bool forceRestart) override;

    //==============================================================================================
    // Buffers (AudioInstaller: message thread)

    void smoothSwapToNewBuffer(SharedBuffer newAudio, const SliceInfo& sliceInfo, int sliceIndex,
                               float fraction) override;
    // Copies `newAudio` outside the lock, then swaps it in as above.
    void smoothSwapToNewBuffer(const juce::AudioBuffer<float>& newAudio, const SliceInfo& sliceInfo,
                               int sliceIndex, float fraction);
    void restoreOriginalBuffer() override;
    void installRenderedBuffer(SharedBuffer render) override;
    // Also sets originalBuffer unless a stretched buffer is active, and clears the stretched flag.
    // The tape stop is left as it is, as by every swap: it follows its switch, so new audio neither
    // restarts a stop that is under way nor skips the spin-up after it.
    void installBuffer(SharedBuffer audio, double sampleRate) override;
    void setOriginalBuffer(SharedBuffer audio) override;
    void setStretchedBufferActive(bool active) override;
    void releaseRetiredBuffers() override;

    //==============================================================================================
    // Reads (PlayerView: any thread)

    PlayPositions getPlayPositions() const noexcept override { return publisher.read(); }
    PlaybackSnapshot getPlaybackSnapshot() const override;
    std::vector<float> getSlicePositions() const override;
    SliceMap::Shared getSliceMap() const override;
    int getNumSlices() const override;
    SlicePositionInfo getCurrentSlicePositionInfo() const override;
    double getCurrentSliceMilliseconds() const override;
    std::vector<int> getSequenceOrder() const override;
    SharedBuffer getBuffer() const override;
    SharedBuffer getOriginalBuffer() const override;
    int getBufferLength() const override;
    double getSourceSampleRate() const override;

private:
    // For reads. Everything that changes the player holds a ChangeGuard, which publishes the play
    // positions before it lets go, except the settings the audio thread hands over before every
    // block (BlockSettingsGuard): the block's render publishes right after them.
    using Guard = std::lock_guard<PlayerLock>;
    using BlockSettingsGuard = Guard;
    class ChangeGuard
    {
    public:
        explicit ChangeGuard(BufferLoopPlayer& owner) noexcept : player(owner) { player.lock.lock(); }
        ~ChangeGuard()
        {
            player.publisher.update(player.voice, player.stretcher, player.bank, *player.slices);
            player.lock.unlock();
        }
        ChangeGuard(const ChangeGuard&) = delete;
        ChangeGuard& operator=(const ChangeGuard&) = delete;

    private:
        BufferLoopPlayer& player;
    };

    // Everything below expects the lock to be held.
    int numSlicesLocked() const noexcept { return slices->numSlices(); }
    Stutter::Scene stutterScene() noexcept { return {voice, bank, stretcher, headRateGain}; }
    void resetPanIfBraindanceInactive() noexcept { stutter.centreUnlessPanning(voice, stretcher); }

    // Settings and slice edits
    void installSliceMapLocked(SliceMap::Shared map, ReleaseList* released);
    void updateActiveSliceBoundsAfterEdit();
    void setReverseLocked(bool shouldReverse);
    void setPlaybackModeLocked(PlaybackMode newMode);
    void setTimestretchEnabledLocked(bool on);

    // Triggering
    void triggerSliceLocked(int sliceIndex, bool forceRestart);
    void restartSlice(int sliceIndex) noexcept override { triggerSliceLocked(sliceIndex, true); }
    float computeBraindancePanForNewHead(bool stutterActiveNow, bool timestretchActiveNow);

    // Rendering and the sequencer's drives
    void startStepSlice(int sliceIndex);
    void renderRangeLocked(juce::AudioBuffer<float>& output, int startSample, int numSamples,
                           double sourceRate);
    void renderSegment(juce::AudioBuffer<float>& output, int start, int end, double baseIncrement,
                       double grainIncrement, int blockStart, int blockLength, float tapeGainFrom,
                       float tapeGainTo);
    void drawWithGenerator(void (*draw)(std::mt19937&, void*), void* context) override;

    // Buffers
    void resetPlaybackStateLocked();
    int retireMainBuffer(SharedBuffer incoming, ReleaseList& released);
    void restoreProcedure(SharedBuffer incoming, ReleaseList& released);

    mutable PlayerLock lock;
    PositionPublisher publisher;

    BufferBank bank;
    SliceMap::Shared slices;
    Voice voice;
    StepSequencer sequencer;
    GrainStretcher stretcher;
    Stutter stutter;
    TapeStop tapeStop;

    double deviceSampleRate = 44100.0;
    float rate = 1.0f;
    bool reverse = false;
    PlaybackMode playbackMode = PlaybackMode::looping;
    float sourceBpm = 120.0f;
    float targetBpm = 120.0f;
    RateGain headRateGain;
};
