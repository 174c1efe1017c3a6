// The waveform repaints only what its overlay moved: everything that looks different afterwards
// lies in the repainted area, a still overlay repaints nothing, and a play line moving within its
// slice repaints a narrow strip rather than the whole view.
#include "editor/WaveformDisplay.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace
{
// Keeps the area each paint was asked to cover.
class RecordingWaveform : public WaveformDisplay
{
public:
    void paint(juce::Graphics& g) override
    {
        painted.add(g.getClipBounds());
        WaveformDisplay::paint(g);
    }
    juce::RectangleList<int> painted;
};

WaveformDisplay::Overlay playingAt(float position, bool highlight = true)
{
    WaveformDisplay::Overlay o;
    o.highlightCurrentSlice = highlight;
    o.play = {position, true, 0.85f};
    return o;
}

// A window on the X server showing the waveform of a second of noise in four slices.
struct ShownWaveform
{
    ShownWaveform()
    {
        auto audio = std::make_shared<juce::AudioBuffer<float>>(2, 48000);
        juce::Random random(7);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < audio->getNumSamples(); ++i)
                audio->setSample(c, i, (random.nextFloat() * 2.0f - 1.0f) * std::sin((float)i * 0.0003f));
        waveform.setBounds(0, 0, 820, 150);
        waveform.setBuffer(audio);
        waveform.setMarkerPositions({0.0f, 0.25f, 0.5f, 0.75f, 1.0f});
        waveform.addToDesktop(0);
        waveform.setVisible(true);
        pumpMessages(200);
    }

    ~ShownWaveform() { waveform.removeFromDesktop(); }

    juce::Image picture(const WaveformDisplay::Overlay& o)
    {
        waveform.setOverlay(o);
        pumpMessages(60);
        return waveform.createComponentSnapshot(waveform.getLocalBounds());
    }

    // What the window repaints when the overlay goes from `from` to `to`.
    juce::RectangleList<int> repaintedBetween(const WaveformDisplay::Overlay& from,
                                              const WaveformDisplay::Overlay& to)
    {
        waveform.setOverlay(from);
        pumpMessages(60);
        waveform.painted.clear();
        waveform.setOverlay(to);
        pumpMessages(60);
        return waveform.painted;
    }

    RecordingWaveform waveform;
};

// Pixels that differ between two pictures and lie outside the repainted area.
int changedOutside(const juce::Image& a, const juce::Image& b, const juce::RectangleList<int>& repainted)
{
    int outside = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt(x, y) != b.getPixelAt(x, y) && !repainted.containsPoint({x, y}))
                ++outside;
    return outside;
}
} // namespace

TEST(WaveformOverlayRepaint, RepaintsEverythingThatChangesAndNothingWhenStill)
{
    const struct
    {
        const char* name;
        WaveformDisplay::Overlay from, to;
    } cases[] = {
        {"play line within a slice", playingAt(0.30f), playingAt(0.31f)},
        {"play line into the next slice", playingAt(0.24f), playingAt(0.26f)},
        {"play line across the view", playingAt(0.1f), playingAt(0.9f)},
        {"play line appears", playingAt(0.4f, false),
         []
         {
             auto o = playingAt(0.4f);
             o.play.shown = false;
             return o;
         }()},
        {"highlight switched off", playingAt(0.6f), playingAt(0.6f, false)},
        {"fade line fades",
         []
         {
             auto o = playingAt(0.3f);
             o.fade = {0.7f, true, 0.4f};
             return o;
         }(),
         []
         {
             auto o = playingAt(0.3f);
             o.fade = {0.7f, true, 0.1f};
             return o;
         }()},
        {"stretch cursors move",
         []
         {
             auto o = playingAt(0.3f);
             o.cursor = {0.5f, true, 0.7f};
             o.otherCursor = {0.55f, true, 0.35f};
             return o;
         }(),
         []
         {
             auto o = playingAt(0.3f);
             o.cursor = {0.52f, true, 0.7f};
             o.otherCursor = {0.57f, true, 0.35f};
             return o;
         }()},
    };

    ShownWaveform shown;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto before = shown.picture(c.from);
        const auto after = shown.picture(c.to);
        const auto repainted = shown.repaintedBetween(c.from, c.to);
        EXPECT_FALSE(repainted.isEmpty());
        EXPECT_EQ(changedOutside(before, after, repainted), 0) << "stale pixels would stay on screen";

        EXPECT_TRUE(shown.repaintedBetween(c.to, c.to).isEmpty()) << "a still overlay repainted";
    }
}

TEST(WaveformOverlayRepaint, APlayLineMovingWithinItsSliceRepaintsANarrowStrip)
{
    ShownWaveform shown;
    const auto repainted = shown.repaintedBetween(playingAt(0.30f), playingAt(0.305f));
    const auto area = repainted.getBounds();
    EXPECT_LE(area.getWidth(), 16) << area.toString();
}
