#pragma once

#include "analysis/PitchPreserveThread.h"
#include "analysis/SampleSettings.h"
#include "engine/AudioInstaller.h"

#include <juce_events/juce_events.h>

#include <functional>
#include <memory>

// Keeps the loaded break at the project tempo without changing its pitch while "pitchPreserve" is
// on: a tempo change settles for 250 ms, then a PitchPreserveThread renders the unstretched audio
// (the player's original buffer) and the render is crossfaded in. Switching the mode off goes back
// to the unstretched audio, also in the middle of a render. A load asks for a render of its own
// audio first (renderForLoad); that render goes back to the load through onLoadRenderFinished.
//
// Message thread only; no Component. Wiring in the instrument's session:
//   - the 33 ms refresh calls poll();
//   - onBufferChanged points the waveform at the player's main buffer and refreshes it;
//   - the PRESERVE button reads "PROCESSING..." while isRendering();
//   - the load controller owns the load side (SampleLoadController).
// Workers are never killed: a replaced worker is asked to exit and destroyed once its render loop
// has seen that (it polls between blocks); a result it had already posted is dropped, and nothing
// arrives once this object is gone.
class PitchPreserveCoordinator : private juce::Timer
{
public:
    static constexpr int debounceMs = 250;
    static constexpr int suppressionReleaseMs = 350;
    // Tempos closer than this (relative) play unstretched: no render.
    static constexpr double sameTempoTolerance = 0.01;
    // A tempo that moved less than this since the last render keeps that render.
    static constexpr float tempoChangeThreshold = 0.1f;

    // A render made for a load, or null when it failed (or was cut short by switching the mode
    // off). Returns true when the load was finished with it.
    using LoadRenderFinished = std::function<bool(juce::int64 requestId, SharedAudioBuffer render)>;

    PitchPreserveCoordinator(AudioInstaller& player, const SampleSettings& settings);
    ~PitchPreserveCoordinator() override;

    std::function<void()> onBufferChanged;
    LoadRenderFinished onLoadRenderFinished;

    // The refresh: mirrors the mode into the player and starts a render when the tempos moved.
    void poll();

    bool isRendering() const noexcept { return renderInProgress; }
    bool isRenderingForLoad() const noexcept { return renderingForLoad; }

    // Both tempos known and at least 1 % apart.
    static bool needsRender(double sourceBpm, double targetBpm) noexcept;

    // Renders audio that is about to be loaded; renders of the current break are called off and new
    // ones held back until the load is finished (the request id is the suppression token).
    void renderForLoad(juce::AudioBuffer<float> audio, double sampleRate, float sourceBpm, float targetBpm,
                       juce::int64 requestId);

    // Stops the debounce and any render (its result is dropped); the suppression stays as it is.
    void cancel();

    void suppressRenders(juce::int64 token);
    // Lifts the suppression 350 ms from now, unless a newer one replaced it meanwhile.
    void scheduleSuppressionRelease(juce::int64 token);
    void releaseSuppression();
    bool rendersSuppressed() const noexcept { return renderSuppressed; }

    // Starts the 250 ms debounce unless it is already running.
    void requestRender();

    void recordRenderedTempi(float sourceBpm, float targetBpm);
    void forgetRenderedTempi() { recordRenderedTempi(0.0f, 0.0f); }
    float getRenderedSourceBpm() const noexcept { return renderedSourceBpm; }
    float getRenderedTargetBpm() const noexcept { return renderedTargetBpm; }

private:
    void timerCallback() override; // the debounce expired
    void startWorker(PitchPreserveThread::Job job);
    void renderFinished(const PitchPreserveResult& result);
    void switchedOff();
    void bufferChanged();

    AudioInstaller& player;
    const SampleSettings& settings;

    std::unique_ptr<PitchPreserveThread> worker;
    std::shared_ptr<PitchPreserveThread::Completion> completion;
    bool renderInProgress = false;
    bool renderingForLoad = false;
    juce::int64 loadRequestId = 0;

    bool renderSuppressed = false;
    juce::int64 suppressionToken = 0;

    float renderedSourceBpm = 0.0f;
    float renderedTargetBpm = 0.0f;

    struct SuppressionReleaseTimer final : juce::Timer
    {
        explicit SuppressionReleaseTimer(PitchPreserveCoordinator& coordinator) : owner(coordinator) {}
        void timerCallback() override;
        PitchPreserveCoordinator& owner;
        juce::int64 token = 0;
    };
    SuppressionReleaseTimer releaseTimer{*this};

    JUCE_DECLARE_WEAK_REFERENCEABLE(PitchPreserveCoordinator)
    JUCE_DECLARE_NON_COPYABLE(PitchPreserveCoordinator)
};
