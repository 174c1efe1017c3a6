/*
 * Turns outside bytes into an XML tree, or into null when they are refused. Data runs one way:
 * parseFile() bounds the size, parseBytes() repairs the encoding, and parse() scans the text
 * before juce::parseXML sees it, then prunes the finished tree. The scans keep no state and change
 * nothing, so each can be called alone; a refusal looks the same to callers as a parse error.
 */
#include "loading/SafeXml.h"

namespace
{
// Skips to just past the terminator, or to the end of the text.
juce::String::CharPointerType skipPast(juce::String::CharPointerType p, const char* terminator)
{
    // find() gives the end of the text when there is no match, and stepping on from there would
    // leave the string.
    const auto found = juce::CharacterFunctions::find(p, juce::CharPointer_ASCII(terminator));
    if (found.isEmpty())
        return found;
    return found + static_cast<int>(std::strlen(terminator));
}

bool isEntityNameCharacter(juce::juce_wchar c)
{
    return juce::CharacterFunctions::isLetterOrDigit(c) || c == '_' || c == '-' || c == '.' || c == ':';
}
} // namespace

juce::String SafeXml::fromUntrustedUtf8(const char* data, size_t numBytes)
{
    const auto* bytes = reinterpret_cast<const juce::uint8*>(data);
    size_t end = 0;
    // All reads below are bounded by this end, which lies at the first zero byte or at numBytes.
    while (end < numBytes && bytes[end] != 0)
        ++end;

    // Skip a byte-order mark.
    size_t i = (end >= 3 && bytes[0] == 0xef && bytes[1] == 0xbb && bytes[2] == 0xbf) ? 3 : 0;

    juce::MemoryOutputStream out(end + 16);
    const juce::uint8 replacement[] = {0xef, 0xbf, 0xbd};
    size_t runStart = i; // valid bytes are copied in runs
    while (i < end)
    {
        const auto lead = bytes[i];
        if (lead < 0x80)
        {
            ++i;
            continue;
        }

        // Stays 0 for a stray continuation byte (0x80 to 0xbf) and for 0xf8 and up, which can
        // start no sequence.
        int extra = 0;
        juce::uint32 minimum = 0;
        if ((lead & 0xe0) == 0xc0)
        {
            extra = 1;
            minimum = 0x80;
        }
        else if ((lead & 0xf0) == 0xe0)
        {
            extra = 2;
            minimum = 0x800;
        }
        else if ((lead & 0xf8) == 0xf0)
        {
            extra = 3;
            minimum = 0x10000;
        }

        bool valid = extra > 0;
        // Keeps the payload bits of the lead: e2 82 ac gives 0x2, then 0x82, then 0x20ac.
        juce::uint32 code = lead & (0x3fu >> extra);
        for (int k = 1; valid && k <= extra; ++k)
        {
            const auto at = i + static_cast<size_t>(k);
            if (at >= end || (bytes[at] & 0xc0) != 0x80)
                valid = false;
            else
                code = (code << 6) | (bytes[at] & 0x3fu);
        }
        // The minimum rejects overlong forms: c0 80 decodes to 0, below 0x80. Surrogates and codes
        // past 0x10ffff fail too.
        valid = valid && code >= minimum && code <= 0x10ffff && (code < 0xd800 || code > 0xdfff);

        if (valid)
        {
            i += static_cast<size_t>(extra) + 1;
            continue;
        }

        // Only the one bad byte is replaced and decoding resumes right after it, so e2 82 followed
        // by 'A' gives two replacements and keeps the 'A'.
        out.write(bytes + runStart, i - runStart);
        out.write(replacement, sizeof(replacement));
        runStart = ++i;
    }
    out.write(bytes + runStart, end - runStart);

    return juce::String::fromUTF8(static_cast<const char*>(out.getData()),
                                  static_cast<int>(out.getDataSize()));
}

// Counts tags by scanning, without recursion, so deep text costs no stack here. "<a><b></b></a>"
// gives 2; "<a><b/></a>" gives 1, as a self-closed tag opens no level.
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
            // Held at 0, or surplus closing tags would hide the nesting that follows them.
            depth = juce::jmax(0, depth - 1);
            p = skipPast(p, ">");
        }
        else if (next == '?')
        {
            p = skipPast(p, "?>");
        }
        else if (next == '!')
        {
            if (p.compareUpTo(juce::CharPointer_ASCII("<!--"), 4) == 0)
                p = skipPast(p, "-->");
            else if (p.compareUpTo(juce::CharPointer_ASCII("<![CDATA["), 9) == 0)
                p = skipPast(p, "]]>");
            else
                p = skipPast(p, ">");
        }
        else
        {
            // An opening tag: walk to its end, honouring quoted attribute values. A '<' ends it even
            // inside quotes: XML allows none there, and a parser that gives up on the tag reads
            // whatever follows as children, so they must count.
            ++p;
            juce::juce_wchar quote = 0;
            // The last character before the tag's end; a '/' there marks a self-closed tag.
            juce::juce_wchar previous = 0;
            while (!p.isEmpty())
            {
                const auto c = *p;
                if (c == '<')
                    break;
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

            if (previous != '/')
                deepest = juce::jmax(deepest, ++depth);
            // Steps over '>' but stays on '<', which the outer loop must read as the next tag.
            if (!p.isEmpty() && *p != '<')
                ++p;
        }
    }
    return deepest;
}

bool SafeXml::hasProcessingInstructionAfterStart(const juce::String& text)
{
    auto body = text.trimStart();
    if (body.startsWith("<?"))
    {
        const int end = body.indexOf("?>");
        // Without a closing "?>" the declaration swallows the rest, so the text is refused.
        if (end < 0)
            return true;
        body = body.substring(end + 2);
    }
    // Looks in comments and CDATA too, so a "<?" that is mere text there is refused as well.
    return body.contains("<?");
}

bool SafeXml::hasMalformedReference(const juce::String& text)
{
    // One pass with a character pointer: indexing a UTF-8 string by position walks it from the
    // start each time, which hostile text full of "&#" would turn into a stall.
    for (auto p = text.getCharPointer(); !p.isEmpty(); ++p)
    {
        if (*p != '&')
            continue;

        auto q = p + 1;
        if (*q == '#')
        {
            ++q;
            if (*q == 'x' || *q == 'X')
                ++q;
            while (juce::CharacterFunctions::isLetterOrDigit(*q))
                ++q;
        }
        else
        {
            const auto nameStart = q;
            while (isEntityNameCharacter(*q))
                ++q;
            if (q == nameStart)
                return true;
        }
        // "&amp;" ends on ';' and passes; "&#x1" at the end of the text stops on the terminator
        // and is refused.
        if (*q != ';')
            return true;
        // Resuming at the ';' keeps the pass linear.
        p = q;
    }
    return false;
}

bool SafeXml::hasDocumentTypeDeclaration(const juce::String& text)
{
    return text.containsIgnoreCase("<!DOCTYPE");
}

// The text reads "size.characters". "4.abcdef" passes, as 6 characters allow up to 6 * 6 / 8 + 1 =
// 5; "100.abcdef" does not.
bool SafeXml::isDecodableBinaryAttribute(const juce::String& value)
{
    const int dot = value.indexOfChar('.');
    if (dot < 0)
        return true; // JUCE decodes nothing and keeps the text
    // The size as JUCE reads it: leading spaces, a sign, then digits up to the first other character.
    auto stated = value.substring(0, dot).trimStart();
    const bool negative = stated.startsWithChar('-');
    if (negative || stated.startsWithChar('+'))
        stated = stated.substring(1);
    const auto digits = stated.initialSectionContainingOnly("0123456789");
    if (digits.length() > 9) // past an int
        return false;
    const auto size = digits.getLargeIntValue();
    if (negative && size > 0)
        return false;
    // Six bits a character: a size the text cannot fill is no block we wrote.
    const auto encodedChars = static_cast<juce::int64>(value.length() - dot - 1);
    return size <= encodedChars * 6 / 8 + 1;
}

namespace
{
void dropUndecodableBinaryAttributes(juce::XmlElement& element)
{
    // Backwards, since removing an attribute shifts those after it.
    for (int i = element.getNumAttributes(); --i >= 0;)
    {
        const auto name = element.getAttributeName(i);
        if (name.startsWith("base64:") && !SafeXml::isDecodableBinaryAttribute(element.getAttributeValue(i)))
            element.removeAttribute(name);
    }
    // The recursion is bounded because parse() has checked the nesting by now.
    for (auto* child : element.getChildIterator())
        dropUndecodableBinaryAttributes(*child);
}
} // namespace

std::unique_ptr<juce::XmlElement> SafeXml::parse(const juce::String& text)
{
    if (text.isEmpty() || hasProcessingInstructionAfterStart(text) || hasMalformedReference(text) ||
        hasDocumentTypeDeclaration(text) || nestingDepth(text) > maxDepth)
        return {};
    auto xml = juce::parseXML(text);
    if (xml != nullptr)
        dropUndecodableBinaryAttributes(*xml);
    return xml;
}

std::unique_ptr<juce::XmlElement> SafeXml::parseBytes(const char* data, size_t numBytes)
{
    return parse(fromUntrustedUtf8(data, numBytes));
}

std::unique_ptr<juce::XmlElement> SafeXml::parseFile(const juce::File& file)
{
    if (!file.existsAsFile())
        return {};

    // Checked before loading, so a file found too large is not read into memory; 0 covers an empty
    // file.
    const auto size = file.getSize();
    if (size <= 0 || size > maxFileBytes)
        return {};

    juce::MemoryBlock bytes;
    if (!file.loadFileAsData(bytes))
        return {};
    return parseBytes(static_cast<const char*>(bytes.getData()), bytes.getSize());
}
