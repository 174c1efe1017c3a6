#pragma once

#include "loading/BreakSearchThread.h"

#include <functional>
#include <memory>
#include <vector>

// Keeps the break whose file has gone (a host restore, the session file or a step through the
// folder named it) and looks for it in the background: at once and without asking in its old
// folder, the folder above it (and so its siblings) and the folders recent loads came from; then
// in whatever folder the user picks. A match is handed to onFound; the owner loads it and calls
// forget() once a break plays again. Message thread only; the search itself runs on a
// BreakSearchThread and can be cancelled at any time.
class MissingBreakFinder
{
public:
    struct Break
    {
        juce::File file;
        juce::String hash;     // empty when unknown: only the name is looked for
        juce::int64 size = -1; // negative when unknown
        // The slices and parameters that play belong to it (a restore brought them) and stay
        // when it is found; otherwise the file's own stored ones come with it.
        bool keepsPlayingState = true;
    };

    enum class Phase
    {
        none,            // nothing is missing
        searchingNearby, // the automatic search
        searchingFolder, // the folder the user picked
        notFound,        // the last search ended without a match (see lastOutcome)
        loading          // a match was handed over
    };

    // Nearby: the old folder's neighbourhood and recent folders; chosen: the user's folder, deeper.
    static BreakSearch::Bounds nearbyBounds() { return {20000, 3, 10.0}; }
    static BreakSearch::Bounds chosenBounds() { return {200000, 12, 30.0}; }

    MissingBreakFinder() = default;
    ~MissingBreakFinder();

    std::function<void(const juce::File& match, const Break& missing)> onFound;
    std::function<void()> onChanged;
    // Folders recent loads came from, most recent first.
    std::function<std::vector<juce::File>()> recentFolders;

    // Starts the automatic search for it, replacing whatever was missing before.
    void breakIsMissing(const Break& missing);
    // Searches folder and its sub-folders instead; nothing when no break is missing.
    void locate(const juce::File& folder);
    // Stops a search; the break stays missing.
    void cancel();
    // A break plays again: nothing is missing any more.
    void forget();
    // The match could not be loaded after all.
    void matchFailed();

    bool isMissing() const noexcept { return phase != Phase::none; }
    Phase getPhase() const noexcept { return phase; }
    const Break& getMissingBreak() const noexcept { return missing; }
    const juce::File& getChosenFolder() const noexcept { return chosenFolder; }
    const BreakSearch::Outcome& getLastOutcome() const noexcept { return lastOutcome; }

    // Where the automatic search looks, in order: the old folder, the one above it (its siblings
    // are reached from there; never the file system's root) and the recent folders.
    static std::vector<juce::File> nearbyFolders(const juce::File& oldFile,
                                                 const std::vector<juce::File>& recent);

    // Tests tighten the bounds.
    void setBounds(BreakSearch::Bounds nearby, BreakSearch::Bounds chosen);

private:
    void start(std::vector<juce::File> folders, BreakSearch::Bounds bounds, Phase searching);
    void finished(juce::int64 searchId, const BreakSearch::Outcome& outcome);
    void changed();

    Break missing;
    Phase phase = Phase::none;
    juce::File chosenFolder;
    BreakSearch::Outcome lastOutcome;
    BreakSearch::Bounds nearby = nearbyBounds();
    BreakSearch::Bounds chosen = chosenBounds();
    std::unique_ptr<BreakSearchThread> worker;
    juce::int64 searchId = 0;

    JUCE_DECLARE_WEAK_REFERENCEABLE(MissingBreakFinder)
    JUCE_DECLARE_NON_COPYABLE(MissingBreakFinder)
};
