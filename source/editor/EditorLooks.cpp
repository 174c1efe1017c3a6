#include "editor/EditorLooks.h"

#include "editor/EmbeddedResources.h"
#include "editor/LargeKnobStrip.h"

namespace
{
constexpr int dialFrames = 31;
} // namespace

EditorLooks::EditorLooks()
{
    const auto standardStrip = EmbeddedResources::loadCachedImage("knob_default_png");
    standard.setFilmStripImage(standardStrip, dialFrames);

    const auto bipolarStrip = EmbeddedResources::loadCachedImage("knob_bipolar_png");
    bipolar.setFilmStripImage(bipolarStrip.isValid() ? bipolarStrip : standardStrip, dialFrames);

    const auto largeStrip = LargeKnobStrip::buildFromEmbeddedFrames();
    if (largeStrip.isValid() && largeStrip.getWidth() > 0)
        main.setFilmStripImage(largeStrip, largeStrip.getHeight() / largeStrip.getWidth());
    else
        main.setFilmStripImage(standardStrip, dialFrames);

    rerollImage = EmbeddedResources::loadCachedImage("EurorackButton_Black_png");
}

juce::Image EditorLooks::rerollUpImage() const
{
    if (!rerollImage.isValid())
        return {};
    const int side = rerollImage.getWidth();
    return rerollImage.getClippedImage({0, 0, side, juce::jmin(side, rerollImage.getHeight())});
}

juce::Image EditorLooks::rerollDownImage() const
{
    if (!rerollImage.isValid())
        return {};
    const int side = rerollImage.getWidth();
    return rerollImage.getClippedImage({0, side, side, juce::jmax(0, rerollImage.getHeight() - side)});
}

void EditorLooks::installDefaultTypeface() const
{
    if (auto typeface = fonts->faces.firstAvailable())
    {
        juce::LookAndFeel::getDefaultLookAndFeel().setDefaultSansSerifTypeface(typeface);
        juce::Typeface::clearTypefaceCache();
    }
}
