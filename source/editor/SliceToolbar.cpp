/*
 * Builds the toolbar's controls and ties them to the plugin in three ways. Playback mode and
 * PRESERVE use JUCE attachments, which carry changes in both directions. Typed tempos are written
 * straight to their parameters, but come back to the screen only when refresh() is called. The
 * slice count and the AUTO and EVEN buttons go to the owner through callbacks.
 */
#include "editor/SliceToolbar.h"

#include "editor/ControlSetup.h"
#include "editor/CustomFont.h"
#include "processor/ParameterTable.h"
#include "processor/ParameterValues.h"

SliceToolbar::SliceToolbar(juce::AudioProcessorValueTreeState& state)
{
    // Clicks on the bare bar fall through to what lies behind it, while the child controls still
    // receive theirs.
    setInterceptsMouseClicks(false, true);

    ControlSetup::setupCaption(sampleBpmCaption, "SAMPLE BPM:", juce::Justification::centredRight);
    sampleBpmCaption.setComponentID("sampleBpmCaption");
    ControlSetup::setupCaption(projectBpmCaption, "PROJECT BPM:", juce::Justification::centredRight);
    projectBpmCaption.setComponentID("projectBpmCaption");

    // The lambda holds the tree by reference, so the tree has to outlive the toolbar.
    ControlSetup::setupLabelInput(sampleBpmInput, "120.0",
                                  [&state](float bpm)
                                  { ParameterValues::set(state, parameterId(Param::sourceBPM), bpm); });
    sampleBpmInput.setComponentID("sampleBpmInput");
    ControlSetup::setupLabelInput(projectBpmInput, "120.0",
                                  [&state](float bpm)
                                  { ParameterValues::set(state, parameterId(Param::targetBPM), bpm); });
    projectBpmInput.setComponentID("projectBpmInput");
    ControlSetup::setupLabelInput(slicesInput, "8",
                                  [this](float count)
                                  {
                                      // Checked when a count is typed, so the owner can assign the
                                      // callback after construction.
                                      if (onSliceCountTyped)
                                          onSliceCountTyped(count);
                                  });
    slicesInput.setComponentID("slicesInput");
    ControlSetup::setupCaption(slicesCaption, "SLICES:", juce::Justification::centredRight);
    slicesCaption.setComponentID("slicesCaption");
    for (auto* caption : {&sampleBpmCaption, &projectBpmCaption, &slicesCaption})
        caption->setFont(CustomFont::getMonaspaceKrypton(12.0f, juce::Font::plain));

    ControlSetup::setupButton(autoButton, "autoSlice", "AUTO",
                              "Automatically detect and slice audio based on transients.", false);
    ControlSetup::forwardClicks(autoButton, onAutoSlice);
    ControlSetup::setupButton(evenButton, "evenSlice", "EVEN", "Divide audio into equal-sized slices.",
                              false);
    ControlSetup::forwardClicks(evenButton, onEvenSlice);

    midiDrag.setComponentID("midiDrag");
    kit.setComponentID("kit");
    loopDrag.setComponentID("loopDrag");

    playbackMode.setComponentID("playbackMode");
    // The attachment below works by item position, not by id, so this order must match the
    // parameter's choices. With four items a normalised value of 1/3 lands on index 1, ONESHOT
    // SAMPLE.
    playbackMode.addItem("ONESHOT SLICE", 1);
    playbackMode.addItem("ONESHOT SAMPLE", 2);
    playbackMode.addItem("LOOPING", 3);
    playbackMode.addItem("PINGPONG", 4);
    playbackMode.setTooltip(
        "Select playback mode: ONESHOT SLICE plays once per slice, ONESHOT SAMPLE plays entire "
        "sample, LOOPING repeats, PINGPONG alternates direction.");
    playbackMode.setVisible(true);

    ControlSetup::setupButton(preserveButton, "preserve", "PRESERVE",
                              "Pitch-preserved stretching via RubberBand; sync tempo without shifting pitch.",
                              true);

    // The element type is spelled out because the pointers have different types, from which a
    // plain braced list could not deduce one.
    for (auto* child : std::initializer_list<juce::Component*>{
             &midiDrag, &kit, &loopDrag, &playbackMode, &autoButton, &evenButton, &slicesCaption,
             &slicesInput, &sampleBpmCaption, &sampleBpmInput, &projectBpmCaption, &projectBpmInput,
             &preserveButton})
        addAndMakeVisible(child);

    // Created after the items are added, because the attachment scales the parameter's value by
    // the number of items when selecting one. Both parameter ids must exist in the tree, as the
    // pointers are dereferenced unchecked. The attachments are declared after the controls, so
    // they are destroyed first and can still detach from them.
    playbackModeAttachment = std::make_unique<juce::ComboBoxParameterAttachment>(
        *state.getParameter(parameterId(Param::playbackMode)), playbackMode);
    preserveAttachment = std::make_unique<juce::ButtonParameterAttachment>(
        *state.getParameter(parameterId(Param::pitchPreserve)), preserveButton);
}

SliceToolbar::~SliceToolbar() = default;

// Meant to be called repeatedly: it rewrites an input only if its value differs and the user isn't
// typing there, so a half-typed number survives.
void SliceToolbar::refresh(float sourceBpm, float targetBpm, int numSlices)
{
    auto showTempo = [](juce::Label& input, float bpm)
    {
        // The text keeps one decimal, so an exact comparison would rewrite it on every call for a
        // tempo such as 120.04, shown as 120.0. The tolerance absorbs that rounding, while 120.5
        // replaces the text.
        if (!input.isBeingEdited() && std::abs(bpm - input.getText().getFloatValue()) > 0.1f)
            input.setText(juce::String(bpm, 1), juce::dontSendNotification);
    };
    showTempo(sampleBpmInput, sourceBpm);
    showTempo(projectBpmInput, targetBpm);
    if (!slicesInput.isBeingEdited() && slicesInput.getText().getIntValue() != numSlices)
        slicesInput.setText(juce::String(numSlices), juce::dontSendNotification);
}

// A running render takes precedence over the mode, so `on` matters only when `rendering` is false.
// Only the text changes, not the toggle state.
void SliceToolbar::showPreserveState(bool rendering, bool on)
{
    preserveButton.setButtonText(rendering ? "PROCESSING..." : (on ? "PRESERVING" : "PRESERVE"));
}

// Places every child added in the constructor. A new control needs a rectangle in the layout and a
// line here, or it keeps its initial empty bounds and doesn't appear.
void SliceToolbar::layOut(const EditorLayout::Toolbar& layout)
{
    setBounds(layout.area);
    ControlSetup::place(midiDrag, layout.midiDrag);
    ControlSetup::place(kit, layout.kit);
    ControlSetup::place(loopDrag, layout.loopDrag);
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
