/*
 * Loads the knob pictures and hands each look an ordinary strip plus a source of sharper frames
 * that is asked only while drawing. The constructor settles which picture stands in for a missing
 * one, so the looks themselves know nothing of resource names. The reroll picture is kept whole
 * and cut in two on request.
 */
#include "editor/EditorLooks.h"

#include "editor/EmbeddedResources.h"
#include "editor/LargeKnobStrip.h"

namespace
{
// Used for the ordinary and the sharper dial strips alike, so a slider position picks the same
// frame number in both.
constexpr int dialFrames = 31;

// Frames of an embedded strip of square frames, decoded the first time one is asked for.
FilmStripLookAndFeel::FrameSource framesOfStrip(const char* resourceName)
{
    // The closure keeps the decoded strip between calls, hence mutable. It also keeps the name's
    // pointer, so the name must outlive the look, as a string literal does.
    return [resourceName, strip = juce::Image()](int frame) mutable
    {
        if (!strip.isValid())
            strip = EmbeddedResources::loadCachedImage(resourceName);
        const int side = strip.getWidth();
        // A strip 128 wide must be 3968 high to hold frame 30; a shorter one gives a null image
        // for that frame, and the look draws its ordinary strip.
        if (side <= 0 || (frame + 1) * side > strip.getHeight())
            return juce::Image();
        return strip.getClippedImage({0, frame * side, side, side});
    };
}
} // namespace

EditorLooks::EditorLooks()
{
    const auto standardStrip = EmbeddedResources::loadCachedImage("knob_default_png");
    standard.setFilmStripImage(standardStrip, dialFrames);
    standard.setSharperFrames(framesOfStrip("knob_default_2x_png"), dialFrames);

    const auto bipolarStrip = EmbeddedResources::loadCachedImage("knob_bipolar_png");
    bipolar.setFilmStripImage(bipolarStrip.isValid() ? bipolarStrip : standardStrip, dialFrames);
    // The sharper source follows the same choice as the strip above, or a scaled display would
    // show a different knob.
    bipolar.setSharperFrames(
        framesOfStrip(bipolarStrip.isValid() ? "knob_bipolar_2x_png" : "knob_default_2x_png"), dialFrames);

    // Composed from dozens of pictures, which took most of a window's opening: once per process.
    static const juce::Image largeStrip = LargeKnobStrip::buildFromEmbeddedFrames();
    if (largeStrip.isValid() && largeStrip.getWidth() > 0)
    {
        // Frames are square, so the count is height over width: 100 by 6000 gives 60.
        main.setFilmStripImage(largeStrip, largeStrip.getHeight() / largeStrip.getWidth());
        // One decoded picture a position, kept in JUCE's image cache while it is drawn.
        main.setSharperFrames(
            [](int frame) {
                // The temporary string lives until the call returns, which is as long as its raw
                // pointer is needed.
                return EmbeddedResources::loadCachedImage(
                    LargeKnobStrip::sharperResourceName(frame).toRawUTF8());
            },
            LargeKnobStrip::stripFrames);
    }
    else
    {
        main.setFilmStripImage(standardStrip, dialFrames);
        main.setSharperFrames(framesOfStrip("knob_default_2x_png"), dialFrames);
    }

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
    // The lower part starts one width down: a picture 64 by 128 gives rows 0 to 63 for up and 64
    // to 127 for down.
    return rerollImage.getClippedImage({0, side, side, juce::jmax(0, rerollImage.getHeight() - side)});
}

void EditorLooks::installDefaultTypeface() const
{
    if (auto typeface = fonts->faces.firstAvailable())
    {
        // Changes JUCE's process-wide default look, not just this window's. The cache is then
        // cleared so that default fonts resolved earlier are looked up again.
        juce::LookAndFeel::getDefaultLookAndFeel().setDefaultSansSerifTypeface(typeface);
        juce::Typeface::clearTypefaceCache();
    }
}
