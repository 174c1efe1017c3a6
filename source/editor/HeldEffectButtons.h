#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <vector>

// Effects engaged by hand: when the user lets go of REVERSE!, STUTTER!, STRETCH! or TAPESTOP!, the
// button's new toggle state goes into the processor's held flag for that effect, which BREAK's
// dice read. A mouse listener on the buttons, which must outlive it.
class HeldEffectButtons : private juce::MouseListener
{
public:
    struct Binding
    {
        juce::Button* button;
        std::atomic<bool>* held;
    };

    explicit HeldEffectButtons(std::vector<Binding> buttons);
    ~HeldEffectButtons() override;

private:
    // Comes after the button's own mouseUp, which has already toggled it.
    void mouseUp(const juce::MouseEvent& event) override;

    std::vector<Binding> bindings;

    JUCE_DECLARE_NON_COPYABLE(HeldEffectButtons)
};
