#pragma once

#include <juce_events/juce_events.h>

#include <functional>

// Workers deliver on the message thread; tests run the message loop themselves to receive.
inline void pumpMessages(int ms)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil(ms);
}

inline void pumpMessagesUntil(const std::function<bool()>& done, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32>(timeoutMs);
    while (!done() && juce::Time::getMillisecondCounter() < end)
        pumpMessages(10);
}
