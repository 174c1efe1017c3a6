#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <vector>

// Looks for a break whose file has gone, by what is known of it: with its content hash, a file of
// the old size whose content hashes the same (under any name); without one, a file of the same
// name (and size, when known). Walks the given folders and their sub-folders breadth first, each
// folder once however links reach it, and stops at the first match or at a bound. Any thread; it
// reads the file system and nothing else.
class BreakSearch
{
public:
    struct Target
    {
        juce::String fileName;
        juce::String contentHash; // empty: only the name is known
        juce::int64 size = -1;    // negative: unknown
    };

    struct Bounds
    {
        int maxEntries = 20000; // directory entries read, over all folders
        int maxDepth = 4;       // levels of sub-folders below each folder given
        double maxSeconds = 10.0;
    };

    enum class End
    {
        found,
        nothingMatched, // every folder within the bounds was read
        boundReached,   // stopped at a bound before reading everything
        cancelled
    };

    struct Outcome
    {
        End end = End::nothingMatched;
        juce::File found;
        int entriesRead = 0;
        int filesHashed = 0;
        int unreadableFolders = 0;
        int deepestLevel = 0;
    };

    using StopCheck = std::function<bool()>;

    static Outcome run(const Target& target, const std::vector<juce::File>& folders, const Bounds& bounds,
                       const StopCheck& shouldStop = {});
};
