/*
 * Carves the window into rectangles by slicing strips off a shrinking remainder, so the order of
 * the calls sets the order on screen. compute takes the header first, then either gives all the
 * rest to the options panel or goes on with the toolbar, the waveform and one of the two control
 * views. Parts that the current view does not show keep empty rectangles.
 */
#include "editor/EditorLayout.h"

namespace
{
using Rect = EditorLayout::Rect;

void gap(Rect& area, int pixels)
{
    area.removeFromLeft(pixels);
}

EditorLayout::Header layOutHeader(Rect header)
{
    EditorLayout::Header h;
    h.area = header;
    auto row = header;
    h.title = row.removeFromLeft(180);
    gap(row, 10);
    auto button = [&row](int width)
    {
        auto r = row.removeFromLeft(width).reduced(0, 5);
        gap(row, 5);
        return r;
    };
    h.mode = button(100);
    h.settings = button(100);
    h.previous = button(40);
    h.load = button(70);
    h.next = button(40);
    // START is taken from the right before the navigator gets what is left. In a 980 wide header
    // the navigator is 345 wide before its inset: 980 - 190 for the title and its gap - 375 for
    // the five buttons - 70.
    h.start = row.removeFromRight(70).reduced(0, 5);
    h.navigator = row.reduced(5, 8);
    return h;
}

EditorLayout::Toolbar layOutToolbar(Rect rowArea)
{
    EditorLayout::Toolbar t;
    t.area = rowArea;
    auto row = rowArea;
    auto take = [&row](int width) { return row.removeFromLeft(width); };
    auto inset = [&row](int width) { return row.removeFromLeft(width).reduced(0, 5); };

    // The widths and gaps add up to 820 pixels. removeFromLeft gives no more than what remains, so
    // in a narrower row the last items shrink, down to nothing.
    t.midiDrag = take(35);
    gap(row, 5);
    t.kit = take(35);
    gap(row, 5);
    t.loopDrag = take(50);
    gap(row, 5);
    // Narrower than they were, to make room for KIT and LOOP.
    t.playbackMode = take(116);
    gap(row, 5);
    t.autoSlice = take(50);
    gap(row, 5);
    t.even = take(50);
    gap(row, 5);
    t.slicesCaption = inset(50);
    t.slicesInput = inset(40);
    gap(row, 4);
    t.sampleBpmCaption = inset(88);
    t.sampleBpmInput = inset(50);
    gap(row, 4);
    t.projectBpmCaption = inset(88);
    t.projectBpmInput = inset(50);
    gap(row, 4);
    t.preserve = inset(76);
    return t;
}

EditorLayout::DialCell dialCell(Rect cell)
{
    EditorLayout::DialCell d;
    d.caption = cell.removeFromTop(20);
    d.dial = cell.reduced(10, 0);
    return d;
}

EditorLayout::Advanced layOutAdvanced(Rect area)
{
    using Dial = EditorLayout::Dial;
    EditorLayout::Advanced a;
    a.area = area;
    const int w = area.getWidth() / 5;
    // What the division by five leaves over goes to row A's second column: a width of 982 gives
    // columns of 196 and that one 198.
    const int extra = area.getWidth() % 5;

    auto toggleRow = area.removeFromTop(40);
    for (auto& toggle : a.toggles)
        toggle = toggleRow.removeFromLeft(w).reduced(10, 5);

    area.removeFromTop(5);
    auto rowA = area.removeFromTop(100);
    // Screen order differs from the order of the Dial enum, so results are stored through index()
    // and not by column.
    const Dial rowADials[] = {Dial::rate, Dial::stretchRate, Dial::stutterRate, Dial::onTime, Dial::duration};
    for (int column = 0; column < 5; ++column)
        a.dials[EditorLayout::index(rowADials[column])] =
            dialCell(rowA.removeFromLeft(column == 1 ? w + extra : w));

    area.removeFromTop(5);
    auto rowB = area.removeFromTop(100);
    const Dial rowBDials[] = {Dial::crossfade, Dial::stretch, Dial::stutter, Dial::offTime, Dial::distance};
    for (auto dial : rowBDials)
        a.dials[EditorLayout::index(dial)] = dialCell(rowB.removeFromLeft(w));
    return a;
}

EditorLayout::BigKnob bigKnob(Rect half, int top, int captionHeight, Rect valueStrip)
{
    EditorLayout::BigKnob k;
    k.caption = {half.getX(), top + 14, half.getWidth(), captionHeight};
    k.value = valueStrip.reduced(8, 2);
    // The knob's area starts 8 pixels above the caption's bottom edge, and ends 6 above the value
    // strip. With top 269, a 28 high caption and the strip at 546, it runs from 303 to 540.
    const int knobTop = top + 6 + captionHeight;
    const int knobBottom = valueStrip.getY() - 6;
    k.knob = Rect(half.getX(), knobTop, half.getWidth(), juce::jmax(0, knobBottom - knobTop)).reduced(20, 0);
    return k;
}

EditorLayout::Simplified layOutSimplified(Rect area)
{
    EditorLayout::Simplified s;
    s.area = area;
    const int half = area.getWidth() / 2;
    // In an area under 42 pixels high the caption shrinks, and it never goes below 0.
    const int captionHeight = juce::jlimit(0, 28, area.getHeight() - 14);

    auto strip = area;
    // Cuts from a copy, so `area` keeps its full height for the columns below.
    strip = strip.removeFromBottom(36);
    auto leftStrip = strip;
    // For an odd width the right strip gets the extra pixel, as the right column does, which keeps
    // each value under its knob: 981 splits into 490 and 491.
    auto rightStrip = leftStrip.removeFromRight(strip.getWidth() - half);

    auto columns = area;
    auto left = columns.removeFromLeft(half);
    s.jolt = bigKnob(left, area.getY(), captionHeight, leftStrip);
    s.breakKnob = bigKnob(columns, area.getY(), captionHeight, rightStrip);

    const auto& knob = s.jolt.knob;
    // Placed relative to the jolt knob's area, so it moves and scales with it. For an area 450
    // wide and 237 high the offset is 450 - 150 - 8 = 292 across and 39 - 10 = 29 down.
    s.reroll = {knob.getX() + knob.getWidth() - knob.getWidth() / 3 - 8,
                knob.getY() + knob.getHeight() / 6 - 10, 24, 24};
    return s;
}
} // namespace

EditorLayout EditorLayout::compute(Rect windowBounds, const EditorViewState& view)
{
    EditorLayout layout;
    auto area = windowBounds.reduced(10);
    area.removeFromBottom(8);

    layout.header = layOutHeader(area.removeFromTop(40));
    area.removeFromTop(10);
    if (view.settingsVisible())
    {
        layout.options = area;
        return layout;
    }

    layout.toolbar = layOutToolbar(area.removeFromTop(35));
    area.removeFromTop(10);
    layout.waveform = area.removeFromTop(150);
    // Starts 1 pixel under the waveform and is 12 high, so it fits in the 14 pixel gap removed
    // below.
    layout.fileInfo = {area.getRight() - 200, layout.waveform.getBottom() + 1, 200, 12};
    layout.exportNotice = layout.waveform.reduced(6, 0).removeFromBottom(26).withTrimmedBottom(6);
    area.removeFromTop(14);

    if (view.advancedMode())
        layout.advanced = layOutAdvanced(area);
    else
        layout.simplified = layOutSimplified(area);
    return layout;
}
