#pragma once

#include "engine/BufferBank.h"
#include "engine/GrainStretcher.h"
#include "engine/PlayHead.h"
#include "engine/PlayerLock.h"
#include "engine/PublishedValue.h"
#include "engine/SliceMap.h"
#include "engine/StepSequencer.h"
#include "engine/Stutter.h"
#include "engine/TapeStop.h"
#include "engine/Voice.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <vector>

// Plays slices of one loaded break through crossfading play heads, with a step sequencer, click-free
// buffer swaps, a granular time-stretch mode, a stutter and a tape stop. It composes one unit per
// job and keeps the operations through which the rest of the instrument talks to it.
//
// Threads: the audio thread renders, applies the block's settings and plays steps and notes. Other
// threads edit the slice map, trigger slices, swap buffers and read snapshots. All state sits
// behind one lock; every holder other than the audio thread keeps it only for pointer and scalar
// exchanges and bounded copies: slice maps and buffers are immutable, shared and prepared before
// locking, and what the player lets go of is freed after unlocking (or, on the audio thread, in
// releaseRetiredBuffers() on another thread).
class BufferLoopPlayer
{
public:
    using SharedBuffer = SharedAudioBuffer;
    using PlayHead = ::PlayHead;
    using VirtualCursor = ::VirtualCursor;
    using AlternateBufferEntry = BufferBank::AlternateBufferEntry;

    struct SliceInfo
    {
        std::vector<float> positions;
        double sampleRate = 0.0; // 0 or less keeps the current rate
    };

    struct SlicePositionInfo
    {
        int sliceIndex = -1;
        float fraction = 0.0f;
        bool valid = false;
    };

    // The voice's settings for a block; applied before the sequencer is driven.
    struct VoiceSettings
    {
        float rate = 1.0f; // 0.1 to 4
        bool reverse = false;
        int evenSlices = 0;             // above 0: re-slice evenly into this many when the count differs
        float crossfadeSeconds = 0.03f; // 0 to 5
        PlaybackMode mode = PlaybackMode::looping;
        float sourceBpm = 120.0f;          // 20 to 300
        float stretch = 1.0f;              // "stretch": cursor speed 1 / stretch above 1
        float grainRate = 1000.0f / 30.0f; // "stretchRate" in Hz
        bool timestretch = false;
        float timestretchBraindance = 0.0f; // percent
    };

    // The sequencer's settings for a block; applied after the sequencer was driven.
    struct SequencerSettings
    {
        int numSteps = 8;            // 1 to 32
        double stepDuration = 1.0;   // half-beats, 0.25 to 16
        double swing = 0.0;          // fraction, 0 to 0.5
        bool randomizeOrder = false; // "sequencerRandomize" switched on in this block
        bool withReplacement = false;
    };

    // The effects' settings for a block; applied with the sequencer's.
    struct EffectSettings
    {
        // The sequencer was switched off in this block: the time-stretch mode goes off and a
        // stutter stops at once.
        bool sequencerSwitchedOff = false;
        bool stutterRequested = false;
        Stutter::Settings stutter;
        TapeStop::Settings tapeStop;
    };

    // One head as a window draws it.
    struct HeadView
    {
        PlayHead head;
        float fadeProgress = 0.0f; // of its fade in or out, 0 to 1 (1 while playing)
        int crossfadeSamples = 0;
    };

    static constexpr int maxFadingHeads = Voice::maxFadingHeads;
    static constexpr int maxAlternateBuffers = BufferBank::maxAlternateBuffers;

    // A copy of the playback state, bounded in size, for the window and for tests.
    struct PlaybackSnapshot
    {
        bool playing = false;
        int currentSlice = -1;
        SlicePositionInfo position;
        SliceBounds activeSliceBounds;
        EnvelopeState envelope = EnvelopeState::silent;
        float envelopeGain = 0.0f;
        HeadView current;
        std::array<HeadView, maxFadingHeads> fading{};
        int numFading = 0;
        std::array<VirtualCursor, 2> cursors{};
        int activeCursor = 0;
        bool cursorsCrossfading = false;

        bool reverse = false;
        PlaybackMode mode = PlaybackMode::looping;
        bool timestretch = false;
        float stretchSpeed = 1.0f;
        int grainSamples = 0;
        int crossfadeSamples = 0;
        float rate = 1.0f;
        float sourceBpm = 120.0f;
        float targetBpm = 120.0f;
        RateGain headRateGain;

        bool sequencerEnabled = false;
        int currentStep = 0;
        int numSteps = 0;
        bool usesStepOrder = false;
        bool skipsNextStep = false;
        double samplesToNextStep = 0.0;
        double stepDuration = 1.0; // half-beats
        double swing = 0.0;        // fraction

        bool stutterActive = false;
        bool stutterFinished = false;
        int stutterRepeats = 0;
        float stutterVolumeTarget = 1.0f;
        double stutterIntervalSamples = 0.0;
        int stutterCrossfadeSamples = 0;
        Stutter::Settings stutterSettings;
        float timestretchBraindance = 0.0f;

        float tapeSpeed = 1.0f;
        float tapeGain = 1.0f;
        bool tapeStopped = false;
        TapeStop::Settings tapeStopSettings;

        int bufferLength = 0;
        double sourceSampleRate = 0.0;
        int alternateBuffers = 0;
        std::array<int, maxAlternateBuffers> alternateIds{};
        bool stretchedBufferActive = false;
    };

    // What the window draws 30 times a second: published whenever the player changes and read
    // without the lock, so the refresh never makes the audio thread wait.
    struct PlayPositions
    {
        bool playing = false; // and something loaded
        int bufferLength = 0;
        SlicePositionInfo position;
        HeadView current;
        int numFading = 0;
        HeadView newestFading; // the first fading head, when there is one
        std::array<VirtualCursor, 2> cursors{};
        int activeCursor = 0;
    };

    BufferLoopPlayer();

    //==============================================================================================
    // Set-up and rendering (audio thread unless noted)

    // Device rate and crossfade lengths; the stutter volume ramp gets 100 ms at that rate.
    void prepare(double sampleRate, int maximumBlockSize);
    // Silences without touching settings.
    void releaseResources();
    // Silences and clears all playback state (a load, a processor reset); settings stay.
    void resetPlayback();

    // Adds one block of output into `output`. The range form renders only [startSample,
    // startSample + numSamples), so a caller can split a block at events (MIDI notes, clock steps).
    void processBlock(juce::AudioBuffer<float>& output);
    void processBlock(juce::AudioBuffer<float>& output, int startSample, int numSamples);

    void applyVoiceSettings(const VoiceSettings& settings);
    void applySequencerAndEffectSettings(const SequencerSettings& sequencer, const EffectSettings& effects);
    void setTargetBpm(float bpm);
    // Pitch-preserve mode: the main buffer holds a render at the target tempo (tempo ratio 1).
    void setStretchedBufferActive(bool active);

    //==============================================================================================
    // Slice map and triggering (any thread)

    // Edits make the new map before locking, so they may allocate: the audio thread re-slices only
    // through VoiceSettings::evenSlices.
    void setSlicePositions(const std::vector<float>& positions);
    // Moves one boundary, kept between its neighbours; the slice count stays. Out-of-range indices
    // are ignored.
    void moveSlicePosition(int index, float position);
    void resetSlicesEvenly(int count);
    std::vector<float> getSlicePositions() const;
    SliceMap::Shared getSliceMap() const;
    int getNumSlices() const;
    SlicePositionInfo getCurrentSlicePositionInfo() const;
    // Length of the playing slice in milliseconds of source audio; -1 when nothing plays.
    double getCurrentSliceMilliseconds() const;
    void triggerSlice(int sliceIndex, bool forceRestart);
    // A note-off in "note on + off" mode: fades the voice out.
    void releaseNote();

    PlaybackSnapshot getPlaybackSnapshot() const;
    // Any thread, lock-free: the positions as of the last change (the last block while playing).
    PlayPositions getPlayPositions() const noexcept { return publishedPositions.read(); }

    //==============================================================================================
    // Step sequencer (audio thread: the processor's host and MIDI clock drives)

    void setSequencerEnabled(bool enabled, bool resetPosition);
    void setSyncFlags(bool hostSyncActive, bool externalClockActive);
    void advanceSequencerStep();
    void triggerSequencerStepAtIndex(int step);
    int triggerSequencerStepAtIndexInternal(int step);
    void regenerateSequenceOrder();
    int getCurrentStep() const;
    // A JOLT pattern: the step order (used or not) and the step count, as they are.
    void installStepOrder(const int* order, int count, bool useOrder, int numSteps);
    // The installed or drawn step order (empty in plain order), for the window's MIDI export.
    std::vector<int> getSequenceOrder() const;
    // A jump of the break effects: added once to the next step's slice.
    void setPendingStepOffset(int offset);
    // True once for every step that chose a slice since the last call.
    bool consumeStepFired();
    // Whole samples until the internal clock's next step (0: due at the next rendered sample); -1
    // while the clock does not run. A caller that splits its block there sees each step fire at the
    // start of a render call.
    int samplesUntilNextInternalStep() const;
    bool drawsWithReplacement() const;
    // Runs `draw(generator)` with the player's random generator, under its lock.
    template <typename Draw> void drawRandom(Draw&& draw)
    {
        const std::lock_guard<PlayerLock> hold(lock);
        draw(sequencer.generator());
    }
    void seedRandom(std::uint32_t seed);

    bool isStutterActive() const;
    // The requested stutter played all its repeats (the processor switches the request off).
    bool isStutterFinished() const;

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
    // buffer is active, sample rate; clears the stretched flag and every playback, cursor and
    // stutter runtime state. The tape stop is left as it is, as by every swap: it follows its
    // switch, so new audio neither restarts a stop that is under way nor skips the spin-up after it.
    void installBuffer(SharedBuffer audio, double sampleRate);
    void setOriginalBuffer(SharedBuffer audio);

    // Shared references for readers that work without the lock (waveform view, analysis copies).
    SharedBuffer getBuffer() const;
    SharedBuffer getOriginalBuffer() const;
    int getBufferLength() const;
    double getSourceSampleRate() const;

    // Frees what the audio thread has let go of. Call regularly from a non-audio thread.
    void releaseRetiredBuffers();

    void setTimestretchEnabled(bool on);
    void advanceVirtualCursor(int cursorIndex, double increment, bool unbounded);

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
            // While nothing plays the window shows nothing, so one publish of that is enough.
            const bool shown = player.voice.isPlaying() && player.bank.mainLength() > 0;
            if (shown || player.publishedPlaying)
                player.publishPlayPositionsLocked(shown);
            player.lock.unlock();
        }
        ChangeGuard(const ChangeGuard&) = delete;
        ChangeGuard& operator=(const ChangeGuard&) = delete;

    private:
        BufferLoopPlayer& player;
    };

    HeadView headViewLocked(const PlayHead& head) const noexcept;
    void publishPlayPositionsLocked(bool shown) noexcept;

    // Everything below expects the lock to be held.
    int numSlicesLocked() const noexcept { return slices->numSlices(); }
    SlicePositionInfo positionInfoLocked() const noexcept;
    void installSliceMapLocked(SliceMap::Shared map, ReleaseList* released);
    void updateActiveSliceBoundsAfterEdit();
    void resetPlaybackStateLocked();

    void setReverseLocked(bool shouldReverse);
    void setPlaybackModeLocked(PlaybackMode newMode);
    void setTimestretchEnabledLocked(bool on);
    void setTimestretchBraindanceLocked(float percent);

    void triggerSliceLocked(int sliceIndex, bool forceRestart);
    void triggerSequencerSlice(int sliceIndex);
    void setSequencerEnabledLocked(bool enabled, bool resetPosition);
    int sequencerSliceForStep(int step);
    void playSequencerStep(int step);
    void beginFreshHead(PlayHead& head, float regionStart, float regionEnd, bool wrap) const noexcept;
    float computeBraindancePanForNewHead(bool stutterActiveNow, bool timestretchActiveNow);
    void resetPanIfBraindanceInactive() noexcept;

    void renderRangeLocked(juce::AudioBuffer<float>& output, int startSample, int numSamples,
                           double sourceRate);
    void renderSegment(juce::AudioBuffer<float>& output, int start, int end, double baseIncrement,
                       double grainIncrement, int blockStart, int blockLength, float tapeGainFrom,
                       float tapeGainTo);
    Voice::EdgeRules edgeRules() const noexcept;
    void runSequencerStepIfDue();
    void startGrain();
    void grainSteps(int count, double grainIncrement, int crossfade);

    void handleStutterStartAndEnd();
    void handleStutterRepeat();
    void restoreHeadsAfterStutter();
    void endStutter();
    void cancelStutterLocked();
    void setStutterRequestedLocked(bool requested);

    int retireMainBuffer(SharedBuffer incoming, ReleaseList& released);
    void collectUnusedAlternates() noexcept;
    void restoreProcedure(SharedBuffer incoming, ReleaseList& released);

    mutable PlayerLock lock;
    PublishedValue<PlayPositions> publishedPositions;
    bool publishedPlaying = false;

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
