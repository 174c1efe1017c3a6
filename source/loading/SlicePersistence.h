#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

#include <functional>
#include <mutex>
#include <vector>

// Remembers slices and per-file settings by the MD5 of a file's content, one small XML file per
// audio file. Saves are debounced on the message thread; reads come from the preload worker.
class SlicePersistence : public juce::Timer
{
public:
    struct SavedState
    {
        std::vector<float> slicePositions;
        juce::ValueTree parameterState;
        juce::ValueTree customSettings;
    };

    SlicePersistence() = default;
    ~SlicePersistence() override;

    static juce::File getSliceDataDirectory();

    // 32 lower-case hex digits, or empty when the file cannot be read (or shouldStop said so).
    static juce::String computeFileHash(const juce::File& file);
    static juce::String computeFileHash(const juce::File& file, const std::function<bool()>& shouldStop);

    // Message thread. Requests for the same hash coalesce into the last one; a request for another
    // hash first writes the one still pending, so no file's last edit is dropped.
    void scheduleSave(const juce::String& fileHash, const std::vector<float>& slicePositions,
                      const juce::ValueTree& parameterState, const juce::ValueTree& customSettings,
                      int delayMs);
    void saveImmediately();
    void timerCallback() override;
    bool isSavePending() const;

    // Any thread; reads only. True when the slice file exists and at least one part was read.
    static bool loadState(const juce::String& fileHash, SavedState& state);

    // Parses the bytes of a slice file into state; the same rules as loadState.
    static bool parseSliceFile(const void* data, size_t numBytes, SavedState& state);

    static juce::String formatPositions(const std::vector<float>& positions);

private:
    static void writeState(const juce::String& fileHash, const std::vector<float>& slicePositions,
                           const juce::ValueTree& parameterState, const juce::ValueTree& customSettings);
    static std::unique_ptr<juce::XmlElement> readSliceFile(const juce::File& file);
    static std::unique_ptr<juce::XmlElement> parseSliceXml(const void* data, size_t numBytes);
    static bool readState(const juce::XmlElement& root, SavedState& state);

    juce::String pendingFileHash;
    std::vector<float> pendingSlicePositions;
    juce::ValueTree pendingParameterState;
    juce::ValueTree pendingCustomSettings;
    mutable std::mutex mutex;
    bool hasPendingSave = false;
    int saveDelayMs = 500;

    JUCE_DECLARE_NON_COPYABLE(SlicePersistence)
};
