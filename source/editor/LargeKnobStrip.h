#pragma once

#include <juce_graphics/juce_graphics.h>

#include <functional>

// Builds the large knobs' film strip from the 128 single embedded frames: 54 evenly chosen
// positions are plenty for a knob that turns through at most 101 values.
namespace LargeKnobStrip
{
constexpr int stripFrames = 54;
constexpr int sourceFrames = 128;

// The embedded frame (1 ... 128) that strip frame n (0 ... 53) shows.
int sourceFrameNumber(int stripFrame);

// "_001_png" ... "_128_png".
juce::String resourceName(int frameNumber);

// The sharper pictures for scaled displays: strip frame n (0 ... 53) drawn at twice the size,
// "knob_large_2x_01_png" ... "knob_large_2x_54_png".
constexpr int sharperFrameSize = 400;
juce::String sharperResourceName(int stripFrame);

using FrameLoader = std::function<juce::Image(const juce::String& resourceName)>;

// Frames that do not load are left out; an empty image when none loads.
juce::Image build(const FrameLoader& loadFrame);
juce::Image buildFromEmbeddedFrames();
} // namespace LargeKnobStrip
