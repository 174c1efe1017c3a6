#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Draws rotary sliders from a vertical film strip: one knob picture per position, top to bottom.
// Without a strip it draws JUCE's vector knob.
class FilmStripLookAndFeel : public juce::LookAndFeel_V4
{
public:
    // frames <= 0 takes the strip as a stack of square frames.
    void setFilmStripImage(const juce::Image& strip, int frames);

    int getNumFrames() const { return numFrames; }
    int getFrameHeight() const { return frameHeight; }

    void drawRotarySlider(juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                          float startAngle, float endAngle, juce::Slider&) override;

private:
    juce::Image filmStrip;
    int numFrames = 0;
    int frameHeight = 0;
};
