#pragma once

#include <atomic>

// What the audio thread asks of the window and what the window holds for the audio thread: plain
// atomics, so neither side ever waits for the other.
struct WindowRequests
{
    // Raised by the audio thread (BREAK dice, MIDI controllers); the window's refresh exchanges
    // each back to false when it acts on it.
    std::atomic<bool> tunnelActive{false};
    std::atomic<bool> tunnelRequested{false};
    std::atomic<bool> autoSliceRequested{false};
    std::atomic<bool> evenSlicesRequested{false};
    std::atomic<bool> fileNavigatorRequested{false};
    std::atomic<float> fileNavigatorValue{0.0f};

    // Effects the user engaged by hand (window buttons, CC toggles); the BREAK dice leave them on.
    std::atomic<bool> reverseHeld{false};
    std::atomic<bool> stutterHeld{false};
    std::atomic<bool> timestretchHeld{false};
    std::atomic<bool> tapeStopHeld{false};
};
