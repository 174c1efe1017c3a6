#include "engine/BufferLoopPlayer.h"

#include <cmath>

// The audio thread's side: rendering, the sequencer's steps, the stutter's repeats and the grains.

void BufferLoopPlayer::processBlock(juce::AudioBuffer<float>& output)
{
    processBlock(output, 0, output.getNumSamples());
}

void BufferLoopPlayer::processBlock(juce::AudioBuffer<float>& output, int startSample, int numSamples)
{
    const ChangeGuard hold(*this);
    startSample = juce::jlimit(0, output.getNumSamples(), startSample);
    numSamples = juce::jlimit(0, output.getNumSamples() - startSample, numSamples);
    const double sourceRate = bank.sourceRate();
    if (numSamples <= 0 || !std::isfinite(deviceSampleRate) || !std::isfinite(sourceRate) ||
        std::abs(deviceSampleRate) < 1e-9 || std::abs(sourceRate) < 1e-9)
        return;

    // While the tape stop moves, its steps cut the range: each piece plays at one speed.
    while (numSamples > 0)
    {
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
        tapeStop.beginStepIfDue();
        tapeGainFrom = tapeStop.stepStartGain();
        tapeGainTo = tapeStop.gain();
        rampStart = startSample - tapeStop.stepPhase();
        rampLength = TapeStop::stepSamples;
    }

    const bool clockRuns = sequencer.clockRuns(bank.mainLength() > 0, targetBpm, deviceSampleRate);
    if (clockRuns)
        runSequencerStepIfDue();

    const double tempoRatio =
        bank.stretchedActive()
            ? 1.0
            : ((targetBpm > 0.0f && sourceBpm > 0.0f) ? static_cast<double>(targetBpm) / sourceBpm : 1.0);
    const double baseIncrement = static_cast<double>(rate) * tempoRatio * (sourceRate / deviceSampleRate) *
                                 static_cast<double>(tapeStop.speed());
    const double grainIncrement = baseIncrement * static_cast<double>(stretcher.speed());
    const bool renderable = std::isfinite(baseIncrement) && std::isfinite(grainIncrement);

    if (renderable && voice.isPlaying() && bank.mainLength() > 0)
        handleStutterStartAndEnd();

    const int end = startSample + numSamples;
    int position = startSample;
    while (position < end)
    {
        int segmentEnd = end;
        if (clockRuns)
        {
            runSequencerStepIfDue();
            // A step due at a fractional time sounds from the first whole sample at or after it.
            const int untilStep = sequencer.samplesUntilNextStep();
            if (untilStep < end - position)
                segmentEnd = position + juce::jmax(1, untilStep);
        }

        if (renderable)
            renderSegment(output, position, segmentEnd, baseIncrement, grainIncrement, rampStart, rampLength,
                          tapeGainFrom, tapeGainTo);

        if (clockRuns)
            sequencer.consumeSamples(segmentEnd - position);
        position = segmentEnd;
    }

    if (!voice.isPlaying())
        stretcher.restartGrainCounter();
    if (tapeMoves)
        tapeStop.advance(numSamples);
}

Voice::EdgeRules BufferLoopPlayer::edgeRules() const noexcept
{
    return {playbackMode, stutter.isActive(), stutter.savedPosition(), stretcher.isEnabled(),
            sequencer.isEnabled()};
}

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
        if (stutter.isActive() && stutter.tick())
            handleStutterRepeat();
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
        if (stuttering)
            length = 1 + stutter.quietSamples(length - 1);
        const bool grains = stretcher.isEnabled() && !stuttering;
        if (grains)
            length = juce::jmin(length, stretcher.samplesUntilGrain(crossfade));

        const auto rules = edgeRules();
        const int mixed = voice.mixRun(length, baseIncrement, rules, bank, numChannels);

        voice.stepEnvelope(mixed, crossfade, gains);
        for (int j = 0; j < mixed; ++j)
        {
            const float volume = stutter.nextVolume();
            const float tapeGain = tapeGainFrom + tapeGainStep * static_cast<float>(i + j - blockStart + 1);
            gains[static_cast<size_t>(j)] = gains[static_cast<size_t>(j)] * volume * tapeGain;
        }
        voice.writeRun(out, numChannels, i, mixed, gains);

        voice.finishEdge(rules, bank);
        voice.removeFinishedFading(bank);
        if (bank.alternateCount() > 0)
            collectUnusedAlternates();
        if (stuttering)
            stutter.skipQuietSamples(mixed - 1);
        if (grains)
            for (int j = 0; j < mixed; ++j)
                if (stretcher.step(grainIncrement, crossfade, playbackMode, bank.mainLength()))
                    startGrain();
        i += mixed;
    }
}

void BufferLoopPlayer::startGrain()
{
    const auto& cursor = stretcher.cursor(stretcher.activeCursor());
    if (!voice.isPlaying() || !cursor.active || bank.mainLength() <= 0)
        return;

    voice.handOverCurrent(bank);
    PlayHead grain;
    grain.position = cursor.position;
    grain.reverse = cursor.reverse;
    grain.sliceStart = 0.0f;
    grain.sliceEnd = 1.0f;
    grain.wrapWholeBuffer = true;
    grain.crossfadeOverride = stretcher.grainLength();
    grain.setPan(computeBraindancePanForNewHead(false, true));
    voice.current() = grain;
}

//==================================================================================================
// Sequencer

void BufferLoopPlayer::setSequencerEnabled(bool enabled, bool resetPosition)
{
    const ChangeGuard hold(*this);
    setSequencerEnabledLocked(enabled, resetPosition);
}

void BufferLoopPlayer::setSequencerEnabledLocked(bool enabled, bool resetPosition)
{
    // Switching off stops the output at once, without a fade.
    if (sequencer.setEnabled(enabled, resetPosition, numSlicesLocked()))
        voice.silence();
}

void BufferLoopPlayer::setSyncFlags(bool hostSyncActive, bool externalClockActive)
{
    const BlockSettingsGuard hold(lock);
    sequencer.setSyncFlags(hostSyncActive, externalClockActive);
}

int BufferLoopPlayer::sequencerSliceForStep(int step)
{
    return sequencer.sliceForStep(step, numSlicesLocked(), stutter.isActive());
}

void BufferLoopPlayer::playSequencerStep(int step)
{
    const int slice = sequencerSliceForStep(step);
    if (!stretcher.isEnabled())
        triggerSequencerSlice(slice);
}

void BufferLoopPlayer::advanceSequencerStep()
{
    const ChangeGuard hold(*this);
    if (!sequencer.isEnabled() || stutter.isActive())
        return;
    playSequencerStep(sequencer.currentStep());
    sequencer.moveToNextStep();
}

void BufferLoopPlayer::triggerSequencerStepAtIndex(int step)
{
    const ChangeGuard hold(*this);
    if (!sequencer.acceptsExternalStep(stutter.isActive()))
        return;
    if (sequencer.skipsNextStep())
    {
        sequencer.setSkipNextStep(false);
        return;
    }
    step = sequencer.wrapStep(step);
    playSequencerStep(step);
    sequencer.finishExternalStep(step, targetBpm, deviceSampleRate);
}

int BufferLoopPlayer::triggerSequencerStepAtIndexInternal(int step)
{
    const ChangeGuard hold(*this);
    return sequencerSliceForStep(step);
}

void BufferLoopPlayer::regenerateSequenceOrder()
{
    const ChangeGuard hold(*this);
    sequencer.regenerateOrder(numSlicesLocked());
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

void BufferLoopPlayer::seedRandom(std::uint32_t seed)
{
    const ChangeGuard hold(*this);
    sequencer.seed(seed);
}

void BufferLoopPlayer::triggerSequencerSlice(int sliceIndex)
{
    const int length = bank.mainLength();
    if (sliceIndex < 0 || sliceIndex >= numSlicesLocked() || length <= 0)
        return;

    const bool wasPlaying = voice.isPlaying();
    if (wasPlaying)
        voice.handOverCurrent(bank);

    const auto bounds = slices->bounds(sliceIndex);
    auto& head = voice.current(); // pan, channel gains and buffer id carry over
    beginFreshHead(head, bounds.start, bounds.end, false);
    head.position =
        reverse ? SliceMap::toSample(bounds.end, length) - 1 : SliceMap::toSample(bounds.start, length);
    voice.setActiveBounds(bounds);

    voice.openEnvelopeIfClosing();
    voice.setCurrentSlice(sliceIndex);
    stretcher.restartGrainCounter();
    voice.setPlaying(true);
}

void BufferLoopPlayer::runSequencerStepIfDue()
{
    sequencer.updateStepTiming(targetBpm, deviceSampleRate);
    if (!sequencer.stepDue())
        return;

    if (stutter.isActive() || sequencer.skipsNextStep())
        sequencer.setSkipNextStep(false);
    else
        playSequencerStep(sequencer.currentStep());
    sequencer.scheduleNextStep();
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

void BufferLoopPlayer::restoreHeadsAfterStutter()
{
    headRateGain = stutter.savedRateGain();
    auto& head = voice.current();
    head.rateMultiplier = headRateGain.rateMultiplier;
    head.gain = headRateGain.gain;

    // Heads keep the fade length they started with: fading heads are left alone, and a head still
    // fading in keeps its place on the curve when its length changes back to the default.
    if (head.state == HeadState::fadingIn && head.crossfadeOverride >= 0)
    {
        const double before = voice.effectiveCrossfade(head, bank);
        head.crossfadeOverride = -1;
        const double after = voice.effectiveCrossfade(head, bank);
        head.fadeCounter = static_cast<int>(std::lround(head.fadeCounter * after / before));
    }
    head.crossfadeOverride = -1;
}

void BufferLoopPlayer::endStutter()
{
    stutter.end();
    stretcher.setEnabledFlag(stutter.savedTimestretch());
    resetPanIfBraindanceInactive();
    restoreHeadsAfterStutter();
}

void BufferLoopPlayer::handleStutterStartAndEnd()
{
    if (!stutter.isRequested())
    {
        if (stutter.isActive())
            endStutter();
        stutter.clearFinished();
        stutter.setVolumeTarget(1.0f);
        return;
    }

    if (stutter.isActive() || stutter.isFinished())
        return;

    stutter.begin(voice.current(), stretcher.isEnabled(), bank.mainLength(), targetBpm);
    stretcher.setEnabledFlag(false);
}

void BufferLoopPlayer::handleStutterRepeat()
{
    if (stutter.hasRepeatsLeft())
    {
        const auto repeat = stutter.nextRepeat();
        if (voice.currentSlice() >= 0)
        {
            triggerSliceLocked(voice.currentSlice(), true);
            auto& head = voice.current();
            head.wrapWholeBuffer = false;
            head.position = stutter.savedPosition();
            head.reverse = stutter.savedReverse();
            head.rateMultiplier = repeat.rateMultiplier;
            head.gain = repeat.gain;
            stutter.repeatStarted();
        }
        else
        {
            stutter.stop();
            resetPanIfBraindanceInactive();
        }
        return;
    }

    stutter.finish();
    resetPanIfBraindanceInactive();
    restoreHeadsAfterStutter();
    stretcher.setEnabledFlag(stutter.savedTimestretch());
}

void BufferLoopPlayer::cancelStutterLocked()
{
    if (stutter.isActive() || stutter.isFinished())
    {
        stutter.cancel();
        stretcher.setEnabledFlag(stutter.savedTimestretch());
        resetPanIfBraindanceInactive();
        restoreHeadsAfterStutter();
    }
    if (stutter.isRequested())
    {
        stutter.setRequested(false);
        stutter.clearPanSide();
        resetPanIfBraindanceInactive();
    }
}

void BufferLoopPlayer::setStutterRequestedLocked(bool requested)
{
    const bool wasRequested = stutter.isRequested();
    stutter.setRequested(requested);
    if (wasRequested && !requested)
    {
        // End it here: once the run is over the block would no longer restore the saved rate, gain
        // and time-stretch mode, and the last repeat would keep the stutter's pitch.
        if (stutter.isActive())
            endStutter();
        stutter.clearPanSide();
        resetPanIfBraindanceInactive();
    }
}
