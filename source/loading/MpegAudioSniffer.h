#pragma once

#include <juce_core/juce_core.h>

// Tells whether a stream plausibly holds MPEG audio before JUCE's MP3 reader sees it. That reader
// syncs on stray bytes of any file and decodes them as noise, and its decoder misbehaves on
// nonsense side information, so only streams whose frames chain up are offered to it.
class MpegAudioSniffer
{
public:
    struct FrameHeader
    {
        int version = 0; // 1 = MPEG-1, 2 = MPEG-2, 25 = MPEG-2.5
        int layer = 0;
        int sampleRate = 0;
        int lengthBytes = 0; // 0 for free-format frames, whose length the header does not give
    };

    // Parses the four bytes of a frame header; false when any field holds a reserved value.
    static bool parseHeader(const juce::uint8* bytes, FrameHeader& header);

    // Skips an ID3v2 tag, then looks for a few consecutive frames of one stream near its start.
    // The stream position is restored.
    static bool looksLikeMpegAudio(juce::InputStream& in);

    static constexpr int maxLeadingBytes = 65536;
    static constexpr int framesToChain = 3;
};
