#include "loading/OP1Parser.h"

#include "loading/SafeXml.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace
{
int toInt(const juce::var& v)
{
    if (!(v.isInt() || v.isInt64() || v.isDouble() || v.isBool()))
        return 0;
    const double d = (double)v;
    if (!std::isfinite(d))
        return 0;
    return (int)juce::jlimit((double)std::numeric_limits<int>::min(), (double)std::numeric_limits<int>::max(),
                             d);
}

std::vector<int> toIntVector(const juce::var& v)
{
    std::vector<int> out;
    if (const auto* arr = v.getArray())
    {
        out.reserve((size_t)arr->size());
        for (const auto& item : *arr)
            out.push_back(toInt(item));
    }
    return out;
}

// Offset of the brace closing the object that opens at `open`, or -1 within n bytes. Braces inside
// strings do not count: a kit may well be called "{beats}".
int findObjectEnd(const char* p, int open, int n)
{
    int depth = 0;
    bool inString = false, escaped = false;
    for (int i = open; i < n; ++i)
    {
        const char c = p[i];
        if (inString)
        {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"')
            inString = true;
        else if (c == '{')
            ++depth;
        else if (c == '}' && --depth == 0)
            return i;
    }
    return -1;
}
// Offset of the "op-1" signature in the scanned head, or -1. AIFC kits carry a long compression
// name before it, so it can sit past the first hundred bytes.
int findMarker(const void* head, size_t numBytes)
{
    const auto n = (int)juce::jmin(numBytes, (size_t)OP1::Parser::headerScanBytes);
    const auto* p = static_cast<const char*>(head);
    for (int i = 0; i + 4 <= n; ++i)
        if (std::memcmp(p + i, "op-1", 4) == 0)
            return i;
    return -1;
}
// JUCE's JSON reader overflows (undefined behaviour) on integers past 19 digits and on exponents
// past 9; no kit holds numbers anywhere near that long.
bool hasOverlongNumber(const juce::String& text)
{
    int digits = 0;
    bool exponent = false;
    for (auto p = text.getCharPointer(); !p.isEmpty(); ++p)
    {
        const auto c = *p;
        if (juce::CharacterFunctions::isDigit(c))
        {
            if (++digits > (exponent ? 4 : 18))
                return true;
            continue;
        }
        const bool sign = (c == '-' || c == '+') && exponent && digits == 0;
        if (!sign)
            exponent = (c == 'e' || c == 'E');
        digits = 0;
    }
    return false;
}

// JUCE's JSON reader takes the character after a '-' (past any spaces) as a digit without looking,
// and reads on past the end of the text when the '-' is the last thing in it. A kit's JSON can be
// cut short by a zero byte, so a sign must be followed by a digit outside strings.
bool hasSignWithoutNumber(const juce::String& text)
{
    bool inString = false;
    for (auto p = text.getCharPointer(); !p.isEmpty(); ++p)
    {
        const auto c = *p;
        if (inString)
        {
            if (c == '\\' && !(p + 1).isEmpty())
                ++p;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"')
        {
            inString = true;
            continue;
        }
        if (c != '-')
            continue;
        auto next = p + 1;
        next.incrementToEndOfWhitespace();
        if (!juce::CharacterFunctions::isDigit(*next))
            return true;
    }
    return false;
}
} // namespace

namespace OP1
{
bool Parser::fail(const juce::String& why)
{
    errorText = why;
    return false;
}

bool Parser::parseOP1Json(const juce::String& jsonText)
{
    if (hasOverlongNumber(jsonText))
        return fail("Failed to parse OP1 JSON: number too long");
    if (hasSignWithoutNumber(jsonText))
        return fail("Failed to parse OP1 JSON: sign without a number");
    juce::var parsed;
    const auto result = juce::JSON::parse(jsonText, parsed);
    if (result.failed())
        return fail("Failed to parse OP1 JSON: " + result.getErrorMessage());
    if (!parsed.isObject())
        return fail("OP1 JSON is not an object");
    const auto* obj = parsed.getDynamicObject();
    if (obj == nullptr)
        return fail("Failed to get JSON object");

    drumVersion = toInt(obj->getProperty("drum_version"));
    type = obj->getProperty("type").toString();
    name = obj->getProperty("name").toString();
    octave = toInt(obj->getProperty("octave"));
    pitch = toIntVector(obj->getProperty("pitch"));
    start = toIntVector(obj->getProperty("start"));
    end = toIntVector(obj->getProperty("end"));
    playmode = toIntVector(obj->getProperty("playmode"));
    reverse = toIntVector(obj->getProperty("reverse"));
    volume = toIntVector(obj->getProperty("volume"));

    if (start.empty() || end.empty())
        return fail("OP1 JSON missing start or end arrays");
    return true;
}

bool Parser::hasOP1Marker(const void* head, size_t numBytes)
{
    return numBytes >= 50 && findMarker(head, numBytes) >= 0;
}

bool Parser::hasOP1Marker(const juce::File& file)
{
    const auto ext = file.getFileExtension().toLowerCase();
    if (ext != ".aif" && ext != ".aiff")
        return false;
    juce::FileInputStream in(file);
    if (!in.openedOk())
        return false;
    juce::HeapBlock<char> head((size_t)headerScanBytes);
    const auto n = in.read(head.get(), headerScanBytes);
    return n > 0 && hasOP1Marker(head.get(), (size_t)n);
}

bool Parser::importFile(const juce::File& file, juce::int64 totalFrames)
{
    if (!file.existsAsFile())
        return fail("File does not exist: " + file.getFullPathName());
    juce::FileInputStream in(file);
    if (!in.openedOk())
        return fail("Failed to read file: " + file.getFullPathName());

    // Only the head can hold the metadata; a huge file is never read whole.
    juce::HeapBlock<char> head((size_t)headerScanBytes);
    const int n = in.read(head.get(), headerScanBytes);
    if (n < 0)
        return fail("Failed to read file: " + file.getFullPathName());
    return importHeader(head.get(), (size_t)n, totalFrames);
}

bool Parser::importHeader(const void* headBytes, size_t numBytes, juce::int64 totalFrames)
{
    sliceStarts.clear();
    sliceEnds.clear();

    // Small kits exist (a single short sound is about 5 KB), so the scan covers whatever is there.
    const int n = (int)juce::jmin(numBytes, (size_t)headerScanBytes);
    if (n < 52)
        return fail("File too small to contain OP1 metadata");

    // The JSON follows the signature; without one, the first brace past the fixed header.
    const auto* p = static_cast<const char*>(headBytes);
    const int from = juce::jmax(50, findMarker(headBytes, (size_t)n) + 4);
    const auto* brace = static_cast<const char*>(std::memchr(p + from, '{', (size_t)(n - from)));
    if (brace == nullptr)
        return fail("Could not find OP1 JSON start in file");
    const int open = (int)(brace - p);
    const int close = findObjectEnd(p, open, n);
    if (close < 0)
        return fail("Could not find OP1 JSON end in file");

    // Malformed UTF-8 becomes replacement characters: JUCE's reader would step past the end of it.
    if (!parseOP1Json(SafeXml::fromUntrustedUtf8(p + open, (size_t)(close - open + 1))))
        return false;
    if (totalFrames <= 0)
        return fail("No audio to map OP1 regions onto");

    totalSamples = totalFrames;
    buildSlices();
    return true;
}

void Parser::buildSlices()
{
    const double scale = positionScale();
    const auto total = (double)totalSamples;
    double previousStart = -1.0;
    for (size_t m = 0; m < start.size() && m < end.size(); ++m)
    {
        // The offsets trim the attack padding and the release tail the device stores with a region.
        const double s = juce::jlimit(0.0, total, std::round(start[m] / scale) - 441.0);
        const double e = juce::jlimit(0.0, total, std::round(end[m] / scale) - 800.0);
        if (e <= s || s == previousStart)
            continue; // empty, inverted, or a key sharing the previous region's start
        previousStart = s;
        sliceStarts.push_back(s / total);
        sliceEnds.push_back(e / total);
    }
}
} // namespace OP1
