#pragma once

#include "processor/ParameterIds.h"

// What the audio callback's helpers may ask of the plug-in: parameter changes the host hears of
// later (through the queue the message thread drains) and JOLT mode changes. Audio thread only.
class AudioThreadHost
{
public:
    virtual ~AudioThreadHost() = default;

    // The parameter changes when the queue is drained.
    virtual void setParameterDeferred(Param p, float realValue) = 0;
    virtual void setNormalisedDeferred(Param p, float normalisedValue) = 0;
    // The same as one gesture, for changes the user did not make with a control.
    virtual void deferGesture(Param p, float realValue) = 0;
    // The parameter changes at once (this block sees it); the host hears of it later.
    virtual void setParameterNow(Param p, float normalisedValue) = 0;

    virtual void setJoltModeFromAudio(int mode, bool notifyHost) = 0;
    // A new JOLT pattern; a changed sequence length reaches the host through the queue.
    virtual void rerollJoltFromAudio() = 0;
};
