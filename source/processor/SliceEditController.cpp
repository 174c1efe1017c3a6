/*
 * Turns marker gestures on the waveform into changes of the player's slice map. A move goes
 * straight to the player, since it leaves the count alone, while adding and removing edit a copy
 * of the boundaries and install it whole through the processor. Moved and added markers share one
 * placement step, which may shift them to a zero crossing between their neighbours.
 */
#include "processor/SliceEditController.h"

#include "analysis/ZeroCrossingSnap.h"
#include "processor/VorloAudioProcessor.h"

#include <algorithm>
#include <cmath>

SliceEditController::SliceEditController(VorloAudioProcessor& p) : processor(p) {}

void SliceEditController::auditionSlice(int sliceIndex)
{
    processor.sliceControl().triggerSlice(sliceIndex, false);
}

void SliceEditController::moveMarker(int markerIndex, float position)
{
    const auto positions = processor.sliceControl().getSlicePositions();
    const int count = static_cast<int>(positions.size());
    // Only an inner marker is clamped and snapped here. An end marker, an index out of range or a
    // non-finite position reaches the player as it came.
    if (markerIndex > 0 && markerIndex < count - 1 && std::isfinite(position))
    {
        const auto i = static_cast<size_t>(markerIndex);
        position = placed(juce::jlimit(positions[i - 1], positions[i + 1], position), positions[i - 1],
                          positions[i + 1]);
    }
    processor.sliceControl().moveSlicePosition(markerIndex, position);
}

bool SliceEditController::removeMarker(int markerIndex)
{
    // The hook may be unset, and calling an empty std::function throws, so it is tested before the
    // call.
    if (isAutoSliceRunning && isAutoSliceRunning())
        return false;
    auto positions = processor.sliceControl().getSlicePositions();
    const int count = static_cast<int>(positions.size());
    // The two end boundaries stay. With {0, 0.5, 1} only index 1 can go, and a map of two
    // boundaries is a single slice with nothing to remove.
    if (count <= 2 || markerIndex <= 0 || markerIndex >= count - 1)
        return false;
    positions.erase(positions.begin() + markerIndex);
    return install(positions);
}

bool SliceEditController::addMarker(float position)
{
    if (isAutoSliceRunning && isAutoSliceRunning())
        return false;
    auto positions = processor.sliceControl().getSlicePositions();
    if (positions.size() < 2 || !std::isfinite(position))
        return false;
    // Finds the first boundary strictly above the position: in {0, 0.5, 1}, 0.6 gets the
    // neighbours 0.5 and 1. A position with no boundary on one side is added unsnapped.
    const auto above = std::upper_bound(positions.begin(), positions.end(), position);
    if (above != positions.begin() && above != positions.end())
        position = placed(position, *(above - 1), *above);
    positions.push_back(position);
    std::sort(positions.begin(), positions.end());
    return install(positions);
}

void SliceEditController::sliceEvenly()
{
    const auto* numSlices = processor.params().parameter(Param::numSlices);
    processor.sliceControl().resetSlicesEvenly(
        static_cast<int>(numSlices->convertFrom0to1(numSlices->getValue())));
}

bool SliceEditController::isEvenlySliced() const
{
    return isEvenDivision(processor.sliceControl().getSlicePositions(),
                          processor.sliceControl().getNumSlices());
}

bool SliceEditController::isEvenDivision(const std::vector<float>& positions, int numSlices)
{
    // For 4 slices the boundaries must lie within 0.001 of 0, 0.25, 0.5, 0.75 and 1. A missing
    // boundary reads as 0, so a map that is too short fails at its first gap; boundaries past the
    // count are not looked at.
    if (numSlices <= 0)
        return false;
    for (int j = 0; j <= numSlices; ++j)
    {
        const auto index = static_cast<size_t>(j);
        const float actual = index < positions.size() ? positions[index] : 0.0f;
        if (std::abs(actual - static_cast<float>(j) / static_cast<float>(numSlices)) > 0.001f)
            return false;
    }
    return true;
}

float SliceEditController::placed(float position, float lowNeighbour, float highNeighbour) const
{
    if (!snapsToZeroCrossings || !snapsToZeroCrossings())
        return position;
    const auto audio = processor.playerView().getBuffer();
    if (audio == nullptr)
        return position;
    return ZeroCrossingSnap::snapPositionBetween(*audio, processor.playerView().getSourceSampleRate(),
                                                 position, lowNeighbour, highNeighbour);
}

bool SliceEditController::install(const std::vector<float>& positions)
{
    processor.installSlices(positions);
    return true;
}
