#pragma once

#include <juce_core/juce_core.h>

#include <optional>

// Text from untrusted bytes. JUCE's UTF-8 reader trusts lead bytes and reads past the end of a
// string whose last sequence is cut short, so bytes are validated before they become a String.
struct Utf8Text
{
    static std::optional<juce::String> decode(const void* data, size_t numBytes)
    {
        const auto* bytes = static_cast<const juce::uint8*>(data);
        if (numBytes >= 2 &&
            ((bytes[0] == 0xff && bytes[1] == 0xfe) || (bytes[0] == 0xfe && bytes[1] == 0xff)))
            return juce::String::createStringFromData(data, (int)numBytes); // UTF-16 with a byte-order mark

        if (numBytes >= 3 && bytes[0] == 0xef && bytes[1] == 0xbb && bytes[2] == 0xbf)
        {
            bytes += 3;
            numBytes -= 3;
        }
        const auto* text = reinterpret_cast<const char*>(bytes);
        if (numBytes > (size_t)std::numeric_limits<int>::max() ||
            !juce::CharPointer_UTF8::isValidString(text, (int)numBytes))
            return std::nullopt;
        return juce::String::fromUTF8(text, (int)numBytes);
    }
};
