/*
 * Keeps the state of a voice: a current head, a list of heads fading out behind it and one
 * envelope over their sum. Where the current head restarts with a crossfade, pushFading() puts a
 * copy in the list, which plays on while the original starts anew. Fade lengths are not stored but
 * worked out by effectiveCrossfade() at each use, for mixing and for removal alike. An envelope
 * that has run its fade-out clears the playing flag and the slice.
 */
#include "engine/Voice.h"

#include "engine/FadeCurve.h"
#include "engine/SliceMap.h"

#include <climits>
#include <cmath>

void Voice::prepare(double deviceSampleRate) noexcept
{
    deviceRate = deviceSampleRate;
    oneMillisecond = std::isfinite(deviceRate) ? juce::roundToInt(deviceRate / 1000.0) : 1;
    // The length is kept in seconds, so its sample count follows the new rate: 0.03 s is 1323
    // samples at 44100 Hz and 1440 at 48000 Hz.
    setCrossfadeSeconds(crossfadeSeconds);
}

void Voice::reset(bool wrapWholeBuffer) noexcept
{
    playing = false;
    slice = -1;
    envelope = EnvelopeState::silent;
    envelopeLevel = 0.0f;
    envelopeCounter = 0;
    head = PlayHead{};
    head.wrapWholeBuffer = wrapWholeBuffer;
    // The old entries stay in the array; the zero count alone puts them out of reach.
    numFading = 0;
    pendingEdge = false;
}

void Voice::setCrossfadeSeconds(float seconds) noexcept
{
    crossfadeSeconds = std::isfinite(seconds) ? juce::jlimit(0.0f, 5.0f, seconds) : 0.03f;
    // Without a usable rate the former sample count stays, raised to at least 1. The stored
    // seconds take effect at the next prepare() with a valid rate.
    if (!(deviceRate > 0.0) || !std::isfinite(deviceRate))
        defaultCrossfade = juce::jmax(1, defaultCrossfade);
    else
        defaultCrossfade =
            juce::jmax(1, juce::roundToInt(static_cast<double>(crossfadeSeconds) * deviceRate));
}

int Voice::effectiveCrossfade(const PlayHead& h, const BufferBank& bank) const noexcept
{
    const auto* source = bank.find(h.bufferId);
    const int n = source != nullptr ? source->getNumSamples() : 0;
    if (n <= 0)
        return juce::jmax(1, defaultCrossfade);

    const int sliceLength =
        juce::jmax(1, SliceMap::toSample(h.sliceEnd, n) - SliceMap::toSample(h.sliceStart, n));
    // An override of 0 is a request like any other; only a negative one selects the default.
    const int requested = h.crossfadeOverride >= 0 ? h.crossfadeOverride : defaultCrossfade;
    // The one-millisecond floor comes last and wins over the slice length: at 44100 Hz a 20-sample
    // slice still fades over 44 samples. The result is at least 1, so callers can divide by it.
    return juce::jmax(1, juce::jmax(juce::jmin(requested, sliceLength), oneMillisecond));
}

//==================================================================================================
// Heads

void Voice::pushFading(const PlayHead& h, const BufferBank& bank) noexcept
{
    if (!h.isSounding())
        return; // a silent head has nothing left to fade

    PlayHead copy = h;
    copy.state = HeadState::fadingOut;
    copy.fadeCounter = 0;
    // The fade-out starts at the complement of the fade-in. A head 30 samples into a fade of 100
    // starts at 70 and has 30 left, while a head at full level starts at 0.
    if (h.state == HeadState::fadingIn)
        copy.fadeCounter = juce::jmax(0, effectiveCrossfade(h, bank) - h.fadeCounter);

    if (numFading >= maxFadingHeads)
    {
        int mostFaded = 0;
        // Fade lengths differ between heads, so progress is compared as a ratio: 90 of 100 samples
        // is further along than 500 of 1000. The entries behind the evicted one move down to keep
        // the list gapless.
        double highest = -1.0;
        for (int i = 0; i < numFading; ++i)
        {
            const auto& f = fadingHeads[static_cast<size_t>(i)];
            const double progress =
                static_cast<double>(f.fadeCounter) / static_cast<double>(effectiveCrossfade(f, bank));
            if (progress > highest)
            {
                highest = progress;
                mostFaded = i;
            }
        }
        for (int i = mostFaded; i + 1 < numFading; ++i)
            fadingHeads[static_cast<size_t>(i)] = fadingHeads[static_cast<size_t>(i) + 1];
        --numFading;
    }
    fadingHeads[static_cast<size_t>(numFading++)] = copy;
}

// Removes the matching heads at once, without finishing their fades. Compacting in place works
// because the write index never passes the read index. The current head is left alone, even if it
// reads this buffer.
void Voice::dropFadingReading(int bufferId) noexcept
{
    int kept = 0;
    for (int i = 0; i < numFading; ++i)
        if (fadingHeads[static_cast<size_t>(i)].bufferId != bufferId)
            fadingHeads[static_cast<size_t>(kept++)] = fadingHeads[static_cast<size_t>(i)];
    numFading = kept;
}

bool Voice::readsBuffer(int bufferId) const noexcept
{
    // The current head counts even while it is silent or the voice is stopped, since it still
    // refers to the buffer.
    if (head.bufferId == bufferId)
        return true;
    for (int i = 0; i < numFading; ++i)
        if (fadingHeads[static_cast<size_t>(i)].bufferId == bufferId)
            return true;
    return false;
}

void Voice::removeFinishedFading(const BufferBank& bank) noexcept
{
    int kept = 0;
    for (int i = 0; i < numFading; ++i)
    {
        const auto& f = fadingHeads[static_cast<size_t>(i)];
        // This is the length mixRun() fades over, so a head leaves only after its last faded
        // sample has been mixed.
        if (f.state == HeadState::fadingOut && f.fadeCounter >= effectiveCrossfade(f, bank))
            continue;
        if (kept != i)
            fadingHeads[static_cast<size_t>(kept)] = f;
        ++kept;
    }
    numFading = kept;
}

void Voice::startStep(int sliceIndex, SliceBounds bounds, bool reverse, RateGain rateGain,
                      const BufferBank& bank) noexcept
{
    const int length = bank.mainLength();
    // The hand-over has to come before begin(), which overwrites the head the copy is taken from.
    if (playing)
        handOverCurrent(bank);
    head.begin(bounds.start, bounds.end, reverse, false, rateGain);
    // The end bound is exclusive. With bounds at samples 250 and 500, forward play starts at 250
    // and reverse play at 499.
    head.position =
        reverse ? SliceMap::toSample(bounds.end, length) - 1 : SliceMap::toSample(bounds.start, length);
    active = bounds;
    // This reads the old playing flag: a stopped voice gets a fresh fade-in, so the flag may only
    // be set afterwards.
    openEnvelopeIfClosing();
    slice = sliceIndex;
    playing = true;
}

SlicePositionInfo Voice::positionInfo(const SliceMap& map, int length) const noexcept
{
    SlicePositionInfo info;
    if (!playing || !map.hasSlice(slice) || length <= 0)
        return info;

    const auto bounds = map.bounds(slice);
    const double width =
        (bounds.end - bounds.start) > 1e-6f ? static_cast<double>(bounds.end - bounds.start) : 1e-6;
    // Progress through the slice, turned round below for reverse play. In a buffer of 1000 samples
    // with a slice from 0.25 to 0.5, position 300 gives 0.2 forwards and 0.8 in reverse.
    double fraction =
        (head.position / static_cast<double>(length) - static_cast<double>(bounds.start)) / width;
    if (!std::isfinite(fraction))
        fraction = 0.0;
    fraction = juce::jlimit(0.0, 1.0, fraction);
    if (head.reverse)
        fraction = 1.0 - fraction;

    info.sliceIndex = slice;
    info.fraction = static_cast<float>(fraction);
    info.valid = true;
    return info;
}

void Voice::followEditedBounds(SliceBounds bounds, PlaybackMode mode, const BufferBank& bank) noexcept
{
    const SliceBounds old = active;
    active = bounds;

    const int length = bank.mainLength();
    if (length <= 0)
        return;

    const auto range = SliceMap::sampleRange(bounds.start, bounds.end, length);
    const auto oldRange = SliceMap::sampleRange(old.start, old.end, length);
    const double lo = range.lo;
    const double last = range.hi - 1;
    const double wholeLast = length - 1;

    if (playing && head.wrapWholeBuffer)
    {
        head.position = juce::jlimit(0.0, wholeLast, head.position);
    }
    else if (playing)
    {
        head.sliceStart = bounds.start;
        head.sliceEnd = bounds.end;
        // Taken before anything is pushed. While an earlier fade still runs, a further edit starts
        // no new crossfade, so a continuous drag of an edge does not fill the list.
        const bool othersFading = numFading > 0;
        if (mode == PlaybackMode::pingPong)
        {
            if (!head.reverse)
                head.position = juce::jmax(lo, head.position);
            else
                head.position = juce::jmin(last, head.position);

            // A head left outside the moved edge bounces there, leaving a fading copy behind.
            const auto bounce = [&](bool nowReverse, double restartAt)
            {
                auto copy = head;
                copy.bounced = true;
                pushFading(copy, bank);
                head.reverse = nowReverse;
                head.position = restartAt;
                head.state = HeadState::fadingIn;
                head.fadeCounter = 0;
                head.bounced = false;
            };
            // Only a head that was inside the old range and is now cut off by the moved edge turns
            // round. With a slice of 100 to 500 and a reverse head at 150, moving the start to 200
            // leaves a copy fading from 150 downwards and restarts the head forwards at 200.
            if (head.reverse && head.position > oldRange.lo && head.position <= lo && !othersFading)
                bounce(false, lo);
            else if (!head.reverse && head.position >= range.hi && head.position < oldRange.hi &&
                     !othersFading)
                bounce(true, last);
        }
        else
        {
            const bool outside = head.position < lo || head.position > last;
            if (mode == PlaybackMode::looping && outside && !othersFading)
            {
                pushFading(head, bank);
                // A loop is entered again at the edge its direction starts from: the last sample
                // in reverse, the first one forwards.
                head.position = head.reverse ? last : lo;
                head.state = HeadState::fadingIn;
                head.fadeCounter = 0;
            }
            else
            {
                head.position = juce::jlimit(lo, last, head.position);
            }
        }
    }

    // A fading head plays on across the whole buffer (a loop wrap or a bounce leaves it past the
    // slice's edge) and its fade keeps the length it began with: pulling it into the new bounds
    // would be a jump in its audio. It only has to stay inside the buffer it reads.
    forEachFading(
        [&](PlayHead& f)
        {
            if (const auto* source = bank.find(f.bufferId); source != nullptr && source->getNumSamples() > 0)
                f.position = juce::jlimit(0.0, static_cast<double>(source->getNumSamples() - 1), f.position);
        });
}

//==================================================================================================
// Envelope

void Voice::openEnvelope() noexcept
{
    envelope = EnvelopeState::fadingIn;
    envelopeLevel = 0.0f;
    envelopeCounter = 0;
}

void Voice::openEnvelopeIfClosing() noexcept
{
    // A fade-in under way or an open envelope is left as it is, so steps that follow each other do
    // not dip the level.
    if (!playing || envelope == EnvelopeState::fadingOut || envelope == EnvelopeState::silent)
        openEnvelope();
}

void Voice::releaseEnvelope() noexcept
{
    envelope = EnvelopeState::fadingOut;
    envelopeCounter = 0;
}

void Voice::silence() noexcept
{
    playing = false;
    envelope = EnvelopeState::silent;
    envelopeLevel = 0.0f;
    envelopeCounter = 0;
}

int Voice::envelopeRunLimit(int crossfade) const noexcept
{
    if (envelope != EnvelopeState::fadingOut)
        return INT_MAX;
    // The closing sample is held back for stepEnvelopeOnce(). A crossfade of 100 with the counter
    // at 0 allows 99 samples here, then 0. A crossfade that has become shorter than the counter
    // also gives 0.
    return juce::jmax(0, crossfade - 1 - envelopeCounter);
}

void Voice::stepEnvelopeOnce(int crossfade) noexcept
{
    // The last sample of a fade-out changes the voice as well as the level, which is why it is
    // kept out of the run loop.
    if (envelope == EnvelopeState::fadingOut && envelopeCounter + 1 >= crossfade)
    {
        ++envelopeCounter;
        envelope = EnvelopeState::silent;
        envelopeLevel = 0.0f;
        playing = false;
        slice = -1;
        return;
    }
    GainRun unused;
    stepEnvelope(1, crossfade, unused);
}

// The length may not exceed maxRunLength, the size of the gain array, and during a fade-out not
// envelopeRunLimit() either, as this loop never closes the envelope.
void Voice::stepEnvelope(int length, int crossfade, GainRun& gains) noexcept
{
    const float xf = static_cast<float>(crossfade);
    for (int j = 0; j < length; ++j)
    {
        switch (envelope)
        {
            case EnvelopeState::fadingIn:
                // Counting comes before the gain, so the first sample already has 1/crossfade of
                // the fade behind it, and a crossfade of 1 opens at once.
                if (++envelopeCounter < crossfade)
                    envelopeLevel = FadeCurve::rise(static_cast<float>(envelopeCounter) / xf);
                else
                {
                    envelope = EnvelopeState::open;
                    envelopeLevel = 1.0f;
                }
                break;
            case EnvelopeState::open:
                envelopeLevel = 1.0f;
                break;
            case EnvelopeState::fadingOut:
                // The run ends before the counter reaches the crossfade (envelopeRunLimit).
                envelopeLevel = FadeCurve::fall(static_cast<float>(++envelopeCounter) / xf);
                break;
            case EnvelopeState::silent:
                envelopeLevel = 0.0f;
                break;
        }
        gains[static_cast<size_t>(j)] = envelopeLevel;
    }
}
