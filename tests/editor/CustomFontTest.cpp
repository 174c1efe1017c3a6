/*
 * Tests the embedded fonts: that they load under the right names and draw, what replaces a missing
 * face, and that damaged font data is refused. The fallback test copies the loaded faces and
 * leaves some out, so the real lookup runs without touching the shared cache. The data test first
 * loads a whole font file and then shows that cut or altered versions of it give a null typeface.
 */
#include "editor/CustomFont.h"
#include "editor/EmbeddedResources.h"

#include <gtest/gtest.h>

namespace
{
// Turns text into its vector outline; an empty path means that the font drew no glyphs.
juce::Path outlineOf(const juce::Font& font, const juce::String& text)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText(font, text, 0.0f, 0.0f);
    juce::Path path;
    glyphs.createPath(path);
    return path;
}
} // namespace

TEST(CustomFont, EmbeddedFacesLoadWithTheirFamiliesAndDrawGlyphs)
{
    struct Case
    {
        const char* what;
        juce::Font font;
        const char* family;
        const char* style;
        float height;
    };
    // Keeps the shared cache alive for the whole test. A shared resource is deleted with its last
    // pointer, so without this one the faces could be loaded again for each call.
    const juce::SharedResourcePointer<CustomFont::MonaspaceTypefaceCache> holder;
    const Case cases[] = {
        {"plain", CustomFont::getMonaspaceKrypton(12.0f, juce::Font::plain), "Monaspace Krypton", "Regular",
         12.0f},
        {"bold", CustomFont::getMonaspaceKrypton(12.0f, juce::Font::bold), "Monaspace Krypton", "Bold",
         12.0f},
        {"italic", CustomFont::getMonaspaceKryptonItalic(11.0f), "Monaspace Krypton", "Italic", 11.0f},
        {"title", CustomFont::getPaintCans(24.0f), "PaintCans", "Regular", 24.0f},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(c.font.getTypefaceName(), c.family) << c.what;
        EXPECT_EQ(c.font.getTypefaceStyle(), c.style) << c.what;
        // Asks the typeface actually resolved, because a Font can carry a family name that was
        // only requested.
        EXPECT_EQ(c.font.getTypefacePtr()->getName(), c.family) << c.what;
        EXPECT_FLOAT_EQ(c.font.getHeight(), c.height) << c.what;
        EXPECT_FALSE(outlineOf(c.font, "VORLO 42%").isEmpty()) << c.what;
    }
    EXPECT_EQ(CustomFont::getMonaspaceDefaultTypeface()->getName(), "Monaspace Krypton");
    EXPECT_EQ(CustomFont::getMonaspaceDefaultTypeface()->getStyle(), "Regular");

    // A monospaced face, unlike the sans-serif it falls back to.
    const auto mono = CustomFont::getMonaspaceKrypton(12.0f);
    // Narrow and wide letters have the same total width only in a monospaced face.
    EXPECT_FLOAT_EQ(mono.getStringWidthFloat("iiii"), mono.getStringWidthFloat("WWWW"));
}

TEST(CustomFont, MissingMonaspaceFacesFallBackInOrder)
{
    // A copy, so the cases below can leave faces out while the cache stays complete.
    const auto loaded = CustomFont::getMonaspaceTypefaceCache()->faces;
    ASSERT_NE(loaded.regular, nullptr);
    ASSERT_NE(loaded.bold, nullptr);
    ASSERT_NE(loaded.italic, nullptr);

    // Faces are listed as regular, bold, italic. A missing bold or italic is replaced by regular
    // when there is one, so without italic the result is Regular although Bold is loaded. With a
    // single face left, that face serves all three requests.
    struct Case
    {
        const char* what;
        CustomFont::MonaspaceFaces faces;
        const char* plainStyle;
        const char* boldStyle;
        const char* italicStyle;
    };
    const Case cases[] = {
        {"all", loaded, "Regular", "Bold", "Italic"},
        {"no bold", {loaded.regular, nullptr, loaded.italic}, "Regular", "Regular", "Italic"},
        {"bold only", {nullptr, loaded.bold, nullptr}, "Bold", "Bold", "Bold"},
        {"italic only", {nullptr, nullptr, loaded.italic}, "Italic", "Italic", "Italic"},
        {"no italic", {loaded.regular, loaded.bold, nullptr}, "Regular", "Bold", "Regular"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(c.faces.font(12.0f, juce::Font::plain).getTypefaceStyle(), c.plainStyle) << c.what;
        EXPECT_EQ(c.faces.font(12.0f, juce::Font::bold).getTypefaceStyle(), c.boldStyle) << c.what;
        EXPECT_EQ(c.faces.italicFont(12.0f).getTypefaceStyle(), c.italicStyle) << c.what;
        EXPECT_EQ(c.faces.font(12.0f, juce::Font::plain).getTypefaceName(), "Monaspace Krypton") << c.what;
    }

    // With no face at all, the fonts use the default sans-serif but keep the requested height.
    const CustomFont::MonaspaceFaces none;
    EXPECT_EQ(none.firstAvailable(), nullptr);
    for (const auto& font :
         {none.font(13.0f, juce::Font::plain), none.font(13.0f, juce::Font::bold), none.italicFont(13.0f)})
    {
        EXPECT_EQ(font.getTypefaceName(), juce::Font::getDefaultSansSerifFontName());
        EXPECT_FLOAT_EQ(font.getHeight(), 13.0f);
    }
}

TEST(CustomFont, OnlyWholeFontFilesBecomeTypefaces)
{
    const auto title = EmbeddedResources::find("TitleFont_ttf");
    ASSERT_FALSE(title.isEmpty());
    const auto size = (size_t)title.size;
    // The complete file must load, so the refusals below are due to the damage and not to the
    // font.
    EXPECT_NE(EmbeddedResources::typefaceFromFontData(title.bytes, size), nullptr);

    const char garbage[] = "this is no font file, just some text that is long enough";
    // Copies the first 64 bytes, so the change below does not touch the embedded data.
    juce::MemoryBlock badTableCount(title.bytes, 64);
    // Byte 4 is the high byte of the big-endian table count. The header now claims at least 32512
    // tables of 16 bytes each, in a block of 64 bytes.
    static_cast<juce::uint8*>(badTableCount.getData())[4] = 0x7f; // table records past the end
    struct Case
    {
        const char* what;
        const void* bytes;
        size_t size;
    };
    // The truncated cases use real font bytes with a smaller size. At 12 bytes the header is whole
    // but no table record follows; 64 bytes off the end leaves the start of the file intact, so
    // checking the header alone would not catch it.
    const Case cases[] = {
        {"null", nullptr, 100},
        {"empty", title.bytes, 0},
        {"text", garbage, sizeof(garbage)},
        {"header only", title.bytes, 12},
        {"first half", title.bytes, size / 2},
        {"cut inside the last table", title.bytes, size - 64},
        {"table count past the end", badTableCount.getData(), badTableCount.getSize()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EmbeddedResources::typefaceFromFontData(c.bytes, c.size), nullptr) << c.what;

    // An unknown resource name gives null as well, so callers have one failure value to handle.
    EXPECT_EQ(EmbeddedResources::loadTypeface("NoSuchFont_ttf"), nullptr);
}
