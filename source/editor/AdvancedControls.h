#pragma once

#include "editor/EditorLayout.h"
#include "editor/EditorLooks.h"
#include "editor/ThemePalette.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>
#include <vector>

// The full control set ("CAREFUL!"): the five effect switches and the ten small dials.
class AdvancedControls : public juce::Component
{
public:
    AdvancedControls(juce::AudioProcessorValueTreeState& state, EditorLooks& looks);
    ~AdvancedControls() override;

    void layOut(const EditorLayout::Advanced& layout);

    // The effect switches, in layout order (REVERSE!, STRETCH!, STUTTER!, TAPESTOP!, TUNNEL!), read
    // "REVERSING!" and so on in inverted colours while their effect runs.
    void showEffectsRunning(const std::array<bool, EditorLayout::numToggles>& running,
                            const ThemePalette& palette);

    using Dial = EditorLayout::Dial;
    juce::Slider& dial(Dial d) noexcept { return dials[EditorLayout::index(d)].slider; }
    juce::Label& dialCaption(Dial d) noexcept { return dials[EditorLayout::index(d)].caption; }
    juce::TextButton& toggle(int index) noexcept { return toggles[static_cast<size_t>(index)]; }

private:
    struct DialControl
    {
        juce::Slider slider;
        juce::Label caption;
    };

    std::array<juce::TextButton, EditorLayout::numToggles> toggles;
    std::array<DialControl, EditorLayout::numDials> dials;
    std::vector<std::unique_ptr<juce::ButtonParameterAttachment>> toggleAttachments;
    std::vector<std::unique_ptr<juce::SliderParameterAttachment>> dialAttachments;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(AdvancedControls)
};
