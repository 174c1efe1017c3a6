#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// Draws rotary sliders from a vertical film strip: one knob picture per position, top to bottom.
// Without a strip it draws JUCE's vector knob. Where a knob takes more screen pixels than the
// strip's frames hold (a scaled display), sharper frames of the same knob are drawn instead, when
// there are any, so the knob is scaled down rather than blurred up.
class FilmStripLookAndFeel : public juce::LookAndFeel_V4
{
public:
    // frames <= 0 takes the strip as a stack of square frames.
    void setFilmStripImage(const juce::Image& strip, int frames);

    // Frame n (0 ... frames - 1) of the sharper pictures, square; fetched when a knob is drawn
    // that large, so the source keeps or caches them. An invalid image falls back to the strip.
    using FrameSource = std::function<juce::Image(int frame)>;
    void setSharperFrames(FrameSource source, int frames);

    int getNumFrames() const { return numFrames; }
    int getFrameHeight() const { return frameHeight; }

    void drawRotarySlider(juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                          float startAngle, float endAngle, juce::Slider&) override;

private:
    juce::Image sharperFrame(float position, float physicalSide) const;

    juce::Image filmStrip;
    int numFrames = 0;
    int frameHeight = 0;
    FrameSource sharperFrames;
    int numSharperFrames = 0;
};
