/*
 * Turns the finder's state into three lines of text and two buttons. show() copies what it needs
 * into strings, which paint() draws without going back to the finder, so a change in the search
 * appears only after another show(). LOCATE passes a picked folder to onLocate, and CANCEL calls
 * onCancel.
 */
#include "editor/MissingBreakView.h"

#include "editor/CustomFont.h"

namespace
{
using Phase = MissingBreakFinder::Phase;
using End = BreakSearch::End;

constexpr int buttonWidth = 90;
constexpr int buttonHeight = 24;
} // namespace

MissingBreakView::MissingBreakView()
{
    locate.setComponentID("locate");
    cancel.setComponentID("cancelSearch");
    locate.onClick = [this] { locatePressed(); };
    cancel.onClick = [this]
    {
        if (onCancel)
            onCancel();
    };
    addAndMakeVisible(locate);
    // CANCEL starts hidden; show() reveals it while a search runs.
    addChildComponent(cancel);
}

juce::String MissingBreakView::statusText(const MissingBreakFinder& finder)
{
    const auto& outcome = finder.getLastOutcome();
    const auto chosen = finder.getChosenFolder().getFullPathName();
    switch (finder.getPhase())
    {
        case Phase::none:
            return {};
        case Phase::searchingNearby:
            return "LOOKING NEARBY AND IN RECENT FOLDERS...";
        case Phase::searchingFolder:
            return "SEARCHING " + chosen + "...";
        case Phase::loading:
            return "FOUND: " + outcome.found.getFullPathName();
        case Phase::notFound:
            // Only this phase reaches the text below, where the last outcome decides the wording.
            break;
    }
    if (outcome.end == End::cancelled)
        return "SEARCH CANCELLED";
    // An empty chosen folder means just the nearby search ran. With a chosen folder and a search
    // that hit its bound after 500 entries, the line reads "NOTHING MATCHED IN <folder> (STOPPED
    // AFTER 500 FILES)".
    juce::String text = chosen.isEmpty() ? "NOT FOUND NEARBY: LOCATE IT" : "NOTHING MATCHED IN " + chosen;
    if (outcome.end == End::boundReached)
        text << " (STOPPED AFTER " << outcome.entriesRead << " FILES)";
    return text;
}

void MissingBreakView::show(const MissingBreakFinder& finder)
{
    const auto& missing = finder.getMissingBreak();
    title = "MISSING: " + missing.file.getFileName();
    // Kept as a File as well as text, because locatePressed() opens the chooser there.
    oldFolder = missing.file.getParentDirectory();
    folderText = "WAS IN " + oldFolder.getFullPathName();
    status = statusText(finder);
    const bool searching =
        finder.getPhase() == Phase::searchingNearby || finder.getPhase() == Phase::searchingFolder;
    cancel.setVisible(searching);
    repaint();
}

void MissingBreakView::setPalette(const ThemePalette& newPalette)
{
    palette = newPalette;
    repaint();
}

void MissingBreakView::locatePressed()
{
    if (!chooseFolder)
        return;
    // The chooser may answer after this view is gone, so the callback holds a SafePointer and
    // tests it before touching any member. The isDirectory() test also drops the empty file that
    // means the user gave up.
    juce::Component::SafePointer<MissingBreakView> safeThis(this);
    chooseFolder(oldFolder,
                 [safeThis](const juce::File& folder)
                 {
                     if (safeThis != nullptr && folder.isDirectory() && safeThis->onLocate)
                         safeThis->onLocate(folder);
                 });
}

void MissingBreakView::paint(juce::Graphics& g)
{
    g.fillAll(palette.background);
    g.setColour(palette.outline);
    g.drawRect(getLocalBounds().toFloat(), 2.0f);

    auto area = getLocalBounds().reduced(12);
    // Keeps the text clear of the button row, which resized() places inside the same inset of 12,
    // with a gap of 8. Change the two together.
    area.removeFromBottom(buttonHeight + 8);
    const int lineHeight = area.getHeight() / 3;
    g.setColour(palette.text);
    g.setFont(CustomFont::getMonaspaceKrypton(16.0f, juce::Font::bold));
    g.drawFittedText(title, area.removeFromTop(lineHeight), juce::Justification::centredBottom, 1);
    g.setColour(palette.hintText);
    g.setFont(CustomFont::getMonaspaceKrypton(11.0f, juce::Font::plain));
    g.drawFittedText(folderText, area.removeFromTop(lineHeight), juce::Justification::centred, 1);
    // The status takes what the two thirds above leave over, including the rounding remainder, and
    // may wrap to a second line.
    g.drawFittedText(status, area, juce::Justification::centredTop, 2);
}

void MissingBreakView::resized()
{
    auto row = getLocalBounds().reduced(12).removeFromBottom(buttonHeight);
    const int total = 2 * buttonWidth + 12;
    // Centres room for both buttons, 2 * 90 + 12 = 192 wide, so LOCATE stays put when CANCEL
    // appears or hides.
    row = row.withSizeKeepingCentre(total, buttonHeight);
    locate.setBounds(row.removeFromLeft(buttonWidth));
    row.removeFromLeft(12);
    cancel.setBounds(row.removeFromLeft(buttonWidth));
}
