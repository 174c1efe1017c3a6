#pragma once

// The tape stop: slows the playback rate to a standstill and back with one-pole curves and mutes
// the output while stopped. While it moves it takes fixed steps, counted from where it left its
// rest, so how a caller cuts its blocks changes nothing: the speed holds for a step and the player
// ramps the gain across it.
class TapeStop
{
public:
    struct Settings
    {
        bool engaged = false;
        float onMs = 300.0f;  // time constant of the slow-down, 10 to 4000
        float offMs = 300.0f; // time constant of the spin-up, 10 to 4000
    };

    struct State
    {
        float speed = 1.0f;
        float gain = 1.0f;
        bool stopped = false;
        Settings settings;
    };
    State state() const noexcept { return {tapeSpeed, tapeGain, stopped, current}; }

    void prepare(double deviceSampleRate) noexcept { deviceRate = deviceSampleRate; }
    // Back to full speed and level.
    void reset() noexcept;
    void setSettings(const Settings& settings) noexcept;
    const Settings& settings() const noexcept { return current; }

    static constexpr int stepSamples = 32;

    // Moves speed and gain on by `numSamples`.
    void process(int numSamples) noexcept;

    // Not engaged, at full speed and level, between steps: nothing moves.
    bool restsAtStepStart() const noexcept
    {
        return phase == 0 && !current.engaged && tapeSpeed >= 1.0f && tapeGain == savedGain;
    }
    // At a step's first sample: speed and gain take the step's values.
    void beginStepIfDue() noexcept;
    // Samples from here to the end of the step; the caller renders at most these at one speed.
    int samplesLeftInStep() const noexcept { return stepSamples - phase; }
    int stepPhase() const noexcept { return phase; }
    // The gain the step's ramp starts from (it ends at gain()).
    float stepStartGain() const noexcept { return gainBeforeStep; }
    void advance(int numSamples) noexcept { phase = (phase + numSamples) % stepSamples; }

    float speed() const noexcept { return tapeSpeed; }
    float gain() const noexcept { return tapeGain; }

private:
    Settings current;
    double deviceRate = 44100.0;
    float tapeSpeed = 1.0f;
    float tapeGain = 1.0f;
    float savedGain = 1.0f;
    bool stopped = false;
    int phase = 0;
    float gainBeforeStep = 1.0f;
};
