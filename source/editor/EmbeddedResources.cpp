/*
 * Finds embedded bytes by name and turns them into pictures or typefaces. Every loader goes
 * through find and returns null on an empty result; font bytes must also pass a check of their
 * table directory before JUCE sees them. Built without VORLO_HAS_RESOURCES, every look-up answers
 * missing.
 */
#include "editor/EmbeddedResources.h"

#if VORLO_HAS_RESOURCES
#include "BinaryData.h"
#endif

namespace EmbeddedResources
{
namespace
{
// JUCE 7 hands font bytes to FreeType and dereferences the face without checking that FreeType
// could open it, so anything that is not a whole TrueType/OpenType file must stop here.
bool isCompleteSfnt(const void* bytes, size_t size)
{
    constexpr size_t headerSize = 12, recordSize = 16;
    if (bytes == nullptr || size < headerSize)
        return false;
    const auto* data = static_cast<const juce::uint8*>(bytes);
    // Font files are big-endian on every platform. The first value marks TrueType outlines; a font
    // collection starts with another tag and is refused.
    const auto version = juce::ByteOrder::bigEndianInt(data);
    if (version != 0x00010000 && version != 0x4f54544f /* OTTO */ && version != 0x74727565 /* true */)
        return false;
    // The directory must fit before its records are read: 10 tables need 12 + 160 = 172 bytes.
    const size_t numTables = juce::ByteOrder::bigEndianShort(data + 4);
    if (numTables == 0 || size < headerSize + numTables * recordSize)
        return false;
    for (size_t i = 0; i < numTables; ++i)
    {
        const auto* record = data + headerSize + i * recordSize;
        const size_t offset = juce::ByteOrder::bigEndianInt(record + 8);
        const size_t length = juce::ByteOrder::bigEndianInt(record + 12);
        // Compared by subtraction because offset + length could wrap where size_t has 32 bits. The
        // offset test comes first so that size - offset cannot go below zero: with 1000 bytes,
        // offset 900 and length 200 fail, as only 100 remain.
        if (offset > size || length > size - offset)
            return false;
    }
    return true;
}
} // namespace

Data find(const char* name)
{
#if VORLO_HAS_RESOURCES
    int size = 0;
    if (const char* bytes = BinaryData::getNamedResource(name, size))
        return {bytes, size};
#else
    juce::ignoreUnused(name);
#endif
    return {};
}

juce::StringArray names()
{
    juce::StringArray result;
#if VORLO_HAS_RESOURCES
    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
        result.add(BinaryData::namedResourceList[i]);
#endif
    return result;
}

juce::Image loadImage(const char* name)
{
    const auto data = find(name);
    return data.isEmpty() ? juce::Image() : juce::ImageFileFormat::loadFrom(data.bytes, (size_t)data.size);
}

juce::Image loadCachedImage(const char* name)
{
    const auto data = find(name);
    // JUCE keys this cache by the data's address, which is fixed for embedded bytes, so repeated
    // calls find the same picture.
    return data.isEmpty() ? juce::Image() : juce::ImageCache::getFromMemory(data.bytes, data.size);
}

juce::Typeface::Ptr loadTypeface(const char* name)
{
    const auto data = find(name);
    return data.isEmpty() ? nullptr : typefaceFromFontData(data.bytes, (size_t)data.size);
}

juce::Typeface::Ptr typefaceFromFontData(const void* bytes, size_t size)
{
    if (!isCompleteSfnt(bytes, size))
        return nullptr;
    auto typeface = juce::Typeface::createSystemTypefaceFor(bytes, size);
    // A typeface without a name counts as unreadable, which catches data that passed the table
    // check but gave no usable font.
    return typeface != nullptr && typeface->getName().isNotEmpty() ? typeface : nullptr;
}
} // namespace EmbeddedResources
