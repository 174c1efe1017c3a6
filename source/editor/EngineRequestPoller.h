#pragma once

#include <atomic>
#include <functional>

// What the audio thread asked of the window since the last refresh: a tunnel (BREAK's dice),
// auto-slicing, even slicing or moving the file navigator (learned controllers). The requests are
// atomic flags the audio thread raises; each is taken here by exchanging it back to false, so a
// request raised twice between two ticks acts once and one raised during a tick acts at the next.
// Message thread; the editor calls poll() from its refresh and connects the actions.
class EngineRequestPoller
{
public:
    // The processor's flags.
    struct Flags
    {
        std::atomic<bool>& tunnelRequested;
        std::atomic<bool>& autoSliceRequested;
        std::atomic<bool>& evenSlicesRequested;
        std::atomic<bool>& fileNavigatorRequested;
        std::atomic<float>& fileNavigatorValue; // where to, 0..1 of the navigator's range
    };

    explicit EngineRequestPoller(const Flags& processorFlags) : flags(processorFlags) {}

    std::function<void()> onAutoSlice, onEvenSlices;
    std::function<void(double fraction)> onNavigate;

    // Takes the auto-slice, even-slice and navigate requests and acts on them.
    void poll();

    // The tunnel request is taken by the tunnel controller, and only when a tunnel can begin: one
    // raised during a tunnel waits for its end.
    bool takeTunnelRequest() noexcept { return flags.tunnelRequested.exchange(false); }

private:
    Flags flags;
};
