#pragma once

#include <juce_graphics/juce_graphics.h>

// The two embedded typefaces: Monaspace Krypton for ordinary text, "PaintCans" for titles.
// Missing fonts give JUCE's default typeface at the asked height.
namespace CustomFont
{
// The three Monaspace Krypton faces; any of them may be null.
struct MonaspaceFaces
{
    juce::Typeface::Ptr regular, bold, italic;

    // Regular, else bold, else italic; null when none loaded.
    juce::Typeface::Ptr firstAvailable() const;

    // style is juce::Font::plain or juce::Font::bold. A face keeps its own style flags: JUCE 7
    // drops a font's typeface whenever its flags change, so plain from the bold face stays bold.
    juce::Font font(float height, int style) const;
    juce::Font italicFont(float height) const;
};

// Shared by every holder; the first one loads the embedded fonts and the last one frees them, so
// the editor holds one for its lifetime and font look-ups never reload.
class MonaspaceTypefaceCache
{
public:
    MonaspaceTypefaceCache();

    const MonaspaceFaces faces;
};

juce::SharedResourcePointer<MonaspaceTypefaceCache> getMonaspaceTypefaceCache();

juce::Font getMonaspaceKrypton(float height, int style = juce::Font::plain);
juce::Font getMonaspaceKryptonItalic(float height);

// The face the editor installs as JUCE's default sans-serif typeface; null when none loaded.
juce::Typeface::Ptr getMonaspaceDefaultTypeface();

juce::Font getPaintCans(float height);
} // namespace CustomFont
