#pragma once

#include "processor/BlockSettings.h"

#include <cstdint>

class AudioThreadHost;
class PlayerRenderer;
class CCLearnManager;
class MidiClockSync;
class ParameterHandles;
class SequencerControl;
struct WindowRequests;

// One MIDI event at its own sample: notes play slices, clock and transport messages drive the
// sequencer in "MIDI CLOCK" mode, and controllers move the controls they are mapped to.
class MidiInputHandler
{
public:
    struct Targets
    {
        const ParameterHandles& parameters;
        PlayerRenderer& player;
        AudioThreadHost& host;
        CCLearnManager& ccLearn;
        MidiClockSync& clock;
        SequencerControl& sequencer;
        WindowRequests& requests;
    };

    explicit MidiInputHandler(const Targets& targets) : to(targets) {}

    // `time` is the event's sample counted from the start of playback.
    void handle(const uint8_t* data, int numBytes, int64_t time, const BlockSettings& block);

private:
    void handleNote(bool on, int note, const BlockSettings& block);
    void handleClock(uint8_t status, int64_t time, const BlockSettings& block);
    void handleController(int controller, int value);
    void applyControl(int control, float v, int value, bool rising);

    Targets to;
};
