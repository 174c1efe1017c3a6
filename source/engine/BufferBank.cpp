/*
 * Swaps the shared audio buffers without dropping a last reference on the spot: a replaced buffer
 * moves into the caller's release list, becomes an alternate under a new id, or goes to the pool.
 * An empty buffer stands in for null input, so mainLength() can read main without a check.
 */
#include "engine/BufferBank.h"

#include <cmath>

BufferBank::BufferBank() : main(std::make_shared<const juce::AudioBuffer<float>>()), original(main) {}

void BufferBank::setSourceRate(double rate) noexcept
{
    if (rate > 0.0 && std::isfinite(rate))
        sourceSampleRate = rate;
}

ReleaseList BufferBank::makeReleaseList()
{
    ReleaseList list;
    // Reserves for a full pool, all alternates and a few replaced buffers, to keep push_back from
    // allocating under the lock.
    list.reserve(ReleasePool::capacity + maxAlternateBuffers + 8);
    return list;
}

void BufferBank::replaceMain(SharedAudioBuffer audio, ReleaseList& released)
{
    if (audio == nullptr)
        audio = std::make_shared<const juce::AudioBuffer<float>>();
    released.push_back(std::move(main));
    main = std::move(audio);
}

void BufferBank::replaceOriginal(SharedAudioBuffer audio, ReleaseList& released)
{
    if (audio == nullptr)
        audio = std::make_shared<const juce::AudioBuffer<float>>();
    released.push_back(std::move(original));
    original = std::move(audio);
}

int BufferBank::retireMainFor(SharedAudioBuffer incoming, ReleaseList& released)
{
    if (incoming == nullptr)
        incoming = std::make_shared<const juce::AudioBuffer<float>>();
    const int id = nextAlternateId++;
    if (main->getNumSamples() <= 0 || isFull())
    {
        released.push_back(std::move(main));
        main = std::move(incoming);
        return 0;
    }
    auto& entry = alternates[static_cast<size_t>(numAlternates++)];
    entry.buffer = std::move(main);
    // The alternate keeps the rate in force when it retired, since setSourceRate() may change the
    // bank's rate for the next main buffer.
    entry.sampleRate = sourceSampleRate;
    entry.id = id;
    main = std::move(incoming);
    return id;
}

int BufferBank::oldestAlternateExcept(int keepId) const noexcept
{
    // Entries are appended and removals keep their order, so the first match is the oldest.
    for (int i = 0; i < numAlternates; ++i)
        if (alternates[static_cast<size_t>(i)].id != keepId)
            return alternates[static_cast<size_t>(i)].id;
    return 0;
}

void BufferBank::dropAlternate(int bufferId, ReleaseList& released)
{
    removeAlternatesIf(
        [&](AlternateBufferEntry& entry)
        {
            if (entry.id != bufferId)
                return false;
            released.push_back(std::move(entry.buffer));
            return true;
        });
}

void BufferBank::forgetAlternates() noexcept
{
    collectUnused([](int) { return false; });
    // Left over only if the pool was full; an id of -1 never matches a head.
    for (int i = 0; i < numAlternates; ++i)
        alternates[static_cast<size_t>(i)].id = -1;
    // Ids can restart because leftover entries now carry -1 and cannot match a new one.
    nextAlternateId = 1;
}
