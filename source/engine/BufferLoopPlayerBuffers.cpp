/*
 * Swaps the audio under a voice that may still be sounding. A live swap retires the main buffer
 * under an id of its own, points the heads that read id 0 at that id, pushes the current head
 * among the fading ones and restarts it on the new audio, so that old and new overlap. Retiring
 * has to come first, because the heads need its id. When nothing plays, the restore and render
 * paths just replace the main buffer, while installBuffer swaps without a fade and resets
 * playback.
 */
#include "engine/BufferLoopPlayer.h"

#include <cmath>

// Buffers are immutable and shared: installing audio moves pointers under the lock, and whatever the
// player lets go of is destroyed after unlocking (message thread) or parked in the release pool
// (audio thread).

void BufferLoopPlayer::resetPlayback()
{
    const ChangeGuard hold(*this);
    resetPlaybackStateLocked();
    sequencer.setSkipNextStep(false);
}

// Expects the caller to hold the lock: installBuffer and smoothSwapToNewBuffer reach it from
// inside their own guards. The sequencer's skip flag is not part of this state, so resetPlayback
// clears it separately.
void BufferLoopPlayer::resetPlaybackStateLocked()
{
    voice.reset(stretcher.isEnabled());
    headRateGain = RateGain{};
    // No head reads an alternate buffer any more.
    bank.forgetAlternates();
    stretcher.reset();
    stutter.reset();
}

// Returns the id under which the old main audio stays readable, or 0 when there is nothing to move
// heads onto. Unread alternates are collected before the bank is tested for being full, so audio
// still being heard is cut only when collecting made no room.
int BufferLoopPlayer::retireMainBuffer(SharedBuffer incoming, ReleaseList& released)
{
    bank.collectUnused([this](int id) { return voice.readsBuffer(id); });
    bank.drainPool(released);
    if (bank.isFull())
    {
        // Too many swaps within one fade: the oldest retired audio goes, with the heads still reading it.
        const int oldest = bank.oldestAlternateExcept(voice.current().bufferId);
        if (oldest != 0)
        {
            // The heads go before their buffer; the other way round they would name an id the bank
            // no longer holds. The current head's buffer was excluded from the choice.
            voice.dropFadingReading(oldest);
            bank.dropAlternate(oldest, released);
        }
    }
    return bank.retireMainFor(std::move(incoming), released);
}

void BufferLoopPlayer::smoothSwapToNewBuffer(const juce::AudioBuffer<float>& newAudio,
                                             const SliceInfo& sliceInfo, int sliceIndex, float fraction)
{
    smoothSwapToNewBuffer(std::make_shared<const juce::AudioBuffer<float>>(newAudio), sliceInfo, sliceIndex,
                          fraction);
}

// Starts slice `sliceIndex` of the new audio at `fraction` of its width, and sets the voice
// playing even if it was idle. A null buffer counts as an empty one, which ends in a reset.
void BufferLoopPlayer::smoothSwapToNewBuffer(SharedBuffer newAudio, const SliceInfo& sliceInfo,
                                             int sliceIndex, float fraction)
{
    if (newAudio == nullptr)
        newAudio = std::make_shared<const juce::AudioBuffer<float>>();

    // Everything that may allocate happens before the lock.
    std::vector<float> positions = sliceInfo.positions;
    SliceMap::makeSafe(positions);
    // Fewer than two positions enclose no slice; the player then keeps the map it has.
    const auto newSlices = positions.size() >= 2 ? SliceMap::fromPositions(std::move(positions)) : nullptr;
    auto released = BufferBank::makeReleaseList();

    const ChangeGuard hold(*this);
    const double oldRate = bank.sourceRate();
    auto& head = voice.current();
    // Taken before the old head's multiplier is corrected for its sample rate further down, so the
    // new head gets the uncorrected value.
    const RateGain pushedRateGain{head.rateMultiplier, head.gain};

    const int retiredId = retireMainBuffer(newAudio, released);
    // The flag must be read before it is cleared below: while stretched audio is active, the
    // stored original stays as it is.
    if (!bank.stretchedActive())
        bank.replaceOriginal(newAudio, released);
    bank.setStretchedActive(false);

    if (sliceInfo.sampleRate > 0.0)
        bank.setSourceRate(sliceInfo.sampleRate);
    if (newSlices != nullptr)
    {
        released.push_back(std::move(slices));
        slices = newSlices;
    }

    const int length = bank.mainLength();
    if (length <= 0)
    {
        // Without samples there is no place for a head. The pool is drained after the reset, so
        // anything the reset parks there leaves with `released`.
        resetPlaybackStateLocked();
        bank.drainPool(released);
        return;
    }

    const int index = juce::jlimit(0, juce::jmax(0, numSlicesLocked() - 1), sliceIndex);
    const auto bounds = slices->bounds(index);
    const double width =
        juce::jmax(static_cast<double>(bounds.end) - static_cast<double>(bounds.start), 1e-6);
    const double where =
        std::isfinite(fraction) ? juce::jlimit(0.0, 1.0, static_cast<double>(fraction)) : 0.0;

    if (retiredId != 0)
    {
        // Old heads go on reading the old audio at its own speed.
        const double speedFix = oldRate > 0.0 ? oldRate / bank.sourceRate() : 1.0;
        auto moveOnto = [retiredId, speedFix](PlayHead& h)
        {
            if (h.bufferId != 0)
                return;
            h.bufferId = retiredId;
            h.rateMultiplier = static_cast<float>(h.rateMultiplier * speedFix);
        };
        moveOnto(head);
        voice.forEachFading(moveOnto);
    }

    // Pushed only once it points at the retired audio; earlier, the fading head would read the new
    // buffer under id 0.
    voice.pushFading(head, bank);

    head.begin(bounds.start, bounds.end, reverse, stretcher.isEnabled(), headRateGain);
    // With 48000 samples, a slice from 0.25 to 0.5 and a fraction of 0.5, this is 48000 * (0.25 +
    // 0.25 * 0.5) = 18000.
    head.position = static_cast<double>(length) * (static_cast<double>(bounds.start) + width * where);
    head.bufferId = 0;
    // Written after begin, which was handed headRateGain: across a swap the sounding head's own
    // rate and gain carry on.
    head.rateMultiplier = pushedRateGain.rateMultiplier;
    head.gain = pushedRateGain.gain;
    head.setPan(head.pan);

    voice.setCurrentSlice(index);
    voice.setActiveBounds(bounds);
    voice.setPlaying(true);
    stretcher.reset();
}

// Carries the current head to the same relative place in `incoming`: position 24000 of 48000
// becomes 36000 of 72000. Old length and position are read first, because retiring changes the
// main buffer.
void BufferLoopPlayer::restoreProcedure(SharedBuffer incoming, ReleaseList& released)
{
    auto& head = voice.current();
    const double oldLength = bank.mainLength();
    const double oldPosition = head.position;

    const int retiredId = retireMainBuffer(std::move(incoming), released);
    if (retiredId != 0)
    {
        auto moveOnto = [retiredId](PlayHead& h)
        {
            if (h.bufferId == 0)
                h.bufferId = retiredId;
        };
        moveOnto(head);
        voice.forEachFading(moveOnto);
    }

    voice.pushFading(head, bank);

    const int newLength = bank.mainLength();
    const auto bounds = voice.activeBounds(); // pan and channel gains stay
    head.begin(bounds.start, bounds.end, reverse, stretcher.isEnabled(), headRateGain);
    head.bufferId = 0;
    double position = oldLength > 0.0 ? oldPosition / oldLength * newLength : 0.0;
    // Tested before the clamp, since a NaN passes through the comparisons in jlimit unchanged.
    if (!std::isfinite(position))
        position = 0.0;
    head.position = juce::jlimit(0.0, static_cast<double>(juce::jmax(0, newLength - 1)), position);
    stretcher.restartGrainCounter();
}

void BufferLoopPlayer::restoreOriginalBuffer()
{
    auto released = BufferBank::makeReleaseList();
    const ChangeGuard hold(*this);
    const auto original = bank.originalBuffer();
    if (original->getNumSamples() <= 0)
        return;

    if (bank.mainLength() > 0 && voice.isPlaying())
        restoreProcedure(original, released);
    else
        bank.replaceMain(original, released);
}

// An empty render is ignored, so the present audio plays on. The source rate and the stretched
// flag stay as they were.
void BufferLoopPlayer::installRenderedBuffer(SharedBuffer render)
{
    if (render == nullptr || render->getNumSamples() <= 0)
        return;

    auto released = BufferBank::makeReleaseList();
    const ChangeGuard hold(*this);
    if (bank.mainLength() > 0 && voice.isPlaying())
        restoreProcedure(std::move(render), released);
    else
        bank.replaceMain(std::move(render), released);
}

void BufferLoopPlayer::installBuffer(SharedBuffer audio, double sampleRate)
{
    if (audio == nullptr)
        audio = std::make_shared<const juce::AudioBuffer<float>>();

    auto released = BufferBank::makeReleaseList();
    const ChangeGuard hold(*this);
    // Here the old audio gets no id for heads to fade on, so the playback reset below has to
    // happen under the same lock.
    bank.replaceMain(audio, released);
    if (!bank.stretchedActive())
        bank.replaceOriginal(audio, released);
    bank.setSourceRate(sampleRate);
    bank.setStretchedActive(false);
    resetPlaybackStateLocked();
    bank.drainPool(released);
}

void BufferLoopPlayer::setOriginalBuffer(SharedBuffer audio)
{
    auto released = BufferBank::makeReleaseList();
    const ChangeGuard hold(*this);
    bank.replaceOriginal(std::move(audio), released);
}

// The returned pointer shares ownership, so the caller's audio stays alive even if a swap follows
// right after unlocking.
BufferLoopPlayer::SharedBuffer BufferLoopPlayer::getBuffer() const
{
    const Guard hold(lock);
    return bank.mainBuffer();
}

BufferLoopPlayer::SharedBuffer BufferLoopPlayer::getOriginalBuffer() const
{
    const Guard hold(lock);
    return bank.originalBuffer();
}

int BufferLoopPlayer::getBufferLength() const
{
    const Guard hold(lock);
    return bank.mainLength();
}

double BufferLoopPlayer::getSourceSampleRate() const
{
    const Guard hold(lock);
    return bank.sourceRate();
}

void BufferLoopPlayer::releaseRetiredBuffers()
{
    auto released = BufferBank::makeReleaseList();
    const ChangeGuard hold(*this);
    bank.collectUnused([this](int id) { return voice.readsBuffer(id); });
    bank.drainPool(released);
    // `released` is destroyed after the lock is left (declared before it).
}
