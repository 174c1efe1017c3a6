/*
 * Loads a file on a worker thread and puts the result into the player. attemptFilePreload()
 * retires the current worker and starts a numbered request; install() accepts only the latest
 * number, swaps the audio in, and then updates the slice count, tempo and stored path before
 * calling onLoaded.
 */
#include "editor/SampleLoader.h"

#include "editor/ParameterValues.h"
#include "editor/SliceEditController.h"
#include "processor/VorloAudioProcessor.h"

SampleLoader::SampleLoader(VorloAudioProcessor& p, SliceEditController& s) : processor(p), slices(s) {}

SampleLoader::~SampleLoader()
{
    FilePreloadThread::retire(std::move(worker));
}

bool SampleLoader::attemptFilePreload(const juce::File& file)
{
    if (file == juce::File() || !file.existsAsFile())
        return false;

    FilePreloadThread::retire(std::move(worker));
    const auto defaultSlices = processor.params().asInt(Param::numSlices);
    // The result may arrive after this object is destroyed; the weak reference then gives null and
    // the result is dropped.
    juce::WeakReference<SampleLoader> self(this);
    worker = std::make_unique<FilePreloadThread>(
        file, defaultSlices,
        [self](std::shared_ptr<PreloadResult> result)
        {
            if (auto* loader = self.get())
                loader->install(result);
        },
        ++lastRequestId);
    worker->startThread();
    return true;
}

void SampleLoader::install(const std::shared_ptr<PreloadResult>& result)
{
    // A retired worker can still deliver. If request 2 has replaced request 1, the result numbered
    // 1 is ignored here, without calling onFinished.
    if (result == nullptr || result->requestId != lastRequestId)
        return;
    FilePreloadThread::retire(std::move(worker));
    // Runs ahead of the success check so that a failed load also ends the loading state.
    if (onFinished)
        onFinished();
    if (!result->success || result->buffer.getNumSamples() == 0)
        return;

    // The player shares the result's buffer instead of copying it.
    BufferLoopPlayer::SharedBuffer audio(result, &result->buffer);
    // Read before the swap, so the new sample continues at the same slice and fraction; without a
    // valid position it starts at slice 0.
    const auto playing = processor.player.getCurrentSlicePositionInfo();
    processor.player.smoothSwapToNewBuffer(std::move(audio), {result->slicePositions, result->sampleRate},
                                           playing.valid ? playing.sliceIndex : 0,
                                           playing.valid ? playing.fraction : 0.0f);
    slices.publishSliceCount();
    // When no tempo was detected, the source BPM parameter keeps its value.
    if (result->detectedBPM > 0.0)
        ParameterValues::set(processor.parameters, ParamIds::sourceBPM,
                             static_cast<float>(result->detectedBPM));
    processor.setLastLoadedFilePath(result->file.getFullPathName());

    if (onLoaded)
        onLoaded(result->file);
}
