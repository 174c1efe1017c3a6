#pragma once

#include "editor/WaveformViewport.h"

#include <vector>

// Geometry of slice markers (ascending buffer fractions; the first and last are the buffer's ends)
// on the waveform view.
struct SliceMarkers
{
    // A marker is under the mouse within this many pixels.
    static constexpr float hitDistance = 8.0f;

    // Index of the first marker under x, or -1.
    static int firstHit(const std::vector<float>& markers, float x, const WaveformViewport& view,
                        float width);

    // Index of the slice holding `fraction` (marker[k] <= fraction < marker[k + 1]), or -1 outside.
    static int sliceContaining(const std::vector<float>& markers, float fraction);

    // `fraction` kept between the marker's neighbours (0 and 1 stand in at the ends).
    static float clampBetweenNeighbours(const std::vector<float>& markers, int index, float fraction);
};
