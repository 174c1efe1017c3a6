/*
 * Turns the voice's state into output by cutting each block into shorter and shorter pieces.
 * processBlock cuts at tape stop steps, renderRangeLocked at sequencer steps, and renderSegment
 * into runs in which nothing but head movement happens, so that slice starts, stutter repeats and
 * grains land on their own sample. One guard covers the whole block. The pieces must run in time
 * order, because clock, envelope, stutter and tape stop all advance by the samples consumed. The
 * sequencer calls further down share that state and start slices through startStepSlice.
 */
#include "engine/BufferLoopPlayer.h"

#include <cmath>

// The audio thread's side: rendering, and the sequencer as the processor drives it.

void BufferLoopPlayer::processBlock(juce::AudioBuffer<float>& output)
{
    processBlock(output, 0, output.getNumSamples());
}

void BufferLoopPlayer::processBlock(juce::AudioBuffer<float>& output, int startSample, int numSamples)
{
    const ChangeGuard hold(*this);
    // The range is cut to what the buffer holds: start 500 and count 100 in a buffer of 512 leave
    // 12 samples. A device rate near zero is refused below because the increment divides by it.
    startSample = juce::jlimit(0, output.getNumSamples(), startSample);
    numSamples = juce::jlimit(0, output.getNumSamples() - startSample, numSamples);
    const double sourceRate = bank.sourceRate();
    if (numSamples <= 0 || !std::isfinite(deviceSampleRate) || !std::isfinite(sourceRate) ||
        std::abs(deviceSampleRate) < 1e-9 || std::abs(sourceRate) < 1e-9)
        return;

    // While the tape stop moves, its steps cut the range: each piece plays at one speed.
    while (numSamples > 0)
    {
        // With 20 samples left in the tape step and 64 to render, the first piece is 20. The loop
        // relies on samplesLeftInStep being at least 1 while the tape moves.
        const int piece = tapeStop.restsAtStepStart() || deviceSampleRate <= 0.0
                              ? numSamples
                              : juce::jmin(numSamples, tapeStop.samplesLeftInStep());
        renderRangeLocked(output, startSample, piece, sourceRate);
        startSample += piece;
        numSamples -= piece;
    }
}

void BufferLoopPlayer::renderRangeLocked(juce::AudioBuffer<float>& output, int startSample, int numSamples,
                                         double sourceRate)
{
    const bool tapeMoves = !tapeStop.restsAtStepStart() && deviceSampleRate > 0.0;
    float tapeGainFrom = tapeStop.gain(), tapeGainTo = tapeGainFrom;
    int rampStart = startSample, rampLength = numSamples;
    if (tapeMoves)
    {
        // Comes before the gains, the phase and the speed are read, so that all of them belong to
        // the step it may open.
        tapeStop.beginStepIfDue();
        tapeGainFrom = tapeStop.stepStartGain();
        tapeGainTo = tapeStop.gain();
        // The gain ramp spans the whole tape step, not this piece. A piece at sample 0 with a
        // phase of 10 gets rampStart -10, so its first sample is the eleventh of the ramp.
        rampStart = startSample - tapeStop.stepPhase();
        rampLength = TapeStop::stepSamples;
    }

    const bool clockRuns = sequencer.clockRuns(bank.mainLength() > 0, targetBpm, deviceSampleRate);
    // A step due on the first sample is taken before stutter.startOrEnd looks at the scene, so a
    // stutter beginning here sees the new slice.
    if (clockRuns)
        startStepSlice(
            sequencer.stepIfDue(numSlicesLocked(), stutter.isActive(), targetBpm, deviceSampleRate));

    // The tempo is left out while stretched audio is active. Otherwise a target of 150 over a
    // source of 120 gives 1.25, and a tempo of zero on either side gives 1.
    const double tempoRatio =
        bank.stretchedActive()
            ? 1.0
            : ((targetBpm > 0.0f && sourceBpm > 0.0f) ? static_cast<double>(targetBpm) / sourceBpm : 1.0);
    // Source samples to move for one output sample: at rate 1, tempo ratio 1 and full tape speed,
    // 44100 Hz audio on a 48000 Hz device gives 0.91875.
    const double baseIncrement = static_cast<double>(rate) * tempoRatio * (sourceRate / deviceSampleRate) *
                                 static_cast<double>(tapeStop.speed());
    const double grainIncrement = baseIncrement * static_cast<double>(stretcher.speed());
    // An infinite or NaN increment silences this range only; the clock and the tape stop still
    // advance, so timing is kept.
    const bool renderable = std::isfinite(baseIncrement) && std::isfinite(grainIncrement);

    if (renderable && voice.isPlaying() && bank.mainLength() > 0)
        stutter.startOrEnd(stutterScene(), targetBpm);

    const int end = startSample + numSamples;
    int position = startSample;
    while (position < end)
    {
        int segmentEnd = end;
        if (clockRuns)
        {
            startStepSlice(
                sequencer.stepIfDue(numSlicesLocked(), stutter.isActive(), targetBpm, deviceSampleRate));
            // A step due at a fractional time sounds from the first whole sample at or after it.
            const int untilStep = sequencer.samplesUntilNextStep();
            // A step 10 samples ahead of position 100 ends the segment at 110. The minimum of 1
            // keeps the loop moving when the step is less than a whole sample away.
            if (untilStep < end - position)
                segmentEnd = position + juce::jmax(1, untilStep);
        }

        if (renderable)
            renderSegment(output, position, segmentEnd, baseIncrement, grainIncrement, rampStart, rampLength,
                          tapeGainFrom, tapeGainTo);

        // Consumed after rendering, so that the next turn of the loop finds the step due at its
        // own sample.
        if (clockRuns)
            sequencer.consumeSamples(segmentEnd - position);
        position = segmentEnd;
    }

    if (!voice.isPlaying())
        stretcher.restartGrainCounter();
    if (tapeMoves)
        tapeStop.advance(numSamples);
}

// `blockStart` and `blockLength` describe the tape ramp, which can begin before `start`. Each path
// through here takes exactly end - start values from the stutter's volume ramp, the silent ones
// included; otherwise the level would drift against the output.
void BufferLoopPlayer::renderSegment(juce::AudioBuffer<float>& output, int start, int end,
                                     double baseIncrement, double grainIncrement, int blockStart,
                                     int blockLength, float tapeGainFrom, float tapeGainTo)
{
    if (!voice.isPlaying() || bank.mainLength() <= 0)
    {
        stutter.skipVolume(end - start);
        return;
    }

    const int numChannels = juce::jmin(output.getNumChannels(), Voice::maxMixChannels);
    float* const* out = output.getArrayOfWritePointers();
    const float tapeGainStep = (tapeGainTo - tapeGainFrom) / static_cast<float>(blockLength);
    Voice::GainRun gains;

    // Runs of samples in which only the heads move; whatever happens at a sample (a stutter repeat,
    // the envelope closing, a grain, a head reaching its edge) happens between runs.
    int i = start;
    while (i < end)
    {
        // One tick covers the first sample of the run. The rest of the run is accounted for by
        // skipQuietSamples at the bottom.
        if (stutter.isActive() && stutter.tick())
            stutter.repeat(stutterScene(), *this);
        const bool stuttering = stutter.isActive();

        const int crossfade = voice.effectiveCrossfade(voice.current(), bank);
        const int envelopeLimit = voice.envelopeRunLimit(crossfade);
        if (envelopeLimit == 0 || !voice.isPlaying())
        {
            // The sample where the voice is silent (or falls silent): the envelope and the level
            // ramp take their step, and nothing more is rendered.
            voice.stepEnvelopeOnce(crossfade);
            stutter.nextVolume();
            stutter.skipVolume(end - i - 1);
            break;
        }

        int length = juce::jmin(end - i, Voice::maxRunLength, envelopeLimit);
        // With 64 samples wanted and 20 quiet ones ahead, the run is 1 + 20 = 21 long: the ticked
        // sample, then those in which the stutter has nothing to do.
        if (stuttering)
            length = 1 + stutter.quietSamples(length - 1);
        const bool grains = stretcher.isEnabled() && !stuttering;
        if (grains)
            length = juce::jmin(length, stretcher.samplesUntilGrain(crossfade));

        const Voice::EdgeRules rules{playbackMode, stuttering, stutter.savedPosition(), stretcher.isEnabled(),
                                     sequencer.isEnabled()};
        // May return fewer samples than asked, so everything after this counts by `mixed`, not
        // `length`.
        const int mixed = voice.mixRun(length, baseIncrement, rules, bank, numChannels);

        // The envelope fills `gains` first; the loop then multiplies in the stutter's volume and
        // the tape ramp, leaving one factor per sample for writeRun.
        voice.stepEnvelope(mixed, crossfade, gains);
        for (int j = 0; j < mixed; ++j)
        {
            const float volume = stutter.nextVolume();
            // The + 1 lets the last sample of the ramp arrive at tapeGainTo. From 1 to 0 over a
            // length of 100, the first sample gets 0.99 and the last 0.
            const float tapeGain = tapeGainFrom + tapeGainStep * static_cast<float>(i + j - blockStart + 1);
            gains[static_cast<size_t>(j)] = gains[static_cast<size_t>(j)] * volume * tapeGain;
        }
        voice.writeRun(out, numChannels, i, mixed, gains);

        voice.finishEdge(rules, bank);
        // Finished fades are removed before the bank collects, so that a buffer whose last reader
        // just ended can go in the same pass.
        voice.removeFinishedFading(bank);
        if (bank.alternateCount() > 0)
            bank.collectUnused([this](int id) { return voice.readsBuffer(id); });
        if (stuttering)
            stutter.skipQuietSamples(mixed - 1);
        if (grains)
            stretcher.run(mixed, grainIncrement, crossfade, playbackMode, voice, bank);
        i += mixed;
    }
}

//==================================================================================================
// Sequencer

void BufferLoopPlayer::setSequencerEnabled(bool enabled, bool resetPosition)
{
    const ChangeGuard hold(*this);
    // Switching off stops the output at once, without a fade.
    if (sequencer.setEnabled(enabled, resetPosition, numSlicesLocked()))
        voice.silence();
}

void BufferLoopPlayer::setSyncFlags(bool hostSyncActive, bool externalClockActive)
{
    const BlockSettingsGuard hold(lock);
    sequencer.setSyncFlags(hostSyncActive, externalClockActive);
}

void BufferLoopPlayer::startStepSlice(int sliceIndex)
{
    // A step chooses a slice in time-stretch mode too, but does not start it.
    const int length = bank.mainLength();
    // A negative or too large index starts nothing, which lets callers pass the sequencer's answer
    // straight in.
    if (stretcher.isEnabled() || sliceIndex < 0 || sliceIndex >= numSlicesLocked() || length <= 0)
        return;
    voice.startStep(sliceIndex, slices->bounds(sliceIndex), reverse, headRateGain, bank);
    stretcher.restartGrainCounter();
}

void BufferLoopPlayer::advanceSequencerStep()
{
    const ChangeGuard hold(*this);
    startStepSlice(sequencer.advance(numSlicesLocked(), stutter.isActive()));
}

void BufferLoopPlayer::triggerSequencerStepAtIndex(int step)
{
    const ChangeGuard hold(*this);
    startStepSlice(
        sequencer.externalStep(step, numSlicesLocked(), stutter.isActive(), targetBpm, deviceSampleRate));
}

int BufferLoopPlayer::getCurrentStep() const
{
    const Guard hold(lock);
    return sequencer.currentStep();
}

void BufferLoopPlayer::installStepOrder(const int* order, int count, bool useOrder, int numSteps)
{
    const ChangeGuard hold(*this);
    sequencer.installOrder(order, count, useOrder, numSteps);
}

std::vector<int> BufferLoopPlayer::getSequenceOrder() const
{
    std::vector<int> order;
    // Reserved before locking, so that filling the list does not allocate under the lock as long
    // as the order fits maxOrderLength.
    order.reserve(StepSequencer::maxOrderLength);
    const Guard hold(lock);
    for (int i = 0; i < sequencer.orderLength(); ++i)
        order.push_back(sequencer.orderEntry(i));
    return order;
}

void BufferLoopPlayer::setPendingStepOffset(int offset)
{
    const ChangeGuard hold(*this);
    sequencer.setPendingOffset(offset);
}

bool BufferLoopPlayer::consumeStepFired()
{
    return sequencer.consumeStepFired();
}

// -1 means that the internal clock is not running; 0 means that a step is due now or overdue.
int BufferLoopPlayer::samplesUntilNextInternalStep() const
{
    const Guard hold(lock);
    if (!sequencer.clockRuns(bank.mainLength() > 0, targetBpm, deviceSampleRate))
        return -1;
    return juce::jmax(0, sequencer.samplesUntilNextStep());
}

bool BufferLoopPlayer::drawsWithReplacement() const
{
    const Guard hold(lock);
    return sequencer.drawsWithReplacement();
}

// The callback runs with the lock held, so nobody else who takes the lock uses the generator
// during the draws. It should be short, because others wait for it.
void BufferLoopPlayer::drawWithGenerator(void (*draw)(std::mt19937&, void*), void* context)
{
    const Guard hold(lock);
    draw(sequencer.generator(), context);
}

void BufferLoopPlayer::seedRandom(std::uint32_t seed)
{
    const ChangeGuard hold(*this);
    sequencer.seed(seed);
}

//==================================================================================================
// Stutter

bool BufferLoopPlayer::isStutterActive() const
{
    const Guard hold(lock);
    return stutter.isActive();
}

bool BufferLoopPlayer::isStutterFinished() const
{
    const Guard hold(lock);
    return stutter.isFinished() && !stutter.isActive();
}
