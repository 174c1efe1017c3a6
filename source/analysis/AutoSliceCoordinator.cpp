#include "analysis/AutoSliceCoordinator.h"

AutoSliceCoordinator::AutoSliceCoordinator(SliceControl& p) : player(p)
{
    completion = std::make_shared<AutoSliceThread::Completion>([this](const AutoSliceResult& result)
                                                               { finished(result); });
}

AutoSliceCoordinator::~AutoSliceCoordinator()
{
    completion.reset(); // a result already posted finds no one
    worker.reset();
}

void AutoSliceCoordinator::startAutoSlice()
{
    if (busy)
        return;
    const auto audio = player.getBuffer();
    if (audio == nullptr || audio->getNumSamples() <= 0 || audio->getNumChannels() <= 0)
        return;

    auto options = onsetOptions ? onsetOptions() : Onsets::SliceAnalyzerOptions{};
    options.targetCount = player.getNumSlices();
    const double rate = player.getSourceSampleRate();

    worker.reset();
    analysedAudio = player.getOriginalBuffer();
    setBusy(true);
    worker = std::make_unique<AutoSliceThread>(AutoSliceThread::firstChannel(*audio), audio,
                                               rate > 0.0 ? rate : 44100.0, std::move(options), completion);
    worker->startThread();
}

void AutoSliceCoordinator::finished(const AutoSliceResult& result)
{
    worker.reset(); // it has posted its result and is ending
    // Failed, or another file was loaded meanwhile (these hits are not its hits): the slices stay.
    const bool usable = result.success && result.boundaries.size() >= 2 && !analysedAudio.expired() &&
                        analysedAudio.lock() == player.getOriginalBuffer();
    if (usable)
    {
        player.setSlicePositions(result.boundaries);
        if (onSlicesDetected)
            onSlicesDetected();
    }
    // Last, so whoever hears the end finds the result in place.
    setBusy(false);
}

void AutoSliceCoordinator::setBusy(bool isBusy)
{
    busy = isBusy;
    if (onBusyChanged)
        onBusyChanged(isBusy);
}
