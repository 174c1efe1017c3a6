/*
 * Measures tag nesting with a flat scan that does not recurse, and passes text to JUCE's parser
 * only when the depth is within maxDepth. parseFile checks the size before loading anything and
 * then goes through parse, so files meet the same depth limit. A refusal gives a null pointer,
 * just as malformed XML does.
 */
#include "presets/SafeXml.h"

namespace
{
// Skips to just past the terminator, or to the end of the text.
juce::String::CharPointerType skipPast(juce::String::CharPointerType p, const char* terminator)
{
    const auto found = juce::CharacterFunctions::find(p, juce::CharPointer_ASCII(terminator));
    // Without this return, adding the terminator's length would step beyond the end of the text.
    if (found.isEmpty())
        return found;
    return found + static_cast<int>(std::strlen(terminator));
}
} // namespace

// For example, "<a><b/><c></c></a>" gives 2: a opens level 1, b closes itself and adds nothing, c
// opens level 2.
int SafeXml::nestingDepth(const juce::String& text)
{
    int depth = 0;
    int deepest = 0;
    auto p = text.getCharPointer();

    while (!p.isEmpty())
    {
        if (*p != '<')
        {
            ++p;
            continue;
        }

        const auto next = p[1];
        if (next == '/')
        {
            // Stops at 0, since surplus closing tags would otherwise drive the depth negative and
            // hide the nesting that follows.
            depth = juce::jmax(0, depth - 1);
            p = skipPast(p, ">");
        }
        else if (next == '?')
        {
            p = skipPast(p, "?>");
        }
        else if (next == '!')
        {
            // Comments and CDATA may contain '<' and '>', so each is skipped to its own terminator
            // and nothing inside counts as a tag.
            if (p.compareUpTo(juce::CharPointer_ASCII("<!--"), 4) == 0)
                p = skipPast(p, "-->");
            else if (p.compareUpTo(juce::CharPointer_ASCII("<![CDATA["), 9) == 0)
                p = skipPast(p, "]]>");
            else
                p = skipPast(p, ">");
        }
        else
        {
            // An opening tag: walk to its end, honouring quoted attribute values.
            ++p;
            juce::juce_wchar quote = 0;
            juce::juce_wchar previous = 0;
            while (!p.isEmpty())
            {
                const auto c = *p;
                if (quote != 0)
                {
                    if (c == quote)
                        quote = 0;
                }
                else if (c == '"' || c == '\'')
                {
                    quote = c;
                }
                else if (c == '>')
                {
                    break;
                }
                previous = c;
                ++p;
            }

            // previous holds the character just before '>', so a '/' there marks an element that
            // closes itself.
            if (previous != '/')
                deepest = juce::jmax(deepest, ++depth);
            if (!p.isEmpty())
                ++p;
        }
    }
    return deepest;
}

std::unique_ptr<juce::XmlElement> SafeXml::parse(const juce::String& text)
{
    if (text.isEmpty() || nestingDepth(text) > maxDepth)
        return {};
    return juce::parseXML(text);
}

std::unique_ptr<juce::XmlElement> SafeXml::parseFile(const juce::File& file)
{
    if (!file.existsAsFile())
        return {};

    const auto size = file.getSize();
    if (size <= 0 || size > maxFileBytes)
        return {};

    return parse(file.loadFileAsString());
}
