#include "support/EditorHarness.h"
#include "support/MessagePump.h"
#include "support/MouseScript.h"
#include "support/ZeroCrossingCheck.h"

#include <gtest/gtest.h>

namespace
{
enum class Snap
{
    off,
    on
};

// The window with the test break cut into `slices` even slices; the waveform is 820 pixels wide, so
// with four slices the markers sit at x = 0, 205, 410, 615 and 820. Snapping to zero crossings is
// switched off in the settings panel unless asked for, so a marker lands exactly under the mouse.
struct SlicedWindow
{
    EditorHarness h;
    WaveformDisplay& waveform = h.find<WaveformDisplay>("waveform");
    MouseScript mouse{waveform};

    explicit SlicedWindow(int slices, Snap snap = Snap::off)
    {
        auto* numSlices = h.processor->params().parameter(Param::numSlices);
        numSlices->setValueNotifyingHost(numSlices->convertTo0to1(static_cast<float>(slices)));
        h.click("evenSlice");
        auto& snapMarkers = h.find<juce::ToggleButton>("options.snapMarkers");
        if (snapMarkers.getToggleState() != (snap == Snap::on))
            snapMarkers.setToggleState(snap == Snap::on, juce::sendNotificationSync);
    }

    std::vector<float> positions() const { return h.processor->getPlayer().getSlicePositions(); }
    int numSlicesParameter() const { return h.processor->params().asInt(Param::numSlices); }
    float width() const { return static_cast<float>(waveform.getWidth()); }
};

void expectPositions(const std::vector<float>& actual, const std::vector<float>& expected)
{
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(actual[i], expected[i], 1e-5f) << "boundary " << i;
}
} // namespace

TEST(WaveformEditing, DraggedMarkerStopsAtItsNeighboursAndEndsStayPut)
{
    SlicedWindow w(4);
    ASSERT_EQ(w.waveform.getWidth(), 820);
    expectPositions(w.positions(), {0.0f, 0.25f, 0.5f, 0.75f, 1.0f});

    w.mouse.drag(412.0f, 300.0f); // grabbed 2 pixels off the marker
    expectPositions(w.positions(), {0.0f, 0.25f, 300.0f / 820.0f, 0.75f, 1.0f});
    expectPositions(w.waveform.getMarkerPositions(), w.positions());

    w.mouse.press(300.0f);
    w.mouse.dragTo(50.0f); // past the left neighbour
    expectPositions(w.positions(), {0.0f, 0.25f, 0.25f, 0.75f, 1.0f});
    w.mouse.dragTo(700.0f); // and past the right one in the same gesture
    w.mouse.release(700.0f);
    expectPositions(w.positions(), {0.0f, 0.25f, 0.75f, 0.75f, 1.0f});

    w.mouse.drag(3.0f, 100.0f);   // the first marker
    w.mouse.drag(817.0f, 500.0f); // the last marker
    expectPositions(w.positions(), {0.0f, 0.25f, 0.75f, 0.75f, 1.0f});
    EXPECT_EQ(w.h.processor->getPlayer().getNumSlices(), 4);
    EXPECT_EQ(w.numSlicesParameter(), 4);
}

// A drag lasts many refreshes of the window, each of which shows the player's markers again.
TEST(WaveformEditing, ADragGoesOnAcrossTheWindowsRefreshes)
{
    SlicedWindow w(4);
    w.mouse.press(411.0f);
    for (float x : {380.0f, 340.0f, 300.0f})
    {
        w.mouse.dragTo(x);
        pumpMessages(80);
        EXPECT_NEAR(w.positions()[2], x / 820.0f, 1e-6f);
    }
    w.mouse.release(300.0f);
    expectPositions(w.waveform.getMarkerPositions(), w.positions());
}

TEST(WaveformEditing, RightClickAddsAMarkerExceptOnAnExistingOne)
{
    SlicedWindow w(4);
    w.mouse.rightClick(300.0f);
    expectPositions(w.positions(), {0.0f, 0.25f, 300.0f / 820.0f, 0.5f, 0.75f, 1.0f});
    EXPECT_EQ(w.numSlicesParameter(), 5);
    expectPositions(w.waveform.getMarkerPositions(), w.positions());

    for (float x : {5.0f, 815.0f, 407.0f}) // within 8 pixels of the first, last and a middle marker
        w.mouse.rightClick(x);
    EXPECT_EQ(w.positions().size(), 6u);
    EXPECT_EQ(w.numSlicesParameter(), 5);
}

TEST(WaveformEditing, MarkersMovedOrAddedByHandLandOnZeroCrossingsNearTheMouse)
{
    SlicedWindow w(4, Snap::on);
    const auto audio = w.h.processor->getPlayer().getBuffer();
    ASSERT_NE(audio, nullptr);
    const float twoMs = static_cast<float>(0.002 * EditorHarness::sampleRate / audio->getNumSamples());

    w.mouse.drag(412.0f, 301.0f);
    w.mouse.rightClick(521.0f);
    const auto positions = w.positions();
    ASSERT_EQ(positions.size(), 6u);
    const struct
    {
        size_t marker;
        float mouseX;
    } placed[] = {{2, 301.0f}, {3, 521.0f}};
    for (const auto& p : placed)
    {
        SCOPED_TRACE(p.mouseX);
        EXPECT_NEAR(positions[p.marker], p.mouseX / w.width(), twoMs + 1e-6f);
        EXPECT_NE(positions[p.marker], p.mouseX / w.width());
        EXPECT_TRUE(startsOnZeroOfTheMix(*audio, positions[p.marker]));
    }
    EXPECT_EQ(positions.front(), 0.0f);
    EXPECT_EQ(positions.back(), 1.0f);
    expectPositions(w.waveform.getMarkerPositions(), positions);
}

TEST(WaveformEditing, ADragGoesOnWhileTheWindowShowsWhereTheMarkerLanded)
{
    const struct
    {
        const char* name;
        Snap snap;
    } cases[] = {{"exactly under the mouse", Snap::off}, {"snapped", Snap::on}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        SlicedWindow w(4, c.snap);
        w.mouse.press(410.0f);
        w.mouse.dragTo(350.0f);
        pumpMessages(200); // the window refreshes its markers from the slices meanwhile
        expectPositions(w.waveform.getMarkerPositions(), w.positions());
        w.mouse.dragTo(300.0f);
        w.mouse.release(300.0f);
        const float twoMs = static_cast<float>(0.002 * EditorHarness::sampleRate /
                                               w.h.processor->getPlayer().getBufferLength());
        EXPECT_NEAR(w.positions()[2], 300.0f / 820.0f, c.snap == Snap::on ? twoMs + 1e-6f : 1e-5f);
        pumpMessages(100);
        expectPositions(w.waveform.getMarkerPositions(), w.positions());
    }
}

TEST(WaveformEditing, DoubleClickRemovesAnInteriorMarkerOnly)
{
    SlicedWindow w(2);
    expectPositions(w.positions(), {0.0f, 0.5f, 1.0f});

    w.mouse.doubleClick(2.0f); // an end marker
    w.mouse.doubleClick(818.0f);
    expectPositions(w.positions(), {0.0f, 0.5f, 1.0f});

    w.mouse.doubleClick(411.0f);
    expectPositions(w.positions(), {0.0f, 1.0f});
    EXPECT_EQ(w.numSlicesParameter(), 1);
    EXPECT_EQ(w.h.processor->getPlayer().getNumSlices(), 1);
    expectPositions(w.waveform.getMarkerPositions(), w.positions());
}

TEST(WaveformEditing, EditsSurviveTheNextAudioBlock)
{
    // The parameter follows every edit, so the audio thread does not divide the buffer evenly again.
    SlicedWindow w(4);
    w.mouse.rightClick(100.0f);
    w.mouse.rightClick(500.0f);
    w.mouse.doubleClick(615.0f);
    const auto edited = w.positions();
    ASSERT_EQ(edited.size(), 6u);

    // Blocks of the running device, which must not divide the edited map again.
    const auto rendered = w.h.device->renderedSamples();
    pumpMessagesUntil(
        [&] { return w.h.device->renderedSamples() > rendered + 8 * AudioDeviceThread::blockSize; }, 2000);
    ASSERT_GT(w.h.device->renderedSamples(), rendered + 8 * AudioDeviceThread::blockSize);
    expectPositions(w.positions(), edited);
}

TEST(WaveformEditing, ClickInASlicePlaysThatSlice)
{
    SlicedWindow w(4);
    w.mouse.click(500.0f); // slice 2 spans 410..615
    const auto playing = w.h.processor->getPlayer().getCurrentSlicePositionInfo();
    ASSERT_TRUE(playing.valid);
    EXPECT_EQ(playing.sliceIndex, 2);
}

TEST(WaveformEditing, WheelZoomKeepsThePointUnderTheMouse)
{
    SlicedWindow w(4);
    const auto& view = w.waveform.getViewport();

    w.mouse.wheel(300.0f, -1.0f); // zooming out of the whole buffer changes nothing
    EXPECT_EQ(view.zoom(), 1.0f);
    EXPECT_EQ(view.viewStart(), 0.0f);

    struct Step
    {
        float x, delta;
    };
    const Step steps[] = {{300.0f, 1.0f}, {300.0f, 1.0f}, {600.0f, 0.4f}, {100.0f, -0.5f}, {819.0f, 2.0f}};
    for (const auto& step : steps)
    {
        const float before = view.fractionAt(step.x, w.width());
        const float oldZoom = view.zoom();
        w.mouse.wheel(step.x, step.delta);
        EXPECT_NEAR(view.zoom(), oldZoom * (1.0f + 0.5f * step.delta), 1e-4f);
        const bool pinned =
            view.viewStart() == 0.0f || std::abs(view.viewStart() - (1.0f - 1.0f / view.zoom())) < 1e-6f;
        if (!pinned)
        {
            EXPECT_NEAR(view.fractionAt(step.x, w.width()), before, 1e-5f) << "x " << step.x;
        }
        EXPECT_LE(view.viewStart(), 1.0f - 1.0f / view.zoom() + 1e-6f);
    }

    // A marker added in the zoomed view lands where the mouse points.
    const float x = 250.0f;
    const float expected = view.fractionAt(x, w.width());
    w.mouse.rightClick(x);
    const auto positions = w.positions();
    EXPECT_TRUE(std::any_of(positions.begin(), positions.end(),
                            [&](float p) { return std::abs(p - expected) < 1e-5f; }));
    EXPECT_EQ(w.numSlicesParameter(), 5);

    for (int i = 0; i < 40; ++i)
        w.mouse.wheel(400.0f, 1.0f);
    EXPECT_EQ(view.zoom(), 100.0f);
    EXPECT_LE(view.viewStart(), 0.99f);
}

TEST(WaveformEditing, MiddleDragPansAZoomedView)
{
    SlicedWindow w(4);
    const auto& view = w.waveform.getViewport();

    w.mouse.drag(400.0f, 100.0f, juce::ModifierKeys::middleButtonModifier);
    EXPECT_EQ(view.viewStart(), 0.0f); // nothing to pan at zoom 1

    w.mouse.wheel(0.0f, 2.0f); // zoom 2 at the left edge
    ASSERT_EQ(view.zoom(), 2.0f);
    ASSERT_EQ(view.viewStart(), 0.0f);

    w.mouse.drag(400.0f, 195.0f, juce::ModifierKeys::middleButtonModifier);
    EXPECT_NEAR(view.viewStart(), 205.0f / 820.0f / 2.0f, 1e-6f);

    // Panned, the marker at 0.5 sits at x = (0.5 - 0.125) * 2 * 820 = 615.
    w.mouse.drag(615.0f, 700.0f);
    const float moved = 700.0f / 820.0f / 2.0f + 0.125f;
    expectPositions(w.positions(), {0.0f, 0.25f, moved, 0.75f, 1.0f});

    w.mouse.drag(100.0f, -5000.0f, juce::ModifierKeys::middleButtonModifier);
    EXPECT_EQ(view.viewStart(), 0.5f); // no further than the end of the buffer
}
