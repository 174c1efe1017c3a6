/*
 * Builds the random slice sequence and cuts patterns from it. Drawing fills entries either
 * independently or from a reshuffled deck, and reading clamps to the current slice count, so a
 * sequence drawn for another count stays usable.
 */
#include "processor/JoltSequencer.h"

#include <algorithm>

JoltSequencer::JoltSequencer()
{
    entries.reserve(static_cast<size_t>(capacity));
    deck.reserve(static_cast<size_t>(capacity));
}

void JoltSequencer::regenerate(std::mt19937& rng, int numSlices, bool withReplacement) noexcept
{
    entries.clear();
    if (numSlices <= 0)
        return;

    const auto length = static_cast<size_t>(std::min(std::max(numSlices, minimumLength), capacity));

    if (withReplacement || numSlices > capacity)
    {
        std::uniform_int_distribution<int> draw(0, numSlices - 1);
        while (entries.size() < length)
            entries.push_back(draw(rng));
        return;
    }

    // Stays within the reserved storage, because counts above capacity took the branch above.
    deck.resize(static_cast<size_t>(numSlices));
    for (int i = 0; i < numSlices; ++i)
        deck[static_cast<size_t>(i)] = i;

    // With 5 slices, 25 whole shuffles give 125 entries and the last one adds 3 to reach 128.
    while (entries.size() < length)
    {
        std::shuffle(deck.begin(), deck.end(), rng);
        const auto take = std::min(deck.size(), length - entries.size());
        entries.insert(entries.end(), deck.begin(), deck.begin() + static_cast<std::ptrdiff_t>(take));
    }
}

bool JoltSequencer::needsRegenerationFor(int numSlices) const noexcept
{
    if (entries.empty())
        return true;
    if (numSlices <= 8)
        return false;
    // For 16 slices, a largest entry of 7 is stale and 8 is not. Sequences drawn for more slices
    // pass.
    const int largest = *std::max_element(entries.begin(), entries.end());
    return largest < numSlices / 2;
}

void JoltSequencer::fillPattern(int steps, int numSlices, int* order) const noexcept
{
    const int length = size();
    for (int j = 0; j < steps; ++j)
    {
        const int entry = length > 0 ? entries[static_cast<size_t>(j % length)] : 0;
        // The inner max keeps the bounds valid when there are no slices.
        order[j] = std::clamp(entry, 0, std::max(0, numSlices - 1));
    }
}

void JoltSequencer::assign(const std::vector<int>& other)
{
    const auto count = std::min(other.size(), static_cast<size_t>(capacity));
    entries.assign(other.begin(), other.begin() + static_cast<std::ptrdiff_t>(count));
}
