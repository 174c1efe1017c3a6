#pragma once

#include "editor/EditorLayout.h"
#include "editor/KitButton.h"
#include "editor/LoopDragButton.h"
#include "editor/MidiDragButton.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

// The row above the waveform: the MIDI, KIT and LOOP buttons, playback mode, AUTO and EVEN slicing, the
// typed slice count and tempos, and PRESERVE.
class SliceToolbar : public juce::Component
{
public:
    explicit SliceToolbar(juce::AudioProcessorValueTreeState& state);
    ~SliceToolbar() override;

    void layOut(const EditorLayout::Toolbar& layout);

    // Shows the parameters' tempos and slice count in the inputs the user is not typing in.
    void refresh(float sourceBpm, float targetBpm, int numSlices);
    // "PROCESSING..." while a pitch-preserving render runs, "PRESERVING" while the mode is on.
    void showPreserveState(bool rendering, bool on);

    std::function<void()> onAutoSlice, onEvenSlice;
    std::function<void(float)> onSliceCountTyped;

    juce::TextButton& autoSliceButton() noexcept { return autoButton; }
    MidiDragButton& midiDragButton() noexcept { return midiDrag; }
    KitButton& kitButton() noexcept { return kit; }
    LoopDragButton& loopDragButton() noexcept { return loopDrag; }
    juce::TextButton& preserveToggle() noexcept { return preserveButton; }

private:
    MidiDragButton midiDrag;
    KitButton kit;
    LoopDragButton loopDrag;
    juce::ComboBox playbackMode;
    juce::TextButton autoButton, evenButton, preserveButton;
    juce::Label slicesCaption, slicesInput, sampleBpmCaption, sampleBpmInput, projectBpmCaption,
        projectBpmInput;

    std::unique_ptr<juce::ComboBoxParameterAttachment> playbackModeAttachment;
    std::unique_ptr<juce::ButtonParameterAttachment> preserveAttachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(SliceToolbar)
};
