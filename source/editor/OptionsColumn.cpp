/*
 * Collects rows as heights with placing callbacks, then walks them top to bottom, handing each its
 * rectangle. The static helpers cut such a rectangle into cells.
 */
#include "editor/OptionsColumn.h"

void OptionsColumn::addRow(int height, Place place)
{
    rows.push_back({nextGap, height, std::move(place)});
    // A section gap applies to one row only; later rows return to the normal gap.
    nextGap = rowGap;
}

int OptionsColumn::layOut(int contentWidth) const
{
    const int width = juce::jmax(0, contentWidth - 2 * margin);
    int y = margin / 2;
    for (const auto& row : rows)
    {
        y += row.gapBefore;
        row.place({margin, y, width, row.height});
        y += row.height;
    }
    // Half a margin above and below: a single 25-pixel row with no section gap gives 10 + 25 + 10
    // = 45.
    return y + margin / 2;
}

OptionsColumn::LabelledControl OptionsColumn::labelAndControl(Rect row)
{
    LabelledControl cells;
    cells.label = row.removeFromLeft(labelWidth);
    row.removeFromLeft(controlGap);
    cells.control = row.removeFromLeft(maxControlWidth);
    return cells;
}

OptionsColumn::Rect OptionsColumn::slotButton(Rect row, int index, int count)
{
    // For 8 buttons in 400 pixels, cell is (400 - 56) / 8 = 43, or 39 after the inset. The count
    // must not be zero.
    const int cell = juce::jmax(0, (row.getWidth() - slotGap * (count - 1)) / count);
    return Rect(row.getX() + index * (cell + slotGap), row.getY(), cell, row.getHeight()).reduced(slotInset);
}

OptionsColumn::CCLearnCells OptionsColumn::ccLearnRow(Rect row)
{
    CCLearnCells cells;
    cells.name = row.removeFromLeft(200);
    row.removeFromLeft(controlGap);
    cells.controller = row.removeFromLeft(40);
    row.removeFromLeft(controlGap);
    cells.listen = row.removeFromLeft(80);
    row.removeFromLeft(controlGap);
    cells.reset = row.removeFromLeft(80);
    return cells;
}
