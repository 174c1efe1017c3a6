/*
 * Converts between mouse x, buffer fractions and marker indices for WaveformDisplay, without
 * keeping any state of its own.
 */
#include "editor/SliceMarkers.h"

#include <juce_core/juce_core.h>

#include <cmath>

int SliceMarkers::firstHit(const std::vector<float>& markers, float x, const WaveformViewport& view,
                           float width)
{
    for (size_t i = 0; i < markers.size(); ++i)
        if (std::abs(x - view.xFor(markers[i], width)) < hitDistance)
            return static_cast<int>(i);
    return -1;
}

// Equal neighbours form an empty slice that can't match. With markers 0, 0.5, 0.5 and 1, fraction
// 0.5 gives slice 2, while fraction 1 gives -1 because the last slice excludes its end.
int SliceMarkers::sliceContaining(const std::vector<float>& markers, float fraction)
{
    for (size_t k = 1; k < markers.size(); ++k)
        if (markers[k - 1] <= fraction && fraction < markers[k])
            return static_cast<int>(k) - 1;
    return -1;
}

float SliceMarkers::clampBetweenNeighbours(const std::vector<float>& markers, int index, float fraction)
{
    const auto i = static_cast<size_t>(index);
    const float low = index > 0 ? markers[i - 1] : 0.0f;
    const float high = i + 1 < markers.size() ? markers[i + 1] : 1.0f;
    // jlimit needs low <= high; jmax keeps that true even if the neighbours are out of order.
    return juce::jlimit(low, juce::jmax(low, high), fraction);
}
