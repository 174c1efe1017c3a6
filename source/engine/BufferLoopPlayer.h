#pragma once

#include "engine/BufferReleasePool.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <memory>
#include <random>
#include <vector>

// Plays slices of one loaded break through crossfading play heads, with a step sequencer, click-free
// buffer swaps, a granular time-stretch mode, a stutter and a tape stop.
//
// Threads: every public operation takes `lock` (recursive). The audio thread holds it for the whole of
// processBlock; other threads hold it only for short exchanges. Audio buffers are shared, immutable
// and prepared by the caller, so installing one never copies samples under the lock; buffers the
// audio thread stops using go to a release pool that releaseRetiredBuffers() empties on another thread.
// Fields are public because the processor writes its settings into them under the lock.
class BufferLoopPlayer
{
public:
    using SharedBuffer = std::shared_ptr<const juce::AudioBuffer<float>>;

    struct SliceInfo
    {
        std::vector<float> positions;
        double sampleRate = 0.0; // 0 or less keeps the current rate
    };

    struct PlayHead
    {
        double position = 0.0;
        float sliceStart = 0.0f;
        float sliceEnd = 1.0f;
        bool reverse = false;
        bool bounced = false;
        bool wrapWholeBuffer = false;
        int state = 0; // 0 fading in, 1 playing, 2 fading out
        int fadeCounter = 0;
        float rateMultiplier = 1.0f;
        float gain = 1.0f;
        int crossfadeOverride = -1;
        float pan = 0.0f;
        float gainLeft = 1.0f;
        float gainRight = 1.0f;
        int bufferId = 0; // 0: main buffer, else an alternate buffer's id
    };

    struct AlternateBufferEntry
    {
        SharedBuffer buffer;
        double sampleRate = 44100.0;
        int id = 0;
    };

    struct VirtualCursor
    {
        double position = 0.0;
        float sliceStart = 0.0f;
        float sliceEnd = 1.0f;
        bool active = false;
        bool reverse = false;
    };

    struct SliceBounds
    {
        float start = 0.0f;
        float end = 1.0f;
    };

    struct RateGain
    {
        float rateMultiplier = 1.0f;
        float gain = 1.0f;
    };

    struct SlicePositionInfo
    {
        int sliceIndex = -1;
        float fraction = 0.0f;
        bool valid = false;
    };

    // Bounds on per-block work: when full, the most-faded head (or the oldest retired buffer) goes.
    static constexpr int maxFadingHeads = 32;
    static constexpr int maxAlternateBuffers = 16;
    // Storage reserved up front so slice maps and step orders of usual sizes never allocate.
    static constexpr int reservedSliceEntries = 1025;
    static constexpr int reservedSequenceSteps = 1024;

    BufferLoopPlayer();

    //==============================================================================================
    // Set-up and rendering (audio thread unless noted)

    // Device rate and crossfade lengths; the stutter volume ramp gets 100 ms at that rate.
    void prepare(double sampleRate, int maximumBlockSize);
    // Silences without touching settings.
    void releaseResources();

    // Adds one block of output into `output`. The range form renders only [startSample,
    // startSample + numSamples), so a caller can split a block at events (MIDI notes, clock steps).
    void processBlock(juce::AudioBuffer<float>& output);
    void processBlock(juce::AudioBuffer<float>& output, int startSample, int numSamples);

    // Caller holds the lock.
    void resetPlaybackStateUnlocked();

    juce::CriticalSection& getLock() noexcept { return lock; }

    //==============================================================================================
    // Slice map and triggering

    void setSlicePositions(const std::vector<float>& positions);
    void resetSlicesEvenly(int count);
    std::vector<float> getSlicePositions() const;
    int getNumSlices() const;
    SlicePositionInfo getCurrentSlicePositionInfo() const;
    void triggerSlice(int sliceIndex, bool forceRestart);
    void updateCrossfadeSamples();
    void updateActiveSliceBoundsAfterEdit();

    float getSampleFromPlayHead(const PlayHead& head, int channel, bool wholeBuffer) const;
    int getEffectiveCrossfadeSamples(const PlayHead& head) const;
    void advancePlayHead(PlayHead& head, double increment, bool fading);
    float computeBraindancePanForNewHead(bool stutterActiveNow, bool timestretchActiveNow);
    void resetPanIfBraindanceInactive();

    //==============================================================================================
    // Settings written by the processor each block (each takes the lock; values are clamped)

    void setRate(float newRate);
    // A change while a slice sounds crossfades into the other direction.
    void setReverse(bool shouldReverse);
    // 0 looping, 1 one-shot slice, 2 one-shot sample, 3 ping-pong; a change while a slice sounds
    // crossfades into the new mode's bounds. Out-of-range values mean looping.
    void setPlaybackMode(int mode);
    // Maps the "playbackMode" choice index (0..3) to the player's mode.
    static int playbackModeFromChoiceIndex(int choiceIndex) noexcept;
    void setCrossfadeSeconds(float seconds);
    void setSourceBpm(float bpm);
    void setTargetBpm(float bpm);
    void setStretchedBufferActive(bool active);

    // A note-off in "note on + off" mode: fades the voice out.
    void releaseNote();

    //==============================================================================================
    // Step sequencer

    void setSequencerEnabled(bool enabled, bool resetPosition);
    void regenerateSequenceOrder();
    int triggerSequencerStepAtIndexInternal(int step);
    void triggerSequencerSlice(int sliceIndex);
    void advanceSequencerStep();
    void triggerSequencerStepAtIndex(int step);

    // Step count with its upkeep: regenerates a used random order, keeps currentStep in range.
    void setSequencerNumSteps(int steps);
    void setStepDuration(double halfBeats);
    void setSwingAmount(double fraction);
    void setWithReplacement(bool shouldDrawWithReplacement);
    // Copies an order into reserved storage (no allocation for usual sizes).
    void setSequenceOrder(const std::vector<int>& order, bool useOrder);
    // Regenerates the random order, uses it and restarts at step 0 ("sequencerRandomize" edge).
    void randomizeSequenceOrder();

    //==============================================================================================
    // Buffers and time-stretch (message thread)

    // Installs new audio with a crossfade at the given slice and fraction. The caller owns and
    // prepared the buffer; only ownership changes under the lock.
    void smoothSwapToNewBuffer(SharedBuffer newAudio, const SliceInfo& sliceInfo, int sliceIndex,
                               float fraction);
    // Copies `newAudio` outside the lock, then swaps it in as above.
    void smoothSwapToNewBuffer(const juce::AudioBuffer<float>& newAudio, const SliceInfo& sliceInfo,
                               int sliceIndex, float fraction);
    void restoreOriginalBuffer();
    // Installs a pitch-preserved render: crossfaded while playing, plainly otherwise. The slice map,
    // originalBuffer and sourceSampleRate stay.
    void installRenderedBuffer(SharedBuffer render);
    // A new file while nothing plays (or a state restore): buffer, originalBuffer unless a stretched
    // buffer is active, sample rate; clears the stretched flag and every playback, cursor, stutter and
    // tape-stop runtime state.
    void installBuffer(SharedBuffer audio, double sampleRate);
    void setOriginalBuffer(SharedBuffer audio);

    // Shared references for readers that work without the lock (waveform view, analysis copies).
    SharedBuffer getBuffer() const;
    SharedBuffer getOriginalBuffer() const;
    int getBufferLength() const;

    // Frees buffers the audio thread has retired. Call regularly from a non-audio thread.
    void releaseRetiredBuffers();

    void setTimestretchEnabled(bool on);
    void advanceVirtualCursor(int cursorIndex, double increment, bool unbounded);
    // "stretch" parameter: cursor speed 1 / stretch above 1, else 1.
    void setStretch(float stretch);
    // "stretchRate" parameter in Hz: grain length 1000 / rate ms above 1 Hz, else 1000 ms.
    void setGrainRate(float grainsPerSecond);
    void setTimestretchBraindance(float percent);

    //==============================================================================================
    // Stutter and tape stop

    // The "stutterEnabled" switch: withdrawing it ends a running stutter at the next block.
    void setStutterRequested(bool requested);
    void setStutterTimes(int times);
    void setStutterRate(float repeatsPerBeat);
    void setStutterVolumes(float startDb, float endDb);
    void setStutterPitches(float startSemitones, float endSemitones);
    void setStutterXfadeMs(float ms);
    void setStutterBraindance(float percent);
    // Stops a running or finished stutter at once (sequencer switched off).
    void cancelStutter();
    bool isStutterActive() const;

    void setTapeStopEngaged(bool engaged);
    void setTapeStopTimes(float onMs, float offMs);

    //==============================================================================================
    // State. Guarded by `lock`; read and write only while holding it.

    SharedBuffer buffer;
    double sourceSampleRate = 44100.0;
    double deviceSampleRate = 44100.0;
    std::vector<float> slicePositions;
    int numSlices = 8;
    int currentSlice = -1;
    SliceBounds activeSliceBounds;
    PlayHead currentHead;
    std::vector<PlayHead> fadingHeads;
    bool isPlaying = false;
    float rate = 1.0f;
    bool reverse = false;
    int playbackMode = 0;
    float crossfadeSeconds = 0.03f;
    int crossfadeSamples = 128;
    float sourceBpm = 120.0f;
    float targetBpm = 120.0f;
    bool stretchedBufferActive = false;
    RateGain headRateGain;
    int envelopeState = 0; // 0 silent, 1 fading in, 2 open, 3 fading out
    float envelopeGain = 0.0f;
    int envelopeCounter = 0;
    bool noteReleased = false;

    // Sequencer
    bool skipNextSequencerStep = false;
    bool sequencerEnabled = false;
    bool hostSyncActive = false;
    bool externalClockActive = false;
    int sequencerNumSteps = 8;
    double stepDuration = 1.0;
    double swingAmount = 0.0;
    bool useSequenceOrder = false;
    bool withReplacement = false;
    std::vector<int> sequenceOrder;
    int pendingStepOffset = 0;
    int currentStep = 0;
    double samplesToNextStep = 0.0;
    double stepSamples = 0.0;
    double beatSamples = 0.0;
    std::mt19937 rng;
    std::atomic<bool> stepFired{false};

    // Buffers and time-stretch
    SharedBuffer originalBuffer;
    std::vector<AlternateBufferEntry> alternateBuffers;
    int nextAlternateBufferId = 1;
    bool timestretchEnabled = false;
    float stretchSpeed = 1.0f;
    float grainMs = 30.0f;
    int grainSamples = 1;
    float timestretchBraindance = 0.0f;
    bool timestretchPanSide = false;
    VirtualCursor virtualCursors[2];
    int activeCursor = 0;
    bool cursorCrossfadeActive = false;
    int cursorCrossfadeCounter = 0;
    int grainCounter = 0;

    // Stutter
    bool stutterRequested = false;
    int stutterTimes = 1;
    float stutterRate = 4.0f;
    float stutterVolStartDb = 0.0f;
    float stutterVolEndDb = 0.0f;
    float stutterPitchStart = 0.0f;
    float stutterPitchEnd = 0.0f;
    float stutterXfadeMs = 30.0f;
    float stutterBraindance = 0.0f;
    bool stutterActive = false;
    bool stutterFinished = false;
    bool stutterPanSide = false;
    int stutterRepeatCount = 0;
    double stutterIntervalSamples = 0.0;
    double stutterCountdown = 0.0;
    int stutterCrossfadeSamples = 0;
    double stutterSavedPosition = 0.0;
    bool stutterSavedReverse = false;
    RateGain stutterSavedRateGain;
    bool savedTimestretchEnabled = false;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> stutterVolume;

    // Tape stop
    bool tapeStopEngaged = false;
    float tapeStopOnMs = 300.0f;
    float tapeStopOffMs = 300.0f;
    float tapeSpeed = 1.0f;
    float tapeGain = 1.0f;
    float tapeSavedGain = 1.0f;
    bool tapeStopped = false;

private:
    struct ReadRange
    {
        int lo = 0;
        int hi = 0;
    };

    struct ReadPoints
    {
        int im1 = 0, i0 = 0, i1 = 0, i2 = 0;
        float t = 0.0f;
        bool valid = false;
    };

    const juce::AudioBuffer<float>* findBuffer(int bufferId) const noexcept;
    int bufferLength() const noexcept { return buffer->getNumSamples(); }
    ReadRange sliceRange(float start, float end, int length) const noexcept;
    ReadPoints readPoints(const juce::AudioBuffer<float>& source, const PlayHead& head,
                          bool wholeBuffer) const noexcept;
    static float interpolate(const juce::AudioBuffer<float>& source, int channel,
                             const ReadPoints& points) noexcept;
    float readSample(const juce::AudioBuffer<float>& source, const PlayHead& head, int channel,
                     bool wholeBuffer) const noexcept;

    // Every hand-over goes through here: the copy fades out from the gain it had (a head still
    // fading in starts its fade-out part-way), and the list stays within maxFadingHeads.
    void pushFadingHead(const PlayHead& head);
    // Points a head at a new region, fading in from its start with the current direction and head settings.
    void beginFreshHead(PlayHead& head, float regionStart, float regionEnd, bool wrap) const noexcept;
    void removeFinishedFadingHeads();
    void applyPan(PlayHead& head, float pan) const noexcept;
    void setupCursorForTrigger(float start, float end, bool wasPlaying);

    void renderSegment(juce::AudioBuffer<float>& output, int start, int end, double baseIncrement,
                       double grainIncrement, int blockStart, int blockLength, float tapeGainFrom,
                       float tapeGainTo);
    void runSequencerStepIfDue();
    int samplesUntilNextStep() const noexcept;
    bool internalClockRuns() const noexcept;
    double swungStepLength(int nextStep) const noexcept;
    void updateStepTiming();

    // Moves the main buffer into the alternates; returns its id, or 0 when it was empty (not kept).
    int retireMainBuffer(std::vector<SharedBuffer>& toRelease);
    void collectUnusedAlternates() noexcept;
    bool bufferIdInUse(int id) const noexcept;
    void makeRoomForAlternate(std::vector<SharedBuffer>& toRelease);
    void drainReleasePool(std::vector<SharedBuffer>& toRelease);
    void restoreProcedure(SharedBuffer incoming, std::vector<SharedBuffer>& toRelease);
    static std::vector<SharedBuffer> makeReleaseList();
    void grainStep(double grainIncrement);
    void moveCursor(int cursorIndex, double increment, bool unbounded); // advanceVirtualCursor, lock held

    void advanceTapeStop(int numSamples);
    void handleStutterStartAndEnd();
    void handleStutterRepeat();
    void restoreHeadsAfterStutter();
    void endStutter();

    mutable juce::CriticalSection lock;
    BufferReleasePool releasePool;
    std::vector<int> shuffleScratch;
};
