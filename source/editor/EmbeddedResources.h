#pragma once

#include <juce_graphics/juce_graphics.h>

// Lookup of the fonts and pictures compiled in from resources/, by their JUCE binary-data names
// ("knob_default_png"). Everything here answers "missing" rather than failing.
namespace EmbeddedResources
{
struct Data
{
    const void* bytes = nullptr;
    int size = 0;

    bool isEmpty() const { return bytes == nullptr || size <= 0; }
};

Data find(const char* name);

// Every embedded resource's name.
juce::StringArray names();

// Decoded on every call; null when the resource is missing or not an image.
juce::Image loadImage(const char* name);

// Decoded once and kept in JUCE's image cache.
juce::Image loadCachedImage(const char* name);

// A typeface read from the embedded font file; null when missing or unreadable.
juce::Typeface::Ptr loadTypeface(const char* name);

// A typeface read from the bytes of a TrueType or OpenType file; null for anything else.
juce::Typeface::Ptr typefaceFromFontData(const void* bytes, size_t size);
} // namespace EmbeddedResources
