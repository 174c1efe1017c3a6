#include "loading/SafeXml.h"

#include <gtest/gtest.h>
#include <juce_data_structures/juce_data_structures.h>

#include <string>

TEST(SafeXml, MeasuresNestingOfElementsOnly)
{
    struct Case
    {
        const char* xml;
        int depth;
    };

    // The result is the deepest point reached, not the level at the end, so three unclosed tags
    // give 3. A self-closing element adds nothing: in the third case a, c and d count and b does
    // not. Comments and CDATA are skipped, and "/>" in plain text closes nothing.
    const Case cases[] = {
        {"<a/>", 0},
        {"<a></a>", 1},
        {"<?xml version=\"1.0\"?><a><b/><c><d></d></c></a>", 3},
        {"<a x=\"/>\"><b></b></a>", 2},
        // XML allows no '<' in a value: one there counts as markup, so never less than a parser sees.
        {"<a y='<b>'><b></b></a>", 3},
        {"<a><n\"<s><s><s>", 5},
        {"<a><!-- <b><c><d> --><![CDATA[<e><f>]]></a>", 1},
        {"<a>/><a>/><a>/></a></a></a>", 3},
        {"<a><b><c>", 3},
    };

    for (const auto& c : cases)
        EXPECT_EQ(SafeXml::nestingDepth(c.xml), c.depth) << c.xml;
}

TEST(SafeXml, RefusesHostileNestingButParsesOrdinaryDocuments)
{
    EXPECT_EQ(SafeXml::parse(juce::String::repeatedString("<n>", 100000)), nullptr);

    // Exactly maxDepth levels must still parse, so the limit is inclusive.
    const auto fine = juce::String::repeatedString("<n>", SafeXml::maxDepth) +
                      juce::String::repeatedString("</n>", SafeXml::maxDepth);
    EXPECT_NE(SafeXml::parse(fine), nullptr);

    EXPECT_EQ(SafeXml::parse(""), nullptr);
    EXPECT_EQ(SafeXml::parse("not xml"), nullptr);

    // A quote left open in a tag hid this nesting from the count, and the parser's recursion
    // overflowed the stack on it.
    EXPECT_EQ(SafeXml::parse("<a><n\"" + juce::String::repeatedString("<s>", 300000) + "</"), nullptr);
}

TEST(SafeXml, MalformedUtf8BecomesReplacementCharacters)
{
    struct Case
    {
        const char* name;
        std::string bytes;
        juce::String expected;
    };

    const juce::String r = juce::String::charToString(0xfffd);
    // Each rejected byte gives one replacement character, not each broken sequence: the three
    // bytes of a surrogate become three. The zero-byte case needs an explicit length, or the
    // literal would end at the zero.
    const Case cases[] = {
        {"plain text", "abc", "abc"},
        {"valid multi-byte", "a\xc3\xa9\xe2\x82\xac", juce::String::fromUTF8("a\xc3\xa9\xe2\x82\xac")},
        {"stray continuation", "a\x80z", "a" + r + "z"},
        {"lead byte at the end", "ab\xf9", "ab" + r},
        {"truncated sequence at the end", "ab\xe2\x82", "ab" + r + r},
        {"overlong encoding", "\xc0\xaf", r + r},
        {"surrogate", "\xed\xa0\x80", r + r + r},
        {"beyond unicode", "\xf4\x90\x80\x80", r + r + r + r},
        {"zero byte ends the text", std::string("ab\0cd", 5), "ab"},
        {"byte-order mark is skipped", "\xef\xbb\xbfx", "x"},
    };

    for (const auto& c : cases)
        EXPECT_EQ(SafeXml::fromUntrustedUtf8(c.bytes.data(), c.bytes.size()), c.expected) << c.name;
}

TEST(SafeXml, ParsesBytesWithBrokenCharactersInsideValues)
{
    const std::string text = "<Preset name=\"x\xf9\xf9\"><Child/></Preset>";
    const auto xml = SafeXml::parseBytes(text.data(), text.size());
    ASSERT_NE(xml, nullptr);
    // One letter and two replacements. The closing quote survives the bad bytes before it, so the
    // child element is still found.
    EXPECT_EQ(xml->getStringAttribute("name").length(), 3);
    EXPECT_NE(xml->getChildByName("Child"), nullptr);
}

TEST(SafeXml, RefusesProcessingInstructionsThatHangJuceButKeepsTheDeclaration)
{
    EXPECT_EQ(SafeXml::parse("<R><?a?>x</R>"), nullptr);
    // A leading declaration does not excuse a processing instruction further on.
    EXPECT_EQ(SafeXml::parse("<?xml version=\"1.0\"?><R><?pi?></R>"), nullptr);
    EXPECT_EQ(SafeXml::parse("<?xml version=\"1.0\""), nullptr);
    EXPECT_NE(SafeXml::parse("  <?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<R a=\"1\"/>"), nullptr);
}

TEST(SafeXml, ReferenceCheckStaysLinearOnHostileText)
{
    // A quadratic scan of this would take minutes; the test binary's timeout catches a regression.
    const auto text = "<E>" + juce::String::repeatedString("&#65;", 200000) + "&#x1</E>";
    EXPECT_TRUE(SafeXml::hasMalformedReference(text));
}

TEST(SafeXml, RefusesReferencesJuceWouldReadPastTheEndOf)
{
    struct Case
    {
        const char* xml;
        bool parses;
    };

    // A reference needs a name or number and a closing semicolon, so a bare ampersand in text or
    // in a value is refused. An unknown but well-formed name passes. A DOCTYPE is refused in
    // either letter case, even when it declares no entities.
    const Case cases[] = {
        {"<E a=\"&#65;&#x42;\">&amp;&lt;&#67;&apos;&quot;&gt;</E>", true},
        {"<E>&unknown.name-1:x_y;</E>", true},
        {"<E>&#x1</E>", false},
        {"<E>&#x1", false},
        // An unknown entity whose name holds markup is parsed again as markup.
        {"<_>&<s>&#x;", false},
        {"<E>&<s>&#x1;</E>", false},
        {"<E>fish & chips</E>", false},
        {"<E a=\"&\"/>", false},
        {"<E>&;</E>", false},
        // Declared entities take the same path.
        {"<!DOCTYPE E [<!ENTITY e \"<s>&#x\">]><E>&e;</E>", false},
        {"<!doctype E><E/>", false},
    };

    for (const auto& c : cases)
        EXPECT_EQ(SafeXml::parse(c.xml) != nullptr, c.parses) << c.xml;
}

// JUCE turns a "base64:" attribute into a block of the size its text states before decoding, so a
// size that overflows an int, or one the text cannot hold, would be allocated as it is.
TEST(SafeXml, DropsBinaryAttributesWhoseStatedSizeTheTextCannotHold)
{
    juce::MemoryBlock block("some bytes of a binary value", 28);
    const auto written = block.toBase64Encoding();
    const auto encoded = written.fromFirstOccurrenceOf(".", true, false);
    enum class Read
    {
        binary, // decoded into a block
        text,   // no size at all: JUCE keeps the text under the attribute's own name
        dropped
    };
    struct Case
    {
        juce::String value;
        Read read;
    };
    const Case cases[] = {
        {written, Read::binary},
        {"0.", Read::binary},
        {"28" + encoded, Read::binary},
        {"29" + encoded, Read::binary}, // within a character's slack
        {" +2.abc", Read::binary},
        {"1e3.abc", Read::binary}, // JUCE reads the 1
        {".abc", Read::binary},
        {"12", Read::text},
        {"40" + encoded, Read::dropped},
        // The fuzzer's find: an int that overflows to a size of 2^64 - 1.
        {juce::String::repeatedString("5", 41) + "/s/a.w", Read::dropped},
        {"2000000000.abc", Read::dropped},
        {"-1.abc", Read::dropped},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.value.toStdString());
        EXPECT_EQ(SafeXml::isDecodableBinaryAttribute(c.value), c.read != Read::dropped);
        const auto xml = SafeXml::parse("<a base64:v=\"" + c.value + "\" plain=\"1\"><b base64:w=\"" +
                                        c.value + "\"/></a>");
        ASSERT_NE(xml, nullptr);
        EXPECT_EQ(xml->hasAttribute("base64:v"), c.read != Read::dropped);
        EXPECT_EQ(xml->getChildElement(0)->hasAttribute("base64:w"), c.read != Read::dropped);
        EXPECT_EQ(xml->getStringAttribute("plain"), "1");
        const auto tree = juce::ValueTree::fromXml(*xml);
        EXPECT_EQ(tree["v"].isBinaryData(), c.read == Read::binary);
        EXPECT_EQ(tree.hasProperty("base64:v"), c.read == Read::text);
    }
}
