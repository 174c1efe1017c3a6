/*
 * Lists the audio files beside the loaded one in a fixed order and turns an offset, an index or a
 * slider fraction into a place in that list. A sibling step becomes an index and goes on to
 * navigateToFileIndex, which lists the folder again and offers files to the loader until one is
 * accepted. The slider's range comes from the same listing.
 */
#include "processor/FolderNavigator.h"

#include "loading/AudioFileTypes.h"

#include <algorithm>
#include <cmath>

namespace
{
int indexOf(const std::vector<juce::File>& files, const juce::File& file)
{
    const auto found = std::find(files.begin(), files.end(), file);
    return found == files.end() ? -1 : static_cast<int>(found - files.begin());
}
} // namespace

FolderNavigator::FolderNavigator(CurrentFileLoader& fileLoader) : loader(fileLoader) {}

juce::File FolderNavigator::currentFile() const
{
    // A path from an old host session may be anything; only an absolute one names a file here.
    const auto path = loader.getCurrentFilePath();
    if (!juce::File::isAbsolutePath(path))
        return {};
    return juce::File(path);
}

std::vector<juce::File> FolderNavigator::getAudioFilesInCurrentDirectory() const
{
    const auto current = currentFile();
    if (!current.existsAsFile() || !current.getParentDirectory().isDirectory())
        return {};

    std::vector<juce::File> files;
    for (const auto& entry :
         juce::RangedDirectoryIterator(current.getParentDirectory(), false, "*", juce::File::findFiles))
        if (AudioFileTypes::isAudioFile(entry.getFile()))
            files.push_back(entry.getFile());

    // The case-sensitive tie-break keeps an index on the same file between listings of an
    // unchanged folder, whatever order the iterator gives.
    std::sort(files.begin(), files.end(),
              [](const juce::File& a, const juce::File& b)
              {
                  const auto nameA = a.getFileName();
                  const auto nameB = b.getFileName();
                  const int ignoringCase = nameA.compareIgnoreCase(nameB);
                  return ignoringCase != 0 ? ignoringCase < 0 : nameA.compare(nameB) < 0;
              });
    return files;
}

std::optional<int> FolderNavigator::siblingIndex(int current, int offset, int count)
{
    // Also turns away the -1 indexOf gives for an unlisted file, and keeps a zero count from the
    // modulo below.
    if (count <= 0 || current < 0 || current >= count)
        return std::nullopt;
    const int step = offset % count; // keeps the sign of offset, so -1 is the previous file
    if (step == 0)
        return std::nullopt;
    // Adding count keeps the sum from going negative: with 5 files, from 0 by -1, (-1 + 0 + 5) % 5
    // is 4.
    return (step + current + count) % count;
}

bool FolderNavigator::navigateToSiblingFile(int offset)
{
    if (offset == 0 || loader.getCurrentFilePath().isEmpty())
        return false;

    const auto files = getAudioFilesInCurrentDirectory();
    const auto target = siblingIndex(indexOf(files, currentFile()), offset, static_cast<int>(files.size()));
    return target.has_value() && navigateToFileIndex(*target);
}

bool FolderNavigator::navigateToFileIndex(int index)
{
    const auto files = getAudioFilesInCurrentDirectory();
    const int count = static_cast<int>(files.size());
    if (count == 0)
        return false;

    const int first = juce::jlimit(0, count - 1, index);
    // With 5 files and first 3, the order is 3, 4, 0, 1, 2.
    for (int attempt = 0; attempt < count; ++attempt)
        if (loader.attemptFilePreload(files[static_cast<size_t>((first + attempt) % count)]))
            return true;
    return false;
}

bool FolderNavigator::canNavigate() const
{
    return currentFile().existsAsFile();
}

FolderNavigator::NavigatorRange FolderNavigator::getNavigatorRange() const
{
    const auto files = getAudioFilesInCurrentDirectory();
    if (files.empty())
        return {};
    // The maximum is the last index, so a single file gives 0.
    return {static_cast<int>(files.size()) - 1, std::max(0, indexOf(files, currentFile()))};
}

int FolderNavigator::valueForFraction(const NavigatorRange& range, double fraction)
{
    // NaN would pass through jlimit and leave lround without a defined result.
    const double clamped = std::isnan(fraction) ? 0.0 : juce::jlimit(0.0, 1.0, fraction);
    return static_cast<int>(std::lround(range.maximum * clamped)); // halves round up
}
