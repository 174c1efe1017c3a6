#include "processor/CarriedTransport.h"

#include <cmath>

void CarriedTransport::reset() noexcept
{
    reportedOnce = false;
    lastReport = {};
    samplesSinceReport = 0;
}

bool CarriedTransport::canCarry() const noexcept
{
    const auto bpm = lastReport.getBpm();
    return reportedOnce && lastReport.getPpqPosition().hasValue() && bpm.hasValue() && *bpm > 0.0 &&
           rate > 0.0;
}

double CarriedTransport::carriedPpq() const noexcept
{
    // From the report by a whole count of samples, as hosts count, so no rounding accumulates.
    return *lastReport.getPpqPosition() +
           static_cast<double>(samplesSinceReport) * *lastReport.getBpm() / 60.0 / rate;
}

bool CarriedTransport::agreesWithCarry(const juce::AudioPlayHead::PositionInfo& report) const noexcept
{
    if (!canCarry() || report.getIsPlaying() != lastReport.getIsPlaying() ||
        report.getIsLooping() != lastReport.getIsLooping() || report.getBpm() != lastReport.getBpm() ||
        report.getTimeSignature() != lastReport.getTimeSignature())
        return false;
    const auto ppq = report.getPpqPosition();
    if (!ppq.hasValue())
        return false;
    // Within half a sample: the host's own rounding, not a locate.
    const double halfSample = 0.5 * *lastReport.getBpm() / 60.0 / rate;
    return std::abs(*ppq - carriedPpq()) <= halfSample;
}

CarriedTransport::Position CarriedTransport::carried() const noexcept
{
    auto info = lastReport;
    if (!canCarry())
        return info;
    info.setPpqPosition(carriedPpq());
    if (const auto time = lastReport.getTimeInSamples(); time.hasValue())
    {
        info.setTimeInSamples(*time + samplesSinceReport);
        info.setTimeInSeconds(static_cast<double>(*time + samplesSinceReport) / rate);
    }
    // The bar these name may have passed since; nothing here relies on them.
    info.setPpqPositionOfLastBarStart({});
    info.setBarCount({});
    return info;
}

CarriedTransport::Position CarriedTransport::positionFor(const Position& reported, double sampleRate) noexcept
{
    if (sampleRate != rate)
    {
        // Samples counted at another rate say nothing about positions at this one.
        if (reportedOnce && samplesSinceReport > 0)
            reset();
        rate = sampleRate;
    }

    if (!reported.hasValue())
        return reportedOnce ? carried() : Position{};

    const auto report = withBeatPosition(*reported);
    if (agreesWithCarry(report))
        return carried();

    reportedOnce = true;
    lastReport = report;
    samplesSinceReport = 0;
    return report;
}

juce::AudioPlayHead::PositionInfo
CarriedTransport::withBeatPosition(juce::AudioPlayHead::PositionInfo report) const
{
    // Some hosts give an LV2 plug-in their sample position and tempo but no beat position (neither
    // jalv nor Ardour sends time:beat, which is all JUCE's wrapper reads): the beat is then the one
    // the sample position has at that tempo, as for a transport that kept its tempo from the start.
    const auto bpm = report.getBpm();
    const auto time = report.getTimeInSamples();
    if (!report.getPpqPosition().hasValue() && time.hasValue() && bpm.hasValue() && *bpm > 0.0 && rate > 0.0)
        report.setPpqPosition(static_cast<double>(*time) * *bpm / 60.0 / rate);
    return report;
}

void CarriedTransport::advance(int numSamples) noexcept
{
    if (reportedOnce && lastReport.getIsPlaying())
        samplesSinceReport += numSamples;
}
