#pragma once

#include "loading/FilePreloadThread.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

class SliceEditController;
class VorloAudioProcessor;

// Loads a chosen or dropped file on the preload worker and swaps the result into the player at the
// playing slice. Only the newest request is installed; a failed load leaves the previous sample.
class SampleLoader
{
public:
    SampleLoader(VorloAudioProcessor& processor, SliceEditController& slices);
    ~SampleLoader();

    // Returns false for anything that is not an existing file (a cancelled chooser gives none).
    bool attemptFilePreload(const juce::File& file);
    bool isLoading() const noexcept { return worker != nullptr; }

    // Called on the message thread after the player holds the new sample.
    std::function<void(const juce::File&)> onLoaded;
    // Called when the newest request has ended, loaded or not.
    std::function<void()> onFinished;

private:
    void install(const std::shared_ptr<PreloadResult>& result);

    VorloAudioProcessor& processor;
    SliceEditController& slices;
    std::unique_ptr<FilePreloadThread> worker;
    juce::int64 lastRequestId = 0;

    JUCE_DECLARE_WEAK_REFERENCEABLE(SampleLoader)
    JUCE_DECLARE_NON_COPYABLE(SampleLoader)
};
