#pragma once

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include <array>
#include <atomic>
#include <functional>

// Maps MIDI controller numbers onto the learnable controls and holds the learn state.
// The audio thread looks mappings up and assigns learned controllers; the message thread edits
// them. Nothing on the audio path allocates: mappings live in a fixed table indexed by control,
// and a learned assignment only raises a flag that the message thread turns into onChange.
class CCLearnManager
{
public:
    enum class ControlID : int
    {
        joltKnob = 0,
        breakKnob = 1,
        modeComboBox = 2,
        autoButton = 3,
        evenButton = 4,
        pitchPreserve = 5,
        reverse = 6,
        stretchToggle = 7,
        stutterToggle = 8,
        tapeStopToggle = 9,
        startStop = 10,
        rateDial = 11,
        stretchRateDial = 12,
        stutterRateDial = 13,
        onTimeDial = 14,
        xfadeDial = 15,
        stretchDial = 16,
        stutterDial = 17,
        offTimeDial = 18,
        stutterVolStart = 19,
        stutterVolEnd = 20,
        stutterPitchStart = 21,
        stutterPitchEnd = 22,
        stutterXfade = 23,
        stutterBraindance = 24,
        timestretchBraindance = 25,
        volume = 26,
        sequencerSwing = 27,
        tunnelDuration = 28,
        tunnelDistance = 29,
        numSlices = 30,
        tunnelToggle = 31,
        fileNavigator = 32,
        joltReroll = 33,
    };

    static constexpr int numControls = 34;
    static constexpr int numControllers = 128;

    // Controls mapped to one controller; fixed capacity so audio-thread lookups never allocate.
    class ControlList
    {
    public:
        const ControlID* begin() const noexcept { return items.data(); }
        const ControlID* end() const noexcept { return items.data() + count; }
        int size() const noexcept { return count; }
        bool empty() const noexcept { return count == 0; }
        ControlID operator[](int i) const noexcept { return items[static_cast<size_t>(i)]; }
        void add(ControlID c) noexcept { items[static_cast<size_t>(count++)] = c; }

    private:
        std::array<ControlID, numControls> items{};
        int count = 0;
    };

    CCLearnManager() = default;

    static bool isValidControl(int control) noexcept { return control >= 0 && control < numControls; }
    static juce::String getControlLabel(ControlID control);
    static bool isButtonControl(ControlID control) noexcept;

    // Message thread.
    juce::ValueTree getState() const;
    void setState(const juce::ValueTree& tree);
    void beginLearning(ControlID control) noexcept;
    void cancelLearning() noexcept;
    void removeMapping(ControlID control);
    void clearAllMappings();
    int getMappedController(ControlID control) const;
    bool isLearning() const noexcept { return learning.load(std::memory_order_acquire); }
    ControlID getLearningControl() const noexcept { return learningControl.load(std::memory_order_acquire); }

    // Calls onChange if the audio thread changed mappings or learn state since the last call.
    void dispatchPendingChange();

    // Audio thread.
    int exchangeLastValue(int controller, int value) noexcept;
    void assignLearnedController(int controller) noexcept;
    ControlList controlsForController(int controller) const noexcept;

    std::function<void()> onChange;

private:
    struct Mapping
    {
        bool mapped = false;
        int controller = 0;
    };
    using MappingTable = std::array<Mapping, numControls>;

    MappingTable copyTable() const noexcept;
    void replaceTable(const MappingTable& table) noexcept;
    void notifyChange();

    MappingTable mappings{};
    std::atomic<bool> learning{false};
    std::atomic<ControlID> learningControl{ControlID::joltKnob};
    std::atomic<bool> changePending{false};
    juce::CriticalSection lock;
    std::array<std::atomic<int>, numControllers> lastControllerValues{};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(CCLearnManager)
};
