#pragma once

#include "processor/InstancePresetSlots.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

// Keeps the parameters in the instance's active preset slot equal to the live sound, window or
// not, so that opening the window, or coming back to the slot, never brings back an older sound.
// A change of a stored parameter, on whatever thread it happens (host automation arrives on the
// audio thread), only raises a flag; the message thread captures the sound when it is up.
class ActiveSlotFollower final : private juce::AudioProcessorParameter::Listener
{
public:
    ActiveSlotFollower(juce::AudioProcessorValueTreeState& parameters, InstancePresetSlots& slots);
    ~ActiveSlotFollower() override;

    // Message thread: stores the sound in the active slot when a parameter changed since last time.
    void follow();

private:
    void parameterValueChanged(int, float) override { changed.store(true, std::memory_order_release); }
    void parameterGestureChanged(int, bool) override {}

    juce::AudioProcessorValueTreeState& parameters;
    InstancePresetSlots& slots;
    std::atomic<bool> changed{false};

    JUCE_DECLARE_NON_COPYABLE(ActiveSlotFollower)
};
