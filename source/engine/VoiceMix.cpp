/*
 * Renders the voice in runs through a scratch buffer. mixRun() overwrites the scratch with the
 * current head, cuts the run short where that head meets an edge, and adds the fading heads over
 * the same samples. writeRun() then scales the scratch by the gains and adds it to the output.
 * finishEdge() carries out the loop, bounce or stop; it has to run before the next mixRun(), which
 * clears the pending flag, and it reads the edge from the head's position, so the head must not be
 * moved in between.
 */
#include "engine/Voice.h"

#include "engine/FadeCurve.h"
#include "engine/HeadReader.h"
#include "engine/SliceMap.h"

#include <algorithm>
#include <cmath>

// The render side of the voice: mixing runs of samples, writing them out and the edges of the
// current head.

namespace
{
using Range = SliceMap::SampleRange;
using Reader = HeadReader<Voice::maxMixChannels>;

Range sliceRange(float start, float end, int length) noexcept
{
    return SliceMap::sampleRange(start, end, length);
}

// Brings a position into 0 up to, but not including, the length, which must be above zero: with
// 1000 samples, 1003.5 becomes 3.5 and -2 becomes 998. Positions already inside skip the costly
// fmod.
inline double wrapAround(double position, double length) noexcept
{
    if (position >= length || position < 0.0)
    {
        position = std::fmod(position, length);
        if (position < 0.0)
            position += length;
        // Adding the length to a tiny negative remainder can round to the length itself, which is
        // one past the last sample.
        if (position >= length)
            position = 0.0;
    }
    return position;
}
} // namespace

// The playing flag drops at once, but the envelope is set to fade out from its start instead of
// being cut to silent as in silence(). The head's own state stays as it was.
void Voice::stopAt(double position) noexcept
{
    head.position = position;
    playing = false;
    envelope = EnvelopeState::fadingOut;
    envelopeCounter = 0;
    slice = -1;
}

int Voice::mixRun(int length, double increment, const EdgeRules& rules, const BufferBank& bank,
                  int numChannels) noexcept
{
    // An edge not yet finished is forgotten here.
    pendingEdge = false;
    numChannels = juce::jlimit(0, maxMixChannels, numChannels);
    length = juce::jlimit(0, maxRunLength, length);
    int mixed = length;

    const auto* source = bank.find(head.bufferId);
    const int n = source != nullptr ? source->getNumSamples() : 0;
    if (n < 1)
    {
        // Nothing to read, and a head without audio does not move.
        for (int c = 0; c < numChannels; ++c)
            std::fill_n(mix[static_cast<size_t>(c)].begin(), length, 0.0f);
    }
    else
    {
        const bool wholeBuffer = rules.mode == PlaybackMode::oneShotSample;
        // Two ranges are kept apart: this one decides where the head meets an edge, while the
        // other is handed to the reader. During a stutter the reader's range opens down to the
        // start of the buffer, but the edges stay those of the slice.
        const Range advanceRange = wholeBuffer ? Range{0, n} : sliceRange(head.sliceStart, head.sliceEnd, n);
        Range readRange = advanceRange;
        if (rules.stutterActive && !wholeBuffer)
            readRange.lo = 0;
        const Reader reader(*source, head, readRange, numChannels);

        const int crossfade = effectiveCrossfade(head, bank);
        const float inverseCrossfade = 1.0f / static_cast<float>(crossfade);
        // Source samples moved per output sample, always applied with the head's direction as its
        // sign.
        const double step = increment * static_cast<double>(head.rateMultiplier);
        const double length_ = n;
        const double lo = advanceRange.lo;
        const double hi = advanceRange.hi;
        // finishEdge() leaves the head in this state after a one-shot slice: silent, with its tail
        // sounding from the fading list.
        const bool finishedOneShot =
            rules.mode == PlaybackMode::oneShotSlice && head.state == HeadState::fadingOut;

        bool readable = reader.readable;
        if (!std::isfinite(head.position))
        {
            // A corrupt position reads silence once and restarts from the buffer start.
            readable = false;
            head.position = 0.0;
        }

        // Whether a head at `position` past its edge ends the run; edges that change nothing but
        // the position are handled here.
        const auto endsRun = [&](double& position, bool pastEnd)
        {
            // The position is left past the edge here, and the run goes on.
            if (rules.mode == PlaybackMode::oneShotSample && rules.stutterActive)
                return false;
            // A head flagged as bounced may travel outside its range without turning again. The
            // first move that lands inside clears the flag, and from then on the edges count.
            if (rules.mode == PlaybackMode::pingPong && head.bounced)
                return false;
            if (finishedOneShot)
            {
                // The silent head is put back on its edge after each move past it, so it neither
                // wanders off nor raises the edge again.
                position = pastEnd ? hi - 1.0 : lo;
                return false;
            }
            if (rules.mode == PlaybackMode::oneShotSlice && rules.stutterActive)
            {
                // The stutter jumps straight back to its saved position within the run, without a
                // crossfade.
                position = rules.stutterSavedPosition;
                return false;
            }
            return true;
        };

        // The usual case: a stereo head playing inside its slice. Same arithmetic, fewer branches.
        int j = 0;
        // Only a head at full level qualifies, so no fade counter is needed in this loop. Heads
        // that are fading, wrapping or not stereo take the general loop below.
        if (head.state == HeadState::playing && !head.wrapWholeBuffer && readable && numChannels == 2)
        {
            const float gainLeft = reader.channelGains[0];
            const float gainRight = reader.channelGains[1];
            const float gain = head.gain;
            const double signedStep = head.reverse ? -step : step;
            float* mixLeft = mix[0].data();
            float* mixRight = mix[1].data();
            double position = head.position;
            for (; j < length; ++j)
            {
                float l, r;
                reader.stereo(position, l, r);
                mixLeft[j] = l * gainLeft * gain;
                mixRight[j] = r * gainRight * gain;

                position += signedStep;
                const bool pastEnd = !head.reverse && position >= hi;
                const bool pastStart = head.reverse && position < lo;
                if (!pastEnd && !pastStart)
                {
                    if (rules.mode == PlaybackMode::pingPong)
                        head.bounced = false;
                    continue;
                }
                if (endsRun(position, pastEnd))
                {
                    pendingEdge = true;
                    // The sample just written counts. With the end at 1000, a step of 1 and a
                    // start at 998.5, the samples at 998.5 and 999.5 are mixed, the position
                    // becomes 1000.5 and the run is 2 long.
                    mixed = j + 1;
                    break;
                }
            }
            // The overshoot is stored too, as finishEdge() tells the end from the start by it.
            head.position = position;
            j = length; // done with this head
        }

        for (; j < length && !pendingEdge; ++j)
        {
            // A current head that is fading out keeps this 0: its audible part is the copy in the
            // fading list.
            float fade = 0.0f;
            if (head.state == HeadState::playing)
                fade = 1.0f;
            else if (head.state == HeadState::fadingIn)
                fade = FadeCurve::rise(static_cast<float>(head.fadeCounter) * inverseCrossfade);

            if (fade > 0.0f && readable)
            {
                const auto p = reader.points(head.position);
                for (int c = 0; c < numChannels; ++c)
                    mix[static_cast<size_t>(c)][static_cast<size_t>(j)] =
                        reader.sample(c, p) * reader.channelGains[static_cast<size_t>(c)] * fade * head.gain;
            }
            else
            {
                for (int c = 0; c < numChannels; ++c)
                    mix[static_cast<size_t>(c)][static_cast<size_t>(j)] = 0.0f;
            }
            readable = reader.readable;

            if (head.state != HeadState::playing)
            {
                // Fades count output samples, not source samples, so their duration does not
                // depend on the playback rate.
                ++head.fadeCounter;
                if (head.state == HeadState::fadingIn && head.fadeCounter >= crossfade)
                    head.state = HeadState::playing;
            }

            // A head that wraps round the whole buffer meets no edge and so never cuts a run
            // short.
            if (head.wrapWholeBuffer)
            {
                head.position = wrapAround(head.position + (head.reverse ? -step : step), length_);
                head.bounced = false;
                continue;
            }

            head.position += head.reverse ? -step : step;
            const bool pastEnd = !head.reverse && head.position >= hi;
            const bool pastStart = head.reverse && head.position < lo;
            if (!pastEnd && !pastStart)
            {
                if (rules.mode == PlaybackMode::pingPong)
                    head.bounced = false;
                continue;
            }
            if (endsRun(head.position, pastEnd))
            {
                pendingEdge = true;
                mixed = j + 1;
            }
        }
    }

    for (int i = 0; i < numFading; ++i)
    {
        auto& f = fadingHeads[static_cast<size_t>(i)];
        const auto* fadingSource = bank.find(f.bufferId);
        const int fn = fadingSource != nullptr ? fadingSource->getNumSamples() : 0;
        // A fading head without audio adds nothing, and its counter stands still.
        if (fn < 1)
            continue;

        // The whole buffer is open to a fading head, as its tail may run past the slice it came
        // from.
        const Reader reader(*fadingSource, f, Range{0, fn}, numChannels);
        const int crossfade = effectiveCrossfade(f, bank);
        const float inverseCrossfade = 1.0f / static_cast<float>(crossfade);
        const double step = (f.reverse ? -increment : increment) * static_cast<double>(f.rateMultiplier);
        const double length_ = fn;
        // Bounded by what the current head mixed, not by the requested length, so that the heads
        // stay in step. At 90 of a 100-sample fade and a run of 64, only 10 samples are added; the
        // counter then stands at 100 and removeFinishedFading() can drop the head.
        const int count = juce::jmin(mixed, juce::jmax(1, crossfade - f.fadeCounter));

        bool readable = reader.readable;
        if (!std::isfinite(f.position))
        {
            readable = false;
            f.position = 0.0;
        }

        int j = 0;
        if (readable && !f.wrapWholeBuffer && numChannels == 2)
        {
            // The usual case, as for the current head: same arithmetic, fewer branches.
            const float gainLeft = reader.channelGains[0];
            const float gainRight = reader.channelGains[1];
            const float gain = f.gain;
            float* mixLeft = mix[0].data();
            float* mixRight = mix[1].data();
            double position = f.position;
            int counter = f.fadeCounter;
            for (; j < count; ++j)
            {
                const float fade = FadeCurve::fall(static_cast<float>(counter) * inverseCrossfade);
                float l, r;
                reader.stereo(position, l, r);
                mixLeft[j] += l * fade * gain * gainLeft;
                mixRight[j] += r * fade * gain * gainRight;
                ++counter;
                // Fading heads have no edges to obey; they wrap at the ends of the buffer until
                // their fade is over.
                position = wrapAround(position + step, length_);
            }
            f.position = position;
            f.fadeCounter = counter;
        }

        for (; j < count; ++j)
        {
            const float ratio = static_cast<float>(f.fadeCounter) * inverseCrossfade;
            const float fade = ratio < 0.0f ? 1.0f : FadeCurve::fall(ratio);
            if (readable)
            {
                const auto p = reader.points(f.position);
                for (int c = 0; c < numChannels; ++c)
                    mix[static_cast<size_t>(c)][static_cast<size_t>(j)] +=
                        reader.sample(c, p) * fade * f.gain * reader.channelGains[static_cast<size_t>(c)];
            }
            readable = reader.readable;
            ++f.fadeCounter;
            f.position = wrapAround(f.position + step, length_);
        }
        if (f.wrapWholeBuffer)
            f.bounced = false;
    }
    return mixed;
}

// The run has to be one mixRun() has just filled: the length no more than it returned and the
// channels no more than it was given, or older scratch contents are added. Output is accumulated,
// never overwritten.
void Voice::writeRun(float* const* output, int numChannels, int start, int length,
                     const GainRun& gains) const noexcept
{
    numChannels = juce::jlimit(0, maxMixChannels, numChannels);
    for (int c = 0; c < numChannels; ++c)
    {
        float* out = output[c] + start;
        const float* m = mix[static_cast<size_t>(c)].data();
        for (int j = 0; j < length; ++j)
        {
            const float total = m[j] * gains[static_cast<size_t>(j)];
            // A NaN or infinite product is left out, so one bad sample cannot spoil what the
            // output already holds.
            if (std::isfinite(total))
                out[j] += total;
        }
    }
}

void Voice::finishEdge(const EdgeRules& rules, const BufferBank& bank) noexcept
{
    if (!pendingEdge)
        return;
    pendingEdge = false;

    const auto* source = bank.find(head.bufferId);
    const int n = source != nullptr ? source->getNumSamples() : 0;
    // If the buffer has gone since the run, the edge is dropped and the head stays where it is.
    if (n < 1)
        return;
    const Range range = rules.mode == PlaybackMode::oneShotSample
                            ? Range{0, n}
                            : sliceRange(head.sliceStart, head.sliceEnd, n);
    const double lo = range.lo;
    const double hi = range.hi;
    // With an edge pending, anything other than the end means the start, reached in reverse.
    const bool pastEnd = !head.reverse && head.position >= hi;

    // The head fades in from here while its copy fades out.
    auto restartAt = [this](double position)
    {
        head.position = position;
        head.state = HeadState::fadingIn;
        head.fadeCounter = 0;
    };

    switch (rules.mode)
    {
        case PlaybackMode::oneShotSample:
            stopAt(pastEnd ? n - 1.0 : 0.0);
            break;

        case PlaybackMode::oneShotSlice:
        {
            const double edge = pastEnd ? hi - 1.0 : lo;
            // With timestretch on, the slice ends through the envelope alone and no tail is
            // pushed.
            if (rules.timestretch)
            {
                stopAt(edge);
                break;
            }
            // The tail fades out turned back at the edge, inside the slice: going on past the
            // edge would sound the start of the next slice, its hit included.
            PlayHead tail = head;
            tail.reverse = !head.reverse;
            tail.position = edge;
            pushFading(tail, bank);
            // Set after the push, because the copy needs the state the head was sounding in to
            // find its starting gain.
            head.state = HeadState::fadingOut;
            head.fadeCounter = 0;
            head.position = edge;
            slice = -1;
            // With the sequencer on, the envelope and the playing flag stay as they are, ready for
            // a following step. Otherwise the release closes the envelope, which stops the voice.
            if (!rules.sequencerEnabled)
                releaseEnvelope();
            break;
        }

        case PlaybackMode::pingPong:
            // The copy left behind carries the flag; the restarted head is inside its range.
            head.bounced = true;
            // Pushed before the direction flips, so the copy carries on past the edge while the
            // head turns back from it.
            pushFading(head, bank);
            head.bounced = false;
            head.reverse = !head.reverse;
            restartAt(pastEnd ? hi - 1.0 : lo);
            break;

        case PlaybackMode::looping:
            pushFading(head, bank);
            // The loop restarts exactly on the opposite edge and drops the overshoot: a forward
            // head at 1000.5 in a range of 0 to 1000 goes to 0, not 0.5.
            restartAt(pastEnd ? lo : hi - 1.0);
            break;
    }
}
