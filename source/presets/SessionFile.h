#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <optional>
#include <vector>

// The instrument's small session file, "VORLO.settings" in ~/.config/VORLO (or in the folder named by
// VORLO_SESSION_DIR): the tooltip switch, the active preset and CC preset slots, the slice
// positions of the last save, the break that played (path, content hash, size) and the folders
// recent loads came from. It is opened, used and closed within each call.
//
// The instrument's session calls saveSessionState after slice edits, even slicing, settings changes
// and slot changes, with its settings and a copy of the player's positions. As it opens its slots it
// calls loadSessionState with the current slots, then activeSlotsAtStart with the slots a host
// restored into the processor (if any).
class SessionFile
{
public:
    static constexpr const char* directoryVariable = "VORLO_SESSION_DIR";

    struct ActiveSlots
    {
        int preset = 1;
        int ccPreset = 1;

        bool operator==(const ActiveSlots& other) const
        {
            return preset == other.preset && ccPreset == other.ccPreset;
        }
    };

    // The break that played, as a search for it once it has moved needs it.
    struct Break
    {
        juce::String path;
        juce::String hash;     // empty when unknown
        juce::int64 size = -1; // negative when unknown
    };

    struct State
    {
        std::vector<float> slicePositions; // the player's positions as copied
        int numSlices = 0;                 // n + 1 positions are written
        bool disableTooltips = false;
        ActiveSlots activeSlots;
        Break loadedBreak;
    };

    // What start-up reads back. Slice positions are not among it: a file's slices come from the
    // slice store.
    struct Stored
    {
        bool disableTooltips = false;
        ActiveSlots activeSlots;
        Break loadedBreak;
    };

    static constexpr int maxRecentFolders = 8;

    static juce::File getSessionDirectory();
    static juce::PropertiesFile::Options getPropertiesFileOptions();
    static juce::File getSessionFile();

    // Writes the four keys; the file is rewritten only when a value changed. A malformed file is
    // replaced. False when the file could not be written.
    static bool saveSessionState(const State& state);

    // A missing key, or a missing, unreadable or malformed file, reads as tooltips enabled and the
    // given current slots. Slots are clamped to 1..8.
    static Stored loadSessionState(ActiveSlots current);

    // Slots a host restored into the processor win over the session file's; both clamped to 1..8.
    static ActiveSlots activeSlotsAtStart(const std::optional<ActiveSlots>& fromProcessor,
                                          const Stored& session);

    // Most recent first, without repeats, at most maxRecentFolders. remember puts a folder first.
    static std::vector<juce::File> loadRecentFolders();
    static bool rememberRecentFolder(const juce::File& folder);

    // n + 1 positions with 6 decimals, joined by ",", 0 where the copy holds fewer.
    static juce::String formatSlicePositions(const std::vector<float>& positions, int numSlices);
};
