#include "loading/SlicePersistence.h"

#include <juce_cryptography/juce_cryptography.h>

namespace
{
constexpr juce::int64 maxSliceFileBytes = 16 * 1024 * 1024;

// Passes reads through until the owner asks to stop, then reports the end of the stream.
class StoppableInputStream : public juce::InputStream
{
public:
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

juce::File sliceFileFor(const juce::String& fileHash)
{
    return SlicePersistence::getSliceDataDirectory().getChildFile(fileHash + ".xml");
}
} // namespace

SlicePersistence::~SlicePersistence()
{
    stopTimer();
    saveImmediately();
}

juce::File SlicePersistence::getSliceDataDirectory()
{
    const auto fromEnv = juce::SystemStats::getEnvironmentVariable("VORLO_SLICE_DIR", {});
    if (fromEnv.isNotEmpty())
    {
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
    StoppableInputStream in(buffered, shouldStop);
    const juce::MD5 md5(in);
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
        pendingParameterState = parameterState;
        pendingCustomSettings = customSettings;
        hasPendingSave = true;
    }

    if (previousHash.isNotEmpty())
        writeState(previousHash, previousPositions, previousParameters, previousCustom);

    stopTimer();
    startTimer(juce::jmax(1, saveDelayMs));
}

void SlicePersistence::timerCallback()
{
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
        if (!hasPendingSave || pendingFileHash.isEmpty())
            return;
        hash = pendingFileHash;
        positions = std::move(pendingSlicePositions);
        parameters = pendingParameterState;
        custom = pendingCustomSettings;
        hasPendingSave = false;
        pendingFileHash.clear();
        pendingSlicePositions.clear();
        pendingParameterState = {};
        pendingCustomSettings = {};
    }
    writeState(hash, positions, parameters, custom);
}

juce::PropertiesFile::Options SlicePersistence::fileOptions()
{
    juce::PropertiesFile::Options o;
    o.applicationName = "VorloSliceData";
    o.filenameSuffix = ".xml";
    o.storageFormat = juce::PropertiesFile::storeAsXML;
    o.millisecondsBeforeSaving = 3000;
    o.commonToAllUsers = false;
    o.ignoreCaseOfKeyNames = false;
    o.doNotSave = false;
    o.processLock = nullptr;
    return o;
}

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

    juce::PropertiesFile file(dir.getChildFile(fileHash + ".xml"), fileOptions());
    file.setValue("slicePositions", formatPositions(slicePositions));
    if (parameterState.isValid())
        file.setValue("parameterState", parameterState.toXmlString());
    if (customSettings.isValid())
        file.setValue("customSettings", customSettings.toXmlString());
    file.saveIfNeeded();
}

bool SlicePersistence::loadState(const juce::String& fileHash, SavedState& state)
{
    if (fileHash.isEmpty())
        return false;
    const auto file = sliceFileFor(fileHash);
    if (!file.existsAsFile() || file.getSize() > maxSliceFileBytes)
        return false;
    return parseSliceFile(file.loadFileAsString(), state);
}

bool SlicePersistence::parseSliceFile(const juce::String& xmlText, SavedState& state)
{
    // The layout juce::PropertiesFile writes: <PROPERTIES><VALUE name=".." val=".."/> or with the
    // value as a child element.
    const auto root = juce::XmlDocument::parse(xmlText);
    if (root == nullptr || !root->hasTagName("PROPERTIES"))
        return false;

    juce::StringPairArray values(false);
    for (auto* e : root->getChildWithTagNameIterator("VALUE"))
    {
        const auto name = e->getStringAttribute("name");
        if (name.isEmpty())
            continue;
        const auto* child = e->getFirstChildElement();
        values.set(name, child != nullptr
                             ? child->toString(juce::XmlElement::TextFormat().singleLine().withoutHeader())
                             : e->getStringAttribute("val"));
    }

    bool readAny = false;
    juce::StringArray tokens;
    tokens.addTokens(values.getValue("slicePositions", {}), ",", "");
    if (tokens.size() >= 2)
    {
        state.slicePositions.clear();
        for (const auto& t : tokens)
            state.slicePositions.push_back(t.getFloatValue());
        readAny = true;
    }

    for (auto [key, tree] :
         {std::pair<const char*, juce::ValueTree*>{"parameterState", &state.parameterState},
          {"customSettings", &state.customSettings}})
    {
        const auto text = values.getValue(key, {});
        if (text.isEmpty())
            continue;
        if (const auto xml = juce::XmlDocument::parse(text))
        {
            *tree = juce::ValueTree::fromXml(*xml);
            readAny = true;
        }
    }
    return readAny;
}
