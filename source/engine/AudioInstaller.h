#pragma once

#include "engine/SliceControl.h"

// Installing audio, from the message thread: loads, pitch-preserved renders, the way back to the
// original. The caller owns and prepared every buffer; only ownership changes under the lock, and
// what the player lets go of is freed outside it.
class AudioInstaller : public virtual SliceControl
{
public:
    // Installs new audio with a crossfade at the given slice and fraction.
    virtual void smoothSwapToNewBuffer(SharedAudioBuffer newAudio, const SliceInfo& sliceInfo, int sliceIndex,
                                       float fraction) = 0;
    virtual void restoreOriginalBuffer() = 0;
    // A pitch-preserved render: crossfaded while playing, plainly otherwise. The slice map,
    // original buffer and source rate stay.
    virtual void installRenderedBuffer(SharedAudioBuffer render) = 0;
    // A new file while nothing plays (or a state restore): clears every playback runtime state.
    virtual void installBuffer(SharedAudioBuffer audio, double sampleRate) = 0;
    virtual void setOriginalBuffer(SharedAudioBuffer audio) = 0;
    // Pitch-preserve mode: the main buffer holds a render at the target tempo (tempo ratio 1).
    virtual void setStretchedBufferActive(bool active) = 0;
    // Silences and clears all playback state; settings stay.
    virtual void resetPlayback() = 0;
    // Frees what the audio thread has let go of. Call regularly.
    virtual void releaseRetiredBuffers() = 0;

protected:
    ~AudioInstaller() = default;
};
