/*
 * Adapter that lets the BREAK dice read parameters and slice data directly, while parameter writes
 * and JOLT mode updates go out through the audio thread host.
 */
#pragma once

#include "processor/BreakEffects.h"

class AudioThreadHost;
class PlayerRenderer;
class JoltModeController;
class ParameterHandles;

// The processor's parameters and player as the BREAK dice see them.
class BreakEffectsTarget : public BreakEffects::Target
{
public:
    BreakEffectsTarget(const ParameterHandles& parametersIn, PlayerRenderer& playerIn,
                       JoltModeController& joltIn, AudioThreadHost& hostIn)
        : parameters(parametersIn), player(playerIn), jolt(joltIn), host(hostIn)
    {
    }

    float value(Param p) const override;
    void setNow(Param p, float normalisedValue) override;
    // Despite the name, applies at once: the real value is normalised and set as setNow does; a
    // parameter without a handle is skipped.
    void setDeferred(Param p, float realValue) override;
    int numSlices() const override;
    void setPendingStepOffset(int offset) override;
    double currentSliceMilliseconds() const override;
    // Draws twice when the sequence was empty beforehand, then hands the host the current JOLT
    // mode.
    void rerollJolt() override;

private:
    // Held by reference, so all four must outlive this object.
    const ParameterHandles& parameters;
    PlayerRenderer& player;
    JoltModeController& jolt;
    AudioThreadHost& host;
};
