#pragma once

#include "processor/CurrentFileLoader.h"

#include <optional>
#include <vector>

// Steps through the audio files beside the loaded one. The instrument's session owns one, built on
// its CurrentFileLoader, and calls it from "<" and ">" (navigateToSiblingFile(-1 / 1)), the arrow
// keys, the navigator's debounce (navigateToFileIndex) and tunnels. After every completed load the
// window sets "<" and ">" enabled from canNavigate() and the navigator slider from
// getNavigatorRange(). The
// folder is listed anew on every call: nothing is cached, so renamed or vanished files just drop out.
class FolderNavigator
{
public:
    // The navigator slider runs from 0 to maximum in steps of 1.
    struct NavigatorRange
    {
        int maximum = 1;
        int value = 0;

        bool operator==(const NavigatorRange& other) const
        {
            return maximum == other.maximum && value == other.value;
        }
    };

    explicit FolderNavigator(CurrentFileLoader& loader);

    // The loaded file's folder: its audio files by name, ignoring case (names equal but for case in
    // code-point order). Empty while no existing file is loaded.
    std::vector<juce::File> getAudioFilesInCurrentDirectory() const;

    // Loads the file offset places away, wrapping at both ends. Nothing when no file is loaded, the
    // loaded file is no longer listed, or offset is a multiple of the file count. True when a load
    // started.
    bool navigateToSiblingFile(int offset);

    // Loads the file at index (clamped to the list); while a load is refused, the following files in
    // turn, wrapping, at most once each. True when a load started.
    bool navigateToFileIndex(int index);

    // "<" and ">" are enabled exactly when this holds: a loaded file that still exists.
    bool canNavigate() const;

    // Range and position for the navigator slider: one step per file, on the loaded file (0 when it
    // is not listed); 0 to 1 at 0 with no files.
    NavigatorRange getNavigatorRange() const;

    // Where the slider goes when a MIDI controller moves it: fraction 0..1 of its range, rounded.
    static int valueForFraction(const NavigatorRange& range, double fraction);

    // Index offset places from current in a list of count, wrapping; empty when the move goes nowhere.
    static std::optional<int> siblingIndex(int current, int offset, int count);

private:
    juce::File currentFile() const;

    CurrentFileLoader& loader;
};
