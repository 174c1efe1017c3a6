/*
 * Moves two cursors through the buffer one output sample at a time and turns the active one's
 * position into grains for the voice. run calls step for each sample; step moves the cursors, ends
 * their crossfade and counts towards the next grain, and startGrain then replaces the voice's
 * current head. The slot that is not active either idles or holds the outgoing cursor of a
 * crossfade, so every takeover writes there and then flips the index.
 */
#include "engine/GrainStretcher.h"

#include "engine/SliceMap.h"
#include "engine/Voice.h"

#include <cmath>

void GrainStretcher::prepare(double deviceSampleRate) noexcept
{
    deviceRate = deviceSampleRate;
    updateGrainLength();
}

void GrainStretcher::reset() noexcept
{
    for (auto& c : cursors)
        c = VirtualCursor{};
    active = 0;
    crossfadeActive = false;
    crossfadeCounter = 0;
    grainCounter = 0;
    panSide = false;
}

void GrainStretcher::updateGrainLength() noexcept
{
    // Without a usable device rate the last length stays, but at least 1. Otherwise 30 ms at 44100
    // Hz gives 1323 samples.
    if (!(deviceRate > 0.0) || !std::isfinite(deviceRate))
        grainSamples = juce::jmax(1, grainSamples);
    else
        grainSamples = juce::jmax(1, juce::roundToInt(0.001 * static_cast<double>(grainMs) * deviceRate));
}

void GrainStretcher::setStretch(float stretch) noexcept
{
    // A stretch of 2 gives speed 0.5; the floor of 0.001 applies above 1000, and NaN or infinity
    // gives normal speed.
    stretchSpeed = (std::isfinite(stretch) && stretch > 1.0f) ? juce::jmax(0.001f, 1.0f / stretch) : 1.0f;
}

void GrainStretcher::setGrainRate(float grainsPerSecond) noexcept
{
    grainMs = (std::isfinite(grainsPerSecond) && grainsPerSecond > 1.0f)
                  ? juce::jmax(1.0f, 1000.0f / grainsPerSecond)
                  : 1000.0f;
    updateGrainLength();
}

bool GrainStretcher::setBraindance(float percent) noexcept
{
    if (!std::isfinite(percent) || percent <= 0.0f)
    {
        braindanceAmount = 0.0f;
        panSide = false;
        return true;
    }
    braindanceAmount = juce::jmin(100.0f, percent);
    return false;
}

void GrainStretcher::startCursor(double position, float start, float end, bool reverse,
                                 bool crossfade) noexcept
{
    const int other = 1 - active;
    auto& c = cursors[other];
    c.sliceStart = start;
    c.sliceEnd = end;
    c.reverse = reverse;
    c.position = position;
    c.active = true;
    active = other;
    crossfadeActive = crossfade;
    crossfadeCounter = 0;
}

void GrainStretcher::handOverTo(const VirtualCursor& from) noexcept
{
    const int other = 1 - active;
    cursors[other] = from;
    cursors[other].active = true;
    crossfadeActive = true;
    crossfadeCounter = 0;
    active = other;
}

void GrainStretcher::startFromHead(double position, float start, float end, bool reverse) noexcept
{
    // Must come before startCursor, which flips the active index.
    cursors[active].active = false;
    startCursor(position, start, end, reverse, false);
}

void GrainStretcher::stopCursorCrossfade() noexcept
{
    crossfadeActive = false;
    crossfadeCounter = 0;
}

void GrainStretcher::deactivateAll() noexcept
{
    for (auto& c : cursors)
        c.active = false;
    crossfadeActive = false;
    crossfadeCounter = 0;
}

void GrainStretcher::clampActiveCursors(float start, float end, double lo, double last) noexcept
{
    for (auto& c : cursors)
    {
        if (!c.active)
            continue;
        c.sliceStart = start;
        c.sliceEnd = end;
        c.position = juce::jlimit(lo, last, c.position);
    }
}

void GrainStretcher::advanceVirtualCursor(int index, double increment, bool unbounded, PlaybackMode mode,
                                          int n) noexcept
{
    if (index < 0 || index > 1 || n < 1)
        return;

    auto& c = cursors[index];
    const int otherIndex = 1 - index;
    auto& other = cursors[otherIndex];

    // An outgoing cursor may run past its slice while it fades, so only the buffer limits it.
    const auto range = (unbounded || mode == PlaybackMode::oneShotSample)
                           ? SliceMap::SampleRange{0, n}
                           : SliceMap::sampleRange(c.sliceStart, c.sliceEnd, n);
    const double lo = range.lo;
    const double hi = range.hi;

    // NaN would fail both end tests below and never leave the cursor.
    if (!std::isfinite(c.position))
        c.position = lo;
    c.position += c.reverse ? -increment : increment;

    // The end is exclusive: in a range of 100 to 200, forward movement ends at 200 and reverse
    // movement below 100.
    const bool pastEnd = !c.reverse && c.position >= hi;
    const bool pastStart = c.reverse && c.position < lo;
    if (pastEnd || pastStart)
    {
        auto handOver = [&](bool reversed, double position)
        {
            other.sliceStart = c.sliceStart;
            other.sliceEnd = c.sliceEnd;
            other.position = position;
            other.reverse = reversed;
            other.active = true;
            active = otherIndex;
            crossfadeActive = true;
            crossfadeCounter = 0;
        };

        switch (mode)
        {
            case PlaybackMode::oneShotSlice:
            case PlaybackMode::oneShotSample:
                // An inactive cursor starts no more grains.
                c.active = false;
                c.position = pastEnd ? hi - 1.0 : lo;
                break;
            case PlaybackMode::pingPong:
                // During a crossfade the other slot is still in use, so the turn waits and the
                // cursor runs on.
                if (!crossfadeActive)
                    handOver(pastEnd, pastEnd ? hi - 1.0 : lo);
                break;
            case PlaybackMode::looping:
                // Direction is kept: only a reversed cursor can pass the start, and it re-enters
                // at the last sample.
                if (!crossfadeActive)
                    handOver(pastStart, pastEnd ? lo : hi - 1.0);
                break;
        }
    }

    c.position = juce::jlimit(0.0, static_cast<double>(n - 1), c.position);
}

int GrainStretcher::samplesUntilGrain(int crossfade) const noexcept
{
    // With a crossfade of 100 and the counter at 97 the result is 3, matching the increment before
    // the test in step.
    return juce::jmax(1, juce::jmax(1, crossfade) - grainCounter);
}

bool GrainStretcher::step(double increment, int crossfade, PlaybackMode mode, int n) noexcept
{
    if (cursors[active].active)
        advanceVirtualCursor(active, increment, false, mode, n);

    if (crossfadeActive)
    {
        // Read after the move above, which may have switched the active cursor.
        const int other = 1 - active;
        if (cursors[other].active)
            advanceVirtualCursor(other, increment, true, mode, n);
        if (++crossfadeCounter >= crossfade)
        {
            crossfadeActive = false;
            cursors[other].active = false;
            crossfadeCounter = 0;
        }
    }

    if (++grainCounter < juce::jmax(1, crossfade))
        return false;
    grainCounter = 0;
    return true;
}

void GrainStretcher::run(int count, double increment, int crossfade, PlaybackMode mode, Voice& voice,
                         const BufferBank& bank) noexcept
{
    // The crossfade stays fixed for the whole call, even after a new grain brings its own length.
    for (int j = 0; j < count; ++j)
        if (step(increment, crossfade, mode, bank.mainLength()))
            startGrain(voice, bank);
}

void GrainStretcher::startGrain(Voice& voice, const BufferBank& bank) noexcept
{
    const auto& c = cursors[active];
    // The counter has already restarted, so a skipped grain is not retried until a full period
    // later.
    if (!voice.isPlaying() || !c.active || bank.mainLength() <= 0)
        return;

    // Must precede the assignment to the current head, which overwrites the old one.
    voice.handOverCurrent(bank);
    PlayHead grain;
    grain.position = c.position;
    grain.reverse = c.reverse;
    grain.sliceStart = 0.0f;
    grain.sliceEnd = 1.0f;
    grain.wrapWholeBuffer = true;
    grain.crossfadeOverride = grainSamples;
    const float amount = braindanceAmount / 100.0f;
    // At 50 percent grains alternate between 0.5 and -0.5; at 0 the side does not flip.
    grain.setPan(amount > 0.0f ? takePan(amount) : 0.0f);
    voice.current() = grain;
}
