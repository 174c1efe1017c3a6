#pragma once

#include "processor/WindowRequests.h"

#include <functional>

// What the audio thread asked of the message thread since the last tick: a tunnel (BREAK's dice),
// auto-slicing, even slicing or moving the file navigator (learned controllers). The requests are
// atomic flags the audio thread raises; each is taken here by exchanging it back to false, so a
// request raised twice between two ticks acts once and one raised during a tick acts at the next.
// Message thread; the instrument's session calls poll() every tick and connects the actions.
class EngineRequestPoller
{
public:
    explicit EngineRequestPoller(WindowRequests& processorRequests) : requests(processorRequests) {}

    std::function<void()> onAutoSlice, onEvenSlices;
    std::function<void(double fraction)> onNavigate;

    // Takes the auto-slice, even-slice and navigate requests and acts on them.
    void poll();

    // The tunnel request is taken by the tunnel controller, and only when a tunnel can begin: one
    // raised during a tunnel waits for its end.
    bool takeTunnelRequest() noexcept { return requests.tunnelRequested.exchange(false); }

private:
    WindowRequests& requests;
};
