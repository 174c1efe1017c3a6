#pragma once

#include "editor/ThemePalette.h"
#include "editor/WaveformPeakCache.h"
#include "editor/WaveformViewport.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

// Draws the loaded break with its slice markers and play positions, and turns mouse gestures into
// slice edits: click a slice to hear it, drag a marker, right-click to add one, double-click to remove
// one, wheel to zoom, middle-drag to pan, and Ctrl-drag a slice out of the window. It never changes
// the player; edits leave through the callbacks.
class WaveformDisplay : public juce::Component
{
public:
    using SharedBuffer = std::shared_ptr<const juce::AudioBuffer<float>>;

    struct Line
    {
        float position = 0.0f;
        bool shown = false;
        float alpha = 1.0f;

        bool operator==(const Line& o) const noexcept
        {
            return position == o.position && shown == o.shown && alpha == o.alpha;
        }
        bool operator!=(const Line& o) const noexcept { return !(*this == o); }
    };

    // What moves while the break plays; the window refreshes it about 30 times a second.
    struct Overlay
    {
        bool highlightCurrentSlice = false;
        Line play{0.0f, false, 0.85f};
        Line fade{0.0f, false, 0.4f};
        Line cursor{0.0f, false, 0.7f};
        Line otherCursor{0.0f, false, 0.35f};
    };

    WaveformDisplay();

    // Keeps a reference to the buffer (buffers are shared and never change) and rebuilds the peaks.
    void setBuffer(SharedBuffer newBuffer);
    const SharedBuffer& getBuffer() const noexcept { return buffer; }

    // A drag in progress goes on unless the number of markers changed.
    void setMarkerPositions(std::vector<float> positions);
    const std::vector<float>& getMarkerPositions() const noexcept { return markers; }

    // Repaints what moved (the old and new places of each line, the slice highlight when it moves
    // to another slice), without touching the peak cache: the window refreshes this 30 times a
    // second, and a still overlay costs nothing.
    void setOverlay(const Overlay& newOverlay);
    const Overlay& getOverlay() const noexcept { return overlay; }

    void setPalette(const ThemePalette& newPalette);

    void updateWaveformCache();
    const WaveformPeakCache& getPeakCache() const noexcept { return peakCache; }
    const WaveformViewport& getViewport() const noexcept { return viewport; }

    std::function<void(int sliceIndex)> onSliceClicked;
    std::function<void(int markerIndex, float position)> onSliceMarkerMoved;
    // The button that dragged a marker was released.
    std::function<void()> onSliceMarkerDragEnded;
    std::function<void(int markerIndex)> onSliceMarkerRemoved;
    std::function<void(float position)> onSliceMarkerAdded;
    // A slice dragged with Ctrl held: once per gesture, as the mouse first moves.
    std::function<void(int sliceIndex)> onSliceDraggedOut;

    void paint(juce::Graphics& g) override;
    void resized() override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void mouseMove(const juce::MouseEvent& e) override;
    void mouseExit(const juce::MouseEvent& e) override;
    void mouseDoubleClick(const juce::MouseEvent& e) override;
    void mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;

private:
    float width() const noexcept { return static_cast<float>(getWidth()); }
    float xFor(float fraction) const noexcept { return viewport.xFor(fraction, width()); }
    int markerAt(float x) const;

    void paintWaveform(juce::Graphics& g) const;
    void paintMarkers(juce::Graphics& g) const;
    void paintLine(juce::Graphics& g, const Line& line, juce::Colour colour) const;
    juce::Rectangle<int> lineArea(const Line& line) const;
    juce::Rectangle<int> highlightedSliceArea(const Overlay& o) const;
    int highlightedSlice(const Overlay& o) const;

    SharedBuffer buffer;
    std::vector<float> markers;
    WaveformViewport viewport;
    WaveformPeakCache peakCache;
    Overlay overlay;
    ThemePalette palette = ThemePalette::darkMode();
    int draggingMarker = -1;
    int hoveredMarker = -1;
    int sliceToDragOut = -1; // the slice under a Ctrl press, until its drag starts

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(WaveformDisplay)
};
