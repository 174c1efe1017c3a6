#pragma once

#include <juce_core/juce_core.h>

#include <memory>

// XML parsing for text that comes from outside (host state, preset files). JUCE's parser and the
// tree conversions recurse once per nesting level, so hostile nesting would exhaust the stack:
// documents nested deeper than any file of ours are refused before they are parsed.
struct SafeXml
{
    static constexpr int maxDepth = 64;
    static constexpr juce::int64 maxFileBytes = 16 * 1024 * 1024;

    static int nestingDepth(const juce::String& text);
    static std::unique_ptr<juce::XmlElement> parse(const juce::String& text);
    static std::unique_ptr<juce::XmlElement> parseFile(const juce::File& file);
};
