#include "editor/FilmStripLookAndFeel.h"

#include <cmath>

void FilmStripLookAndFeel::setFilmStripImage(const juce::Image& strip, int frames)
{
    filmStrip = strip;
    if (frames > 0)
    {
        numFrames = frames;
        frameHeight = strip.getHeight() / frames;
    }
    else if (strip.getWidth() >= 1)
    {
        numFrames = strip.getHeight() / strip.getWidth();
        frameHeight = strip.getWidth();
    }
    else
    {
        numFrames = 0;
        frameHeight = 0;
    }
}

void FilmStripLookAndFeel::drawRotarySlider(juce::Graphics& g, int x, int y, int width, int height,
                                            float sliderPos, float startAngle, float endAngle,
                                            juce::Slider& slider)
{
    if (!filmStrip.isValid() || numFrames <= 0 || frameHeight <= 0)
    {
        LookAndFeel_V4::drawRotarySlider(g, x, y, width, height, sliderPos, startAngle, endAngle, slider);
        return;
    }

    const int side = juce::jmin(width, height);
    const juce::Rectangle<int> destination{(int)((float)x + (float)(width - side) * 0.5f),
                                           (int)((float)y + (float)(height - side) * 0.5f), side, side};
    if (side <= 0 || !g.clipRegionIntersects(destination))
        return;

    const float position = std::isfinite(sliderPos) ? juce::jlimit(0.0f, 1.0f, sliderPos) : 0.0f;
    const int frame = juce::jlimit(0, numFrames - 1, (int)((float)(numFrames - 1) * position));
    const auto source =
        filmStrip.getClippedImage({0, frame * frameHeight, filmStrip.getWidth(), frameHeight});
    g.drawImageTransformed(source, juce::AffineTransform::scale((float)side / (float)filmStrip.getWidth(),
                                                                (float)side / (float)frameHeight)
                                       .translated((float)destination.getX(), (float)destination.getY()));
}
