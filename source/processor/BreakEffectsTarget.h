#pragma once

#include "processor/BreakEffects.h"

class VorloAudioProcessor;

// The processor's parameters and player as the BREAK dice see them.
class BreakEffectsTarget : public BreakEffects::Target
{
public:
    explicit BreakEffectsTarget(VorloAudioProcessor& owner) : processor(owner) {}

    float value(Param p) const override;
    void setNow(Param p, float normalisedValue) override;
    void setDeferred(Param p, float realValue) override;
    int numSlices() const override;
    void setPendingStepOffset(int offset) override;
    double currentSliceMilliseconds() const override;
    void rerollJolt() override;

private:
    VorloAudioProcessor& processor;
};
