/*
 * Adapts the sample settings interface to the host parameters by mapping each setting to a Param
 * and forwarding through ParameterHandles, so writes are clamped, drop non-finite values and
 * notify the host.
 */
#pragma once

#include "analysis/SampleSettings.h"
#include "processor/ParameterHandles.h"

// The window's collaborators' sample settings, read from and written to the host parameters.
class ParameterSampleSettings final : public SampleSettings
{
public:
    explicit ParameterSampleSettings(const ParameterHandles& handles) : parameters(handles) {}

    float value(Setting setting) const override { return parameters.value(toParam(setting)); }
    void set(Setting setting, float realValue) override
    {
        parameters.setNotifyingHost(toParam(setting), realValue);
    }

    static Param toParam(Setting setting) noexcept
    {
        switch (setting)
        {
            case Setting::sourceBpm:
                return Param::sourceBPM;
            case Setting::targetBpm:
                return Param::targetBPM;
            case Setting::pitchPreserve:
                return Param::pitchPreserve;
            case Setting::playbackMode:
                return Param::playbackMode;
            case Setting::numSlices:
                return Param::numSlices;
            case Setting::sequencerStepDuration:
                return Param::sequencerStepDuration;
        }
        // A setting without a case above resolves to the sample tempo, so a new one needs its own
        // case.
        return Param::sourceBPM;
    }

private:
    // Held by reference: the handles must outlive this object.
    const ParameterHandles& parameters;
};
