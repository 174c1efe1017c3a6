/*
 * Picks 54 of the 128 numbered knob frames, loads them by resource name and stacks them top to
 * bottom in one transparent image. The loader is passed in, so build works with other image
 * sources too.
 */
#include "editor/LargeKnobStrip.h"

#include "editor/EmbeddedResources.h"

#include <cmath>

namespace LargeKnobStrip
{
int sourceFrameNumber(int stripFrame)
{
    // Spreads the picks so that both ends are kept: 0 gives 1, 53 gives 128, and 1 gives 1 +
    // round(2.40) = 3.
    return 1 + (int)std::lround((double)stripFrame * (sourceFrames - 1) / (stripFrames - 1));
}

juce::String resourceName(int frameNumber)
{
    return "_" + juce::String(frameNumber).paddedLeft('0', 3) + "_png";
}

juce::String sharperResourceName(int stripFrame)
{
    return "knob_large_2x_" + juce::String(stripFrame + 1).paddedLeft('0', 2) + "_png";
}

juce::Image build(const FrameLoader& loadFrame)
{
    juce::Array<juce::Image> frames;
    for (int n = 0; n < stripFrames; ++n)
    {
        auto frame = loadFrame(resourceName(sourceFrameNumber(n)));
        if (frame.isValid())
            frames.add(std::move(frame));
    }
    if (frames.isEmpty())
        return {};

    // The first loaded frame sets the cell size; the others are drawn unscaled, so they need the
    // same size.
    const int frameWidth = frames.getFirst().getWidth();
    const int frameHeight = frames.getFirst().getHeight();
    juce::Image strip(juce::Image::ARGB, frameWidth, frameHeight * frames.size(), true);
    juce::Graphics g(strip);
    for (int k = 0; k < frames.size(); ++k)
        g.drawImageAt(frames.getReference(k), 0, k * frameHeight);
    return strip;
}

juce::Image buildFromEmbeddedFrames()
{
    return build([](const juce::String& name) { return EmbeddedResources::loadImage(name.toRawUTF8()); });
}
} // namespace LargeKnobStrip
