/*
 * Turns one snapshot of playback into line positions and opacities for the waveform. Every line
 * starts hidden and is switched on only when the snapshot has something for it.
 */
#include "editor/PlayOverlay.h"

#include <cmath>

namespace PlayOverlay
{
namespace
{
constexpr float halfPi = juce::MathConstants<float>::halfPi;

// Needs a length of at least 1, which the caller checks. With length 100, position 250 is clamped
// to 99 and gives 0.99.
float fractionOf(double samplePosition, int length)
{
    const double clamped = juce::jlimit(0.0, static_cast<double>(length - 1), samplePosition);
    return static_cast<float>(clamped / static_cast<double>(length));
}
} // namespace

WaveformDisplay::Overlay fromPositions(const PlayPositions& s)
{
    WaveformDisplay::Overlay overlay;
    overlay.highlightCurrentSlice = s.playing;
    overlay.play = {0.0f, false, 0.85f};
    overlay.fade = {0.0f, false, 0.1f};
    overlay.cursor = {0.0f, false, 0.7f};
    overlay.otherCursor = {0.0f, false, 0.1f};

    const int length = s.bufferLength;
    if (!s.playing || length < 1)
        return overlay;

    overlay.play.position = fractionOf(s.current.head.position, length);
    overlay.play.shown = true;
    // Rises from 0.1 to 0.85, the steady opacity set above, so the line doesn't jump when the fade
    // ends.
    if (s.current.head.state == HeadState::fadingIn)
        overlay.play.alpha = 0.75f * std::sin(s.current.fadeProgress * halfPi) + 0.1f;

    if (s.numFading > 0)
    {
        // The cosine runs the opposite way, from 0.85 down to 0.1.
        const auto& fading = s.newestFading;
        overlay.fade = {fractionOf(fading.head.position, length), true,
                        0.75f * std::cos(fading.fadeProgress * halfPi) + 0.1f};
    }

    // Any other index leaves both cursors hidden and never reaches the array.
    if (s.activeCursor == 0 || s.activeCursor == 1)
    {
        const auto& active = s.cursors[static_cast<size_t>(s.activeCursor)];
        const auto& other = s.cursors[static_cast<size_t>(1 - s.activeCursor)];
        overlay.cursor.position = fractionOf(active.position, length);
        overlay.cursor.shown = active.active;
        overlay.otherCursor.position = fractionOf(other.position, length);
        overlay.otherCursor.shown = other.active;
    }
    return overlay;
}
} // namespace PlayOverlay
