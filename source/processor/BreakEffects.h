#pragma once

#include "processor/ParameterIds.h"

#include <atomic>
#include <cstdint>
#include <random>

// The BREAK knob's dice: after every sequencer step one pass may switch effects on or off by
// setting ordinary parameters (so host and editor see them), shift the next step, or ask the
// editor for a tunnel. Effects the user engaged by hand (the held flags) are never switched off.
class BreakEffects
{
public:
    // Everything a pass reads or changes, supplied by the processor (or a test double).
    class Target
    {
    public:
        virtual ~Target() = default;
        // Real (denormalised) value as the audio thread sees it now.
        virtual float value(Param p) const = 0;
        // Changes the parameter at once (visible to later reads) and tells the host later.
        virtual void setNow(Param p, float normalisedValue) = 0;
        // Changes the parameter only when the message thread delivers it.
        virtual void setDeferred(Param p, float realValue) = 0;
        virtual int numSlices() const = 0;
        virtual void setPendingStepOffset(int offset) = 0;
        // Length of the slice playing now in milliseconds, or a negative value when unknown.
        virtual double currentSliceMilliseconds() const = 0;
        virtual void rerollJolt() = 0;
    };

    struct Flags
    {
        std::atomic<bool>& reverseHeld;
        std::atomic<bool>& stutterHeld;
        std::atomic<bool>& timestretchHeld;
        std::atomic<bool>& tapeStopHeld;
        std::atomic<bool>& tunnelActive;
        std::atomic<bool>& tunnelRequested;
    };

    static constexpr float stutterRates[7] = {1.0f, 2.0f, 4.0f, 6.0f, 8.0f, 12.0f, 16.0f};
    static constexpr int stutterRepeatRange[7][2] = {{1, 4},  {2, 6},  {2, 8}, {3, 12},
                                                     {4, 16}, {4, 24}, {4, 32}};

    BreakEffects();
    // Tests only: repeatable dice.
    explicit BreakEffects(uint32_t seed) : effectRng(seed) {}

    void runPass(Target& target, const Flags& flags) noexcept;
    // Restarts the dice from `seed`, so tests can repeat a session.
    void seedRandom(uint32_t seed) noexcept { effectRng.seed(seed); }

private:
    double roll() noexcept;
    float uniformFloat() noexcept;
    int uniformInt(int low, int high) noexcept;

    void reverse(Target&, const Flags&, float b) noexcept;
    void stutter(Target&, const Flags&, float b) noexcept;
    void timestretch(Target&, const Flags&, float b) noexcept;
    void tapeStop(Target&, const Flags&, float b) noexcept;
    void jump(Target&, float amount) noexcept;
    void braindance(Target&, float amount) noexcept;
    void decimation(Target&, float amount) noexcept;
    void tunnel(Target&, const Flags&, float amount) noexcept;
    void reroll(Target&, float amount) noexcept;

    std::mt19937 effectRng;

    bool decimationSaved = false;
    float savedDecimation = 0.0f;
    bool braindanceSaved = false;
    float savedStutterBraindance = 0.0f;
    float savedTimestretchBraindance = 0.0f;
};
