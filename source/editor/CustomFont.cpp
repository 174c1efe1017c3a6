/*
 * Builds fonts from the embedded typefaces. The Monaspace look-ups go through one shared set of
 * three faces and pick a face by style; where that face is missing another loaded one stands in,
 * and with none at all the font is JUCE's default at the asked height. The title face is held
 * apart, in a function-local static.
 */
#include "editor/CustomFont.h"

#include "editor/EmbeddedResources.h"

namespace CustomFont
{
namespace
{
juce::Font fontOn(const juce::Typeface::Ptr& typeface, float height)
{
    return typeface != nullptr ? juce::Font(typeface).withHeight(height) : juce::Font(height);
}

MonaspaceFaces loadEmbeddedMonaspace()
{
    return {EmbeddedResources::loadTypeface("MonaspaceKryptonFrozenRegular_ttf"),
            EmbeddedResources::loadTypeface("MonaspaceKryptonFrozenBold_ttf"),
            EmbeddedResources::loadTypeface("MonaspaceKryptonFrozenItalic_ttf")};
}
} // namespace

juce::Typeface::Ptr MonaspaceFaces::firstAvailable() const
{
    if (regular != nullptr)
        return regular;
    return bold != nullptr ? bold : italic;
}

juce::Font MonaspaceFaces::font(float height, int style) const
{
    // Tested as a bit, so bold combined with italic still gives the bold face; the italic bit has
    // no effect here.
    const bool wantsBold = (style & juce::Font::bold) != 0;
    return fontOn(wantsBold && bold != nullptr ? bold : firstAvailable(), height);
}

juce::Font MonaspaceFaces::italicFont(float height) const
{
    return fontOn(italic != nullptr ? italic : firstAvailable(), height);
}

MonaspaceTypefaceCache::MonaspaceTypefaceCache() : faces(loadEmbeddedMonaspace()) {}

juce::SharedResourcePointer<MonaspaceTypefaceCache> getMonaspaceTypefaceCache()
{
    // The default-constructed pointer creates the cache when nobody holds one, so a look-up
    // without a holder loads all three faces and frees them when the temporary goes.
    return {};
}

juce::Font getMonaspaceKrypton(float height, int style)
{
    return getMonaspaceTypefaceCache()->faces.font(height, style);
}

juce::Font getMonaspaceKryptonItalic(float height)
{
    return getMonaspaceTypefaceCache()->faces.italicFont(height);
}

juce::Typeface::Ptr getMonaspaceDefaultTypeface()
{
    return getMonaspaceTypefaceCache()->faces.firstAvailable();
}

juce::Font getPaintCans(float height)
{
    // Kept for the life of the process, like the labels that use it.
    static const juce::Typeface::Ptr typeface = EmbeddedResources::loadTypeface("TitleFont_ttf");
    return fontOn(typeface, height);
}
} // namespace CustomFont
