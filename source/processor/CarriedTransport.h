#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>

// The host's transport as it last reported it, carried on by the samples rendered since. LV2
// hosts, among others, report the position only when the transport changes (start, locate, tempo,
// loop); a block without a report then continues on the same grid, where a report would have put
// it. A report that agrees with the carried position keeps the carry (so a host that reports every
// block and one that reports at changes give the same positions); one that disagrees re-anchors.
// Audio thread only; no allocation.
class CarriedTransport
{
public:
    using Position = juce::Optional<juce::AudioPlayHead::PositionInfo>;

    // Forgets every report: a host that has not reported since gives no position.
    void reset() noexcept;

    // The position of this block's first sample: the report, or where the last one leads.
    Position positionFor(const Position& reported, double sampleRate) noexcept;

    // After the block: a playing transport moves on by its samples.
    void advance(int numSamples) noexcept;

private:
    juce::AudioPlayHead::PositionInfo withBeatPosition(juce::AudioPlayHead::PositionInfo report) const;
    bool canCarry() const noexcept;
    double carriedPpq() const noexcept;
    bool agreesWithCarry(const juce::AudioPlayHead::PositionInfo& report) const noexcept;
    Position carried() const noexcept;

    bool reportedOnce = false;
    juce::AudioPlayHead::PositionInfo lastReport;
    int64_t samplesSinceReport = 0;
    double rate = 0.0;
};
