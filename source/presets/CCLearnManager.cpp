/*
 * Keeps one fixed table entry per control and converts the table to a ValueTree and back, so
 * restoring, editing and learning all end in the same array. The lock is held just long enough to
 * copy the table, touch one entry or scan it. Learning spans two threads: beginLearning names the
 * target, assignLearnedController fills its entry, and dispatchPendingChange must then be called
 * for onChange to hear of it.
 */
#include "presets/CCLearnManager.h"

#include "presets/StateNumbers.h"

namespace
{
const juce::Identifier mappingsType("CCMappings");
const juce::Identifier mappingType("Mapping");
const juce::Identifier controlProperty("control");
const juce::Identifier ccProperty("cc");

// The cast checks nothing, so callers test isValidControl first; a value outside the enum would
// index past the table.
size_t slot(CCLearnManager::ControlID control) noexcept
{
    return static_cast<size_t>(control);
}
} // namespace

juce::String CCLearnManager::getControlLabel(ControlID control)
{
    // Indexed by the enum's value, so the order here must follow ControlID: rateDial is 11 and
    // finds "RATE dial", the twelfth string.
    static const char* const labels[numControls] = {
        "JOLT knob",
        "BREAK knob",
        "Mode ComboBox",
        "AUTO button",
        "EVEN button",
        "PITCH PRESERVE",
        "REVERSE!",
        "STRETCH!",
        "STUTTER!",
        "TAPESTOP!",
        "START/STOP",
        "RATE dial",
        "STRETCH RATE dial",
        "STUTTER RATE dial",
        "ON TIME dial",
        "XFADE dial",
        "STRETCH dial",
        "STUTTER dial",
        "OFF TIME dial",
        "STUTTER VOL START (dB)",
        "STUTTER VOL END (dB)",
        "STUTTER PITCH START (st)",
        "STUTTER PITCH END (st)",
        "STUTTER X-FADE (ms)",
        "STUTTER BRAINDANCE (%)",
        "TIMESTRETCH BRAINDANCE (%)",
        "VOLUME (dB)",
        "SEQUENCER SWING (%)",
        "TUNNEL DURATION",
        "TUNNEL DISTANCE",
        "NUM SLICES",
        "TUNNEL!",
        "FILE NAVIGATOR",
        "JOLT REROLL",
    };

    const auto index = static_cast<int>(control);
    return isValidControl(index) ? juce::String(labels[index]) : juce::String("Unknown");
}

bool CCLearnManager::isButtonControl(ControlID control) noexcept
{
    const auto index = static_cast<int>(control);
    // autoButton to startStop are the contiguous values 3 to 10; the two later buttons, 31 and 33,
    // lie outside that run and are named one by one.
    return (index >= 3 && index <= 10) || control == ControlID::tunnelToggle ||
           control == ControlID::joltReroll;
}

CCLearnManager::MappingTable CCLearnManager::copyTable() const noexcept
{
    const juce::ScopedLock sl(lock);
    return mappings;
}

void CCLearnManager::replaceTable(const MappingTable& table) noexcept
{
    const juce::ScopedLock sl(lock);
    mappings = table;
}

// Runs the callback on the calling thread. Callers release the lock first, so the audio thread
// doesn't wait for whatever onChange does.
void CCLearnManager::notifyChange()
{
    if (onChange)
        onChange();
}

juce::ValueTree CCLearnManager::getState() const
{
    // Works on a snapshot, because building the tree allocates and must not happen while the lock
    // is held.
    const auto table = copyTable();

    juce::ValueTree state(mappingsType);
    for (int control = 0; control < numControls; ++control)
    {
        const auto& entry = table[static_cast<size_t>(control)];
        if (!entry.mapped)
            continue;

        juce::ValueTree child(mappingType);
        // The enum's number is what gets stored: rateDial on controller 74 becomes control 11, cc
        // 74. Renumbering ControlID would move saved mappings to other controls.
        child.setProperty(controlProperty, control, nullptr);
        child.setProperty(ccProperty, entry.controller, nullptr);
        state.appendChild(child, nullptr);
    }
    return state;
}

// Replaces the whole table instead of merging. An invalid tree or one of another type therefore
// clears every mapping, and onChange still runs.
void CCLearnManager::setState(const juce::ValueTree& tree)
{
    // Built outside the lock so the audio thread never waits on tree parsing.
    MappingTable table{};
    if (tree.isValid() && tree.hasType(mappingsType))
    {
        for (const auto& child : tree)
        {
            if (!child.hasProperty(controlProperty) || !child.hasProperty(ccProperty))
                continue;

            const int control = StateNumbers::toInt(child[controlProperty]);
            // Controls outside the table drive nothing, so there is nowhere to keep them.
            if (!isValidControl(control))
                continue;

            // If a control appears twice, the later child wins; several controls may share one
            // controller.
            table[static_cast<size_t>(control)] = {true, StateNumbers::toInt(child[ccProperty])};
        }
    }

    replaceTable(table);
    notifyChange();
}

void CCLearnManager::beginLearning(ControlID control) noexcept
{
    // The target is stored before the flag. A thread that reads learning as true with acquire
    // order then also sees this control, not the one from an earlier learn.
    learningControl.store(control, std::memory_order_release);
    learning.store(true, std::memory_order_release);
}

void CCLearnManager::cancelLearning() noexcept
{
    learning.store(false, std::memory_order_release);
}

void CCLearnManager::removeMapping(ControlID control)
{
    if (isValidControl(static_cast<int>(control)))
    {
        const juce::ScopedLock sl(lock);
        mappings[slot(control)] = {};
    }
    // Called even when the control was invalid and nothing was removed.
    notifyChange();
}

void CCLearnManager::clearAllMappings()
{
    replaceTable({});
    notifyChange();
}

// Returns -1 for an unmapped or invalid control. Controller 0 is a real number, which is why the
// entry has its own mapped flag.
int CCLearnManager::getMappedController(ControlID control) const
{
    if (!isValidControl(static_cast<int>(control)))
        return -1;

    const juce::ScopedLock sl(lock);
    const auto& entry = mappings[slot(control)];
    return entry.mapped ? entry.controller : -1;
}

void CCLearnManager::dispatchPendingChange()
{
    // Reads and clears the flag in one step, so an assignment arriving during the callback raises
    // it again for the next call. Several assignments between two calls give one notification.
    if (changePending.exchange(false, std::memory_order_acq_rel))
        notifyChange();
}

int CCLearnManager::exchangeLastValue(int controller, int value) noexcept
{
    if (controller < 0 || controller >= numControllers)
        return 0;

    // Relaxed order is enough because the value stands alone and publishes no other data.
    // Controllers outside 0 to 127 are not stored and report 0, the same as one not yet received.
    return lastControllerValues[static_cast<size_t>(controller)].exchange(value, std::memory_order_relaxed);
}

void CCLearnManager::assignLearnedController(int controller) noexcept
{
    const auto control = learningControl.load(std::memory_order_acquire);
    if (isValidControl(static_cast<int>(control)))
    {
        const juce::ScopedLock sl(lock);
        // Overwrites this control's earlier controller but leaves other controls on the same
        // controller as they are.
        mappings[slot(control)] = {true, controller};
    }

    learning.exchange(false, std::memory_order_acq_rel);
    // Raised after the table is written, so the thread that takes the flag finds the new mapping.
    // Learning ends even if the target was invalid.
    changePending.store(true, std::memory_order_release);
}

CCLearnManager::ControlList CCLearnManager::controlsForController(int controller) const noexcept
{
    ControlList result;
    const juce::ScopedLock sl(lock);
    for (int control = 0; control < numControls; ++control)
    {
        const auto& entry = mappings[static_cast<size_t>(control)];
        // Each control is added at most once, so the list's capacity of numControls can't
        // overflow. Returning it by value lets the caller iterate without the lock.
        if (entry.mapped && entry.controller == controller)
            result.add(static_cast<ControlID>(control));
    }
    return result;
}
