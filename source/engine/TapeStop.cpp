/*
 * Moves a playback speed and a gain on in steps along exponential curves. The settings pick the
 * target and the time constant; process() pulls the speed towards 0 or 1, and the gain then
 * follows, falling once the speed counts as stopped. For each stretch rendered, the caller runs
 * beginStepIfDue() first and advance() after it, so new values appear only at phase 0.
 */
#include "engine/TapeStop.h"

#include <juce_core/juce_core.h>

#include <cmath>

void TapeStop::reset() noexcept
{
    tapeSpeed = 1.0f;
    tapeGain = 1.0f;
    savedGain = 1.0f;
    stopped = false;
    phase = 0;
    gainBeforeStep = 1.0f;
}

void TapeStop::beginStepIfDue() noexcept
{
    if (phase != 0)
        return;
    gainBeforeStep = tapeGain;
    process(stepSamples);
}

void TapeStop::setSettings(const Settings& s) noexcept
{
    current.engaged = s.engaged;
    current.onMs = std::isfinite(s.onMs) ? juce::jlimit(10.0f, 4000.0f, s.onMs) : 300.0f;
    current.offMs = std::isfinite(s.offMs) ? juce::jlimit(10.0f, 4000.0f, s.offMs) : 300.0f;
}

void TapeStop::process(int numSamples) noexcept
{
    const double sr = deviceRate;
    const double n = numSamples;
    const float target = current.engaged ? 0.0f : 1.0f;
    const double tau = static_cast<double>(current.engaged ? current.onMs : current.offMs) * sr / 1000.0;

    // tau is in samples: 300 ms at 44100 Hz gives 13230, so a 32-sample step covers about 0.24 %
    // of the remaining distance.
    if (tau > 0.0)
        tapeSpeed += static_cast<float>((1.0 - std::exp(-n / tau)) * (target - tapeSpeed));
    else
        tapeSpeed = target;
    tapeSpeed = juce::jlimit(0.0f, 1.0f, tapeSpeed);

    bool nowStopped;
    if (current.engaged)
    {
        nowStopped = tapeSpeed <= 0.001f;
        if (nowStopped)
            tapeSpeed = 0.0f;
    }
    else
    {
        // The curve only approaches 1 and restsAtStepStart() needs full speed, so the last 0.001
        // is snapped.
        if (tapeSpeed >= 0.999f)
            tapeSpeed = 1.0f;
        nowStopped = tapeSpeed <= 0.001f;
    }

    const float gainStep = static_cast<float>(1.0 - std::exp(-n / (0.2 * sr)));
    if (nowStopped)
    {
        if (!stopped)
            savedGain = tapeGain;
        stopped = true;
        tapeGain += gainStep * (0.0f - tapeGain);
    }
    else
    {
        stopped = false;
        tapeGain += gainStep * (savedGain - tapeGain);
        // Back within a hair of its level the tape is at rest, as rounding alone may never get it
        // there.
        if (!current.engaged && tapeSpeed >= 1.0f && std::abs(savedGain - tapeGain) < 1.0e-5f)
            tapeGain = savedGain;
    }
    tapeGain = juce::jlimit(0.0f, 1.0f, tapeGain);
}
