/*
 * Decides when the break must be time-stretched, runs at most one PitchPreserveThread for it and
 * hands the outcome to the player or to a waiting load. poll() compares the settings with the
 * player and the last recorded tempos and arms the debounce timer, timerCallback() starts the
 * worker, and renderFinished() takes its result. A load enters through renderForLoad() instead and
 * skips the debounce. renderInProgress, renderingForLoad and loadRequestId tell which render is
 * awaited, so they must change together with the worker.
 */
#include "analysis/PitchPreserveCoordinator.h"

#include <cmath>

PitchPreserveCoordinator::PitchPreserveCoordinator(AudioInstaller& p, const SampleSettings& s)
    : player(p), settings(s)
{
    completion = std::make_shared<PitchPreserveThread::Completion>([this](const PitchPreserveResult& result)
                                                                   { renderFinished(result); });
}

PitchPreserveCoordinator::~PitchPreserveCoordinator()
{
    stopTimer();
    completion.reset(); // a result already posted finds no one
    worker.reset();
}

bool PitchPreserveCoordinator::needsRender(double sourceBpm, double targetBpm) noexcept
{
    if (!(sourceBpm > 0.0) || !(targetBpm > 0.0))
        return false;
    return std::abs(sourceBpm / targetBpm - 1.0) >= sameTempoTolerance;
}

void PitchPreserveCoordinator::poll()
{
    const bool on = settings.isOn(SampleSettings::Setting::pitchPreserve);
    if (on != player.getPlaybackSnapshot().buffers.stretchedActive)
    {
        player.setStretchedBufferActive(on);
        if (!on)
            switchedOff();
        else if (!renderSuppressed)
            requestRender();
        return;
    }

    // Both are 0 until a render or a same-tempo pass has been recorded, and until then a tempo
    // change alone starts nothing here. After a render for 120, a setting of 120.05 keeps it and
    // 120.2 asks for a new one.
    const bool rendered = renderedSourceBpm > 0.0f || renderedTargetBpm > 0.0f;
    if (!on || renderInProgress || renderSuppressed || !rendered)
        return;
    const float source = settings.value(SampleSettings::Setting::sourceBpm);
    const float target = settings.value(SampleSettings::Setting::targetBpm);
    if (std::abs(source - renderedSourceBpm) > tempoChangeThreshold ||
        std::abs(target - renderedTargetBpm) > tempoChangeThreshold)
        requestRender();
}

void PitchPreserveCoordinator::renderForLoad(juce::AudioBuffer<float> audio, double sampleRate,
                                             float sourceBpm, float targetBpm, juce::int64 requestId)
{
    // cancel() clears the load flags, so it has to run before they are set for this request.
    cancel();
    suppressRenders(requestId);
    renderingForLoad = true;
    loadRequestId = requestId;
    startWorker({std::move(audio), sampleRate > 0.0 ? sampleRate : 44100.0,
                 static_cast<double>(sourceBpm) / static_cast<double>(targetBpm), sourceBpm, targetBpm, true,
                 requestId});
}

void PitchPreserveCoordinator::cancel()
{
    stopTimer();
    worker.reset();
    renderInProgress = false;
    renderingForLoad = false;
    loadRequestId = 0;
}

void PitchPreserveCoordinator::suppressRenders(juce::int64 token)
{
    renderSuppressed = true;
    suppressionToken = token;
}

void PitchPreserveCoordinator::scheduleSuppressionRelease(juce::int64 token)
{
    // Lets the parameter notifications of a finished load pass before renders may start again. An
    // owned timer, so nothing is left pending (and leaked) when the coordinator goes first.
    releaseTimer.token = token;
    releaseTimer.startTimer(suppressionReleaseMs);
}

void PitchPreserveCoordinator::SuppressionReleaseTimer::timerCallback()
{
    stopTimer();
    // A load begun meanwhile has stored its own token, and an older release must not lift its
    // hold.
    if (owner.suppressionToken == token)
        owner.releaseSuppression();
}

void PitchPreserveCoordinator::releaseSuppression()
{
    renderSuppressed = false;
    suppressionToken = 0;
}

void PitchPreserveCoordinator::requestRender()
{
    // A running countdown is not restarted: the tempos are read when it expires, so a steady knob
    // movement cannot put the render off forever.
    if (!isTimerRunning())
        startTimer(debounceMs);
}

void PitchPreserveCoordinator::recordRenderedTempi(float sourceBpm, float targetBpm)
{
    renderedSourceBpm = sourceBpm;
    renderedTargetBpm = targetBpm;
}

void PitchPreserveCoordinator::timerCallback()
{
    stopTimer();
    if (renderingForLoad || renderInProgress || !settings.isOn(SampleSettings::Setting::pitchPreserve))
        return;
    const auto original = player.getOriginalBuffer();
    if (original == nullptr || original->getNumSamples() <= 0)
        return;
    const float source = settings.value(SampleSettings::Setting::sourceBpm);
    const float target = settings.value(SampleSettings::Setting::targetBpm);
    if (source <= 0.0f || target <= 0.0f)
        return;

    if (!needsRender(source, target))
    {
        if (player.getBuffer() != original)
        {
            player.restoreOriginalBuffer();
            bufferChanged();
        }
        // Recorded although nothing was rendered, or poll() would go on comparing with the tempos
        // of an earlier render and ask again.
        recordRenderedTempi(source, target);
        return;
    }

    const double rate = player.getSourceSampleRate();
    startWorker({*original, rate > 0.0 ? rate : 44100.0,
                 static_cast<double>(source) / static_cast<double>(target), source, target, false, 0});
}

void PitchPreserveCoordinator::startWorker(PitchPreserveThread::Job job)
{
    // Ends the old worker before the new one exists, so two renders do not overlap.
    worker.reset();
    renderInProgress = true;
    worker = std::make_unique<PitchPreserveThread>(std::move(job), completion);
    worker->startThread();
}

void PitchPreserveCoordinator::renderFinished(const PitchPreserveResult& result)
{
    if (!renderInProgress || result.forPendingLoad != renderingForLoad ||
        (renderingForLoad && result.loadRequestId != loadRequestId))
        return; // from a render that was called off

    worker.reset(); // it has posted its result and is ending
    renderInProgress = false;
    SharedAudioBuffer render;
    if (result.success && result.rendered != nullptr && result.rendered->getNumSamples() > 0)
        render = result.rendered;

    if (result.forPendingLoad)
    {
        // Cleared before the callback runs, so that code called from there no longer sees this
        // render as pending.
        renderingForLoad = false;
        loadRequestId = 0;
        if (onLoadRenderFinished && onLoadRenderFinished(result.loadRequestId, render))
            recordRenderedTempi(result.sourceBpm, result.targetBpm);
        return;
    }

    if (render == nullptr || !settings.isOn(SampleSettings::Setting::pitchPreserve))
        return; // the player keeps what it plays
    player.installRenderedBuffer(std::move(render));
    // These are the tempos of the job, not the current settings: if the target went from 130 to
    // 135 during the render, poll() finds the difference and requests another.
    recordRenderedTempi(result.sourceBpm, result.targetBpm);
    bufferChanged();
}

void PitchPreserveCoordinator::switchedOff()
{
    // Both are copied first because cancel() resets them.
    const bool loadWaiting = renderingForLoad;
    const auto requestId = loadRequestId;
    cancel();
    releaseSuppression();
    forgetRenderedTempi();

    // A load that waited for its render goes ahead with its unstretched audio.
    if (loadWaiting && onLoadRenderFinished)
    {
        onLoadRenderFinished(requestId, nullptr);
        return;
    }
    if (player.getBuffer() != player.getOriginalBuffer())
    {
        player.restoreOriginalBuffer();
        bufferChanged();
    }
}

void PitchPreserveCoordinator::bufferChanged()
{
    if (onBufferChanged)
        onBufferChanged();
}
