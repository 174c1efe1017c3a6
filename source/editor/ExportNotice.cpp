/*
 * Shows a message at full strength for the hold time, then lowers its opacity in a straight line
 * and hides itself. show() stores the text and start time and starts the timer. Each tick works
 * out the opacity from the elapsed time, and paint() multiplies it into its colours.
 */
#include "editor/ExportNotice.h"

#include "editor/CustomFont.h"

ExportNotice::ExportNotice(int hold, int fade) : holdMs(juce::jmax(0, hold)), fadeMs(juce::jmax(1, fade))
{
    setComponentID("exportNotice");
    setInterceptsMouseClicks(false, false);
}

void ExportNotice::show(const juce::String& text)
{
    message = text;
    shownAt = juce::Time::getMillisecondCounter();
    opacity = 1.0f;
    setVisible(true);
    toFront(false);
    repaint();
    startTimer(tickMs);
}

void ExportNotice::setPalette(const ThemePalette& newPalette)
{
    palette = newPalette;
    repaint();
}

void ExportNotice::timerCallback()
{
    // The unsigned subtraction stays right when the millisecond counter wraps past zero.
    const auto elapsed = (int)(juce::Time::getMillisecondCounter() - shownAt);
    if (elapsed >= holdMs + fadeMs)
    {
        stopTimer();
        setVisible(false);
        return;
    }
    // With the default times, 5250 ms after show() gives 1 - 250/1000 = 0.75.
    const float next = elapsed <= holdMs ? 1.0f : 1.0f - (float)(elapsed - holdMs) / (float)fadeMs;
    if (next != opacity)
    {
        opacity = next;
        repaint();
    }
}

void ExportNotice::paint(juce::Graphics& g)
{
    const auto area = getLocalBounds().toFloat().reduced(0.5f);
    g.setColour(palette.background.withMultipliedAlpha(0.9f * opacity));
    g.fillRoundedRectangle(area, 3.0f);
    g.setColour(palette.text.withMultipliedAlpha(opacity));
    g.drawRoundedRectangle(area, 3.0f, 1.0f);
    g.setFont(CustomFont::getMonaspaceKrypton(12.0f, juce::Font::plain));
    g.drawFittedText(message, getLocalBounds().reduced(8, 0), juce::Justification::centredLeft, 1, 0.8f);
}
