#pragma once

#include <juce_graphics/juce_graphics.h>

#include <functional>
#include <vector>

// The settings panel's single column: rows stacked from the top, 5 pixels apart, 30 pixels before
// each new section, in a column 20 pixels in from the left and 40 narrower than the content. The
// row shapes (label and control, eight slot buttons, a CC learn row) are cut here so that every
// section lays its rows out the same way.
class OptionsColumn
{
public:
    using Rect = juce::Rectangle<int>;
    using Place = std::function<void(Rect)>;

    static constexpr int margin = 20;
    static constexpr int rowHeight = 25;
    static constexpr int rowGap = 5;
    static constexpr int sectionGap = 30;
    static constexpr int labelWidth = 180;
    static constexpr int controlGap = 10;
    static constexpr int maxControlWidth = 200;
    static constexpr int slotGap = 8;
    static constexpr int slotInset = 2;

    // The next row starts a section.
    void startSection() { nextGap = sectionGap; }
    void addRow(int height, Place place);

    // Places every row for a content width; returns the content height.
    int layOut(int contentWidth) const;

    struct LabelledControl
    {
        Rect label, control;
    };
    static LabelledControl labelAndControl(Rect row);

    // The cell of slot button `index` of `count`, already inset.
    static Rect slotButton(Rect row, int index, int count);

    struct CCLearnCells
    {
        Rect name, controller, listen, reset;
    };
    static CCLearnCells ccLearnRow(Rect row);

private:
    struct Row
    {
        int gapBefore;
        int height;
        Place place;
    };

    std::vector<Row> rows;
    int nextGap = 0;
};
