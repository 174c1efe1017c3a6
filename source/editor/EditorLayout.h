#pragma once

#include "editor/EditorViewState.h"

#include <juce_graphics/juce_graphics.h>

#include <array>

// Where every part of the window goes, in window coordinates, for a window size and view. Pure
// arithmetic, so the layout can be checked without building a component.
struct EditorLayout
{
    using Rect = juce::Rectangle<int>;

    // The ten small dials in the order they are built.
    enum class Dial
    {
        rate,
        stretch,
        stretchRate,
        crossfade,
        stutter,
        stutterRate,
        onTime,
        offTime,
        duration,
        distance
    };
    static constexpr int numDials = 10;
    static constexpr int numToggles = 5;

    struct Header
    {
        Rect area, title, mode, settings, previous, load, next, start, navigator;
    };

    struct Toolbar
    {
        Rect area, midiDrag, kit, loopDrag, playbackMode, autoSlice, even, slicesCaption, slicesInput,
            sampleBpmCaption, sampleBpmInput, projectBpmCaption, projectBpmInput, preserve;
    };

    struct DialCell
    {
        Rect caption, dial;
    };

    struct Advanced
    {
        Rect area;
        std::array<Rect, numToggles> toggles; // REVERSE!, STRETCH!, STUTTER!, TAPESTOP!, TUNNEL!
        std::array<DialCell, numDials> dials; // indexed by Dial
    };

    struct BigKnob
    {
        Rect caption, knob, value;
    };

    struct Simplified
    {
        Rect area;
        BigKnob jolt, breakKnob;
        Rect reroll;
    };

    Header header;
    Rect options; // the options panel, when the settings view shows
    Toolbar toolbar;
    Rect waveform, fileInfo;
    Rect exportNotice; // over the waveform's bottom edge
    Advanced advanced;
    Simplified simplified;

    static EditorLayout compute(Rect windowBounds, const EditorViewState& view);

    static size_t index(Dial d) noexcept { return static_cast<size_t>(d); }
};
