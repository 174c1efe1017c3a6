#pragma once

#include "editor/ThemePalette.h"

#include <juce_gui_basics/juce_gui_basics.h>

// Colours every label, button, combo box and slider below a component from one palette, so a
// control added to any panel is themed without being listed anywhere.
namespace EditorTheme
{
// `buttonLook` draws the text buttons.
void apply(const ThemePalette& palette, juce::Component& root, juce::LookAndFeel* buttonLook);

void applyToLabel(const ThemePalette& palette, juce::Label& label);

// Button colour when off: the fill brightened by a fifth.
juce::Colour idleButtonColour(const ThemePalette& palette);
} // namespace EditorTheme
