#pragma once

#include "processor/OneShotTimer.h"

#include <functional>

// Turns the file navigator slider's value changes into one load where the slider comes to rest,
// so a fast scrub (the user's or a learned controller's) does not load every file it passes. The
// instrument's session owns one, built with FolderNavigator::navigateToFileIndex as the callback,
// and calls sliderValueChanged for every move. Message thread only.
class FileNavigatorDebounce
{
public:
    static constexpr int restIntervalMs = 5;

    explicit FileNavigatorDebounce(std::function<void(int)> navigateToFileIndex);

    // Remembers the value (truncated) and restarts the rest interval; ignored inside withoutCallbacks.
    void sliderValueChanged(double value);

    // Runs a slider update of the caller's own with sliderValueChanged muted.
    void withoutCallbacks(const std::function<void()>& updateSlider);

    bool isWaiting() const { return restTimer.isRunning(); }
    int getPendingIndex() const noexcept { return pendingIndex; }

    // Drops a waiting scrub.
    void cancel() { restTimer.stop(); }

private:
    std::function<void(int)> onRest;
    OneShotTimer restTimer;
    int pendingIndex = 0;
    bool suppressNavigatorCallback = false;
};
