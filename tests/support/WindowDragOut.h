#pragma once

// The open window and the real pointer, for the checks of drags out of the window: the window put
// on the screen in front, and one drag gesture from a point of it onto another program's window.
// Include it last: Xlib's macros (None, Bool, Status) must not reach other headers.
#include "support/EditorHarness.h"
#include "support/XDragAndDrop.h"

#include <gtest/gtest.h>

#include <functional>

// The window on the (virtual) screen, clear of the other windows tests put there, in front.
inline bool showOnScreen(EditorHarness& h, RealPointer& pointer, unsigned long& window)
{
    h.editor->setTopLeftPosition(300, 240);
    h.editor->addToDesktop(0);
    h.editor->setVisible(true);
    auto* peer = h.editor->getPeer();
    if (peer == nullptr)
        return false;
    window = (unsigned long)(juce::pointer_sized_uint)peer->getNativeHandle();
    pumpMessagesUntil([&] { return pointer.isViewable(window); }, 3000);
    h.editor->toFront(false);
    pumpMessages(100);
    return pointer.isViewable(window);
}

// Other tests' windows may come and go on the same screen: raises the window until it is the one
// under `point`.
inline bool frontmostAt(EditorHarness& h, RealPointer& pointer, unsigned long window, juce::Point<int> point)
{
    pointer.moveTo(point);
    pumpMessagesUntil(
        [&]
        {
            if (pointer.windowUnderPointer() == window)
                return true;
            h.editor->toFront(false);
            return false;
        },
        3000);
    return pointer.windowUnderPointer() == window;
}

// Presses at `from`, moves in many steps onto `to` (many drag events), and releases there; then
// waits for the other program to receive what was dropped.
inline void dragAndDrop(RealPointer& pointer, DropTarget& target, juce::Point<int> from, juce::Point<int> to,
                        const std::function<void()>& whileOverTarget)
{
    target.clear();
    target.raise();
    pointer.moveTo(from);
    pointer.press();
    constexpr int steps = 12;
    for (int step = 1; step <= steps; ++step)
        pointer.moveTo(from + (to - from) * step / steps);
    // A few more moves over the target, so the window has the target's answer before the release
    // (under a sanitizer its message loop runs late); released before that, the drag is called off.
    for (int settle = 1; settle <= 5; ++settle)
    {
        target.raise();
        pointer.moveTo(to + juce::Point<int>(settle % 2, 0));
        pumpMessages(40);
        target.handleEvents();
    }
    whileOverTarget();
    pointer.release();
    pumpMessagesUntil(
        [&]
        {
            target.handleEvents();
            return target.droppedData.isNotEmpty();
        },
        5000);
}

// A check of a drag out of the open window: the real pointer, the temporary folder as TMPDIR (where
// drags put their files), the harness with its audio device running, and the window on the screen
// in front.
class DragOutWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!pointer.usable())
            GTEST_SKIP() << "no X server with the XTEST extension (run under xvfb-run)";
        ASSERT_TRUE(showOnScreen(h, pointer, window));
    }

    RealPointer pointer;
    TempDirectory temporary;
    ScopedEnvironmentVariable tmpdir{"TMPDIR", temporary.path().getFullPathName()};
    EditorHarness h; // a two-second break in 8 slices
    unsigned long window = 0;
};
