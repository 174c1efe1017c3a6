#pragma once

#include "processor/ParameterHandles.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>

class SliceControl;

// The window's keys. Letters play slices (A is slice 0, counting on past the last slice from the
// first again), 1 to 4 flip REVERSE!, STRETCH!, STUTTER! and TAPESTOP!, 5 pitch preservation, 6
// begins or ends a tunnel, the arrows step through the folder. Space starts and stops the sequencer
// only in the stand-alone app: inside a host it is not taken, so the host keeps its transport key.
// Ctrl+Z undoes a slice edit, Ctrl+Shift+Z and Ctrl+Y redo one; with nothing to undo (redo) the key
// goes on to the host, whose own undo it may be.
// Message thread; the editor forwards its keyPressed here.
class KeyboardShortcuts
{
public:
    KeyboardShortcuts(const ParameterHandles& parameters, SliceControl& player, bool standalone);

    std::function<void(int offset)> onStepThroughFolder;
    std::function<void()> onToggleTunnel;
    // Each returns false when there was nothing to undo (redo).
    std::function<bool()> onUndo;
    std::function<bool()> onRedo;

    enum class HistoryKey
    {
        none,
        undo,
        redo
    };
    static HistoryKey historyKeyFor(const juce::KeyPress& key);

    // True when the key was used.
    bool keyPressed(const juce::KeyPress& key);

    // The slice a key plays: the letter's place in the alphabet modulo the slice count; empty for a
    // key that is no letter or when there are no slices.
    static std::optional<int> sliceForKey(const juce::KeyPress& key, int numSlices);

private:
    void flip(Param parameter) const;

    const ParameterHandles& parameters;
    SliceControl& player;
    const bool standalone;
};
