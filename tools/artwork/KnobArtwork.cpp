// Draws the knob film strips, the large-knob frames and the reroll button into resources/.
//
//   vorlo_artwork OUTPUT_DIR [--sheet FILE.png]
//
// The pictures only move a pointer and a value arc; the light stays where it is, so a knob reads
// as turning rather than spinning. Flat fills keep the PNGs small: the large frames are embedded.

#include "editor/LargeKnobStrip.h"

#include <juce_graphics/juce_graphics.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <cstdio>

namespace
{
const juce::Colour background{0xff1d2025};
const juce::Colour cream{0xfffdf4b2};
const juce::Colour olive{0xff5b5c44};
// The cap shades from bodyTop down to bodyBottom; its inner face runs between nearly the same two
// the other way round.
const juce::Colour bodyTop{0xff41454c};
const juce::Colour bodyBottom{0xff272a30};

// The sweep of JUCE's default rotary slider, so the vector fallback and the pictures agree.
constexpr float sweepHalf = juce::MathConstants<float>::pi * 0.8f;

constexpr int standardSize = 96;
// An odd count gives the strips an exact middle: frame 15 is 15/30 = 0.5, where the bipolar arc is
// empty.
constexpr int standardFrames = 31;
constexpr int largeSize = 300;
// Frame i stands for i/127, so an even count has no exact middle; frame 63 is about 0.496.
constexpr int largeFrames = 128;
// Twice as sharp, for scaled displays: the strips at double size, and the 54 large-knob
// positions the window uses at a size that covers its large knobs at scale 2.
constexpr int sharperStandardSize = 2 * standardSize;
constexpr int sharperLargeSize = LargeKnobStrip::sharperFrameSize;

// Where the value arc begins: at the low end of the sweep, or at twelve o'clock so that it grows
// to either side.
enum class ArcOrigin
{
    start,
    centre
};

// The proportions of one knob. Lengths are fractions of the frame side, so the same style draws at
// any size: a track radius of 0.405 is about 39 pixels in a 96 pixel frame and 78 in a 192 pixel
// one.
struct KnobStyle
{
    float trackRadius, trackThickness; // value arc, as fractions of the frame side
    float bodyRadius;
    float pointerFrom, pointerTo, pointerThickness;
    int majorTicks, minorTicksPerMajor; // 0 for none
    ArcOrigin origin;
};

const KnobStyle standardStyle{0.405f, 0.075f, 0.30f, 0.10f, 0.27f, 0.05f, 0, 0, ArcOrigin::start};
const KnobStyle bipolarStyle{0.405f, 0.075f, 0.30f, 0.10f, 0.27f, 0.05f, 0, 0, ArcOrigin::centre};
// Ten major steps of four minor ones give 41 ticks, 11 of them major. The track's outer edge is at
// 0.385 + 0.018 = 0.403, which leaves room for ticks starting at 0.435.
const KnobStyle largeStyle{0.385f, 0.036f, 0.315f, 0.085f, 0.285f, 0.03f, 10, 4, ArcOrigin::start};

// Angles are radians clockwise from twelve o'clock, the same convention as addCentredArc, so
// ticks, pointer and arcs line up without conversion.
juce::Point<float> onCircle(juce::Point<float> centre, float radius, float angle)
{
    return centre.getPointOnCircumference(radius, angle);
}

void drawArc(juce::Graphics& g, juce::Point<float> centre, float radius, float thickness, float from,
             float to, juce::Colour colour)
{
    // An arc without length is left out: the value arc of the first frame of a start-origin knob,
    // or of the middle frame of a bipolar one.
    if (std::abs(to - from) < 1.0e-4f)
        return;
    juce::Path arc;
    // A bipolar value below the middle has its end before its origin, so the two angles are put in
    // order first.
    arc.addCentredArc(centre.x, centre.y, radius, radius, 0.0f, juce::jmin(from, to), juce::jmax(from, to),
                      true);
    g.setColour(colour);
    g.strokePath(
        arc, juce::PathStrokeType(thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

void drawTicks(juce::Graphics& g, const KnobStyle& style, juce::Point<float> centre, float side, float angle)
{
    // Both tick counts must be above zero, as the code below divides by them; drawKnob skips the
    // call for styles with no major ticks. The loop runs to and including steps, which puts a tick
    // at both ends of the sweep.
    const int steps = style.majorTicks * style.minorTicksPerMajor;
    for (int i = 0; i <= steps; ++i)
    {
        const bool major = i % style.minorTicksPerMajor == 0;
        const float a = -sweepHalf + 2.0f * sweepHalf * (float)i / (float)steps;
        const float outer = side * 0.485f;
        const float inner = side * (major ? 0.435f : 0.455f);
        // The tolerance keeps a tick lit when rounding puts the pointer a hair short of it. It is
        // far below the tick spacing of about 0.126 radians on the large knob, so the next tick
        // does not light early.
        const bool passed = a <= angle + 1.0e-3f;
        g.setColour(passed ? cream.withAlpha(major ? 1.0f : 0.8f) : cream.withAlpha(major ? 0.35f : 0.2f));
        g.drawLine({onCircle(centre, inner, a), onCircle(centre, outer, a)},
                   side * (major ? 0.012f : 0.008f));
    }
}

void drawBody(juce::Graphics& g, juce::Point<float> centre, float radius)
{
    juce::Path body;
    body.addEllipse(juce::Rectangle<float>(radius * 2.0f, radius * 2.0f).withCentre(centre));

    // The shadow goes down first, since the cap has to cover its middle. Blur and offset follow
    // the radius: 6 and 2 pixels for a 96 pixel frame, 21 and 8 for a 300 pixel one.
    juce::DropShadow shadow(juce::Colours::black.withAlpha(0.55f), juce::roundToInt(radius * 0.22f),
                            {0, juce::roundToInt(radius * 0.08f)});
    shadow.drawForPath(g, body);

    g.setGradientFill(juce::ColourGradient(bodyTop, centre.x, centre.y - radius, bodyBottom, centre.x,
                                           centre.y + radius, false));
    g.fillPath(body);

    // A lit upper rim and a darker lower one give the cap its edge.
    const float rim = juce::jmax(1.0f, radius * 0.045f);
    // The two rim arcs meet at 2.2 radians on either side of twelve o'clock and together close the
    // circle. Moving the stroke in by half its width keeps it inside the cap's outline.
    drawArc(g, centre, radius - rim * 0.5f, rim, -2.2f, 2.2f, cream.withAlpha(0.22f));
    drawArc(g, centre, radius - rim * 0.5f, rim, 2.2f, 2.0f * juce::MathConstants<float>::pi - 2.2f,
            juce::Colours::black.withAlpha(0.35f));

    // Inner face, a step lower than the rim.
    const float face = radius * 0.8f;
    // Dark above and light below, the reverse of the cap, makes the face look sunken under the
    // same light.
    g.setGradientFill(juce::ColourGradient(bodyBottom.brighter(0.05f), centre.x, centre.y - face, bodyTop,
                                           centre.x, centre.y + face, false));
    g.fillEllipse(juce::Rectangle<float>(face * 2.0f, face * 2.0f).withCentre(centre));
}

void drawPointer(juce::Graphics& g, const KnobStyle& style, juce::Point<float> centre, float side,
                 float angle)
{
    // The pointer crosses the edge of the inner face yet stays on the cap. For the standard style
    // the face ends at 0.24 of the side, the pointer with its round end at 0.27 + 0.025 = 0.295,
    // and the cap at 0.30.
    const juce::Line<float> pointer{onCircle(centre, side * style.pointerFrom, angle),
                                    onCircle(centre, side * style.pointerTo, angle)};
    juce::Path path;
    path.startNewSubPath(pointer.getStart());
    path.lineTo(pointer.getEnd());
    g.setColour(cream);
    g.strokePath(path, juce::PathStrokeType(side * style.pointerThickness, juce::PathStrokeType::curved,
                                            juce::PathStrokeType::rounded));
}

// Draws one frame on a transparent square. The value runs from 0 to 1 and maps to the sweep
// linearly: 0 points to -144 degrees, 0.5 straight up and 1 to +144 degrees.
juce::Image drawKnob(const KnobStyle& style, int size, float value)
{
    juce::Image image(juce::Image::ARGB, size, size, true);
    juce::Graphics g(image);
    const float side = (float)size;
    const juce::Point<float> centre{side * 0.5f, side * 0.5f};
    const float angle = -sweepHalf + 2.0f * sweepHalf * value;

    const float trackRadius = side * style.trackRadius;
    const float trackThickness = side * style.trackThickness;
    // The dim track spans the whole sweep and the value arc is painted over it at the same radius,
    // so the part not yet reached stays visible.
    drawArc(g, centre, trackRadius, trackThickness, -sweepHalf, sweepHalf, olive.withAlpha(0.55f));
    const float arcFrom = style.origin == ArcOrigin::centre ? 0.0f : -sweepHalf;
    drawArc(g, centre, trackRadius, trackThickness, arcFrom, angle, cream);
    if (style.origin == ArcOrigin::centre)
    {
        // The detent mark sits just outside the track at twelve o'clock.
        const auto mark = onCircle(centre, trackRadius + trackThickness * 1.15f, 0.0f);
        g.setColour(cream);
        g.fillEllipse(juce::Rectangle<float>(side * 0.045f, side * 0.045f).withCentre(mark));
    }
    if (style.majorTicks > 0)
        drawTicks(g, style, centre, side, angle);

    // The cap comes after track and ticks so that its shadow falls on them, and the pointer comes
    // last because the cap would hide it.
    drawBody(g, centre, side * style.bodyRadius);
    drawPointer(g, style, centre, side, angle);
    return image;
}

// Stacks the frames from top to bottom, frame i starting at y = i * size; 31 frames of 96 pixels
// make a strip 96 by 2976. It needs at least two frames, because the last one has to land on value
// 1 and the step is 1 / (frames - 1).
juce::Image drawStrip(const KnobStyle& style, int size, int frames)
{
    juce::Image strip(juce::Image::ARGB, size, size * frames, true);
    juce::Graphics g(strip);
    for (int i = 0; i < frames; ++i)
        g.drawImageAt(drawKnob(style, size, (float)i / (float)(frames - 1)), 0, i * size);
    return strip;
}

// A round black cap with a circular arrow; the lower half is the same cap pressed in.
juce::Image drawRerollButton()
{
    constexpr int side = 24;
    juce::Image image(juce::Image::ARGB, side, side * 2, true);
    juce::Graphics g(image);
    for (int pressed = 0; pressed < 2; ++pressed)
    {
        // The released cap is centred at y = 12 and the pressed one at 36.6, which is 0.6 pixels
        // lower within its own half, so the cap appears to sink.
        const juce::Point<float> centre{side * 0.5f,
                                        side * 0.5f + (float)(pressed * side) + (float)pressed * 0.6f};
        const float radius = 10.0f;
        juce::Path cap;
        cap.addEllipse(juce::Rectangle<float>(radius * 2.0f, radius * 2.0f).withCentre(centre));
        if (pressed == 0)
            juce::DropShadow(juce::Colours::black.withAlpha(0.6f), 3, {0, 1}).drawForPath(g, cap);
        g.setGradientFill(juce::ColourGradient(pressed ? juce::Colour(0xff1b1d21) : juce::Colour(0xff34373d),
                                               centre.x, centre.y - radius, juce::Colour(0xff0c0d0f),
                                               centre.x, centre.y + radius, false));
        g.fillPath(cap);
        g.setColour(cream.withAlpha(pressed ? 0.55f : 0.3f));
        g.strokePath(cap, juce::PathStrokeType(1.0f));

        const float arrowRadius = 5.0f;
        // The arc runs clockwise from about 32 to about 340 degrees and leaves a gap at the top
        // for the arrow head.
        const float from = 0.55f, to = 2.0f * juce::MathConstants<float>::pi - 0.35f;
        juce::Path arrow;
        arrow.addCentredArc(centre.x, centre.y, arrowRadius, arrowRadius, 0.0f, from, to, true);
        const juce::Colour ink = pressed ? cream : cream.withAlpha(0.85f);
        g.setColour(ink);
        g.strokePath(arrow,
                     juce::PathStrokeType(1.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        const auto tip = onCircle(centre, arrowRadius, to);
        juce::Path head;
        // The head is built pointing right, the direction of clockwise travel at twelve o'clock.
        // Turning it about the arc's end by that end's angle makes it follow the circle there.
        head.addTriangle(tip.x - 0.4f, tip.y - 2.6f, tip.x - 0.4f, tip.y + 2.6f, tip.x + 3.0f, tip.y);
        head.applyTransform(juce::AffineTransform::rotation(to, tip.x, tip.y));
        g.fillPath(head);
    }
    return image;
}

bool writePng(const juce::Image& image, const juce::File& file)
{
    // FileOutputStream appends to an existing file, so an earlier picture has to go first or its
    // bytes would stay at the front.
    file.deleteFile();
    juce::FileOutputStream out(file);
    juce::PNGImageFormat png;
    return out.openedOk() && png.writeImageToStream(image, out);
}

// Every few frames of both strips, some large frames and the button, as the window shows them.
juce::Image contactSheet(const juce::Image& standard, const juce::Image& bipolar,
                         const juce::Array<juce::Image>& large, const juce::Image& button)
{
    juce::Image sheet(juce::Image::ARGB, 1180, 760, true);
    juce::Graphics g(sheet);
    g.fillAll(background);
    g.setImageResamplingQuality(juce::Graphics::highResamplingQuality);
    // Every third frame, including the first, the middle and the last.
    const int picks[] = {0, 3, 6, 9, 12, 15, 18, 21, 24, 27, 30};
    for (int row = 0; row < 2; ++row)
    {
        const auto& strip = row == 0 ? standard : bipolar;
        for (int i = 0; i < 11; ++i)
        {
            // The crop counts in standardSize, so this sheet takes the normal strips, not the
            // double-size ones.
            const auto frame =
                strip.getClippedImage({0, picks[i] * standardSize, standardSize, standardSize});
            g.drawImageAt(frame, 10 + i * 104, 10 + row * 170);
            g.drawImage(frame, 30 + i * 104, 110 + row * 170, 60, 60, 0, 0, standardSize, standardSize);
        }
    }
    // Indices into the large frames, which must therefore all have been drawn; 127 is the last.
    const int largePicks[] = {0, 31, 63, 95, 127};
    for (int i = 0; i < 5; ++i)
    {
        g.drawImage(large[largePicks[i]], 10 + i * 200, 350, 190, 190, 0, 0, largeSize, largeSize);
        g.drawImage(large[largePicks[i]], 50 + i * 200, 560, 110, 110, 0, 0, largeSize, largeSize);
    }
    g.drawImageAt(button, 1030, 350);
    g.drawImage(button, 1070, 350, 96, 192, 0, 0, 24, 48);
    return sheet;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
    {
        std::fprintf(stderr, "usage: vorlo_artwork OUTPUT_DIR [--sheet FILE.png]\n");
        return 2;
    }
    // A relative argument is resolved against the working directory, an absolute one is taken as
    // it is.
    const juce::File outDir = juce::File::getCurrentWorkingDirectory().getChildFile(argv[1]);
    outDir.createDirectory();

    const auto standard = drawStrip(standardStyle, standardSize, standardFrames);
    const auto bipolar = drawStrip(bipolarStyle, standardSize, standardFrames);
    const auto button = drawRerollButton();
    bool ok = writePng(standard, outDir.getChildFile("knob_default.png"));
    // The write stands before && so that it still runs after an earlier failure; ok only remembers
    // that something went wrong.
    ok = writePng(bipolar, outDir.getChildFile("knob_bipolar.png")) && ok;
    ok = writePng(button, outDir.getChildFile("EurorackButton_Black.png")) && ok;

    juce::Array<juce::Image> large;
    for (int i = 0; i < largeFrames; ++i)
    {
        large.add(drawKnob(largeStyle, largeSize, (float)i / (float)(largeFrames - 1)));
        // File numbers count from one: value 0 goes to _001.png and value 1 to _128.png.
        ok =
            writePng(large.getLast(), outDir.getChildFile(juce::String::formatted("_%03d.png", i + 1))) && ok;
    }

    // Drawn anew at 192 pixels a frame instead of enlarged, so edges stay sharp.
    ok = writePng(drawStrip(standardStyle, sharperStandardSize, standardFrames),
                  outDir.getChildFile("knob_default_2x.png")) &&
         ok;
    ok = writePng(drawStrip(bipolarStyle, sharperStandardSize, standardFrames),
                  outDir.getChildFile("knob_bipolar_2x.png")) &&
         ok;
    for (int n = 0; n < LargeKnobStrip::stripFrames; ++n)
    {
        // Source frame numbers count from one like the file names: 1 gives position 0 and 128
        // gives position 1. Each sharper frame thus shows exactly the angle of the large frame it
        // stands for.
        const float position = (float)(LargeKnobStrip::sourceFrameNumber(n) - 1) / (float)(largeFrames - 1);
        // The resource name ends in _png where the file needs .png; deriving one from the other
        // keeps the two in step.
        const auto name = LargeKnobStrip::sharperResourceName(n).replace("_png", ".png");
        ok = writePng(drawKnob(largeStyle, sharperLargeSize, position), outDir.getChildFile(name)) && ok;
    }

    // The sheet's path is relative to the working directory, not to the output folder.
    if (argc >= 4 && juce::String(argv[2]) == "--sheet")
        ok = writePng(contactSheet(standard, bipolar, large, button),
                      juce::File::getCurrentWorkingDirectory().getChildFile(argv[3])) &&
             ok;

    if (!ok)
        std::fprintf(stderr, "could not write every picture into %s\n", outDir.getFullPathName().toRawUTF8());
    // 1 means at least one picture failed, while wrong usage returns 2.
    return ok ? 0 : 1;
}
