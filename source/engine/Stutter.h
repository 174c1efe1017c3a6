#pragma once

#include "engine/GrainStretcher.h"
#include "engine/PlayHead.h"
#include "engine/Voice.h"

// The stutter: repeats the current slice from a fixed point a set number of times at a rhythmic
// interval, sweeping level and pitch from start to end values, and gives the heads back their rate,
// gain and crossfade when it ends. While it runs the time-stretch mode is suspended.
class Stutter
{
public:
    // What a run acts on, handed in by the owner for each call.
    struct Scene
    {
        Voice& voice;
        const BufferBank& bank;
        GrainStretcher& stretcher;
        RateGain& headRateGain; // what newly triggered heads get
    };

    // Starts a repeat: the owner triggers the slice as any forced trigger would (hand-over, pan,
    // crossfade override), and the stutter then sets the new head's position, direction and pitch.
    class Restarter
    {
    public:
        virtual void restartSlice(int sliceIndex) noexcept = 0;

    protected:
        ~Restarter() = default;
    };

    struct Settings
    {
        int times = 1;              // repeats, 1 to 64
        float rate = 4.0f;          // repeats per beat, 0.25 to 32
        float volumeStartDb = 0.0f; // -60 to 6
        float volumeEndDb = 0.0f;
        float pitchStart = 0.0f; // semitones, -24 to 24
        float pitchEnd = 0.0f;
        float crossfadeMs = 30.0f; // 1 to 2000
        float braindance = 0.0f;   // percent, 0 to 100
    };

    struct State
    {
        bool requested = false;
        bool active = false;
        bool finished = false; // stays while the request holds
        int repeats = 0;       // started so far
        float volumeTarget = 1.0f;
        double intervalSamples = 0.0;
        int crossfadeSamples = 0;
        Settings settings;
    };
    State state() const noexcept
    {
        return {requested, active,          finished, repeatCount, volume.getTargetValue(),
                interval,  repeatCrossfade, current};
    }

    void prepare(double deviceSampleRate) noexcept;

    // Clamps; returns true when braindance is now off (the caller centres the head).
    bool setSettings(const Settings& settings) noexcept;
    const Settings& settings() const noexcept { return current; }

    bool isActive() const noexcept { return active; }
    bool isFinished() const noexcept { return finished; }
    int crossfadeSamples() const noexcept { return repeatCrossfade; }
    double savedPosition() const noexcept { return startPosition; }
    bool savedTimestretch() const noexcept { return timestretchBefore; }

    // The request as the block's settings give it; withdrawing it ends a run at once.
    void setRequested(bool on, Scene scene) noexcept;
    // The sequencer was switched off: a running or finished stutter stops at once, the volume
    // snapping to unity, and the request is dropped.
    void cancel(Scene scene) noexcept;
    // Once per block before rendering, while the voice plays: begins a requested run from the
    // current head, or ends one whose request was withdrawn.
    void startOrEnd(Scene scene, float targetBpm) noexcept;
    // A trigger without force during a run: the next repeat starts from this place, at once.
    void retarget(double position, bool reverse) noexcept;
    // Forgets the run (a playback reset).
    void reset() noexcept;

    // Centres the current head unless a stutter or the time-stretch mode pans heads.
    void centreUnlessPanning(Voice& voice, const GrainStretcher& stretcher) const noexcept;

    // Counts one sample down; true when a repeat (or the end of the run) is due now.
    bool tick() noexcept
    {
        countdown -= 1.0;
        return !(countdown > 0.0 && repeatCount > 0);
    }
    // Samples after this one with nothing due (at most `limit`).
    int quietSamples(int limit) const noexcept;
    void skipQuietSamples(int count) noexcept { countdown -= count; }
    // The repeat (or the end of the run) that tick() found due.
    void repeat(Scene scene, Restarter& restarter) noexcept;

    float takePan() noexcept
    {
        panSide = !panSide;
        return panSide ? current.braindance / 100.0f : -current.braindance / 100.0f;
    }

    // The output level ramp: linear, 100 ms to each new target.
    float nextVolume() noexcept { return volume.getNextValue(); }
    void skipVolume(int samples) noexcept { volume.skip(samples); }
    void snapVolumeToUnity() noexcept { volume.setCurrentAndTargetValue(1.0f); }

private:
    void begin(Scene scene, float targetBpm) noexcept;
    // Ends the run (flags down) and restores the heads; the volume is left to the next block.
    void end(Scene scene) noexcept;
    void restoreHeads(Scene scene) noexcept;

    Settings current;
    bool requested = false;
    bool active = false;
    bool finished = false;
    bool panSide = false;
    int repeatCount = 0;
    double interval = 0.0;
    double countdown = 0.0;
    int repeatCrossfade = 0;
    double startPosition = 0.0;
    bool startReverse = false;
    RateGain headRateGain;
    bool timestretchBefore = false;
    double deviceRate = 44100.0;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> volume;
};
