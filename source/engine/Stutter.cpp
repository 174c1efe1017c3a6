/*
 * Runs the stutter as a sample countdown that restarts the current slice. startOrEnd() begins a
 * run by saving the head's place, rate and gain and the time-stretch mode; tick() or skipped quiet
 * samples then run the countdown down, and repeat() starts each repeat with its own level and
 * pitch. When the repeats are used up or the request is withdrawn, the saved values go back to the
 * head. After a completed run, `finished` blocks a new one until startOrEnd() sees the request
 * gone, or cancel() or reset() clears it.
 */
#include "engine/Stutter.h"

#include "engine/SliceMap.h"

#include <climits>
#include <cmath>

namespace
{
float finiteClamped(float value, float lo, float hi, float fallback) noexcept
{
    // Infinities also take the fallback rather than the nearest limit.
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

// The repeat count, level and pitch reach a running stutter at its next repeat. The rate and
// crossfade wait for the next run, because begin() has already turned them into samples.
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

// Switching on only records the request; the run itself begins in startOrEnd().
void Stutter::setRequested(bool on, Scene scene) noexcept
{
    const bool wasRequested = requested;
    requested = on;
    if (wasRequested && !on)
    {
        // End it here: once the run is over the block would no longer restore the saved rate, gain
        // and time-stretch mode, and the last repeat would keep the stutter's pitch.
        if (active)
            end(scene);
        panSide = false;
        centreUnlessPanning(scene.voice, scene.stretcher);
    }
}

void Stutter::cancel(Scene scene) noexcept
{
    if (active || finished)
    {
        active = false;
        finished = false;
        panSide = false;
        volume.setCurrentAndTargetValue(1.0f);
        repeatCrossfade = 0;
        scene.stretcher.setEnabledFlag(timestretchBefore);
        centreUnlessPanning(scene.voice, scene.stretcher);
        restoreHeads(scene);
    }
    if (requested)
    {
        requested = false;
        panSide = false;
        centreUnlessPanning(scene.voice, scene.stretcher);
    }
}

void Stutter::startOrEnd(Scene scene, float targetBpm) noexcept
{
    if (!requested)
    {
        if (active)
            end(scene);
        finished = false;
        volume.setTargetValue(1.0f);
        return;
    }
    if (active || finished)
        return;
    begin(scene, targetBpm);
}

void Stutter::begin(Scene scene, float targetBpm) noexcept
{
    const auto& head = scene.voice.current();
    const int n = scene.bank.mainLength();
    panSide = false;
    repeatCount = 0;
    startPosition = head.position;
    headRateGain = {head.rateMultiplier, head.gain};
    timestretchBefore = scene.stretcher.isEnabled();
    startReverse = head.reverse;

    const int sliceLength =
        juce::jmax(1, SliceMap::toSample(head.sliceEnd, n) - SliceMap::toSample(head.sliceStart, n));
    // Never longer than the slice: 30 ms at 48 kHz is about 1440 samples, cut to 1000 in a slice
    // of 1000.
    repeatCrossfade = juce::jmin(
        static_cast<int>(0.001 * static_cast<double>(current.crossfadeMs) * deviceRate), sliceLength);
    // Without a tempo a beat counts as half a second, as at 120 BPM. With 4 repeats per beat at 48
    // kHz the interval is then 6000 samples.
    const double beatSeconds = targetBpm > 0.0f ? 60.0 / static_cast<double>(targetBpm) : 0.5;
    const double repeatsPerBeat = current.rate > 0.0f ? static_cast<double>(current.rate) : 4.0;
    interval = beatSeconds / repeatsPerBeat * deviceRate;
    active = true;
    // The first repeat is due at the very next tick().
    countdown = 0.0;
    scene.stretcher.setEnabledFlag(false);
}

void Stutter::end(Scene scene) noexcept
{
    active = false;
    panSide = false;
    // centreUnlessPanning() reads both `active` and the stretch mode, so both are set before it
    // decides.
    scene.stretcher.setEnabledFlag(timestretchBefore);
    centreUnlessPanning(scene.voice, scene.stretcher);
    restoreHeads(scene);
}

void Stutter::restoreHeads(Scene scene) noexcept
{
    scene.headRateGain = headRateGain;
    auto& head = scene.voice.current();
    head.rateMultiplier = headRateGain.rateMultiplier;
    head.gain = headRateGain.gain;

    // Heads keep the fade length they started with: fading heads are left alone, and a head still
    // fading in keeps its place on the curve when its length changes back to the default.
    if (head.state == HeadState::fadingIn && head.crossfadeOverride >= 0)
    {
        // The counter is scaled by the ratio of the two lengths: 300 of 1200 samples becomes 100
        // of 400, still a quarter of the way in.
        const double before = scene.voice.effectiveCrossfade(head, scene.bank);
        head.crossfadeOverride = -1;
        const double after = scene.voice.effectiveCrossfade(head, scene.bank);
        head.fadeCounter = static_cast<int>(std::lround(head.fadeCounter * after / before));
    }
    // Heads in other states drop the override too, with no counter to rescale.
    head.crossfadeOverride = -1;
}

// The repeat count is kept, so the run goes on with its remaining repeats and its sweep does not
// start over.
void Stutter::retarget(double position, bool reverse) noexcept
{
    startPosition = position;
    startReverse = reverse;
    countdown = 0.0;
}

// The request is left standing, so startOrEnd() can begin a fresh run.
void Stutter::reset() noexcept
{
    active = false;
    finished = false;
    panSide = false;
    volume.setCurrentAndTargetValue(1.0f);
}

void Stutter::centreUnlessPanning(Voice& voice, const GrainStretcher& stretcher) const noexcept
{
    const bool stutterPans = active && current.braindance > 0.0f;
    const bool stretchPans = stretcher.isEnabled() && stretcher.braindance() > 0.0f;
    if (!stutterPans && !stretchPans)
        voice.current().centre();
}

int Stutter::quietSamples(int limit) const noexcept
{
    if (countdown <= 0.0)
        return 0;
    // A countdown of 5.0 leaves 4 quiet samples and 5.3 leaves 5. The limit is compared as a
    // double, before the cast, so a long countdown cannot overflow the int.
    const double whole = std::ceil(countdown) - 1.0; // the sample that brings it to 0 or below is due
    return whole >= static_cast<double>(limit) ? limit : static_cast<int>(whole);
}

void Stutter::repeat(Scene scene, Restarter& restarter) noexcept
{
    // Reached one interval after the last repeat started, so that repeat sounds for its full
    // interval: with 4 repeats, the fifth call ends the run.
    if (repeatCount >= current.times)
    {
        // All repeats played: the last goes on at the saved rate and gain, following the mode.
        finished = true;
        active = false;
        panSide = false;
        volume.setTargetValue(1.0f);
        repeatCrossfade = 0;
        centreUnlessPanning(scene.voice, scene.stretcher);
        restoreHeads(scene);
        scene.stretcher.setEnabledFlag(timestretchBefore);
        return;
    }

    // Runs from 0 at the first repeat to 1 at the last: 4 repeats from -12 to 0 dB play at -12,
    // -8, -4 and 0. A single repeat uses the start values, which also avoids dividing by zero.
    const float x =
        current.times < 2 ? 0.0f : static_cast<float>(repeatCount) / static_cast<float>(current.times - 1);
    const float levelDb = current.volumeStartDb + (current.volumeEndDb - current.volumeStartDb) * x;
    const float semitones = current.pitchStart + (current.pitchEnd - current.pitchStart) * x;
    volume.setTargetValue(juce::Decibels::decibelsToGain(levelDb, -1000.0f));

    const int slice = scene.voice.currentSlice();
    if (slice < 0)
    {
        // Nothing left to repeat.
        active = false;
        panSide = false;
        volume.setTargetValue(1.0f);
        centreUnlessPanning(scene.voice, scene.stretcher);
        return;
    }

    restarter.restartSlice(slice);
    // Fetched after the restart, which puts a new head in place; the values below replace what the
    // trigger gave it.
    auto& head = scene.voice.current();
    head.wrapWholeBuffer = false;
    head.position = startPosition;
    head.reverse = startReverse;
    // Twelve semitones double the rate and -12 halve it.
    head.rateMultiplier = std::pow(2.0f, semitones / 12.0f);
    head.gain = headRateGain.gain;
    ++repeatCount;
    // Set afresh with no remainder carried over, so an interval of 5512.5 repeats every 5513
    // samples.
    countdown = interval;
}
