/*
 * Turns a slider position into a frame number and draws that frame scaled into a centred square.
 * The setters record how the pictures divide into frames; drawing then chooses between JUCE's
 * vector knob, a sharper frame and a frame of the strip. Both picture sources share one position
 * mapping, so switching between them does not move the knob.
 */
#include "editor/FilmStripLookAndFeel.h"

#include <cmath>

void FilmStripLookAndFeel::setFilmStripImage(const juce::Image& strip, int frames)
{
    filmStrip = strip;
    if (frames > 0)
    {
        numFrames = frames;
        // Rows left over by the division go unused: 1000 rows in 31 frames give 32 each and leave
        // 8.
        frameHeight = strip.getHeight() / frames;
    }
    else if (strip.getWidth() >= 1)
    {
        numFrames = strip.getHeight() / strip.getWidth();
        frameHeight = strip.getWidth();
    }
    else
    {
        // Zero frames send drawing to the vector knob.
        numFrames = 0;
        frameHeight = 0;
    }
}

void FilmStripLookAndFeel::setSharperFrames(FrameSource source, int frames)
{
    sharperFrames = std::move(source);
    // An empty source counts as no frames, which keeps sharperFrame from calling an empty
    // function.
    numSharperFrames = sharperFrames ? juce::jmax(0, frames) : 0;
}

namespace
{
int frameAt(float position, int frames)
{
    // Truncates, so the last frame shows only at the very end: of 31 frames, 0.5 gives 15, 0.99
    // gives 29 and 1.0 gives 30. Needs at least one frame and a finite position.
    return juce::jlimit(0, frames - 1, (int)((float)(frames - 1) * position));
}

void drawFrame(juce::Graphics& g, const juce::Image& frame, juce::Rectangle<int> destination)
{
    // Scales about the origin and then moves; the other order would scale the offset too.
    g.drawImageTransformed(
        frame, juce::AffineTransform::scale((float)destination.getWidth() / (float)frame.getWidth(),
                                            (float)destination.getHeight() / (float)frame.getHeight())
                   .translated((float)destination.getX(), (float)destination.getY()));
}
} // namespace

juce::Image FilmStripLookAndFeel::sharperFrame(float position, float physicalSide) const
{
    // With a strip 80 wide, a 60-pixel knob uses the strip at scale 1, but at scale 2 it covers
    // 120 screen pixels and asks for a sharper frame.
    if (numSharperFrames <= 0 || physicalSide <= (float)filmStrip.getWidth())
        return {};
    auto frame = sharperFrames(frameAt(position, numSharperFrames));
    return frame.isValid() && frame.getWidth() > filmStrip.getWidth() ? frame : juce::Image();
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

    // The shorter side sets the square: an area 100 by 80 gives 80, shifted 10 to the right.
    const int side = juce::jmin(width, height);
    const juce::Rectangle<int> destination{(int)((float)x + (float)(width - side) * 0.5f),
                                           (int)((float)y + (float)(height - side) * 0.5f), side, side};
    if (side <= 0 || !g.clipRegionIntersects(destination))
        return;

    // A non-finite position would make the cast to a frame number undefined, so it shows the first
    // frame.
    const float position = std::isfinite(sliderPos) ? juce::jlimit(0.0f, 1.0f, sliderPos) : 0.0f;
    const float physicalSide = (float)side * g.getInternalContext().getPhysicalPixelScaleFactor();
    if (const auto sharper = sharperFrame(position, physicalSide); sharper.isValid())
    {
        drawFrame(g, sharper, destination);
        return;
    }
    const int frame = frameAt(position, numFrames);
    drawFrame(g, filmStrip.getClippedImage({0, frame * frameHeight, filmStrip.getWidth(), frameHeight}),
              destination);
}
