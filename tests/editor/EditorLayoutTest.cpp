/*
 * Checks the rectangles that EditorLayout::compute returns for a given window rectangle and view
 * state. Nothing is drawn and no component exists: each test builds a view state, calls compute
 * once per case and compares plain numbers. An untouched state stands for the simplified view, and
 * pressing a button on it leads to the advanced or the settings view. Most expectations use a
 * window of 840 x 550, so a changed margin or row height shows up as a shifted number.
 */
#include "editor/EditorLayout.h"

#include <gtest/gtest.h>

namespace
{
// Relies on a new state being in the simplified view, so that a single press lands in the advanced
// one.
EditorViewState advancedView()
{
    EditorViewState view;
    view.pressModeButton();
    return view;
}
} // namespace

TEST(EditorLayout, DialRowsShareTheWidthAndOnlyRowAsSecondColumnTakesTheRest)
{
    using Dial = EditorLayout::Dial;
    // Less the 20 of margins, 840 and 1000 divide by five exactly, while 841, 843 and 844 leave 1,
    // 3 and 4 pixels over.
    for (int windowWidth : {840, 841, 843, 844, 1000})
    {
        SCOPED_TRACE(windowWidth);
        const auto layout = EditorLayout::compute({0, 0, windowWidth, 550}, advancedView()).advanced;
        const int areaWidth = windowWidth - 20;
        const int w = areaWidth / 5;
        const int extra = areaWidth % 5;
        auto cellX = [&](Dial d) { return layout.dials[EditorLayout::index(d)].caption.getX(); };
        auto cellWidth = [&](Dial d) { return layout.dials[EditorLayout::index(d)].caption.getWidth(); };

        EXPECT_EQ(cellWidth(Dial::rate), w);
        EXPECT_EQ(cellWidth(Dial::stretchRate), w + extra);
        EXPECT_EQ(cellWidth(Dial::stutterRate), w);
        // Both dials are in the same column position of their rows, but only one row widens its
        // second column. At 844 w is 164 and extra is 4, so the later columns of that row start 4
        // further right.
        EXPECT_EQ(cellX(Dial::stutterRate) - cellX(Dial::stutter), extra);
        EXPECT_EQ(cellX(Dial::onTime) - cellX(Dial::offTime), extra);
        EXPECT_EQ(cellX(Dial::duration) - cellX(Dial::distance), extra);
        EXPECT_EQ(cellX(Dial::stretch), cellX(Dial::stretchRate));

        // The last column of row A ends at the area's edge; a toggle is its column inset by 10.
        EXPECT_EQ(cellX(Dial::duration) + cellWidth(Dial::duration), 10 + areaWidth);
        EXPECT_EQ(layout.toggles[1].getX(), 10 + w + 10);
        EXPECT_EQ(layout.toggles[1].getWidth(), w - 20);
    }
}

TEST(EditorLayout, AdvancedRowsStackBelowTheWaveform)
{
    using Dial = EditorLayout::Dial;
    const auto layout = EditorLayout::compute({0, 0, 840, 550}, advancedView());
    // A column is 820 / 5 = 164 wide; inset by 10 on both sides it gives x 20 and width 144.
    EXPECT_EQ(layout.advanced.toggles[0], juce::Rectangle<int>(20, 274, 144, 30));
    const auto& rate = layout.advanced.dials[EditorLayout::index(Dial::rate)];
    EXPECT_EQ(rate.caption, juce::Rectangle<int>(10, 314, 164, 20));
    EXPECT_EQ(rate.dial, juce::Rectangle<int>(20, 334, 144, 80));
    const auto& crossfade = layout.advanced.dials[EditorLayout::index(Dial::crossfade)];
    // The first dial row ends at 334 + 80 = 414, and the next caption starts 5 below it.
    EXPECT_EQ(crossfade.caption.getY(), 419);
    EXPECT_EQ(crossfade.dial.getBottom(), 519);
}

TEST(EditorLayout, LargeKnobsSplitTheAreaBelowTheWaveform)
{
    const auto s = EditorLayout::compute({0, 0, 840, 550}, EditorViewState()).simplified;
    // The area runs from 14 below the waveform (y 269) to 18 above the window's bottom (y 532).
    EXPECT_EQ(s.area, juce::Rectangle<int>(10, 269, 820, 263));
    EXPECT_EQ(s.jolt.caption, juce::Rectangle<int>(10, 283, 410, 28));
    EXPECT_EQ(s.breakKnob.caption, juce::Rectangle<int>(420, 283, 410, 28));
    // Each half is 410 wide and the knob is inset by 20, hence 370. It starts at 303, 8 above the
    // bottom of its caption at 311.
    EXPECT_EQ(s.jolt.knob, juce::Rectangle<int>(30, 303, 370, 187));
    EXPECT_EQ(s.breakKnob.knob, juce::Rectangle<int>(440, 303, 370, 187));
    EXPECT_EQ(s.jolt.value, juce::Rectangle<int>(18, 498, 394, 32));
    EXPECT_EQ(s.breakKnob.value, juce::Rectangle<int>(428, 498, 394, 32));
    // Integer division gives 370 / 3 = 123 and 187 / 6 = 31, so the button sits at (269, 324).
    EXPECT_EQ(s.reroll, juce::Rectangle<int>(30 + 370 - 370 / 3 - 8, 303 + 187 / 6 - 10, 24, 24));
}

TEST(EditorLayout, SettingsViewGivesTheOptionsEverythingBelowTheHeader)
{
    EditorViewState view;
    view.pressSettingsButton();
    const auto layout = EditorLayout::compute({0, 0, 840, 550}, view);
    EXPECT_EQ(layout.options, juce::Rectangle<int>(10, 60, 820, 472));
    EXPECT_EQ(layout.header.load, juce::Rectangle<int>(455, 15, 70, 30));
    EXPECT_TRUE(layout.waveform.isEmpty());
}

TEST(EditorLayout, ATinyWindowClampsEveryAreaAtZero)
{
    // The same five rectangles are read in both views, so those of the view not showing must not
    // turn negative either.
    for (auto view : {EditorViewState(), advancedView()})
    {
        const auto layout = EditorLayout::compute({0, 0, 30, 20}, view);
        for (auto r : {layout.header.navigator, layout.waveform, layout.simplified.jolt.knob,
                       layout.advanced.dials[0].dial, layout.toolbar.preserve})
        {
            EXPECT_GE(r.getWidth(), 0);
            EXPECT_GE(r.getHeight(), 0);
        }
    }
}

TEST(EditorLayout, TheToolbarHoldsEveryControlSideBySideWithKitAndLoopBesideMidi)
{
    const auto t = EditorLayout::compute({0, 0, 840, 550}, EditorViewState()).toolbar;
    EXPECT_EQ(t.midiDrag, juce::Rectangle<int>(10, 60, 35, 35));
    EXPECT_EQ(t.kit, juce::Rectangle<int>(50, 60, 35, 35));
    EXPECT_EQ(t.loopDrag, juce::Rectangle<int>(90, 60, 50, 35));
    const juce::Rectangle<int> inOrder[] = {t.midiDrag,          t.kit,
                                            t.loopDrag,          t.playbackMode,
                                            t.autoSlice,         t.even,
                                            t.slicesCaption,     t.slicesInput,
                                            t.sampleBpmCaption,  t.sampleBpmInput,
                                            t.projectBpmCaption, t.projectBpmInput,
                                            t.preserve};
    for (size_t i = 0; i < std::size(inOrder); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_TRUE(t.area.contains(inOrder[i]));
        // An empty rectangle inside the area would still pass the containment check above.
        EXPECT_FALSE(inOrder[i].isEmpty());
        if (i > 0)
        {
            EXPECT_GE(inOrder[i].getX(), inOrder[i - 1].getRight());
        }
    }
    EXPECT_GE(t.preserve.getWidth(), 75) << "PRESERVE keeps the width it had before KIT and LOOP";
}
