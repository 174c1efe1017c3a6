/*
 * Keeps the timing and the level and pitch ramps of a stutter, which replays from a stored
 * position at a fixed interval. begin copies what it needs from the sounding head, quietSamples
 * tells how far rendering can run before a repeat is due, and nextRepeat works out how that repeat
 * sounds. stop and finish let the volume glide back to unity, while cancel and reset jump there.
 */
#include "engine/Stutter.h"

#include "engine/SliceMap.h"

#include <climits>
#include <cmath>

namespace
{
// Tests for finiteness first, because NaN fails every comparison and would slip through a clamp.
float finiteClamped(float value, float lo, float hi, float fallback) noexcept
{
    return std::isfinite(value) ? juce::jlimit(lo, hi, value) : fallback;
}
} // namespace

void Stutter::prepare(double deviceSampleRate) noexcept
{
    deviceRate = deviceSampleRate;
    if (deviceSampleRate > 0.0 && std::isfinite(deviceSampleRate))
        volume.reset(deviceSampleRate, 0.1);
    volume.setCurrentAndTargetValue(1.0f);
}

bool Stutter::setSettings(const Settings& s) noexcept
{
    current.times = juce::jlimit(1, 64, s.times);
    current.rate = finiteClamped(s.rate, 0.25f, 32.0f, 4.0f);
    current.volumeStartDb = finiteClamped(s.volumeStartDb, -60.0f, 6.0f, 0.0f);
    current.volumeEndDb = finiteClamped(s.volumeEndDb, -60.0f, 6.0f, 0.0f);
    current.pitchStart = finiteClamped(s.pitchStart, -24.0f, 24.0f, 0.0f);
    current.pitchEnd = finiteClamped(s.pitchEnd, -24.0f, 24.0f, 0.0f);
    current.crossfadeMs = finiteClamped(s.crossfadeMs, 1.0f, 2000.0f, 30.0f);
    if (!std::isfinite(s.braindance) || s.braindance <= 0.0f)
    {
        current.braindance = 0.0f;
        panSide = false;
        return true;
    }
    current.braindance = juce::jmin(100.0f, s.braindance);
    return false;
}

void Stutter::begin(const PlayHead& head, bool timestretchOn, int n, float targetBpm) noexcept
{
    panSide = false;
    repeatCount = 0;
    startPosition = head.position;
    headRateGain = {head.rateMultiplier, head.gain};
    timestretchBefore = timestretchOn;
    startReverse = head.reverse;

    const int sliceLength =
        juce::jmax(1, SliceMap::toSample(head.sliceEnd, n) - SliceMap::toSample(head.sliceStart, n));
    // The crossfade cannot outlast the slice: 30 ms at 48000 Hz is 1440 samples, but a slice of
    // 1000 samples limits it to 1000.
    repeatCrossfade = juce::jmin(
        static_cast<int>(0.001 * static_cast<double>(current.crossfadeMs) * deviceRate), sliceLength);
    const double beatSeconds = targetBpm > 0.0f ? 60.0 / static_cast<double>(targetBpm) : 0.5;
    const double repeatsPerBeat = current.rate > 0.0f ? static_cast<double>(current.rate) : 4.0;
    // At 120 BPM, 4 repeats per beat and 48000 Hz this is 6000 samples. Without a tempo, a beat
    // counts as half a second.
    interval = beatSeconds / repeatsPerBeat * deviceRate;
    active = true;
    countdown = 0.0;
}

void Stutter::retarget(double position, bool reverse) noexcept
{
    // The repeat count and interval stay, so the ramps go on from where they were while the zero
    // countdown makes a repeat due at once.
    startPosition = position;
    startReverse = reverse;
    countdown = 0.0;
}

void Stutter::stop() noexcept
{
    active = false;
    panSide = false;
    volume.setTargetValue(1.0f);
}

void Stutter::finish() noexcept
{
    finished = true;
    stop();
    repeatCrossfade = 0;
}

void Stutter::cancel() noexcept
{
    active = false;
    finished = false;
    panSide = false;
    volume.setCurrentAndTargetValue(1.0f);
    repeatCrossfade = 0;
}

void Stutter::reset() noexcept
{
    active = false;
    finished = false;
    panSide = false;
    volume.setCurrentAndTargetValue(1.0f);
}

int Stutter::quietSamples(int limit) const noexcept
{
    if (countdown <= 0.0)
        return 0;
    // A countdown of 2.5 gives 2 quiet samples, as the third takes it to -0.5. The limit is
    // compared as a double so that a huge countdown is never cast to int.
    const double whole = std::ceil(countdown) - 1.0; // the sample that brings it to 0 or below is due
    return whole >= static_cast<double>(limit) ? limit : static_cast<int>(whole);
}

Stutter::Repeat Stutter::nextRepeat() noexcept
{
    // x runs from 0 on the first repeat to 1 on the last; a single repeat uses the start values
    // and avoids dividing by zero. With 4 repeats, a count of 2 gives 2/3, so a ramp from 0 to -12
    // dB stands at -8 dB.
    const float x =
        current.times < 2 ? 0.0f : static_cast<float>(repeatCount) / static_cast<float>(current.times - 1);
    const float levelDb = current.volumeStartDb + (current.volumeEndDb - current.volumeStartDb) * x;
    const float semitones = current.pitchStart + (current.pitchEnd - current.pitchStart) * x;
    // The level goes through the smoothed volume, so the returned gain is the head's own.
    volume.setTargetValue(juce::Decibels::decibelsToGain(levelDb, -1000.0f));
    return {headRateGain.gain, std::pow(2.0f, semitones / 12.0f)};
}
