/*
 * Builds a PreloadResult in stages: decode, look up what is stored for the content, then fall back
 * to even slices. Both decoders write into the shared result only once their decode has succeeded,
 * which lets load try the Renoise importer and then the generic decoder on the same object. Marker
 * positions go in first; findSlices runs afterwards because stored slices replace them. A list of
 * fewer than two positions bounds no slice, so neither markers nor store may supply one.
 */
#include "loading/SampleLoader.h"

#include "analysis/TempoInference.h"
#include "engine/SliceMap.h"
#include "loading/OP1Parser.h"
#include "loading/RegularFile.h"
#include "loading/RenoiseImporter.h"
#include "loading/SlicePersistence.h"

#include <algorithm>

namespace
{
using StopCheck = SampleLoader::StopCheck;

// Joins imported slices into one list of boundaries: each start plus only the largest end, so a
// slice runs on to the next start. Starts 0, 0.25, 0.5 with ends 0.2, 0.5, 0.9 give 0, 0.25, 0.5,
// 0.9.
std::vector<float> boundsFrom(const std::vector<double>& starts, const std::vector<double>& ends)
{
    std::vector<float> positions;
    for (const double s : starts)
        positions.push_back(static_cast<float>(s));
    if (!ends.empty())
        positions.push_back(static_cast<float>(*std::max_element(ends.begin(), ends.end())));
    return SampleLoader::sortedUniquePositions(std::move(positions));
}

juce::ValueTree importMarker(const char* type, const std::vector<float>& positions)
{
    juce::ValueTree tree(type);
    // Boundaries outnumber slices by one: four positions count as 3 slices. Callers pass at least
    // two.
    tree.setProperty("numSlices", static_cast<int>(positions.size()) - 1, nullptr);
    return tree;
}

bool importRenoise(const juce::File& file, PreloadResult& result, const StopCheck& shouldStop)
{
    if (!RenoiseImporter::looksLikeInstrument(file))
        return false;
    auto imported = RenoiseImporter::importFile(file, shouldStop);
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

bool decodeGeneric(juce::AudioFormatManager& formats, const juce::File& file, PreloadResult& result,
                   const StopCheck& shouldStop)
{
    auto decoded = AudioFileDecoder::decodeFile(formats, file, shouldStop);
    if (!decoded.success)
        return false;

    result.success = true;
    result.buffer = std::move(decoded.buffer);
    result.sampleRate = decoded.sampleRate;
    // The duration is computed from result, so buffer and rate have to be stored before this line.
    result.detectedBPM =
        TempoInference::guessBPM(file.getFileName(), result.buffer.getNumSamples() / result.sampleRate);

    const auto ext = file.getFileExtension().toLowerCase();
    if ((ext == ".aif" || ext == ".aiff") && OP1::Parser::hasOP1Marker(file))
    {
        OP1::Parser kit;
        // A kit that fails to import or yields too few positions still loads as a plain sample.
        if (kit.importFile(file, result.buffer.getNumSamples()))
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

void findSlices(const juce::File& file, PreloadResult& result, const StopCheck& shouldStop)
{
    result.fileHash = SlicePersistence::computeFileHash(file, shouldStop);
    // Set ahead of the early return, so a file with nothing stored still carries its hash and
    // size.
    result.fileSize = file.getSize();

    SlicePersistence::SavedState saved;
    if (!SlicePersistence::loadState(result.fileHash, saved))
        return;

    auto stored = SampleLoader::sortedUniquePositions(saved.slicePositions);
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
} // namespace

PreloadResult SampleLoader::load(juce::AudioFormatManager& formats, const juce::File& file,
                                 int defaultNumSlices, const StopCheck& shouldStop)
{
    PreloadResult result;
    result.file = file;

    if (isRegularFile(file))
    {
        const bool loaded = (file.hasFileExtension("xrni") && importRenoise(file, result, shouldStop)) ||
                            decodeGeneric(formats, file, result, shouldStop);
        // The stop callback may be empty, and calling an empty std::function throws, hence the
        // test first.
        if (loaded && !(shouldStop && shouldStop()))
            findSlices(file, result, shouldStop);
        else
            result.success = false;
    }

    if (!result.success)
    {
        PreloadResult failed;
        failed.file = file;
        return failed;
    }
    // Clamping turns a default of 0 into 1 slice and 5000 into 4096.
    if (result.slicePositions.empty())
        result.slicePositions = SliceMap::evenPositions(std::clamp(defaultNumSlices, 1, maxEvenSlices));
    return result;
}

std::vector<float> SampleLoader::sortedUniquePositions(std::vector<float> positions)
{
    SliceMap::makeSafe(positions);
    // std::unique drops only equal neighbours, so it has to follow makeSafe's ordering: 0, 0.5,
    // 0.5, 1 becomes 0, 0.5, 1.
    positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
    return positions;
}
