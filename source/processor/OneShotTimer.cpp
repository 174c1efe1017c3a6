/*
 * Records a high-resolution deadline at start and, whenever the timer wakes early, restarts it for
 * the time left before running the callback.
 */
#include "processor/OneShotTimer.h"

#include <cmath>

OneShotTimer::OneShotTimer(std::function<void()> onExpiry) : expired(std::move(onExpiry)) {}

OneShotTimer::~OneShotTimer()
{
    stopTimer();
}

void OneShotTimer::start(int delayMs)
{
    const int delay = juce::jmax(1, delayMs);
    deadlineMs = juce::Time::getMillisecondCounterHiRes() + delay;
    startTimer(delay);
}

void OneShotTimer::timerCallback()
{
    const double remainingMs = deadlineMs - juce::Time::getMillisecondCounterHiRes();
    if (remainingMs > 0.0)
    {
        startTimer(juce::jmax(1, static_cast<int>(std::ceil(remainingMs))));
        return;
    }
    // Stopped first, so the callback can call start() again without that restart being cancelled.
    stopTimer();
    if (expired)
        expired();
}
