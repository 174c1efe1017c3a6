#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Sends mouse events straight to one component, as the window system would deliver them: presses,
// drags, releases, double clicks and wheel turns at x positions along its vertical middle.
class MouseScript
{
public:
    explicit MouseScript(juce::Component& target) : component(target) {}

    void press(float x, juce::ModifierKeys buttons = juce::ModifierKeys::leftButtonModifier)
    {
        downX = x;
        component.mouseDown(event(x, buttons, 1, false));
    }
    void dragTo(float x, juce::ModifierKeys buttons = juce::ModifierKeys::leftButtonModifier)
    {
        component.mouseDrag(event(x, buttons, 1, true));
    }
    void release(float x) { component.mouseUp(event(x, {}, 1, false)); }

    void click(float x, juce::ModifierKeys buttons = juce::ModifierKeys::leftButtonModifier)
    {
        press(x, buttons);
        release(x);
    }
    void rightClick(float x) { click(x, juce::ModifierKeys::rightButtonModifier); }
    void drag(float from, float to, juce::ModifierKeys buttons = juce::ModifierKeys::leftButtonModifier)
    {
        press(from, buttons);
        dragTo(to, buttons);
        release(to);
    }
    // Two clicks; the window system reports the double click after the second release.
    void doubleClick(float x)
    {
        click(x);
        click(x);
        component.mouseDoubleClick(event(x, {}, 2, false));
    }
    void move(float x) { component.mouseMove(event(x, {}, 0, false)); }
    void wheel(float x, float deltaY)
    {
        juce::MouseWheelDetails details{};
        details.deltaY = deltaY;
        component.mouseWheelMove(event(x, {}, 0, false), details);
    }

private:
    juce::MouseEvent event(float x, juce::ModifierKeys buttons, int clicks, bool dragged) const
    {
        const juce::Point<float> at(x, static_cast<float>(component.getHeight()) * 0.5f);
        const juce::Point<float> downAt(downX, at.y);
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), at, buttons,
                                juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &component,
                                &component, now, downAt, now, clicks, dragged);
    }

    juce::Component& component;
    float downX = 0.0f;
};
