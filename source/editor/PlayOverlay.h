#pragma once

#include "editor/WaveformDisplay.h"
#include "engine/PlayerView.h"

// What the waveform draws over the peaks for one moment of playback: the play line, the line of the
// head that fades out, and the two time-stretch read cursors, with opacities that follow the fades.
namespace PlayOverlay
{
WaveformDisplay::Overlay fromPositions(const PlayPositions& positions);
} // namespace PlayOverlay
