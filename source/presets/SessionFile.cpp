/*
 * Keeps the session in one JUCE properties file, with nothing held in memory between calls. Saving
 * and loading each open the file through one checking helper, work on their own keys and let it go
 * again. Writers make the directory before opening and save before they return; readers create
 * nothing. Because a write starts from what a readable file already holds, saving the session
 * state leaves the recent folders as they were, and remembering a folder leaves the rest.
 */
#include "presets/SessionFile.h"

#include "loading/SafeXml.h"
#include "presets/PresetDirectory.h"
#include "presets/PresetManager.h"
#include "presets/StateNumbers.h"

#include <algorithm>
#include <memory>

namespace
{
constexpr const char* slicePositionsKey = "slicePositions";
constexpr const char* disableTooltipsKey = "disableTooltips";
constexpr const char* activePresetKey = "activePreset";
constexpr const char* activeCCPresetKey = "activeCCPreset";
constexpr const char* loadedFileKey = "loadedFile";
constexpr const char* loadedFileHashKey = "loadedFileHash";
constexpr const char* loadedFileSizeKey = "loadedFileSize";
constexpr const char* recentFoldersKey = "recentFolders";

// Decides what becomes of a file that fails the check: a read leaves it on disk, a write deletes
// it.
enum class Access
{
    read,
    write
};

int clampSlot(int slot)
{
    return juce::jlimit(1, PresetManager::numSlots, slot);
}

SessionFile::ActiveSlots clamped(SessionFile::ActiveSlots slots)
{
    return {clampSlot(slots.preset), clampSlot(slots.ccPreset)};
}

// JUCE's reader would parse the file as it is (binary, compressed or XML) with parsers that hang or
// overrun on hostile input, so it only ever sees a file that our safe reader accepted. A write
// replaces a file that fails that check.
std::unique_ptr<juce::PropertiesFile> open(Access access)
{
    const auto options = SessionFile::getPropertiesFileOptions();
    const auto file = options.getDefaultFile();
    // A missing file passes and opens as an empty set of properties. Null means that a read met a
    // refused file or that a write could not delete one.
    if (file.exists() && SafeXml::parseFile(file) == nullptr)
        if (access == Access::read || !file.deleteFile())
            return nullptr;
    return std::make_unique<juce::PropertiesFile>(options);
}

int readInt(const juce::PropertiesFile& properties, const char* key, int fallback)
{
    // The fallback covers only a missing key. Text that is present but holds no number reads as 0,
    // which the slot clamp then turns into 1.
    return properties.containsKey(key) ? StateNumbers::parseInt(properties.getValue(key)) : fallback;
}
} // namespace

juce::File SessionFile::getSessionDirectory()
{
    return PresetDirectory::resolve(directoryVariable, "");
}

juce::PropertiesFile::Options SessionFile::getPropertiesFileOptions()
{
    juce::PropertiesFile::Options options;
    options.applicationName = "VORLO";
    options.filenameSuffix = ".settings";
    // An absolute folder name: the options put it under the home directory otherwise.
    options.folderName = getSessionDirectory().getFullPathName();
    options.osxLibrarySubFolder = "Application Support";
    options.commonToAllUsers = false;
    options.ignoreCaseOfKeyNames = false;
    options.doNotSave = false;
    // The delayed save hardly matters here, since both writers call saveIfNeeded before their
    // properties object goes.
    options.millisecondsBeforeSaving = 3000;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    return options;
}

juce::File SessionFile::getSessionFile()
{
    return getPropertiesFileOptions().getDefaultFile();
}

bool SessionFile::saveSessionState(const State& state)
{
    if (!PresetDirectory::ensure(getSessionDirectory()))
        return false;
    auto properties = open(Access::write);
    if (properties == nullptr)
        return false;

    const auto slots = clamped(state.activeSlots);
    properties->setValue(slicePositionsKey, formatSlicePositions(state.slicePositions, state.numSlices));
    properties->setValue(disableTooltipsKey, state.disableTooltips);
    properties->setValue(activePresetKey, slots.preset);
    properties->setValue(activeCCPresetKey, slots.ccPreset);
    // Only what is known is written: a file from an earlier build reads the same.
    const auto& loaded = state.loadedBreak;
    // Hash and size count only together with a path. An empty string here means the key is removed
    // below, so a hash from an earlier break never stays beside a new path; a size of 0 is still
    // written, -1 is not.
    const std::pair<const char*, juce::String> breakKeys[] = {
        {loadedFileKey, loaded.path},
        {loadedFileHashKey, loaded.path.isNotEmpty() ? loaded.hash : juce::String()},
        {loadedFileSizeKey,
         loaded.path.isNotEmpty() && loaded.size >= 0 ? juce::String(loaded.size) : juce::String()}};
    for (const auto& [key, value] : breakKeys)
    {
        if (value.isNotEmpty())
            properties->setValue(key, value);
        else
            properties->removeValue(key);
    }
    // Also true when no value changed, in which case nothing is written.
    return properties->saveIfNeeded();
}

SessionFile::Stored SessionFile::loadSessionState(ActiveSlots current)
{
    const auto properties = open(Access::read);
    if (properties == nullptr)
        return {false, clamped(current), {}};

    Stored stored;
    stored.disableTooltips = readInt(*properties, disableTooltipsKey, 0) != 0;
    stored.activeSlots = clamped({readInt(*properties, activePresetKey, current.preset),
                                  readInt(*properties, activeCCPresetKey, current.ccPreset)});
    stored.loadedBreak.path = properties->getValue(loadedFileKey);
    stored.loadedBreak.hash = properties->getValue(loadedFileHashKey);
    const auto size = properties->getValue(loadedFileSizeKey).trim();
    // Eighteen digits always fit a 64-bit integer, whose largest value has nineteen, so the
    // conversion cannot overflow. Any other text, a minus sign included, leaves the size at -1,
    // unknown.
    if (size.isNotEmpty() && size.length() <= 18 && size.containsOnly("0123456789"))
        stored.loadedBreak.size = size.getLargeIntValue();
    return stored;
}

SessionFile::ActiveSlots SessionFile::activeSlotsAtStart(const std::optional<ActiveSlots>& fromProcessor,
                                                         const Stored& session)
{
    // The pair is taken whole: a preset slot from one source is never mixed with a CC slot from
    // the other.
    return clamped(fromProcessor.value_or(session.activeSlots));
}

namespace
{
std::vector<juce::File> recentFoldersIn(const juce::PropertiesFile& properties)
{
    std::vector<juce::File> folders;
    for (const auto& path : juce::StringArray::fromLines(properties.getValue(recentFoldersKey)))
    {
        if (!juce::File::isAbsolutePath(path))
            continue;
        const juce::File folder(path);
        // The first occurrence stays, which keeps the most recent place of a repeated folder.
        if (std::find(folders.begin(), folders.end(), folder) == folders.end())
            folders.push_back(folder);
        if (static_cast<int>(folders.size()) == SessionFile::maxRecentFolders)
            break;
    }
    return folders;
}
} // namespace

std::vector<juce::File> SessionFile::loadRecentFolders()
{
    const auto properties = open(Access::read);
    return properties != nullptr ? recentFoldersIn(*properties) : std::vector<juce::File>();
}

bool SessionFile::rememberRecentFolder(const juce::File& folder)
{
    if (folder == juce::File() || !PresetDirectory::ensure(getSessionDirectory()))
        return false;
    auto properties = open(Access::write);
    if (properties == nullptr)
        return false;

    auto folders = recentFoldersIn(*properties);
    // Erasing before inserting moves a known folder instead of repeating it: A, B, C with C
    // remembered becomes C, A, B. A ninth folder pushes out the oldest.
    folders.erase(std::remove(folders.begin(), folders.end(), folder), folders.end());
    folders.insert(folders.begin(), folder);
    if (static_cast<int>(folders.size()) > maxRecentFolders)
        folders.resize(static_cast<size_t>(maxRecentFolders));

    juce::StringArray lines;
    for (const auto& f : folders)
        lines.add(f.getFullPathName());
    properties->setValue(recentFoldersKey, lines.joinIntoString("\n"));
    return properties->saveIfNeeded();
}

juce::String SessionFile::formatSlicePositions(const std::vector<float>& positions, int numSlices)
{
    // Far above any slicing the player makes; keeps a corrupt count from writing without end.
    constexpr int mostSlices = 1 << 16;
    juce::StringArray parts;
    // The bound is inclusive because n slices have n + 1 boundaries: two slices with positions 0
    // and 0.5 give "0.000000,0.500000,0.000000". A negative count gives an empty string.
    for (int i = 0; i <= juce::jmin(numSlices, mostSlices); ++i)
    {
        const auto index = static_cast<size_t>(i);
        parts.add(juce::String(index < positions.size() ? positions[index] : 0.0f, 6));
    }
    return parts.joinIntoString(",");
}
