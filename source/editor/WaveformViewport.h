#pragma once

// The part of the buffer the waveform view shows: a zoom factor (1 shows everything, at most 100)
// and the buffer fraction at the left edge. Maps between buffer fractions and pixel columns, zooms
// around a point and pans.
class WaveformViewport
{
public:
    static constexpr float maxZoom = 100.0f;

    float zoom() const noexcept { return zoomFactor; }
    float viewStart() const noexcept { return start; }

    // x = (p - viewStart) * zoom * width and its inverse.
    float xFor(float fraction, float width) const noexcept;
    float fractionAt(float x, float width) const noexcept;

    // Wheel zoom: the fraction under `x` stays where it is unless the view would leave the buffer.
    void zoomAround(float x, float width, float wheelDeltaY) noexcept;

    // A middle-button pan moves the view with the mouse; only a zoomed-in view can pan.
    bool beginPan(float x) noexcept;
    void panTo(float x, float width) noexcept;
    void endPan() noexcept { panning = false; }
    bool isPanning() const noexcept { return panning; }

private:
    float largestViewStart() const noexcept { return 1.0f - 1.0f / zoomFactor; }

    float zoomFactor = 1.0f;
    float start = 0.0f;
    bool panning = false;
    float panStartX = 0.0f;
    float panStartView = 0.0f;
};
