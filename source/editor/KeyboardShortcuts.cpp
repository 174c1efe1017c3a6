/*
 * Turns a key press into at most one action, trying history keys, space, arrows, digits and
 * letters in that order. The return value tells the caller whether the key was taken. Parameter
 * switches go through flip(), slices go to the player, and the rest runs through callbacks that
 * may be left unset.
 */
#include "editor/KeyboardShortcuts.h"

#include "engine/SliceControl.h"

#include <utility>

namespace
{
// Hosts and platforms differ in which of the two they fill for a plain letter or digit.
juce::juce_wchar characterOf(const juce::KeyPress& key)
{
    const auto text = key.getTextCharacter();
    return text != 0 ? text : static_cast<juce::juce_wchar>(key.getKeyCode());
}

// 1 to 4: REVERSE!, STRETCH!, STUTTER!, TAPESTOP!; 5: PRESERVE.
constexpr std::pair<juce::juce_wchar, Param> switchKeys[] = {{'1', Param::reverse},
                                                             {'2', Param::timestretchEnabled},
                                                             {'3', Param::stutterEnabled},
                                                             {'4', Param::tapeStopEnabled},
                                                             {'5', Param::pitchPreserve}};
} // namespace

KeyboardShortcuts::KeyboardShortcuts(const ParameterHandles& p, SliceControl& pl, bool isStandalone)
    : parameters(p), player(pl), standalone(isStandalone)
{
}

std::optional<int> KeyboardShortcuts::sliceForKey(const juce::KeyPress& key, int numSlices)
{
    if (numSlices < 1)
        return std::nullopt;
    const auto c = characterOf(key);
    int letter = -1;
    if (c >= 'a' && c <= 'z')
        letter = static_cast<int>(c - 'a');
    else if (c >= 'A' && c <= 'Z')
        letter = static_cast<int>(c - 'A');
    if (letter < 0)
        return std::nullopt;
    // Upper and lower case play the same slice. With 8 slices, J is letter 9 and gives 9 % 8 =
    // slice 1.
    return letter % numSlices;
}

KeyboardShortcuts::HistoryKey KeyboardShortcuts::historyKeyFor(const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    if (!mods.isCtrlDown() || mods.isAltDown())
        return HistoryKey::none;
    // With Ctrl held the text character is a control code or nothing; the key code names the key.
    const auto code = juce::CharacterFunctions::toUpperCase(static_cast<juce::juce_wchar>(key.getKeyCode()));
    if (code == 'Z')
        return mods.isShiftDown() ? HistoryKey::redo : HistoryKey::undo;
    // Ctrl+Shift+Y is not a history key, while Shift on Z picks redo over undo.
    if (code == 'Y' && !mods.isShiftDown())
        return HistoryKey::redo;
    return HistoryKey::none;
}

bool KeyboardShortcuts::keyPressed(const juce::KeyPress& key)
{
    // The callback's answer is returned even when it is false. Falling through instead could play
    // a slice on Ctrl+Z, because sliceForKey() does not look at modifiers. An unset callback
    // counts as nothing to undo or redo.
    switch (historyKeyFor(key))
    {
        case HistoryKey::undo:
            return onUndo && onUndo();
        case HistoryKey::redo:
            return onRedo && onRedo();
        case HistoryKey::none:
            break;
    }
    if (key.getKeyCode() == juce::KeyPress::spaceKey)
    {
        if (!standalone)
            return false;
        flip(Param::sequencerEnabled);
        return true;
    }
    if (key.getKeyCode() == juce::KeyPress::leftKey || key.getKeyCode() == juce::KeyPress::rightKey)
    {
        // The arrows count as used even when no callback is set, so they do not travel on to the
        // host.
        if (onStepThroughFolder)
            onStepThroughFolder(key.getKeyCode() == juce::KeyPress::leftKey ? -1 : 1);
        return true;
    }

    const auto character = characterOf(key);
    for (const auto& [digit, parameter] : switchKeys)
    {
        if (character == digit)
        {
            flip(parameter);
            return true;
        }
    }
    if (character == '6')
    {
        if (onToggleTunnel)
            onToggleTunnel();
        return true;
    }

    // Nothing loaded: no slices to play, and the letter goes on to whoever wants it.
    const auto slice = sliceForKey(key, player.getBufferLength() > 0 ? player.getNumSlices() : 0);
    if (!slice)
        return false;
    // sliceForKey() has already wrapped the index, so it lies between 0 and the slice count minus
    // 1.
    player.triggerSlice(*slice, true);
    return true;
}

void KeyboardShortcuts::flip(Param parameter) const
{
    // Any normalised value above 0.5 counts as on, so the switch lands on exactly 0 or 1 whatever
    // it held before. The host is told of the change, and a parameter that is not found is
    // skipped.
    if (auto* p = parameters.parameter(parameter))
        p->setValueNotifyingHost(p->getValue() > 0.5f ? 0.0f : 1.0f);
}
