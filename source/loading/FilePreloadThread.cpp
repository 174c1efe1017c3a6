#include "loading/FilePreloadThread.h"

#include "engine/SliceMap.h"

#include "loading/AudioFileDecoder.h"
#include "loading/OP1Parser.h"
#include "loading/RegularFile.h"
#include "loading/RenoiseImporter.h"
#include "loading/SlicePersistence.h"
#include "analysis/TempoInference.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int maxEvenSlices = 4096;

std::vector<float> boundsFrom(const std::vector<double>& starts, const std::vector<double>& ends)
{
    std::vector<float> positions;
    for (const double s : starts)
        positions.push_back((float)s);
    if (!ends.empty())
        positions.push_back((float)*std::max_element(ends.begin(), ends.end()));
    return FilePreloadThread::sortedUniquePositions(std::move(positions));
}

juce::ValueTree importMarker(const char* type, const std::vector<float>& positions)
{
    juce::ValueTree tree(type);
    tree.setProperty("numSlices", (int)positions.size() - 1, nullptr);
    return tree;
}
} // namespace

FilePreloadThread::FilePreloadThread(const juce::File& file, int numSlices, CompletionHandler handler,
                                     juce::int64 id)
    : juce::Thread("FilePreloadThread"), fileToLoad(file), defaultNumSlices(numSlices), requestId(id),
      onComplete(std::move(handler))
{
    // The worker's own formats: a retired worker must not reach into a processor that may be gone.
    formats.registerBasicFormats();
}

FilePreloadThread::~FilePreloadThread()
{
    signalThreadShouldExit();
    waitForThreadToExit(-1);
}

void FilePreloadThread::retire(std::unique_ptr<FilePreloadThread> worker)
{
    if (worker == nullptr)
        return;
    worker->cancelled->store(true);
    worker->signalThreadShouldExit();
    if (!worker->isThreadRunning())
        return; // destroying a finished worker does not wait

    std::shared_ptr<FilePreloadThread> owned(worker.release());
    juce::Thread::launch([owned] { owned->waitForThreadToExit(-1); });
}

std::vector<float> FilePreloadThread::sortedUniquePositions(std::vector<float> positions)
{
    SliceMap::makeSafe(positions);
    positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
    return positions;
}

std::vector<float> FilePreloadThread::evenPositions(int numSlices)
{
    const int n = juce::jlimit(1, maxEvenSlices, numSlices);
    std::vector<float> positions;
    positions.reserve((size_t)n + 1);
    for (int i = 0; i <= n; ++i)
        positions.push_back((float)i / (float)n);
    return positions;
}

void FilePreloadThread::run()
{
    auto result = std::make_shared<PreloadResult>();
    result->file = fileToLoad;
    result->requestId = requestId;

    // A FIFO or device would hang or stream here, and a retired worker is waited for without a
    // timeout: anything but a plain file is refused before it is opened.
    if (isRegularFile(fileToLoad))
    {
        const bool loaded =
            (fileToLoad.hasFileExtension("xrni") && importRenoise(*result)) || decodeGeneric(*result);
        if (loaded && !threadShouldExit())
            findSlices(*result);
        else
            result->success = false;
    }

    if (result->success && result->slicePositions.empty())
        result->slicePositions = evenPositions(defaultNumSlices);
    if (!result->success)
        *result = PreloadResult{false, {}, 44100.0, 0.0, {}, {}, {}, {}, fileToLoad, requestId};

    postResult(std::move(result));
}

void FilePreloadThread::postResult(std::shared_ptr<PreloadResult> result)
{
    if (threadShouldExit())
        return;
    // The flag is checked again on the message thread: a worker retired after posting stays silent.
    juce::MessageManager::callAsync(
        [handler = onComplete, result = std::move(result), cancelled = cancelled]
        {
            if (!cancelled->load() && handler)
                handler(result);
        });
}

bool FilePreloadThread::importRenoise(PreloadResult& result)
{
    if (!RenoiseImporter::looksLikeInstrument(fileToLoad))
        return false;
    auto imported = RenoiseImporter::importFile(fileToLoad, [this] { return threadShouldExit(); });
    if (!imported.success)
        return false;

    result.success = true;
    result.buffer = std::move(imported.audio);
    result.sampleRate = imported.sampleRate;
    result.detectedBPM = imported.tempo;

    // Markers stand in for the store only when it has no slices of its own for this file.
    auto positions = boundsFrom(imported.sliceStarts, imported.sliceEnds);
    if (positions.size() >= 2)
    {
        result.slicePositions = std::move(positions);
        result.parameterState = importMarker("RenoiseState", result.slicePositions);
    }
    return true;
}

bool FilePreloadThread::decodeGeneric(PreloadResult& result)
{
    auto decoded = AudioFileDecoder::decodeFile(formats, fileToLoad, [this] { return threadShouldExit(); });
    if (!decoded.success)
        return false;

    result.success = true;
    result.buffer = std::move(decoded.buffer);
    result.sampleRate = decoded.sampleRate;
    result.detectedBPM = TempoInference::detectBPMFromFilename(fileToLoad.getFileName());
    if (result.detectedBPM <= 0.0)
        result.detectedBPM =
            TempoInference::estimateBPMFromDuration(result.buffer.getNumSamples() / result.sampleRate);

    const auto ext = fileToLoad.getFileExtension().toLowerCase();
    if ((ext == ".aif" || ext == ".aiff") && OP1::Parser::hasOP1Marker(fileToLoad))
    {
        OP1::Parser kit;
        if (kit.importFile(fileToLoad, result.buffer.getNumSamples()))
        {
            auto positions = boundsFrom(kit.sliceStarts, kit.sliceEnds);
            if (positions.size() >= 2)
            {
                result.slicePositions = std::move(positions);
                result.parameterState = importMarker("OP1State", result.slicePositions);
            }
        }
    }
    return true;
}

void FilePreloadThread::findSlices(PreloadResult& result)
{
    result.fileHash = SlicePersistence::computeFileHash(fileToLoad, [this] { return threadShouldExit(); });

    SlicePersistence::SavedState saved;
    if (!SlicePersistence::loadState(result.fileHash, saved))
        return;

    auto stored = sortedUniquePositions(saved.slicePositions);
    const bool storedSlices = stored.size() >= 2;
    if (storedSlices)
        result.slicePositions = std::move(stored);

    // Stored trees come with stored slices; without them they still replace an OP-1 marker tree,
    // but a Renoise import keeps its own.
    const bool renoise = result.parameterState.hasType("RenoiseState");
    if (storedSlices || !renoise)
    {
        result.parameterState = saved.parameterState;
        result.customSettings = saved.customSettings;
    }
}
