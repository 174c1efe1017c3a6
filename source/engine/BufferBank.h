#pragma once

#include "engine/PlayHead.h"
#include "engine/ReleasePool.h"

#include <array>

// The audio the player reads: the main buffer, the file's unstretched original, and the retired
// main buffers that fading heads still read (alternates, found by id). Buffers are immutable and
// shared; whatever the bank lets go of on the audio thread waits in its release pool.
class BufferBank
{
public:
    struct AlternateBufferEntry
    {
        SharedAudioBuffer buffer;
        double sampleRate = 44100.0;
        int id = 0;
    };

    static constexpr int maxAlternateBuffers = 16;

    BufferBank();

    struct State
    {
        int length = 0; // of the main buffer
        double sourceSampleRate = 0.0;
        bool stretchedActive = false;
        int alternates = 0;
        std::array<int, maxAlternateBuffers> alternateIds{};
    };
    State state() const noexcept
    {
        State s{mainLength(), sourceSampleRate, stretched, numAlternates, {}};
        for (int i = 0; i < numAlternates; ++i)
            s.alternateIds[static_cast<size_t>(i)] = alternates[static_cast<size_t>(i)].id;
        return s;
    }

    const juce::AudioBuffer<float>* find(int bufferId) const noexcept
    {
        if (bufferId == 0)
            return main.get();
        for (int i = 0; i < numAlternates; ++i)
            if (alternates[static_cast<size_t>(i)].id == bufferId)
                return alternates[static_cast<size_t>(i)].buffer.get();
        return nullptr;
    }

    int mainLength() const noexcept { return main->getNumSamples(); }
    const SharedAudioBuffer& mainBuffer() const noexcept { return main; }
    const SharedAudioBuffer& originalBuffer() const noexcept { return original; }
    int alternateCount() const noexcept { return numAlternates; }
    int alternateId(int index) const noexcept { return alternates[static_cast<size_t>(index)].id; }

    double sourceRate() const noexcept { return sourceSampleRate; }
    // Positive finite rates only; anything else keeps the current one.
    void setSourceRate(double rate) noexcept;

    // The main buffer holds (or is about to hold) a render at the target tempo.
    bool stretchedActive() const noexcept { return stretched; }
    void setStretchedActive(bool active) noexcept { stretched = active; }

    //==============================================================================================
    // Message thread, under the player's lock; `released` was reserved before locking.

    void replaceMain(SharedAudioBuffer audio, ReleaseList& released);
    void replaceOriginal(SharedAudioBuffer audio, ReleaseList& released);
    // Moves the main buffer into the alternates and installs `incoming`. Returns the retired
    // buffer's id, or 0 when it was empty (not kept; its id is used up anyway) or there was no room.
    int retireMainFor(SharedAudioBuffer incoming, ReleaseList& released);
    bool isFull() const noexcept { return numAlternates >= maxAlternateBuffers; }
    // The oldest alternate other than `keepId`; 0 when there is none.
    int oldestAlternateExcept(int keepId) const noexcept;
    void dropAlternate(int bufferId, ReleaseList& released);
    void drainPool(ReleaseList& released) noexcept { pool.moveAllInto(released); }
    static ReleaseList makeReleaseList();

    //==============================================================================================
    // Audio thread

    // Moves every alternate that `inUse(id)` denies into the release pool (kept while it is full).
    template <typename InUse> void collectUnused(InUse&& inUse) noexcept
    {
        removeAlternatesIf([&](AlternateBufferEntry& entry)
                           { return !inUse(entry.id) && pool.add(entry.buffer); });
    }

    // No head reads an alternate any more: all go to the pool and ids start again at 1.
    void forgetAlternates() noexcept;
    // Keeps something alive until the next release on another thread; false when the pool is full.
    template <typename T> bool park(std::shared_ptr<T>& item) noexcept { return pool.add(item); }

private:
    // Removes (in order) the entries for which `release(entry)` took the buffer.
    template <typename Release> void removeAlternatesIf(Release&& release) noexcept
    {
        int kept = 0;
        for (int i = 0; i < numAlternates; ++i)
        {
            auto& entry = alternates[static_cast<size_t>(i)];
            if (release(entry))
                continue;
            if (kept != i)
                alternates[static_cast<size_t>(kept)] = std::move(entry);
            ++kept;
        }
        for (int i = kept; i < numAlternates; ++i)
            alternates[static_cast<size_t>(i)] = {};
        numAlternates = kept;
    }

    SharedAudioBuffer main;
    SharedAudioBuffer original;
    double sourceSampleRate = 44100.0;
    bool stretched = false;

    std::array<AlternateBufferEntry, maxAlternateBuffers> alternates;
    int numAlternates = 0;
    int nextAlternateId = 1;
    ReleasePool pool;
};
