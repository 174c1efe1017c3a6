#pragma once

#include <juce_core/juce_core.h>

#include <memory>

// XML parsing for text that comes from outside (host state, preset files, slice files). JUCE's
// parser and the tree conversions recurse once per nesting level, so hostile nesting would exhaust
// the stack: documents nested deeper than any file of ours are refused before they are parsed.
struct SafeXml
{
    static constexpr int maxDepth = 64;
    static constexpr juce::int64 maxFileBytes = 16 * 1024 * 1024;

    // JUCE's string iteration trusts UTF-8 lead bytes and can step past the end of malformed text,
    // so outside bytes become a string only through this: invalid sequences turn into U+FFFD and a
    // zero byte ends the text.
    static juce::String fromUntrustedUtf8(const char* data, size_t numBytes);

    static int nestingDepth(const juce::String& text);
    // JUCE 7's parser never returns on a processing instruction inside an element followed by
    // text ("<R><?a?>x"); our files have none past the leading declaration, so such text is refused.
    static bool hasProcessingInstructionAfterStart(const juce::String& text);
    // JUCE 7 reads past the end of text content ending in an unfinished reference ("<E>&#x1"), and
    // it parses what an unknown or declared entity stands for as more markup, where the same fault
    // is reached again ("<E>&<s>&#x;"). Every '&' must start a complete reference to a plain name or
    // a character, and documents with a type declaration (which could declare entities) are refused;
    // files of ours have neither.
    static bool hasMalformedReference(const juce::String& text);
    static bool hasDocumentTypeDeclaration(const juce::String& text);
    // A tree made of the XML decodes each "base64:" attribute into a block of the size its text
    // states, which JUCE reads as an int and allocates at once: a size that overflows, or that the
    // text cannot hold, would ask for gigabytes. Such attributes are dropped by parse().
    static bool isDecodableBinaryAttribute(const juce::String& value);
    static std::unique_ptr<juce::XmlElement> parse(const juce::String& text);
    static std::unique_ptr<juce::XmlElement> parseBytes(const char* data, size_t numBytes);
    static std::unique_ptr<juce::XmlElement> parseFile(const juce::File& file);
};
