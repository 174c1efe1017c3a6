#pragma once

#include "analysis/AutoSliceThread.h"
#include "engine/SliceControl.h"

#include <functional>
#include <memory>

// Places the slices of the loaded break on its hits in the background, keeping the slice count:
// startAutoSlice copies the first channel of the player's main buffer to an AutoSliceThread (with a
// reference to the buffer itself, where boundaries snap) and the boundaries it finds go into the
// player with setSlicePositions.
//
// Message thread only; no Component. Wiring in the instrument's session:
//   - AUTO, the auto-slice request of the refresh and a learned controller call startAutoSlice();
//   - onBusyChanged shows the spinner and disables AUTO while a detection runs;
//   - onsetOptions returns the options panel's onset settings (the count is filled in here);
//   - onSlicesDetected marks the slices as auto-detected and does the follow-up (waveform markers,
//     step duration, session and per-file saves).
// Workers are never killed: a replaced one is asked to exit and destroyed once it has seen that
// (the detection polls often); a result it had already posted is dropped, and nothing arrives once
// this object is gone. Hits found in a break that was replaced meanwhile are not applied.
class AutoSliceCoordinator
{
public:
    explicit AutoSliceCoordinator(SliceControl& player);
    ~AutoSliceCoordinator();

    std::function<void(bool busy)> onBusyChanged;
    std::function<Onsets::SliceAnalyzerOptions()> onsetOptions;
    std::function<void()> onSlicesDetected;

    // Does nothing while a detection runs or when the player holds no audio.
    void startAutoSlice();
    bool isBusy() const noexcept { return busy; }

private:
    void finished(const AutoSliceResult& result);
    void setBusy(bool isBusy);

    SliceControl& player;
    std::unique_ptr<AutoSliceThread> worker;
    std::shared_ptr<AutoSliceThread::Completion> completion;
    // The break being analysed; its slices are not applied to another one loaded meanwhile.
    std::weak_ptr<const juce::AudioBuffer<float>> analysedAudio;
    bool busy = false;

    JUCE_DECLARE_NON_COPYABLE(AutoSliceCoordinator)
};
