#pragma once

// The tape stop: slows the playback rate to a standstill and back with one-pole curves and mutes
// the output while stopped. Advanced once per rendered range; the player ramps the gain across it.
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

    // Moves speed and gain on by `numSamples`.
    void process(int numSamples) noexcept;

    float speed() const noexcept { return tapeSpeed; }
    float gain() const noexcept { return tapeGain; }

private:
    Settings current;
    double deviceRate = 44100.0;
    float tapeSpeed = 1.0f;
    float tapeGain = 1.0f;
    float savedGain = 1.0f;
    bool stopped = false;
};
