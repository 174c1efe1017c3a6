#pragma once

#include <juce_core/juce_core.h>

#include <memory>

// XML from untrusted text. JUCE 7's parser never returns on a processing instruction inside an
// element that is followed by text (for example "<R><?a?>x"), so such documents are refused; a
// leading XML declaration is fine.
struct SafeXml
{
    static std::unique_ptr<juce::XmlElement> parse(const juce::String& text)
    {
        auto body = text.trimStart();
        if (body.startsWith("<?"))
        {
            const int end = body.indexOf("?>");
            if (end < 0)
                return nullptr;
            body = body.substring(end + 2);
        }
        if (body.contains("<?"))
            return nullptr;
        return juce::XmlDocument::parse(text);
    }
};
