#pragma once

#include "editor/ThemePalette.h"
#include "processor/MissingBreakFinder.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// Takes the waveform's place while the loaded break's file is missing: "MISSING: <name>", the
// folder it was in, how the search for it goes, LOCATE (pick a folder to search) and CANCEL while
// a search runs. It only shows the session's finder and forwards the two buttons.
class MissingBreakView : public juce::Component
{
public:
    using FolderChosen = std::function<void(const juce::File& folder)>;

    MissingBreakView();

    // Asks the user for a folder; the window's default opens the system's folder chooser. Tests
    // answer it themselves. An empty file means the user gave up.
    std::function<void(const juce::File& startIn, FolderChosen done)> chooseFolder;
    std::function<void(const juce::File& folder)> onLocate;
    std::function<void()> onCancel;

    void show(const MissingBreakFinder& finder);
    void setPalette(const ThemePalette& newPalette);

    const juce::String& getTitle() const noexcept { return title; }
    const juce::String& getFolderText() const noexcept { return folderText; }
    const juce::String& getStatus() const noexcept { return status; }
    juce::TextButton& locateButton() noexcept { return locate; }
    juce::TextButton& cancelButton() noexcept { return cancel; }

    // What the search line says for the finder's phase and last outcome.
    static juce::String statusText(const MissingBreakFinder& finder);

    void paint(juce::Graphics& g) override;
    void resized() override;

private:
    void locatePressed();

    juce::TextButton locate{"LOCATE"};
    juce::TextButton cancel{"CANCEL"};
    juce::String title, folderText, status;
    juce::File oldFolder;
    ThemePalette palette = ThemePalette::lightMode();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MissingBreakView)
};
