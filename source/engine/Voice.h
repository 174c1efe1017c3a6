#pragma once

#include "engine/BufferBank.h"
#include "engine/PlayHead.h"
#include "engine/SliceMap.h"

#include <array>

// The play heads and their envelopes: the current head, the heads fading out behind it, the voice
// envelope that gates the output, and the crossfade lengths. Renders heads in runs of samples in
// which nothing but the heads themselves changes, so the work per sample is the read, the
// interpolation and the gains.
class Voice
{
public:
    static constexpr int maxFadingHeads = 32;
    // Output channels beyond this many stay silent (the instrument has a mono or stereo output).
    static constexpr int maxMixChannels = 16;
    // Longest run mixed at once (the size of the mixing scratch).
    static constexpr int maxRunLength = 256;

    // What the edges of the current head obey while it plays.
    struct EdgeRules
    {
        PlaybackMode mode = PlaybackMode::looping;
        bool stutterActive = false;
        double stutterSavedPosition = 0.0;
        bool timestretch = false;
        bool sequencerEnabled = false;
    };

    // Per-sample output gain of a run, filled by the owner before the run is written out.
    using GainRun = std::array<float, maxRunLength>;

    // What a reader sees of the voice; the heads are read one by one.
    struct State
    {
        bool playing = false;
        int currentSlice = -1;
        SliceBounds activeBounds;
        EnvelopeState envelope = EnvelopeState::silent;
        float envelopeGain = 0.0f;
        int crossfadeSamples = 0; // the default length
        int numFading = 0;
    };
    State state() const noexcept
    {
        return {playing, slice, active, envelope, envelopeLevel, defaultCrossfade, numFading};
    }

    void prepare(double deviceSampleRate) noexcept;
    // Silences and forgets every head; settings stay.
    void reset(bool wrapWholeBuffer) noexcept;

    //==============================================================================================
    // Crossfade lengths

    void setCrossfadeSeconds(float seconds) noexcept;
    int crossfadeSamples() const noexcept { return defaultCrossfade; }
    // Never longer than the head's region, never shorter than one millisecond.
    int effectiveCrossfade(const PlayHead& head, const BufferBank& bank) const noexcept;

    //==============================================================================================
    // Heads

    PlayHead& current() noexcept { return head; }
    const PlayHead& current() const noexcept { return head; }
    int fadingCount() const noexcept { return numFading; }
    const PlayHead& fading(int index) const noexcept { return fadingHeads[static_cast<size_t>(index)]; }
    template <typename F> void forEachFading(F&& f) noexcept
    {
        for (int i = 0; i < numFading; ++i)
            f(fadingHeads[static_cast<size_t>(i)]);
    }

    // Every hand-over goes through here: the copy fades out from the gain it had (a head still
    // fading in starts its fade-out part-way); when the list is full the most-faded head goes.
    void pushFading(const PlayHead& copy, const BufferBank& bank) noexcept;
    // Pushes the current head when it is sounding.
    void handOverCurrent(const BufferBank& bank) noexcept
    {
        if (head.isSounding())
            pushFading(head, bank);
    }
    void dropFadingReading(int bufferId) noexcept;
    bool readsBuffer(int bufferId) const noexcept;

    // Starts a slice as a sequencer step does: the current head hands over and restarts at the
    // slice's edge, keeping its pan, channel gains and buffer; the envelope opens unless it is open.
    void startStep(int sliceIndex, SliceBounds bounds, bool reverse, RateGain rateGain,
                   const BufferBank& bank) noexcept;
    // The slice's bounds were edited: the heads move into them (the current head only while
    // playing), bouncing or restarting with a crossfade where a jump would click.
    void followEditedBounds(SliceBounds bounds, PlaybackMode mode, const BufferBank& bank) noexcept;
    // Where the current head is within its slice of `map` (valid only while playing a slice).
    SlicePositionInfo positionInfo(const SliceMap& map, int bufferLength) const noexcept;

    //==============================================================================================
    // Voice state

    bool isPlaying() const noexcept { return playing; }
    void setPlaying(bool on) noexcept { playing = on; }
    int currentSlice() const noexcept { return slice; }
    void setCurrentSlice(int index) noexcept { slice = index; }
    SliceBounds activeBounds() const noexcept { return active; }
    void setActiveBounds(SliceBounds bounds) noexcept { active = bounds; }

    EnvelopeState envelopeState() const noexcept { return envelope; }
    // Fades in from silence (a fade already in or open stays).
    void openEnvelope() noexcept;
    void openEnvelopeIfClosing() noexcept;
    void releaseEnvelope() noexcept;
    // Stops at once, without a fade.
    void silence() noexcept;

    //==============================================================================================
    // Rendering (audio thread)

    // Mixes up to `length` samples of every head into the scratch, advancing them by `increment`
    // per sample. Returns the samples mixed: fewer when the current head reached an edge at the
    // last of them, which finishEdge() then handles.
    int mixRun(int length, double increment, const EdgeRules& rules, const BufferBank& bank,
               int numChannels) noexcept;
    // Samples the envelope can be stepped by stepEnvelope (its fade length is the current head's
    // crossfade); 0 when it closes on the next sample, which stepEnvelopeOnce() then does.
    int envelopeRunLimit(int crossfade) const noexcept;
    // One sample of the envelope, closing it (and stopping the voice) at the end of a fade-out.
    void stepEnvelopeOnce(int crossfade) noexcept;
    // Steps the envelope over a run and writes its gain per sample into `gains`.
    void stepEnvelope(int length, int crossfade, GainRun& gains) noexcept;
    // Adds the mixed run times its gains into the output.
    void writeRun(float* const* output, int numChannels, int start, int length,
                  const GainRun& gains) const noexcept;
    // Applies the edge the last run stopped at (loop, bounce, one-shot end).
    void finishEdge(const EdgeRules& rules, const BufferBank& bank) noexcept;
    bool edgePending() const noexcept { return pendingEdge; }
    void removeFinishedFading(const BufferBank& bank) noexcept;

private:
    void stopAt(double position) noexcept;

    PlayHead head;
    std::array<PlayHead, maxFadingHeads> fadingHeads;
    int numFading = 0;

    bool playing = false;
    int slice = -1;
    SliceBounds active;
    EnvelopeState envelope = EnvelopeState::silent;
    float envelopeLevel = 0.0f;
    int envelopeCounter = 0;

    float crossfadeSeconds = 0.03f;
    int defaultCrossfade = 128;
    int oneMillisecond = 44;
    double deviceRate = 44100.0;

    bool pendingEdge = false;
    std::array<std::array<float, maxRunLength>, maxMixChannels> mix{};
};
