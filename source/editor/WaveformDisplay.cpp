/*
 * Paints the waveform, markers and moving lines, and sorts mouse input into gestures. Positions
 * are stored as fractions of the whole break and turned into pixels by the viewport at the moment
 * they are needed, so zooming and panning leave the stored markers alone. The peak cache holds one
 * value per pixel column and must be rebuilt when the buffer, the width or the viewport changes. A
 * press decides what the gesture is and records it in draggingMarker, sliceToDragOut or the
 * viewport's pan; mouseDrag() acts on that record and mouseUp() clears it.
 */
#include "editor/WaveformDisplay.h"

#include "editor/CustomFont.h"
#include "editor/SliceMarkers.h"

#include <cmath>
#include <utility>

namespace
{
// Stands out from `colour`: brighter on a dark palette, darker on a light one.
juce::Colour emphasised(const ThemePalette& palette, juce::Colour colour, float brighten, float darken)
{
    return palette.isDark ? colour.brighter(brighten) : colour.darker(darken);
}
} // namespace

WaveformDisplay::WaveformDisplay()
{
    setComponentID("waveform");
}

void WaveformDisplay::setBuffer(SharedBuffer newBuffer)
{
    // Stored before the rebuild, which reads the peaks from this member.
    buffer = std::move(newBuffer);
    updateWaveformCache();
    repaint();
}

void WaveformDisplay::setMarkerPositions(std::vector<float> positions)
{
    // The player's map changes under a drag (the drag itself, seen at the next refresh): the drag
    // and its highlight go on while the marker they hold is still there.
    if (positions.size() != markers.size())
        draggingMarker = -1;
    // With no drag to protect, the hovered index may now belong to another marker, so it is
    // dropped until the mouse moves again.
    if (draggingMarker < 0)
        hoveredMarker = -1;
    markers = std::move(positions);
    repaint();
}

void WaveformDisplay::setOverlay(const Overlay& newOverlay)
{
    // The old overlay is copied because its lines must be repainted too, or they would stay on
    // screen at their old places.
    const auto previous = overlay;
    overlay = newOverlay;

    const std::pair<const Line&, const Line&> lines[] = {{previous.play, overlay.play},
                                                         {previous.fade, overlay.fade},
                                                         {previous.cursor, overlay.cursor},
                                                         {previous.otherCursor, overlay.otherCursor}};
    for (const auto& [before, now] : lines)
        if (before != now)
        {
            repaint(lineArea(before));
            repaint(lineArea(now));
        }
    // Compares slices, not positions. With markers at 0, 0.25, 0.5 and 1, a play line going from
    // 0.30 to 0.31 stays in slice 1 and costs two thin strips; from 0.49 to 0.51 it enters slice 2
    // and both slices are repainted.
    if (highlightedSlice(previous) != highlightedSlice(overlay))
    {
        repaint(highlightedSliceArea(previous));
        repaint(highlightedSliceArea(overlay));
    }
}

juce::Rectangle<int> WaveformDisplay::lineArea(const Line& line) const
{
    if (!line.shown)
        return {};
    // The line is 2 pixels wide around its x; a pixel more on each side for rounding.
    const int x = static_cast<int>(std::floor(xFor(line.position)));
    // For x = 10.7 the line covers 9.7 to 11.7, and this area covers 8 to 13.
    return {x - 2, 0, 5, getHeight()};
}

int WaveformDisplay::highlightedSlice(const Overlay& o) const
{
    // Returns -1 for no highlight. The range test is written as a negation so that a NaN position
    // fails it as well. Two markers are the least that bound a slice, and callers go on to read
    // the marker after the returned index.
    const auto& play = o.play;
    if (!o.highlightCurrentSlice || !play.shown || !(play.position >= 0.0f && play.position <= 1.0f) ||
        markers.size() < 2)
        return -1;
    return SliceMarkers::sliceContaining(markers, play.position);
}

juce::Rectangle<int> WaveformDisplay::highlightedSliceArea(const Overlay& o) const
{
    const int slice = highlightedSlice(o);
    if (slice < 0)
        return {};
    // The margin of 2 covers the columns paintWaveform() draws 2 pixels wide. A slice from 100.4
    // to 150.2 is painted from 99 to 152, and this area runs from 98 to 153.
    const int from = static_cast<int>(std::floor(xFor(markers[static_cast<size_t>(slice)]))) - 2;
    const int to = static_cast<int>(std::ceil(xFor(markers[static_cast<size_t>(slice) + 1]))) + 2;
    return {from, 0, to - from, getHeight()};
}

void WaveformDisplay::setPalette(const ThemePalette& newPalette)
{
    palette = newPalette;
    repaint();
}

void WaveformDisplay::updateWaveformCache()
{
    peakCache.rebuild(buffer.get(), getWidth(), viewport);
}

void WaveformDisplay::resized()
{
    updateWaveformCache();
}

// A negative result is a miss. The first and last markers can be hit too, so callers that treat
// them differently check for that.
int WaveformDisplay::markerAt(float x) const
{
    return SliceMarkers::firstHit(markers, x, viewport, width());
}

//==================================================================================================
// Painting

void WaveformDisplay::paint(juce::Graphics& g)
{
    g.fillAll(palette.background);
    g.setColour(palette.outline);
    g.drawRect(getLocalBounds().toFloat(), 2.0f);

    // Without audio the hint is all that is drawn; markers and lines are skipped.
    if (buffer == nullptr || buffer->getNumSamples() == 0)
    {
        g.setColour(palette.hintText);
        g.setFont(CustomFont::getMonaspaceKrypton(12.0f, juce::Font::plain));
        g.drawText("DROP AUDIO FILE OR LOAD SAMPLE", getLocalBounds(), juce::Justification::centred, true);
        return;
    }

    // Later calls paint over earlier ones, so the lines stay visible across the waveform and the
    // markers.
    paintWaveform(g);
    paintMarkers(g);
    paintLine(g, overlay.play, palette.playhead);
    paintLine(g, overlay.fade, palette.playhead);
    paintLine(g, overlay.cursor, juce::Colour(0xffffff00));
    paintLine(g, overlay.otherCursor, juce::Colour(0xffffff00));
}

void WaveformDisplay::paintWaveform(juce::Graphics& g) const
{
    const auto& peaks = peakCache.peaks();
    const float middle = static_cast<float>(getHeight()) * 0.5f;
    auto column = [&](int j)
    {
        // The bar is mirrored around the middle: at a height of 200, a peak of 0.5 gives a bar
        // from 50 to 150.
        const float peak = peaks[static_cast<size_t>(j)] * middle;
        // A 2-pixel line centred on the column, as a rectangle: far cheaper than a stroked path.
        g.fillRect(static_cast<float>(j) - 1.0f, middle - peak, 2.0f, 2.0f * peak);
    };

    g.setColour(palette.waveform);
    const int count = static_cast<int>(peaks.size());
    for (int j = 0; j < count; ++j)
        column(j);

    // The highlighted slice is a second pass over columns already drawn, in a stronger colour.
    const int slice = highlightedSlice(overlay);
    if (slice < 0)
        return;
    const float spanStart = xFor(markers[static_cast<size_t>(slice)]);
    const float spanEnd = xFor(markers[static_cast<size_t>(slice) + 1]);
    // Also stops on an empty cache, for which the upper limit below would be -1.
    if (!(spanStart < spanEnd) || count == 0)
        return;

    g.setColour(emphasised(palette, palette.waveform, 0.8f, 0.5f));
    // When zoomed in, a slice can run past the edges, so the columns are limited to those in the
    // cache. In 840 columns, a span from -50.3 to 120.6 becomes 0 to 121.
    const int from = juce::jlimit(0, count - 1, static_cast<int>(std::floor(spanStart)));
    const int to = juce::jlimit(0, count - 1, static_cast<int>(std::ceil(spanEnd)));
    for (int j = from; j <= to; ++j)
        column(j);
}

void WaveformDisplay::paintMarkers(juce::Graphics& g) const
{
    const float height = static_cast<float>(getHeight());
    g.setFont(CustomFont::getMonaspaceKrypton(9.0f, juce::Font::plain));
    const auto numberColour = palette.isDark ? juce::Colours::black : juce::Colours::white;

    // The first and last markers are the ends of the break and are not drawn. Writing i + 1 < size
    // keeps the unsigned arithmetic from wrapping when there are no markers.
    for (size_t i = 1; i + 1 < markers.size(); ++i)
    {
        const float x = xFor(markers[i]);
        if (x < 0.0f || x > width())
            continue;
        const bool hovered = static_cast<int>(i) == hoveredMarker;
        const auto colour =
            hovered ? emphasised(palette, palette.sliceMarker, 0.6f, 0.4f) : palette.sliceMarker;
        const float thickness = hovered ? 3.0f : 2.0f;

        g.setColour(colour);
        // Dashes of 4 pixels, one every 8, with the last cut to end 2 pixels above the bottom. At
        // a height of 95 the dash at 90 stops at 93.
        for (float y = 2.0f; y < height - 2.0f; y += 8.0f)
            g.fillRect(x - thickness * 0.5f, y, thickness, juce::jmin(y + 4.0f, height - 2.0f) - y);

        const juce::Rectangle<int> handle(static_cast<int>(x) - 6, 2, 13, 12);
        g.fillRect(handle);
        if (hovered)
            g.drawRect(juce::Rectangle<int>(static_cast<int>(x) - 7, 1, 15, 14), 2);

        g.setColour(numberColour);
        g.drawText(juce::String(static_cast<int>(i)), handle, juce::Justification::centred, false);
    }
}

void WaveformDisplay::paintLine(juce::Graphics& g, const Line& line, juce::Colour colour) const
{
    // A line at exactly 0 or 1 is not drawn, and NaN fails the test too. highlightedSlice() does
    // accept both ends, so a slice can be lit with no line showing.
    if (!line.shown || !(line.position > 0.0f && line.position < 1.0f))
        return;
    const float x = xFor(line.position);
    if (x < 0.0f || x > width())
        return;
    g.setColour(colour.withAlpha(line.alpha));
    g.fillRect(x - 1.0f, 0.0f, 2.0f, static_cast<float>(getHeight()));
}

//==================================================================================================
// Mouse

void WaveformDisplay::mouseDown(const juce::MouseEvent& e)
{
    const float x = e.position.x;
    if (e.mods.isRightButtonDown())
    {
        // A right press on an existing marker does nothing, which avoids stacking a second one on
        // it.
        if (markerAt(x) >= 0)
            return;
        const float p = viewport.fractionAt(x, width());
        // Strictly between the ends, so a new marker never coincides with the start or end of the
        // break.
        if (onSliceMarkerAdded && p > 0.0f && p < 1.0f)
            onSliceMarkerAdded(p);
        return;
    }
    if (e.mods.isMiddleButtonDown())
    {
        viewport.beginPan(x);
        return;
    }
    // Ctrl takes the slice out of the window, so plain presses keep auditioning and marker moves.
    sliceToDragOut = -1;
    if (e.mods.isCtrlDown())
    {
        draggingMarker = -1;
        // The slice is just noted here; mouseDrag() starts the drag once the mouse has really
        // moved.
        if (markers.size() >= 2)
            sliceToDragOut = SliceMarkers::sliceContaining(markers, viewport.fractionAt(x, width()));
        return;
    }

    const int hit = markerAt(x);
    if (hit >= 0)
    {
        // The end markers stay fixed. With 5 markers, a press on 0 or 4 starts no drag, and it
        // does not audition a slice either.
        const bool endMarker = hit == 0 || hit == static_cast<int>(markers.size()) - 1;
        draggingMarker = endMarker ? -1 : hit;
        return;
    }
    draggingMarker = -1;
    if (markers.size() < 2)
        return;
    const int slice = SliceMarkers::sliceContaining(markers, viewport.fractionAt(x, width()));
    if (slice >= 0 && onSliceClicked)
        onSliceClicked(slice);
}

void WaveformDisplay::mouseDrag(const juce::MouseEvent& e)
{
    if (sliceToDragOut >= 0)
    {
        if (e.mouseWasDraggedSinceMouseDown())
        {
            // Cleared before the callback, so further drag events from the same press cannot start
            // a second drag.
            const int slice = std::exchange(sliceToDragOut, -1);
            if (onSliceDraggedOut)
                onSliceDraggedOut(slice);
        }
        return;
    }
    if (viewport.isPanning())
    {
        viewport.panTo(e.position.x, width());
        updateWaveformCache();
    }
    else if (draggingMarker >= 0 && draggingMarker < static_cast<int>(markers.size()))
    {
        // A dragged marker has a neighbour on each side, because mouseDown() never picks an end
        // marker. The clamp keeps the markers in order.
        const float p = SliceMarkers::clampBetweenNeighbours(markers, draggingMarker,
                                                             viewport.fractionAt(e.position.x, width()));
        // The local copy moves at once, so the marker follows the mouse without waiting for
        // positions to come back from the player.
        markers[static_cast<size_t>(draggingMarker)] = p;
        if (onSliceMarkerMoved)
            onSliceMarkerMoved(draggingMarker, p);
    }
    repaint();
}

void WaveformDisplay::mouseUp(const juce::MouseEvent&)
{
    // Read before the state is cleared. A press and release on an inner marker counts as a drag
    // even if the mouse never moved, so the callback runs then too.
    const bool endsADrag = draggingMarker >= 0;
    draggingMarker = -1;
    sliceToDragOut = -1;
    viewport.endPan();
    if (endsADrag && onSliceMarkerDragEnded)
        onSliceMarkerDragEnded();
}

void WaveformDisplay::mouseMove(const juce::MouseEvent& e)
{
    const int hit = markerAt(e.position.x);
    // End markers cannot be dragged, so they get no hover highlight.
    const bool interior = hit > 0 && hit < static_cast<int>(markers.size()) - 1;
    const int hovered = interior ? hit : -1;
    if (hovered != hoveredMarker)
    {
        hoveredMarker = hovered;
        repaint();
    }
}

void WaveformDisplay::mouseExit(const juce::MouseEvent&)
{
    if (hoveredMarker != -1)
    {
        hoveredMarker = -1;
        repaint();
    }
}

void WaveformDisplay::mouseDoubleClick(const juce::MouseEvent& e)
{
    if (draggingMarker >= 0 || markers.empty())
        return;
    const int hit = markerAt(e.position.x);
    // The index is passed on for an end marker as well; this class removes nothing itself and
    // waits for new positions.
    if (hit >= 0 && onSliceMarkerRemoved)
        onSliceMarkerRemoved(hit);
}

void WaveformDisplay::mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    viewport.zoomAround(e.position.x, width(), wheel.deltaY);
    // The peaks belong to the old zoom, so they are rebuilt before painting. Markers and lines
    // need no such step, as their pixels are worked out during paint().
    updateWaveformCache();
    repaint();
}
