#pragma once

#include <juce_events/juce_events.h>

#include <functional>

// A one-shot message-thread timer that never fires before its delay. JUCE's timer thread counts the
// time it slept before a timer was started, so a plain Timer's first tick can come up to 100 ms
// early: a tunnel would be cut short and a scrub would load files it only passed.
class OneShotTimer : private juce::Timer
{
public:
    explicit OneShotTimer(std::function<void()> onExpiry);
    ~OneShotTimer() override;

    // Starts, or restarts, the delay.
    void start(int delayMs);
    void stop() { stopTimer(); }
    bool isRunning() const { return isTimerRunning(); }

private:
    void timerCallback() override;

    std::function<void()> expired;
    double deadlineMs = 0.0;
};
