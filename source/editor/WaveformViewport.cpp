/*
 * Holds the view as a zoom and a left-edge fraction, and keeps the start between 0 and 1 - 1/zoom
 * so the visible part stays inside the buffer.
 */
#include "editor/WaveformViewport.h"

#include <juce_core/juce_core.h>

float WaveformViewport::xFor(float fraction, float width) const noexcept
{
    return (fraction - start) * zoomFactor * width;
}

float WaveformViewport::fractionAt(float x, float width) const noexcept
{
    if (width <= 0.0f)
        return start;
    return x / width / zoomFactor + start;
}

void WaveformViewport::zoomAround(float x, float width, float wheelDeltaY) noexcept
{
    const float anchor = fractionAt(x, width);
    const float oldZoom = zoomFactor;
    float newZoom = (1.0f + 0.5f * wheelDeltaY) * oldZoom;
    if (!(newZoom >= 1.0f)) // also catches NaN from a broken wheel delta
    {
        zoomFactor = 1.0f;
        start = 0.0f;
        return;
    }
    newZoom = juce::jmin(newZoom, maxZoom);
    zoomFactor = newZoom;
    // Wheel delta 1 at x 50 of 100, from zoom 1: the zoom becomes 1.5 and the start 0.5 - 0.5 /
    // 1.5 = 0.167, which leaves fraction 0.5 under the mouse.
    start = juce::jlimit(0.0f, largestViewStart(), anchor - (anchor - start) * oldZoom / newZoom);
}

bool WaveformViewport::beginPan(float x) noexcept
{
    if (zoomFactor <= 1.0f)
        return false;
    panning = true;
    panStartX = x;
    panStartView = start;
    return true;
}

void WaveformViewport::panTo(float x, float width) noexcept
{
    if (!panning || width <= 0.0f)
        return;
    // Measured from where the pan began, not from the last move, so dragging past the edge and
    // back returns to the same view.
    start = juce::jlimit(0.0f, largestViewStart(), panStartView - (x - panStartX) / width / zoomFactor);
}
