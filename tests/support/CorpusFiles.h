#pragma once

#include <juce_core/juce_core.h>

#include <set>

// The shared corpus of breaks and broken files (its edge/ folder), when it is there.
namespace CorpusFiles
{
inline juce::File directory()
{
    return juce::File(VORLO_CORPUS_DIR);
}

// Every file below it, in a fixed order.
inline juce::Array<juce::File> all()
{
    auto files = directory().findChildFiles(juce::File::findFiles, true);
    files.sort();
    return files;
}

// The files with an audio extension the decoder cannot read; every other one loads.
inline const std::set<juce::String>& undecodable()
{
    static const std::set<juce::String> names = {"empty_0frames.wav",       "empty_0frames.aiff",
                                                 "zero_bytes.wav",          "truncated_in_header.wav",
                                                 "corrupt_magic.wav",       "corrupt_fmt_zero_channels.wav",
                                                 "garbage_random_bytes.wav"};
    return names;
}

inline bool hasAudioExtension(const juce::File& file)
{
    static const std::set<juce::String> extensions = {".wav",  ".mp3", ".aiff", ".aif",
                                                      ".flac", ".ogg", ".xrni"};
    return extensions.count(file.getFileExtension().toLowerCase()) > 0;
}
} // namespace CorpusFiles
