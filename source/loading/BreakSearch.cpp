/*
 * Finds a lost audio file in two phases. The walk takes folders from a queue, lists each one and
 * sorts its entries: sub-folders join the queue, a name match ends a search that has no hash, and
 * with a hash the plausible files are only set aside. Hashing starts after the walk, so the
 * likeliest file can go first. All steps share one Outcome and the cutShort flag, from which the
 * end state is chosen last.
 */
#include "loading/BreakSearch.h"

#include "loading/AudioFileTypes.h"
#include "loading/SlicePersistence.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <deque>
#include <set>
#include <utility>

namespace
{
using Outcome = BreakSearch::Outcome;
using End = BreakSearch::End;

struct Folder
{
    juce::String path;
    int depth = 0;
};

struct Candidate
{
    juce::File file;
    bool sameName = false;
};

class Walk
{
public:
    Walk(const BreakSearch::Target& t, const BreakSearch::Bounds& b, const BreakSearch::StopCheck& stop)
        : target(t), bounds(b), shouldStop(stop), started(juce::Time::getMillisecondCounterHiRes())
    {
    }

    Outcome run(const std::vector<juce::File>& roots)
    {
        for (const auto& root : roots)
            enqueue(root.getFullPathName(), 0);

        while (!queue.empty() && !found())
        {
            if (mustStop())
                break;
            // Copied, because pop_front destroys the element and reading the folder pushes new
            // ones.
            const auto folder = queue.front();
            queue.pop_front();
            read(folder);
        }
        if (!found() && byHash())
            hashCandidates();

        // A match outranks everything else: it counts as found even if a bound ended the walk or
        // the caller cancels meanwhile.
        if (found())
            outcome.end = End::found;
        else if (cancelled())
            outcome.end = End::cancelled;
        else
            outcome.end = cutShort ? End::boundReached : End::nothingMatched;
        return outcome;
    }

private:
    bool byHash() const { return target.contentHash.isNotEmpty(); }

    bool found() const { return outcome.found != juce::File(); }
    bool cancelled() const { return shouldStop && shouldStop(); }

    bool timedOut() const
    {
        return (juce::Time::getMillisecondCounterHiRes() - started) > bounds.maxSeconds * 1000.0;
    }

    // Asked with work still to do: a bound that ends it leaves the search short of its folders.
    bool mustStop()
    {
        if (cancelled())
            return true;
        // Tested before an entry is counted: with maxEntries 20000 the 20000th entry is still
        // considered, and the next one, or a folder still queued, sets cutShort.
        if (timedOut() || outcome.entriesRead >= bounds.maxEntries)
            cutShort = true;
        return cutShort;
    }

    // A folder reached twice (a link back up, two roots that overlap) is read once.
    void enqueue(const juce::String& path, int depth)
    {
        struct stat info
        {
        };
        if (::stat(path.toRawUTF8(), &info) != 0 || !S_ISDIR(info.st_mode))
            return;
        // Device and inode identify the folder itself, whatever path led to it. The queue is first
        // in, first out, so the first arrival is also the shallowest and dropping later ones loses
        // no sub-folders.
        if (!visited.insert({info.st_dev, info.st_ino}).second)
            return;
        if (depth > bounds.maxDepth)
        {
            cutShort = true;
            return;
        }
        queue.push_back({path, depth});
    }

    void read(const Folder& folder)
    {
        DIR* dir = ::opendir(folder.path.toRawUTF8());
        if (dir == nullptr)
        {
            // Counted but not fatal; the walk goes on with the next folder.
            ++outcome.unreadableFolders;
            return;
        }
        outcome.deepestLevel = juce::jmax(outcome.deepestLevel, folder.depth);
        const auto prefix = folder.path.endsWithChar('/') ? folder.path : folder.path + "/";
        while (const auto* entry = ::readdir(dir))
        {
            const juce::String name = juce::CharPointer_UTF8(entry->d_name);
            if (name.startsWithChar('.'))
                continue; // ".", "..", and hidden entries such as caches and version control
            // Leaves the loop rather than the method, so that closedir still runs.
            if (mustStop())
                break;
            ++outcome.entriesRead;
            consider(prefix + name, name, folder.depth);
            if (found())
                break;
        }
        ::closedir(dir);
    }

    void consider(const juce::String& path, const juce::String& name, int depth)
    {
        // stat follows links, so a linked folder is walked and a linked file is judged by its
        // target's type and size.
        struct stat info
        {
        };
        if (::stat(path.toRawUTF8(), &info) != 0)
            return; // a dangling link, or gone since the listing
        if (S_ISDIR(info.st_mode))
        {
            enqueue(path, depth + 1);
            return;
        }
        if (!S_ISREG(info.st_mode))
            return;
        const juce::File file(path);
        if (!AudioFileTypes::hasAudioExtension(file))
            return;

        const bool sameName = name == target.fileName;
        // An unknown size (-1) lets every file pass; a known one rules files out without opening
        // them.
        const bool sameSize = target.size < 0 || static_cast<juce::int64>(info.st_size) == target.size;
        if (!sameSize)
            return;
        if (byHash())
        {
            // With a hash but no size, only files of the same name qualify; otherwise every audio
            // file met would have to be hashed.
            if (target.size >= 0 || sameName)
                candidates.push_back({file, sameName});
        }
        else if (sameName)
        {
            outcome.found = file;
        }
    }

    // The same name first: a break moved with its name is the common case and costs one hash. The
    // entry bound ends the walk, not the hashing of what it found.
    void hashCandidates()
    {
        // Stable, so walk order holds within each group: a, B, c with only B of the same name
        // becomes B, a, c.
        std::stable_partition(candidates.begin(), candidates.end(),
                              [](const Candidate& c) { return c.sameName; });
        const auto stop = [this] { return cancelled() || timedOut(); };
        for (const auto& candidate : candidates)
        {
            if (cancelled())
                return;
            if (timedOut())
            {
                cutShort = true;
                return;
            }
            ++outcome.filesHashed;
            if (SlicePersistence::computeFileHash(candidate.file, stop) == target.contentHash)
            {
                outcome.found = candidate.file;
                return;
            }
        }
    }

    // References to the caller's arguments: a Walk must not outlive the call that made it.
    const BreakSearch::Target& target;
    const BreakSearch::Bounds& bounds;
    const BreakSearch::StopCheck& shouldStop;
    const double started;
    std::deque<Folder> queue;
    std::set<std::pair<dev_t, ino_t>> visited;
    std::vector<Candidate> candidates;
    Outcome outcome;
    bool cutShort = false;
};
} // namespace

BreakSearch::Outcome BreakSearch::run(const Target& target, const std::vector<juce::File>& folders,
                                      const Bounds& bounds, const StopCheck& shouldStop)
{
    // With neither name nor hash nothing could match, so the default outcome, nothingMatched, is
    // returned without touching the disk.
    if (target.fileName.isEmpty() && target.contentHash.isEmpty())
        return {};
    return Walk(target, bounds, shouldStop).run(folders);
}
