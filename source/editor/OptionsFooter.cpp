/*
 * Fills the foot of the settings panel with a version line and three credit lines. The constructor
 * gives the labels their text and adds them to the content, and addRows() then gives the column
 * the functions that place them.
 */
#include "editor/OptionsFooter.h"

#include "editor/OptionsControls.h"

#ifndef JucePlugin_VersionString
// Lets the file compile in builds that don't define the plugin version; the version line then ends
// in "unknown".
#define JucePlugin_VersionString "unknown"
#endif

namespace
{
constexpr float versionPoints = 12.0f;
constexpr float creditPoints = 10.0f;
constexpr int creditHeight = 14;
} // namespace

OptionsFooter::OptionsFooter(juce::Component& content)
{
    OptionsControls::setupLabel(version, content, "options.version", versionText(), versionPoints);
    // Ids count from 1, so credits[0] becomes "options.credit1". The loop indexes both arrays, so
    // their sizes must change together.
    for (size_t i = 0; i < credits.size(); ++i)
        OptionsControls::setupLabel(credits[i], content,
                                    "options.credit" + juce::String(static_cast<int>(i) + 1),
                                    creditTexts()[i], creditPoints);
}

juce::String OptionsFooter::versionText()
{
    return "VORLO " + juce::String(JucePlugin_VersionString);
}

const std::array<const char*, 3>& OptionsFooter::creditTexts()
{
    static const std::array<const char*, 3> texts = {
        "Pitch-preserving time-stretching: Rubber Band Library, (c) Particular Programs Ltd, GPL v2 or later",
        "Knob artwork: drawn for VORLO by its own artwork tool",
        "Title font: PaintCans, a modified Cherry Bomb by satsuyako, SIL Open Font License 1.1",
    };
    return texts;
}

void OptionsFooter::addRows(OptionsColumn& column)
{
    column.addRow(OptionsColumn::rowHeight, [this](juce::Rectangle<int> area) { version.setBounds(area); });
    // Captures the label itself by reference, so the footer must outlive the column's layouts.
    for (auto& credit : credits)
        column.addRow(creditHeight, [&credit](juce::Rectangle<int> area) { credit.setBounds(area); });
}
