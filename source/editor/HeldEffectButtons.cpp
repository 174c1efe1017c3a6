/*
 * Listens to a set of buttons for mouse releases and copies the released button's toggle state
 * into its paired atomic flag, from construction until the destructor unregisters it.
 */
#include "editor/HeldEffectButtons.h"

HeldEffectButtons::HeldEffectButtons(std::vector<Binding> buttons) : bindings(std::move(buttons))
{
    for (const auto& binding : bindings)
        binding.button->addMouseListener(this, false);
}

HeldEffectButtons::~HeldEffectButtons()
{
    for (const auto& binding : bindings)
        binding.button->removeMouseListener(this);
}

void HeldEffectButtons::mouseUp(const juce::MouseEvent& event)
{
    for (const auto& binding : bindings)
        if (event.eventComponent == binding.button)
            binding.held->store(binding.button->getToggleState());
}
