#pragma once

#include "support/MessagePump.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <stdexcept>

// Puts a window on the (virtual) desktop and sends it mouse events through its peer, as the window
// system would: JUCE's own mouse handling decides which component is hit and whether a button
// counts the press and release as a click. A target must be showing where the pointer lands.
class WindowMouse
{
public:
    explicit WindowMouse(juce::Component& windowComponent) : window(windowComponent)
    {
        window.addToDesktop(0);
        window.setVisible(true);
    }

    ~WindowMouse() { window.removeFromDesktop(); }

    WindowMouse(const WindowMouse&) = delete;
    WindowMouse& operator=(const WindowMouse&) = delete;

    // Press and release at the middle of `target`, then let posted messages run.
    void click(juce::Component& target)
    {
        const auto at = centreOf(target);
        send(at, {});
        send(at, juce::ModifierKeys::leftButtonModifier);
        send(at, {});
        pumpMessages(20);
    }

    // A wheel turn over the middle of `target`; negative deltaY scrolls down.
    void wheel(juce::Component& target, float deltaY)
    {
        const auto at = centreOf(target);
        send(at, {});
        juce::MouseWheelDetails details{};
        details.deltaY = deltaY;
        peer().handleMouseWheel(juce::MouseInputSource::InputSourceType::mouse, at, nextTime(), details);
        pumpMessages(20);
    }

    // The window's point under the middle of `target`.
    juce::Point<float> centreOf(juce::Component& target) const
    {
        return window.getLocalPoint(&target, target.getLocalBounds().getCentre()).toFloat();
    }

private:
    juce::ComponentPeer& peer()
    {
        auto* p = window.getPeer();
        if (p == nullptr)
            throw std::runtime_error("the window has no peer");
        return *p;
    }

    juce::int64 nextTime() { return time += 40; }

    void send(juce::Point<float> at, int buttons)
    {
        peer().handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, at,
                                juce::ModifierKeys(buttons), juce::MouseInputSource::defaultPressure,
                                juce::MouseInputSource::defaultOrientation, nextTime());
    }

    juce::Component& window;
    juce::int64 time = juce::Time::currentTimeMillis();
};
