#pragma once

#include <random>
#include <vector>

// The long random slice sequence behind the JOLT patterns. Pattern "k" plays its first k entries,
// so growing the pattern keeps the steps already heard.
//
// Storage is sized once at construction; regenerating never allocates, so it can run on the audio
// thread. Not thread-safe on its own; the owner guards an instance.
class JoltSequencer
{
public:
    static constexpr int minimumLength = 128;
    // Slice counts beyond this are drawn with replacement into a sequence of this length.
    static constexpr int capacity = 16384;

    JoltSequencer();

    // Draws a new sequence of max(numSlices, 128) entries; empty when numSlices <= 0. Without
    // replacement every run of numSlices entries from the start is a permutation of all slices.
    void regenerate(std::mt19937& rng, int numSlices, bool withReplacement) noexcept;
    void clear() noexcept { entries.clear(); }
    // Takes a copy of another sequence, cut to the capacity (allocates: not on the audio thread).
    void assign(const std::vector<int>& other);
    // Exchanges contents and storage (no allocation).
    void swap(JoltSequencer& other) noexcept
    {
        entries.swap(other.entries);
        deck.swap(other.deck);
    }

    bool empty() const noexcept { return entries.empty(); }
    int size() const noexcept { return static_cast<int>(entries.size()); }
    int operator[](int index) const noexcept { return entries[static_cast<size_t>(index)]; }

    // True when there is no sequence, or it was drawn for far fewer slices than numSlices.
    bool needsRegenerationFor(int numSlices) const noexcept;

    // Writes the first `steps` entries (cycling when shorter), clamped to valid slice indices.
    void fillPattern(int steps, int numSlices, int* order) const noexcept;

private:
    std::vector<int> entries;
    std::vector<int> deck;
};
