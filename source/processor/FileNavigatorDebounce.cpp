/*
 * Each accepted slider move overwrites one pending index and restarts a one-shot timer, so a quick
 * run of moves ends in a single onRest call with the last index.
 */
#include "processor/FileNavigatorDebounce.h"

#include <cmath>
#include <limits>

FileNavigatorDebounce::FileNavigatorDebounce(std::function<void(int)> navigateToFileIndex)
    : onRest(std::move(navigateToFileIndex)), restTimer(
                                                  [this]
                                                  {
                                                      if (onRest)
                                                          onRest(pendingIndex);
                                                  })
{
}

void FileNavigatorDebounce::sliderValueChanged(double value)
{
    if (suppressNavigatorCallback)
        return;

    // Truncated like the slider's own integer steps; a value no int can hold is clamped first.
    constexpr double lowest = std::numeric_limits<int>::min();
    constexpr double highest = std::numeric_limits<int>::max();
    // NaN and infinities become 0, as the conversion is undefined for them; 7.9 gives 7.
    pendingIndex = std::isfinite(value) ? static_cast<int>(juce::jlimit(lowest, highest, value)) : 0;
    restTimer.start(restIntervalMs);
}

void FileNavigatorDebounce::withoutCallbacks(const std::function<void()>& updateSlider)
{
    // Restores the previous flag on scope exit, so a nested call leaves the outer one muted.
    const juce::ScopedValueSetter<bool> mute(suppressNavigatorCallback, true);
    updateSlider();
}
