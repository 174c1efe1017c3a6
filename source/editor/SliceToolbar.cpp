#include "editor/SliceToolbar.h"

#include "editor/ControlSetup.h"
#include "editor/CustomFont.h"
#include "editor/ParameterValues.h"
#include "processor/ParameterIds.h"

SliceToolbar::SliceToolbar(juce::AudioProcessorValueTreeState& state)
{
    setInterceptsMouseClicks(false, true);

    ControlSetup::setupCaption(sampleBpmCaption, "SAMPLE BPM:", juce::Justification::centredRight);
    sampleBpmCaption.setComponentID("sampleBpmCaption");
    ControlSetup::setupCaption(projectBpmCaption, "PROJECT BPM:", juce::Justification::centredRight);
    projectBpmCaption.setComponentID("projectBpmCaption");

    ControlSetup::setupLabelInput(sampleBpmInput, "120.0",
                                  [&state](float bpm)
                                  { ParameterValues::set(state, ParamIds::sourceBPM, bpm); });
    sampleBpmInput.setComponentID("sampleBpmInput");
    ControlSetup::setupLabelInput(projectBpmInput, "120.0",
                                  [&state](float bpm)
                                  { ParameterValues::set(state, ParamIds::targetBPM, bpm); });
    projectBpmInput.setComponentID("projectBpmInput");
    ControlSetup::setupLabelInput(slicesInput, "8",
                                  [this](float count)
                                  {
                                      if (onSliceCountTyped)
                                          onSliceCountTyped(count);
                                  });
    slicesInput.setComponentID("slicesInput");
    ControlSetup::setupCaption(slicesCaption, "SLICES:", juce::Justification::centredRight);
    slicesCaption.setComponentID("slicesCaption");
    for (auto* caption : {&sampleBpmCaption, &projectBpmCaption, &slicesCaption})
        caption->setFont(CustomFont::getMonaspaceKrypton(12.0f, juce::Font::plain));

    ControlSetup::setupButton(autoButton, "AUTO", "Automatically detect and slice audio based on transients.",
                              false);
    autoButton.setComponentID("autoSlice");
    autoButton.onClick = [this]
    {
        if (onAutoSlice)
            onAutoSlice();
    };
    ControlSetup::setupButton(evenButton, "EVEN", "Divide audio into equal-sized slices.", false);
    evenButton.setComponentID("evenSlice");
    evenButton.onClick = [this]
    {
        if (onEvenSlice)
            onEvenSlice();
    };

    playbackMode.setComponentID("playbackMode");
    playbackMode.addItem("ONESHOT SLICE", 1);
    playbackMode.addItem("ONESHOT SAMPLE", 2);
    playbackMode.addItem("LOOPING", 3);
    playbackMode.addItem("PINGPONG", 4);
    playbackMode.setTooltip(
        "Select playback mode: ONESHOT SLICE plays once per slice, ONESHOT SAMPLE plays entire "
        "sample, LOOPING repeats, PINGPONG alternates direction.");
    playbackMode.setVisible(true);

    ControlSetup::setupButton(preserveButton, "PRESERVE",
                              "Pitch-preserved stretching via RubberBand; sync tempo without shifting pitch.",
                              true);
    preserveButton.setComponentID("preserve");

    for (auto* child : std::initializer_list<juce::Component*>{
             &playbackMode, &autoButton, &evenButton, &slicesCaption, &slicesInput, &sampleBpmCaption,
             &sampleBpmInput, &projectBpmCaption, &projectBpmInput, &preserveButton})
        addAndMakeVisible(child);

    playbackModeAttachment = std::make_unique<juce::ComboBoxParameterAttachment>(
        *state.getParameter(ParamIds::playbackMode), playbackMode);
    preserveAttachment = std::make_unique<juce::ButtonParameterAttachment>(
        *state.getParameter(ParamIds::pitchPreserve), preserveButton);
}

SliceToolbar::~SliceToolbar() = default;

void SliceToolbar::layOut(const EditorLayout::Toolbar& layout)
{
    setBounds(layout.area);
    ControlSetup::place(playbackMode, layout.playbackMode);
    ControlSetup::place(autoButton, layout.autoSlice);
    ControlSetup::place(evenButton, layout.even);
    ControlSetup::place(slicesCaption, layout.slicesCaption);
    ControlSetup::place(slicesInput, layout.slicesInput);
    ControlSetup::place(sampleBpmCaption, layout.sampleBpmCaption);
    ControlSetup::place(sampleBpmInput, layout.sampleBpmInput);
    ControlSetup::place(projectBpmCaption, layout.projectBpmCaption);
    ControlSetup::place(projectBpmInput, layout.projectBpmInput);
    ControlSetup::place(preserveButton, layout.preserve);
}
