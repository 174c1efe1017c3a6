/*
 * Runs one search at a time for a missing break and turns its result into a phase the owner can
 * show. breakIsMissing() and locate() both go through start(), which retires the previous worker
 * and gives the new search its own number. finished() accepts a result only when it carries the
 * current number; cancel() and forget() raise the number too, so a result already on its way is
 * dropped. State is updated before onChanged or onFound is called, so those callbacks see the new
 * phase.
 */
#include "processor/MissingBreakFinder.h"

#include <algorithm>

MissingBreakFinder::~MissingBreakFinder()
{
    BreakSearchThread::retire(std::move(worker));
}

// For /music/breaks/a.wav the list starts with /music/breaks and /music, then takes the recent
// folders not yet in it.
std::vector<juce::File> MissingBreakFinder::nearbyFolders(const juce::File& oldFile,
                                                          const std::vector<juce::File>& recent)
{
    std::vector<juce::File> folders;
    const auto add = [&folders](const juce::File& folder)
    {
        // The root is its own parent, which is how it is recognised and left out; otherwise a file
        // near the top would set off a search of the whole disk.
        if (folder != juce::File() && folder.getParentDirectory() != folder &&
            std::find(folders.begin(), folders.end(), folder) == folders.end())
            folders.push_back(folder);
    };
    const auto oldFolder = oldFile.getParentDirectory();
    add(oldFolder);
    add(oldFolder.getParentDirectory());
    for (const auto& folder : recent)
        add(folder);
    return folders;
}

// Applies from the next search on.
void MissingBreakFinder::setBounds(BreakSearch::Bounds nearbySearch, BreakSearch::Bounds chosenSearch)
{
    nearby = nearbySearch;
    chosen = chosenSearch;
}

void MissingBreakFinder::breakIsMissing(const Break& gone)
{
    // Stored before start(), which builds the search target from it.
    missing = gone;
    chosenFolder = juce::File();
    start(nearbyFolders(gone.file, recentFolders ? recentFolders() : std::vector<juce::File>()), nearby,
          Phase::searchingNearby);
}

// Allowed in every phase but none, so it also replaces a search still running or a match being
// loaded.
void MissingBreakFinder::locate(const juce::File& folder)
{
    if (!isMissing() || folder == juce::File())
        return;
    chosenFolder = folder;
    start({folder}, chosen, Phase::searchingFolder);
}

void MissingBreakFinder::start(std::vector<juce::File> folders, BreakSearch::Bounds bounds, Phase searching)
{
    BreakSearchThread::retire(std::move(worker));
    const auto id = ++searchId;
    lastOutcome = {};
    phase = searching;
    BreakSearch::Target target{missing.file.getFileName(), missing.hash, missing.size};
    // The callback may arrive after this object has gone; the weak reference is null by then and
    // the result is ignored.
    juce::WeakReference<MissingBreakFinder> self(this);
    worker = std::make_unique<BreakSearchThread>(std::move(target), std::move(folders), bounds,
                                                 [self, id](const BreakSearch::Outcome& outcome)
                                                 {
                                                     if (auto* finder = self.get())
                                                         finder->finished(id, outcome);
                                                 });
    worker->startThread(juce::Thread::Priority::low);
    changed();
}

void MissingBreakFinder::finished(juce::int64 id, const BreakSearch::Outcome& outcome)
{
    if (id != searchId || !isMissing())
        return;
    BreakSearchThread::retire(std::move(worker));
    lastOutcome = outcome;
    if (outcome.end != BreakSearch::End::found)
    {
        phase = Phase::notFound;
        changed();
        return;
    }
    // Set before onFound, because matchFailed() is ignored in any other phase and the owner may
    // call it from inside the callback.
    phase = Phase::loading;
    changed();
    if (onFound)
        onFound(outcome.found, missing);
}

// Has no effect once a match was handed over: loading is ended by forget() or matchFailed().
void MissingBreakFinder::cancel()
{
    if (phase != Phase::searchingNearby && phase != Phase::searchingFolder)
        return;
    BreakSearchThread::retire(std::move(worker));
    ++searchId;
    lastOutcome = {};
    lastOutcome.end = BreakSearch::End::cancelled;
    phase = Phase::notFound;
    changed();
}

void MissingBreakFinder::forget()
{
    BreakSearchThread::retire(std::move(worker));
    ++searchId;
    // Read before the phase is reset, so listeners hear of it only if something was missing.
    const bool was = isMissing();
    missing = {};
    chosenFolder = juce::File();
    lastOutcome = {};
    phase = Phase::none;
    if (was)
        changed();
}

void MissingBreakFinder::matchFailed()
{
    if (phase != Phase::loading)
        return;
    // Replaces only how the search ended; the other details of the outcome stay.
    lastOutcome.end = BreakSearch::End::nothingMatched;
    phase = Phase::notFound;
    changed();
}

void MissingBreakFinder::changed()
{
    if (onChanged)
        onChanged();
}
