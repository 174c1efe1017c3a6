#pragma once

#include "engine/PlayHead.h"

// The stutter: repeats the current slice from a fixed point a set number of times at a rhythmic
// interval, sweeping level and pitch from start to end values. It keeps the settings, the run's
// state and the output level ramp; the player starts the repeats.
class Stutter
{
public:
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

    // What the next repeat plays.
    struct Repeat
    {
        float gain = 1.0f;
        float rateMultiplier = 1.0f;
    };

    void prepare(double deviceSampleRate) noexcept;

    // Clamps; returns true when braindance is now off (the caller centres the head).
    bool setSettings(const Settings& settings) noexcept;
    const Settings& settings() const noexcept { return current; }

    bool isRequested() const noexcept { return requested; }
    void setRequested(bool on) noexcept { requested = on; }
    bool isActive() const noexcept { return active; }
    bool isFinished() const noexcept { return finished; }
    int repeatsStarted() const noexcept { return repeatCount; }
    int crossfadeSamples() const noexcept { return repeatCrossfade; }
    double intervalSamples() const noexcept { return interval; }
    double savedPosition() const noexcept { return startPosition; }
    bool savedReverse() const noexcept { return startReverse; }
    RateGain savedRateGain() const noexcept { return headRateGain; }
    bool savedTimestretch() const noexcept { return timestretchBefore; }

    // Begins a run from the current head (its position, direction, rate and gain).
    void begin(const PlayHead& head, bool timestretchOn, int bufferLength, float targetBpm) noexcept;
    // A trigger without force during a run: the next repeat starts from this place, at once.
    void retarget(double position, bool reverse) noexcept;
    // Ends the run (flags down); the volume is left to the next block.
    void end() noexcept
    {
        active = false;
        panSide = false;
    }
    // Ends the run; the volume ramps back to unity.
    void stop() noexcept;
    // All repeats played: stays finished while the request holds.
    void finish() noexcept;
    // The request was withdrawn: ready for the next one.
    void clearFinished() noexcept { finished = false; }
    // Stops a running or finished stutter at once, the volume snapping to unity.
    void cancel() noexcept;
    // Forgets the run (a playback reset).
    void reset() noexcept;

    // Counts one sample down; true when a repeat (or the end of the run) is due now.
    bool tick() noexcept
    {
        countdown -= 1.0;
        return !(countdown > 0.0 && repeatCount > 0);
    }
    // Samples after this one with nothing due (at most `limit`).
    int quietSamples(int limit) const noexcept;
    void skipQuietSamples(int count) noexcept { countdown -= count; }
    bool hasRepeatsLeft() const noexcept { return repeatCount < current.times; }
    // The next repeat's level and pitch; sets the volume target.
    Repeat nextRepeat() noexcept;
    void repeatStarted() noexcept
    {
        ++repeatCount;
        countdown = interval;
    }

    float takePan() noexcept
    {
        panSide = !panSide;
        return panSide ? current.braindance / 100.0f : -current.braindance / 100.0f;
    }
    void clearPanSide() noexcept { panSide = false; }

    // The output level ramp: linear, 100 ms to each new target.
    float nextVolume() noexcept { return volume.getNextValue(); }
    void skipVolume(int samples) noexcept { volume.skip(samples); }
    float volumeTarget() const noexcept { return volume.getTargetValue(); }
    void setVolumeTarget(float gain) noexcept { volume.setTargetValue(gain); }
    void snapVolumeToUnity() noexcept { volume.setCurrentAndTargetValue(1.0f); }

private:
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
