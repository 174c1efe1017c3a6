#include "processor/BreakEffectsTarget.h"

#include "processor/VorloAudioProcessor.h"

float BreakEffectsTarget::value(Param p) const
{
    return processor.handles.value(p);
}

void BreakEffectsTarget::setNow(Param p, float normalisedValue)
{
    processor.setParameterNow(p, normalisedValue);
}

void BreakEffectsTarget::setDeferred(Param p, float realValue)
{
    processor.setParameterDeferred(p, realValue);
}

int BreakEffectsTarget::numSlices() const
{
    return processor.player.getNumSlices();
}

void BreakEffectsTarget::setPendingStepOffset(int offset)
{
    const juce::ScopedLock sl(processor.player.getLock());
    processor.player.pendingStepOffset = offset;
}

double BreakEffectsTarget::currentSliceMilliseconds() const
{
    auto& player = processor.player;
    const juce::ScopedLock sl(player.getLock());
    const auto info = player.getCurrentSlicePositionInfo();
    // Read the boundaries in place: a copy would allocate on the audio thread.
    const auto& positions = player.slicePositions;
    const auto i = static_cast<size_t>(info.sliceIndex);
    if (!info.valid || info.sliceIndex < 0 || i + 1 >= positions.size() || !(player.sourceSampleRate > 0.0))
        return -1.0;
    const double width = std::max(static_cast<double>(positions[i + 1] - positions[i]), 0.000001);
    return width * player.getBufferLength() / player.sourceSampleRate * 1000.0;
}

void BreakEffectsTarget::rerollJolt()
{
    auto& jolt = processor.jolt;
    const bool wasEmpty = jolt.sequenceEmpty();
    jolt.regenerateJoltSequence();
    if (wasEmpty)
        jolt.regenerateJoltSequence();
    processor.setJoltModeFromAudio(jolt.joltMode(), false);
}
