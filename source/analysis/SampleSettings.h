#pragma once

// The per-sample settings the window's load and pitch-preservation collaborators read and write,
// without knowing the plug-in's parameter tree: the window hands them the host parameters through
// ParameterSampleSettings (processor/), a test may hand them anything.
class SampleSettings
{
public:
    enum class Setting
    {
        sourceBpm,
        targetBpm,
        pitchPreserve,
        playbackMode,
        numSlices,
        sequencerStepDuration
    };

    virtual ~SampleSettings() = default;

    // The real value: a choice gives its index, a switch 0 or 1.
    virtual float value(Setting setting) const = 0;
    bool isOn(Setting setting) const { return value(setting) > 0.5f; }

    // Message thread: sets the real value (clamped to its range) and tells the host.
    virtual void set(Setting setting, float realValue) = 0;
};
