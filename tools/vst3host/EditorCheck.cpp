/*
 * Drives a live plug-in editor with helper programs while this process keeps dispatching messages,
 * because the host window, the drag source and the editor all live here. Each user action becomes
 * a helper command that Steps hands to run(), and outcomes that arrive later, such as a dialog
 * closing or a sample loading, are polled with pumpUntil(). The steps build on each other: the
 * file chooser is cancelled while no sample is loaded, and only then is the break dropped. The
 * first failure ends the check with 1.
 */
#include "EditorCheck.h"

#include "X11Support.h"

#include <iostream>

namespace
{
constexpr const char* chooserTitle = "Select audio file...";

// Has to be called on the message thread, and returns after about ms milliseconds of handling
// events.
void pump(int ms)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil(ms);
}

// The condition is tested before the clock, so one that already holds returns at once. The
// condition may itself run a helper and pump messages, as chooserShown() does, so a slow poll can
// carry the wait past timeoutMs.
bool pumpUntil(const std::function<bool()>& done, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32)timeoutMs;
    while (!done())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        pump(20);
    }
    return true;
}

// Runs a helper program while this host keeps handling its windows' events (a drag needs both
// sides to talk); false when it fails or takes too long.
bool run(const juce::StringArray& command, juce::String* output = nullptr, int timeoutMs = 30000)
{
    juce::ChildProcess child;
    if (!child.start(command))
    {
        std::cerr << "cannot start " << command.joinIntoString(" ") << std::endl;
        return false;
    }
    const bool finished = pumpUntil([&child] { return !child.isRunning(); }, timeoutMs);
    // The child has to be gone before its output is read, since that read goes on until the output
    // ends and would block on a running program.
    if (!finished)
        child.kill();
    const auto text = child.readAllProcessOutput();
    if (output != nullptr)
        *output = text;
    // Success needs both an exit in time and exit code 0. The output has been handed over by now
    // either way, so callers can print what a failed helper said.
    return finished && child.getExitCode() == 0;
}

// A strip beside the plug-in's window holding a file the user can drag onto it, as from a file
// manager.
class DragSource : public juce::Component
{
public:
    explicit DragSource(juce::File f) : file(std::move(f)) {}

    void paint(juce::Graphics& g) override
    {
        g.fillAll(juce::Colour(0xff30343a));
        g.setColour(juce::Colours::white);
        g.drawFittedText(file.getFileName(), getLocalBounds().reduced(6), juce::Justification::centred, 6);
    }

    // Re-arms the source, so each press of the button can start one drag.
    void mouseDown(const juce::MouseEvent&) override { dragStarted = false; }

    void mouseDrag(const juce::MouseEvent& e) override
    {
        // A movement under 4 pixels still counts as a click, and a file that does not exist starts
        // nothing.
        if (dragStarted || e.getDistanceFromDragStart() < 4 || !file.existsAsFile())
            return;
        // Keeps whether the drag really began; if it was refused, the next mouse movement tries
        // again. The false offers the file for copying, not moving.
        dragStarted =
            juce::DragAndDropContainer::performExternalDragDropOfFiles({file.getFullPathName()}, false, this);
    }

    // Public because runEditorCheck() reads it to tell a drag that never began from a drop that
    // did not load.
    bool dragStarted = false;

private:
    juce::File file;
};

// The host's window: the drag source on the left, the plug-in's editor on the right.
class HostWindow : public juce::Component
{
public:
    static constexpr int sourceWidth = 120;

    // The editor is shown but not owned. Its size is read once, here, so any scale must be set
    // beforehand: an editor of 900 x 600 gives a window of 1020 x 600. The window sits at the
    // screen's origin, which lets Steps use window coordinates as screen coordinates.
    HostWindow(juce::AudioProcessorEditor& editor, const juce::File& dragFile) : source(dragFile)
    {
        setName("VORLO in vorlo_vst3_check");
        setOpaque(true);
        addAndMakeVisible(source);
        addAndMakeVisible(editor);
        source.setBounds(0, 0, sourceWidth, editor.getHeight());
        editor.setTopLeftPosition(sourceWidth, 0);
        setBounds(0, 0, sourceWidth + editor.getWidth(), editor.getHeight());
        // No title bar is asked for, as one would push the content down and shift the click
        // positions.
        addToDesktop(juce::ComponentPeer::windowAppearsOnTaskbar);
        setVisible(true);
    }

    void paint(juce::Graphics& g) override { g.fillAll(juce::Colours::black); }

    DragSource source;
};

// Keeps a reference to the options, which must outlive it.
class Steps
{
public:
    explicit Steps(const EditorCheckOptions& o) : options(o) {}

    // Always returns false, so a step can end in "ok || fail(...)"; runEditorCheck() follows it
    // with ", 1" to turn it into an exit code.
    bool fail(const juce::String& message)
    {
        std::cerr << "editor check FAILED: " << message << std::endl;
        return false;
    }

    bool screenshot(const juce::String& name)
    {
        juce::String output;
        const auto file = options.shotFolder.getChildFile(name);
        const bool ok = run({"bash", options.windowShot.getFullPathName(), file.getFullPathName(), "20",
                             juce::String(options.scale)},
                            &output);
        std::cout << output.trimEnd() << std::endl;
        return ok || fail("no picture of the window in " + file.getFullPathName());
    }

    bool xctl(const juce::StringArray& arguments, juce::String* output = nullptr)
    {
        juce::StringArray command{options.xctl.getFullPathName()};
        command.addArray(arguments);
        return run(command, output);
    }

    // The helper's success is the answer, so a helper that cannot run also reads as no chooser.
    bool chooserShown() { return xctl({"find", chooserTitle}); }

    // Points of the editor, which sits right of the drag source, on the screen.
    bool clickEditorAt(int x, int y)
    {
        // Shifts x by the strip's width: editor point (490, 30) is clicked at (610, 30).
        return xctl({"click", juce::String(HostWindow::sourceWidth + x), juce::String(y)});
    }
    // Only the end point is relative to the editor; from is a point of the whole window and is
    // passed on as it is.
    bool dragOntoEditor(juce::Point<int> from, int x, int y)
    {
        return xctl({"drag", juce::String(from.x), juce::String(from.y),
                     juce::String(HostWindow::sourceWidth + x), juce::String(y)});
    }

private:
    const EditorCheckOptions& options;
};
} // namespace

int runEditorCheck(juce::AudioPluginInstance& plugin, const EditorCheckOptions& options)
{
    Steps steps(options);
    options.shotFolder.createDirectory();
    ignoreXErrors();

    // The editor is owned here and declared before the window, so an early return destroys the
    // window first.
    std::unique_ptr<juce::AudioProcessorEditor> editor(plugin.createEditorIfNeeded());
    if (editor == nullptr)
        return steps.fail("the plug-in made no editor"), 1;
    // The host's scale for the plug-in's view, as a host on a scaled display sets it.
    editor->setScaleFactor((float)options.scale);
    std::cout << "editor: " << editor->getWidth() << " x " << editor->getHeight() << std::endl;

    auto window = std::make_unique<HostWindow>(*editor, options.breakFile);
    // The editor's own window, inside ours, takes the drops: ours must not take them first.
    if (auto* peer = window->getPeer())
        stopTakingFileDrops((unsigned long)(juce::pointer_sized_uint)peer->getNativeHandle());
    pump(500);
    // The result is kept until both window and editor are closed, so a failed picture still goes
    // through the same shutdown.
    if (options.scale > 1)
    {
        const bool shown = steps.screenshot("vst3-editor@" + juce::String(options.scale) + "x.png");
        window.reset();
        editor.reset();
        pump(300);
        return shown ? 0 : 1;
    }
    if (!steps.screenshot("vst3-editor.png"))
        return 1;

    // LOAD opens the file chooser; the user sends it away without choosing.
    if (!steps.clickEditorAt(490, 30))
        return steps.fail("could not click LOAD"), 1;
    if (!pumpUntil([&] { return steps.chooserShown(); }, 10000))
        return steps.fail("LOAD showed no file chooser"), 1;
    juce::String geometry;
    // Asked again because the polling above throws the helper's output away.
    steps.xctl({"find", chooserTitle}, &geometry);
    std::cout << "LOAD shows the file chooser at " << geometry.trim() << std::endl;
    if (!steps.screenshot("vst3-file-chooser.png"))
        return 1;
    // The four numbers are used as left, top, width and height, and the pointer goes to the
    // middle: "100 50 600 400" gives (400, 250). With any other number of tokens the pointer stays
    // put and Escape is still tried.
    const auto place = juce::StringArray::fromTokens(geometry, false);
    if (place.size() == 4)
        steps.xctl({"move", juce::String(place[0].getIntValue() + place[2].getIntValue() / 2),
                    juce::String(place[1].getIntValue() + place[3].getIntValue() / 2)});
    // Escape, as a user would; the dialog may not have the keyboard yet, so a few times.
    bool away = false;
    for (int attempt = 0; attempt < 3 && !away; ++attempt)
    {
        steps.xctl({"key", "Escape"});
        away = pumpUntil([&] { return !steps.chooserShown(); }, 1500);
    }
    if (away)
        std::cout << "Escape sent the file chooser away" << std::endl;
    else
    {
        steps.xctl({"close", chooserTitle});
        if (!pumpUntil([&] { return !steps.chooserShown(); }, 3000))
            return steps.fail("the file chooser does not go away"), 1;
        std::cout << "the file chooser's close button sent it away" << std::endl;
    }
    // The instance starts without a sample, so any name here came from the cancelled dialog.
    if (options.loadedFile().isNotEmpty())
        return steps.fail("a cancelled file chooser loaded " + options.loadedFile()), 1;

    if (options.breakFile.existsAsFile())
    {
        // From the strip on the left onto the waveform, with the real pointer.
        const auto path = options.breakFile.getFullPathName();
        // Starts at (60, 275) in the strip and ends at editor point (420, 180), which is (540,
        // 180) on the screen.
        if (!steps.dragOntoEditor({HostWindow::sourceWidth / 2, 275}, 420, 180))
            return steps.fail("could not drag the break"), 1;
        if (!window->source.dragStarted)
            return steps.fail("the drag of the break did not start"), 1;
        // The drop is judged by the path in the plug-in's saved state, not by the helper's exit
        // code.
        if (!pumpUntil([&] { return options.loadedFile() == path; }, 20000))
            return steps.fail("the dropped break did not load (the state names \"" + options.loadedFile() +
                              "\")"),
                   1;
        std::cout << "dropped and loaded " << path << std::endl;
        pump(500);
        if (!steps.screenshot("vst3-editor-loaded.png"))
            return 1;
    }
    else
        std::cout << "SKIPPED: dropping a break: no corpus break at " << options.breakFile.getFullPathName()
                  << std::endl;

    window.reset();
    editor.reset();
    pump(300);
    // Deleting the editor must also have cleared the plug-in's own record of it.
    if (plugin.getActiveEditor() != nullptr)
        return steps.fail("the plug-in still has an editor after it was closed"), 1;
    std::cout << "editor closed" << std::endl;
    return 0;
}
