#pragma once

#include "engine/PlayerView.h"

#include <cstdint>
#include <random>
#include <type_traits>

// Rendering, for the processor only, on the audio thread: the block's settings, the sequencer's
// drives (host transport, MIDI clock), notes, and the block itself. Nothing here allocates.
class PlayerRenderer : public virtual PlayerView
{
public:
    // Device rate and crossfade lengths (not on the audio thread).
    virtual void prepare(double sampleRate, int maximumBlockSize) = 0;
    // Silences without touching settings.
    virtual void releaseResources() = 0;
    // Silences and clears all playback state; settings stay.
    virtual void resetPlayback() = 0;

    // Adds one block of output into `output`. The range form renders only [startSample,
    // startSample + numSamples), so a caller can split a block at events (MIDI notes, clock steps).
    virtual void processBlock(juce::AudioBuffer<float>& output) = 0;
    virtual void processBlock(juce::AudioBuffer<float>& output, int startSample, int numSamples) = 0;

    virtual void applyVoiceSettings(const VoiceSettings& settings) = 0;
    virtual void applySequencerAndEffectSettings(const SequencerSettings& sequencer,
                                                 const EffectSettings& effects) = 0;
    virtual void setTargetBpm(float bpm) = 0;

    // Notes: a forced trigger restarts, a note-off in "note on + off" mode fades the voice out.
    virtual void triggerSlice(int sliceIndex, bool forceRestart) = 0;
    virtual void releaseNote() = 0;

    virtual void setSequencerEnabled(bool enabled, bool resetPosition) = 0;
    virtual void setSyncFlags(bool hostSyncActive, bool externalClockActive) = 0;
    virtual void advanceSequencerStep() = 0;
    virtual void triggerSequencerStepAtIndex(int step) = 0;
    virtual int getCurrentStep() const = 0;
    // A JOLT pattern: the step order (used or not) and the step count, as they are.
    virtual void installStepOrder(const int* order, int count, bool useOrder, int numSteps) = 0;
    // A jump of the break effects: added once to the next step's slice.
    virtual void setPendingStepOffset(int offset) = 0;
    // True once for every step that chose a slice since the last call.
    virtual bool consumeStepFired() = 0;
    // Whole samples until the internal clock's next step (0: due at the next rendered sample); -1
    // while the clock does not run. A caller that splits its block there sees each step fire at the
    // start of a render call.
    virtual int samplesUntilNextInternalStep() const = 0;
    virtual bool drawsWithReplacement() const = 0;
    virtual void seedRandom(std::uint32_t seed) = 0;
    // Runs `draw(generator)` with the player's random generator, under its lock.
    template <typename Draw> void drawRandom(Draw&& draw)
    {
        using Callable = std::remove_reference_t<Draw>;
        drawWithGenerator([](std::mt19937& generator, void* context)
                          { (*static_cast<Callable*>(context))(generator); },
                          const_cast<void*>(static_cast<const void*>(&draw)));
    }

    virtual bool isStutterActive() const = 0;
    // The requested stutter played all its repeats (the processor switches the request off).
    virtual bool isStutterFinished() const = 0;

protected:
    ~PlayerRenderer() = default;
    virtual void drawWithGenerator(void (*draw)(std::mt19937&, void*), void* context) = 0;
};
