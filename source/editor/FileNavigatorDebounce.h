#pragma once

#include "editor/OneShotTimer.h"

#include <functional>

// Turns the file navigator slider's value changes into one load where the slider comes to rest,
// so a fast scrub does not load every file it passes. The editor owns one for the window's life,
// built with FolderNavigator::navigateToFileIndex as the callback, calls sliderValueChanged from
// the slider's onValueChange, and sets the slider's range and value inside withoutCallbacks so its
// own updates are not taken for a scrub. Message thread only.
class FileNavigatorDebounce
{
public:
    static constexpr int restIntervalMs = 5;

    explicit FileNavigatorDebounce(std::function<void(int)> navigateToFileIndex);

    // Remembers the value (truncated) and restarts the rest interval; ignored inside withoutCallbacks.
    void sliderValueChanged(double value);

    // Runs the editor's own slider update with sliderValueChanged muted.
    void withoutCallbacks(const std::function<void()>& updateSlider);

    bool isWaiting() const { return restTimer.isRunning(); }
    int getPendingIndex() const noexcept { return pendingIndex; }

    // Drops a waiting scrub; the window calls this as it closes.
    void cancel() { restTimer.stop(); }

private:
    std::function<void(int)> onRest;
    OneShotTimer restTimer;
    int pendingIndex = 0;
    bool suppressNavigatorCallback = false;
};
