/*
 * Keeps at most one unwritten save in memory and turns it into an XML file named after the content
 * hash. scheduleSave puts the request in the pending fields and restarts the timer. The timer and
 * the destructor both go through saveImmediately, which takes the fields under the mutex and calls
 * writeState after releasing it. writeState merges the values into the file already there.
 * loadState reads that file and not the pending fields, so an edit becomes visible to a load once
 * it has been written.
 */
#include "loading/SlicePersistence.h"

#include "loading/SafeXml.h"

#include <cmath>

#include <juce_cryptography/juce_cryptography.h>

namespace
{
// A larger file counts as unreadable: loadState returns false, and writeState starts a new
// document in its place.
constexpr juce::int64 maxSliceFileBytes = 16 * 1024 * 1024;

// Passes reads through until the owner asks to stop, then reports the end of the stream.
class StoppableInputStream : public juce::InputStream
{
public:
    // Both arguments are kept by reference and must outlive this stream.
    StoppableInputStream(juce::InputStream& source, const std::function<bool()>& shouldStop)
        : in(source), stop(shouldStop)
    {
    }

    bool stopped() const noexcept { return wasStopped; }

    juce::int64 getTotalLength() override { return in.getTotalLength(); }
    bool isExhausted() override { return wasStopped || in.isExhausted(); }
    juce::int64 getPosition() override { return in.getPosition(); }
    bool setPosition(juce::int64 pos) override { return in.setPosition(pos); }
    int read(void* dest, int numBytes) override
    {
        // The latch makes a stop final even if the callback later returns false, and lets
        // stopped() tell it from a real end of file.
        if (wasStopped || (stop && stop()))
        {
            wasStopped = true;
            return 0;
        }
        return in.read(dest, numBytes);
    }

private:
    juce::InputStream& in;
    const std::function<bool()>& stop;
    bool wasStopped = false;
};

// A decimal as written by formatPositions, parsed without JUCE's reader (whose exponent overflows
// on "1e9999999999") and without the C locale; anything unreadable is 0.
float parsePosition(const juce::String& token)
{
    const auto trimmed = token.trim(); // the pointer below must not outlive the text it reads
    auto p = trimmed.getCharPointer();
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+')
        ++p;
    // "2.5e-1" collects mantissa 25 with scale -1, the exponent makes the scale -2, and 25 / 100
    // gives 0.25. Text after the number is ignored.
    double mantissa = 0.0;
    int scale = 0;
    bool any = false;
    for (; p.isDigit(); ++p, any = true)
        mantissa = mantissa * 10.0 + (*p - '0');
    if (*p == '.')
        for (++p; p.isDigit(); ++p, any = true, --scale)
            mantissa = mantissa * 10.0 + (*p - '0');
    // Covers empty text, a lone sign or point, and words such as "nan".
    if (!any)
        return 0.0f;
    if (*p == 'e' || *p == 'E')
    {
        ++p;
        const bool negativeExponent = *p == '-';
        if (*p == '-' || *p == '+')
            ++p;
        int exponent = 0;
        // The cap is applied at each digit, so the value before it stays near 1,000,000 at most
        // and a long exponent does not overflow the int.
        for (; p.isDigit(); ++p)
            exponent = juce::jmin(exponent * 10 + (*p - '0'), 100000);
        scale += negativeExponent ? -exponent : exponent;
    }
    // Dividing by an exact power of ten keeps "0.250000" exactly 0.25.
    scale = juce::jlimit(-400, 400, scale);
    // At the limit of 400 std::pow gives infinity: "1e-400" divides down to 0, while "1e400" turns
    // infinite, fails isfinite and becomes 0 too.
    const double value = scale < 0 ? mantissa / std::pow(10.0, -scale) : mantissa * std::pow(10.0, scale);
    return std::isfinite(value) ? (float)(negative ? -value : value) : 0.0f;
}

juce::File sliceFileFor(const juce::String& fileHash)
{
    return SlicePersistence::getSliceDataDirectory().getChildFile(fileHash + ".xml");
}
} // namespace

// Writes an edit still waiting for its delay, which would otherwise be lost with the object.
SlicePersistence::~SlicePersistence()
{
    stopTimer();
    saveImmediately();
}

// Looks the place up afresh on each call: the environment variable first, then the home directory,
// then the working directory. A missing directory is created here; writeState checks again in case
// that failed.
juce::File SlicePersistence::getSliceDataDirectory()
{
    const auto fromEnv = juce::SystemStats::getEnvironmentVariable("VORLO_SLICE_DIR", {});
    if (fromEnv.isNotEmpty())
    {
        // getChildFile takes an absolute path as it is, so the variable may hold either kind; a
        // relative one depends on the working directory.
        const juce::File dir(juce::File::getCurrentWorkingDirectory().getChildFile(fromEnv));
        if (!dir.isDirectory())
            dir.createDirectory();
        return dir;
    }

    const auto home = juce::File::getSpecialLocation(juce::File::userHomeDirectory)
                          .getChildFile(".config")
                          .getChildFile("VORLO")
                          .getChildFile("slices");
    if (home.isDirectory() || home.createDirectory().wasOk())
        return home;

    const auto local = juce::File::getCurrentWorkingDirectory().getChildFile("VORLO").getChildFile("slices");
    local.createDirectory();
    return local;
}

juce::String SlicePersistence::computeFileHash(const juce::File& file)
{
    return computeFileHash(file, {});
}

// The hash depends on the bytes alone, so a renamed or moved file finds its slices again, while a
// change to its content makes it a new file to the store.
juce::String SlicePersistence::computeFileHash(const juce::File& file,
                                               const std::function<bool()>& shouldStop)
{
    if (!file.existsAsFile())
        return {};
    auto raw = file.createInputStream();
    if (raw == nullptr)
        return {};

    // JUCE's MD5 pulls 512 bytes at a time: buffer the file so that is not a system call each.
    juce::BufferedInputStream buffered(*raw, 1 << 16);
    // The stop check sits outside the buffer, so it is asked on each small read by MD5 and not
    // once per 65536-byte refill.
    StoppableInputStream in(buffered, shouldStop);
    const juce::MD5 md5(in);
    // MD5 takes a stop for a normal end and yields a valid-looking digest of part of the file, so
    // stopped() decides whether the digest may be used.
    return in.stopped() ? juce::String() : md5.toHexString();
}

void SlicePersistence::scheduleSave(const juce::String& fileHash, const std::vector<float>& slicePositions,
                                    const juce::ValueTree& parameterState,
                                    const juce::ValueTree& customSettings, int delayMs)
{
    juce::String previousHash;
    std::vector<float> previousPositions;
    juce::ValueTree previousParameters, previousCustom;
    {
        const std::lock_guard<std::mutex> lock(mutex);
        // Takes the other file's request out before the fields are overwritten below. With an
        // equal hash the newer values just replace the older.
        if (hasPendingSave && pendingFileHash.isNotEmpty() && pendingFileHash != fileHash)
        {
            previousHash = pendingFileHash;
            previousPositions = std::move(pendingSlicePositions);
            previousParameters = pendingParameterState;
            previousCustom = pendingCustomSettings;
        }
        saveDelayMs = delayMs;
        pendingFileHash = fileHash;
        pendingSlicePositions = slicePositions;
        // A ValueTree copy shares its data with the original, so changes made to the caller's tree
        // before the write are written too.
        pendingParameterState = parameterState;
        pendingCustomSettings = customSettings;
        hasPendingSave = true;
    }

    // Done after the lock is released, so isSavePending does not wait for the disk.
    if (previousHash.isNotEmpty())
        writeState(previousHash, previousPositions, previousParameters, previousCustom);

    // Each request starts the wait anew with its own delay: 100 ms asked for during a wait of 5000
    // ms brings the write forward, and the reverse puts it off.
    stopTimer();
    startTimer(juce::jmax(1, saveDelayMs));
}

void SlicePersistence::timerCallback()
{
    // A juce::Timer repeats until stopped; stopping it here gives one save per wait.
    stopTimer();
    saveImmediately();
}

bool SlicePersistence::isSavePending() const
{
    const std::lock_guard<std::mutex> lock(mutex);
    return hasPendingSave;
}

void SlicePersistence::saveImmediately()
{
    stopTimer();

    juce::String hash;
    std::vector<float> positions;
    juce::ValueTree parameters, custom;
    {
        const std::lock_guard<std::mutex> lock(mutex);
        // Without a hash there is no file name to write under.
        if (!hasPendingSave || pendingFileHash.isEmpty())
            return;
        hash = pendingFileHash;
        positions = std::move(pendingSlicePositions);
        parameters = pendingParameterState;
        custom = pendingCustomSettings;
        // Cleared before the write, so isSavePending can return false while the file is still
        // being written, and a second call finds nothing to do.
        hasPendingSave = false;
        pendingFileHash.clear();
        pendingSlicePositions.clear();
        pendingParameterState = {};
        pendingCustomSettings = {};
    }
    writeState(hash, positions, parameters, custom);
}

// Six decimals: {0, 0.25, 1} becomes "0.000000,0.250000,1.000000". Bounds closer than about a
// millionth can come back equal, and SampleLoader::sortedUniquePositions then merges them.
juce::String SlicePersistence::formatPositions(const std::vector<float>& positions)
{
    juce::StringArray parts;
    for (const float p : positions)
        parts.add(juce::String(p, 6));
    return parts.joinIntoString(",");
}

void SlicePersistence::writeState(const juce::String& fileHash, const std::vector<float>& slicePositions,
                                  const juce::ValueTree& parameterState,
                                  const juce::ValueTree& customSettings)
{
    const auto dir = getSliceDataDirectory();
    if (!dir.isDirectory() && dir.createDirectory().failed())
        return;

    // Keys not written now stay in the file. juce::PropertiesFile would do this too, but its reader
    // crashes on some damaged files, so the same layout is read and written here.
    const auto file = dir.getChildFile(fileHash + ".xml");
    auto root = readSliceFile(file);
    if (root == nullptr)
        root = std::make_unique<juce::XmlElement>("PROPERTIES");

    const auto setValue =
        [&root](const char* key, const juce::String& text, std::unique_ptr<juce::XmlElement> xml)
    {
        auto* value = root->getChildByAttribute("name", key);
        if (value == nullptr)
            value = root->createNewChildElement("VALUE");
        // The old content has to go first: readState prefers a child element to the val attribute,
        // so a leftover child would hide a new val.
        value->deleteAllChildElements();
        value->removeAllAttributes();
        value->setAttribute("name", key);
        if (xml != nullptr)
            value->addChildElement(xml.release());
        else
            value->setAttribute("val", text);
    };
    setValue("slicePositions", formatPositions(slicePositions), nullptr);
    // An invalid tree leaves the value already in the file as it is, whereas the slice positions
    // above are replaced even by an empty list.
    if (parameterState.isValid())
        setValue("parameterState", {}, parameterState.createXml());
    if (customSettings.isValid())
        setValue("customSettings", {}, customSettings.createXml());

    root->writeTo(file); // through a temporary file, so a failed write leaves the old one intact
}

std::unique_ptr<juce::XmlElement> SlicePersistence::readSliceFile(const juce::File& file)
{
    // The size is checked first, so an oversized file is not read into memory.
    if (!file.existsAsFile() || file.getSize() > maxSliceFileBytes)
        return nullptr;
    juce::MemoryBlock bytes;
    if (!file.loadFileAsData(bytes))
        return nullptr;
    return parseSliceXml(bytes.getData(), bytes.getSize());
}

std::unique_ptr<juce::XmlElement> SlicePersistence::parseSliceXml(const void* data, size_t numBytes)
{
    auto root = SafeXml::parseBytes(static_cast<const char*>(data), numBytes);
    if (root == nullptr || !root->hasTagName("PROPERTIES"))
        return nullptr;
    return root;
}

bool SlicePersistence::loadState(const juce::String& fileHash, SavedState& state)
{
    if (fileHash.isEmpty())
        return false;
    const auto root = readSliceFile(sliceFileFor(fileHash));
    return root != nullptr && readState(*root, state);
}

bool SlicePersistence::parseSliceFile(const void* data, size_t numBytes, SavedState& state)
{
    const auto root = parseSliceXml(data, numBytes);
    return root != nullptr && readState(*root, state);
}

// Fills in the parts it finds and leaves the other members of state as the caller passed them, so
// a reused SavedState can still hold values of an earlier file.
bool SlicePersistence::readState(const juce::XmlElement& root, SavedState& state)
{
    // <PROPERTIES><VALUE name=".." val=".."/>, or a value that is XML held as the child element.
    // The child is used as it is: juce::XmlElement's single-line toString crashes on some shapes.
    const auto findValue = [&root](const char* key) -> const juce::XmlElement*
    {
        for (auto* e : root.getChildWithTagNameIterator("VALUE"))
            if (e->getStringAttribute("name") == key)
                return e;
        return nullptr;
    };

    bool readAny = false;
    if (const auto* value = findValue("slicePositions"))
    {
        juce::StringArray tokens;
        tokens.addTokens(value->getStringAttribute("val"), ",", "");
        // Fewer than two bounds enclose no slice, so the value is passed over; the trees below may
        // still be read.
        if (tokens.size() >= 2)
        {
            // Order and range stay as read, and SampleLoader sorts and clamps them later. An
            // unreadable token becomes 0 and is not dropped: "0.5,x,1" gives {0.5, 0, 1}.
            state.slicePositions.clear();
            for (const auto& t : tokens)
                state.slicePositions.push_back(parsePosition(t));
            readAny = true;
        }
    }

    for (auto [key, tree] :
         {std::pair<const char*, juce::ValueTree*>{"parameterState", &state.parameterState},
          {"customSettings", &state.customSettings}})
    {
        const auto* value = findValue(key);
        if (value == nullptr)
            continue;
        // writeState stores a tree as a child element; XML held as text in val is accepted as
        // well.
        if (const auto* child = value->getFirstChildElement())
        {
            *tree = juce::ValueTree::fromXml(*child);
            readAny = true;
        }
        else if (const auto xml = SafeXml::parse(value->getStringAttribute("val")))
        {
            *tree = juce::ValueTree::fromXml(*xml);
            readAny = true;
        }
    }
    return readAny;
}
