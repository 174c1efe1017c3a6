#pragma once

#include "processor/CurrentFileLoader.h"
#include "processor/FolderNavigator.h"
#include "processor/OneShotTimer.h"
#include "processor/ParameterReader.h"
#include "processor/ParameterTable.h"

#include <functional>

// Tunnelling: jump to a random file near the loaded one in its folder and later load the loaded
// one again. A manual tunnel follows tunnelEnabled (the TUNNEL! button) and lasts until that is
// switched off; a break-triggered one lasts tunnelDurationMs. tunnelDistance bounds the jump.
//
// The instrument's session owns one, built on a loader of its own, a FolderNavigator on that loader
// and a reader of the processor's parameters. Every tick it calls refresh() with a function that
// takes the processor's break-tunnel request; key "6" calls toggleFromKey(); onTunnelActiveChanged
// sets the processor's tunnel-active flag and the TUNNEL! button's text. The session's destructor
// calls shutDown() first, so no return load starts while it is being torn down. Message thread only.
class TunnelController
{
public:
    // The range of tunnelDurationMs.
    static constexpr int shortestTimedTunnelMs =
        static_cast<int>(ParameterTable::definition(Param::tunnelDurationMs).start);
    static constexpr int longestTimedTunnelMs =
        static_cast<int>(ParameterTable::definition(Param::tunnelDurationMs).end);

    TunnelController(CurrentFileLoader& loader, FolderNavigator& navigator, const ParameterReader& parameters,
                     juce::Random random = juce::Random());

    // Called with true as a tunnel begins and false as it ends (also on shutDown).
    std::function<void(bool active)> onTunnelActiveChanged;

    // Ends any tunnel, remembers the loaded file and jumps 1..tunnelDistance files either way
    // (wrapping). A break-triggered tunnel ends by itself after tunnelDurationMs.
    void beginTunnel(bool breakTriggered);

    // Loads the remembered file again if it still exists.
    void endTunnel();

    // The refresh tick: a break request starts a timed tunnel when none is active (otherwise it
    // stays pending); unless a timed tunnel runs, tunnelEnabled starts or ends the manual one.
    void refresh(const std::function<bool()>& takeBreakTunnelRequest);

    // Another file was loaded during the tunnel: the tunnel ends where it is, loading nothing back.
    void cancelReturn() noexcept { tunnelReturnPath = {}; }

    // Key "6": ends an active tunnel, else begins a manual one.
    void toggleFromKey();

    // The window is closing: stops the timer without loading the remembered file; later calls do
    // nothing.
    void shutDown();

    bool isTunnelActive() const noexcept { return tunnelActive; }
    bool isTimedTunnelRunning() const { return tunnelTimer.isRunning(); }
    const juce::String& getReturnPath() const noexcept { return tunnelReturnPath; }

    // tunnelDistance truncated, at least 1 (1 when missing).
    static int jumpDistance(const ParameterReader& parameters);
    // tunnelDurationMs truncated and clamped to the timed tunnel's range.
    static int timedDurationMs(const ParameterReader& parameters);

private:
    void setActive(bool active);
    int drawOffset(int distance);

    CurrentFileLoader& loader;
    FolderNavigator& navigator;
    const ParameterReader& parameters;
    juce::Random random;
    OneShotTimer tunnelTimer; // runs only while a break-triggered tunnel does
    juce::String tunnelReturnPath;
    bool tunnelActive = false;
    bool shuttingDown = false;
};
