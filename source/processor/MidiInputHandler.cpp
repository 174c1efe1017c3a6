/*
 * Turns single MIDI messages into actions on the player, the clock sync and the parameters.
 * handle() sorts them by status byte: controllers are served in every mode, while the rest goes
 * either to the clock or to the notes, depending on the block's clock mode. Controllers pass
 * through the learned assignments to applyControl(), which moves parameters through the host
 * object or raises request flags instead of doing the slicing or file work itself.
 */
#include "processor/MidiInputHandler.h"

#include "engine/PlayerRenderer.h"
#include "presets/CCLearnManager.h"
#include "processor/AudioThreadHost.h"
#include "processor/JoltModeController.h"
#include "processor/MidiClockSync.h"
#include "processor/ParameterHandles.h"
#include "processor/ParameterTable.h"
#include "processor/SequencerControl.h"
#include "processor/WindowRequests.h"

#include <cmath>

namespace
{
using Control = CCLearnManager::ControlID;

// Continuous controls that move one parameter over its whole range.
struct ContinuousTarget
{
    Control control;
    Param param;
};
// Each control listed here also needs its case label in applyControl(), and each label in that
// group needs a row here; with one of the two missing, the control moves nothing.
constexpr ContinuousTarget continuousTargets[] = {
    {Control::breakKnob, Param::breakAmount},
    {Control::modeComboBox, Param::playbackMode},
    {Control::rateDial, Param::rate},
    {Control::stretchRateDial, Param::stretchRate},
    {Control::stutterRateDial, Param::stutterRate},
    {Control::onTimeDial, Param::tapeStopOnTime},
    {Control::xfadeDial, Param::crossfade},
    {Control::stretchDial, Param::stretch},
    {Control::stutterDial, Param::stutterTimes},
    {Control::offTimeDial, Param::tapeStopOffTime},
    {Control::stutterVolStart, Param::stutterVolStart},
    {Control::stutterVolEnd, Param::stutterVolEnd},
    {Control::stutterPitchStart, Param::stutterPitchStart},
    {Control::stutterPitchEnd, Param::stutterPitchEnd},
    {Control::stutterXfade, Param::stutterXfadeMs},
    {Control::stutterBraindance, Param::stutterBraindance},
    {Control::timestretchBraindance, Param::timestretchBraindance},
    {Control::volume, Param::outputVolume},
    {Control::sequencerSwing, Param::sequencerSwing},
    {Control::tunnelDuration, Param::tunnelDurationMs},
    {Control::tunnelDistance, Param::tunnelDistance},
};
} // namespace

void MidiInputHandler::handle(const uint8_t* data, int numBytes, int64_t time, const BlockSettings& block)
{
    if (numBytes < 1 || numBytes > 3)
        return; // long (SysEx) messages are skipped
    const uint8_t status = data[0];
    // A missing data byte reads as 0, and the mask keeps both values within 0 to 127, the range
    // that the note and controller code counts on.
    const int d1 = numBytes > 1 ? (data[1] & 0x7f) : 0;
    const int d2 = numBytes > 2 ? (data[2] & 0x7f) : 0;

    // Only the upper four bits are compared, so controllers work on all channels. This comes
    // before the clock test, so knobs and learning keep working in clock mode.
    if ((status & 0xf0) == 0xb0)
    {
        handleController(d1, d2);
        return;
    }

    // Returns whatever the message was, so notes play no slices in clock mode.
    if (block.clockMode)
    {
        handleClock(status, time, block);
        return;
    }

    // A note-on with velocity 0 counts as a note-off, as MIDI defines it.
    if ((status & 0xf0) == 0x90)
        handleNote(d2 > 0, d1, block);
    else if ((status & 0xf0) == 0x80)
        handleNote(false, d1, block);
}

void MidiInputHandler::handleNote(bool on, int note, const BlockSettings& block)
{
    auto& player = to.player;
    // Holds back note-offs as well as note-ons, so a key let go during a stutter does not release
    // the voice here.
    if (block.notesBlockedByStretch || player.isStutterActive())
        return;

    if (on)
    {
        // Notes wrap around the slices: with 8 slices, note 60 plays slice 4 and note 64 plays
        // slice 0. The test for zero also protects the remainder from dividing by nothing.
        const int slices = player.getNumSlices();
        if (slices > 0)
            player.triggerSlice(note % slices, true);
    }
    else if (block.midiMode == 0)
    {
        // Any note-off releases the voice, whichever note started it.
        player.releaseNote();
    }
}

void MidiInputHandler::handleClock(uint8_t status, int64_t time, const BlockSettings& block)
{
    // Filled by position, so the order must follow the fields of Settings; two swapped doubles
    // would still compile.
    MidiClockSync::Settings settings{block.swingFraction, block.stepDuration, block.sequencerEnabled,
                                     block.deviceSampleRate};
    auto& clock = to.clock;
    auto& control = to.sequencer;

    // The whole byte is compared, because these system messages carry no channel. Other messages
    // are dropped.
    switch (status)
    {
        case 0xfa:
            clock.start(settings, control);
            break;
        case 0xfb:
            clock.continuePlayback(settings, control);
            break;
        case 0xfc:
            clock.stop(settings, control);
            break;
        // pulse() has to stay first in the condition: it also steps the sequencer, and behind a
        // test that fails it would not be called. The tempo is passed on only while the clock
        // drives a sequencer that is switched on.
        case 0xf8:
            // A new tempo estimate takes hold from this pulse on, whatever the block size.
            if (clock.pulse(time, settings, control) && clock.sequencing() && block.sequencerEnabled &&
                clock.tempo() > 0.0)
                to.player.setTargetBpm(
                    ParameterTable::clamp(Param::targetBPM, static_cast<float>(clock.tempo())));
            break;
        default:
            break;
    }
}

void MidiInputHandler::handleController(int controller, int value)
{
    auto& cc = to.ccLearn;
    // Exchanged before the learning check, so the message that teaches a controller is also
    // remembered as its last value.
    const int last = cc.exchangeLastValue(controller, value);
    // True only when the value crosses the middle upwards: 0 to 127 counts, 64 to 100 does not.
    // Buttons act on this, so a held or repeated high value triggers them once.
    const bool rising = last <= 63 && value > 63;

    // The message that assigns a controller does nothing else, so learning does not move the
    // control it is bound to.
    if (cc.isLearning())
    {
        cc.assignLearnedController(controller);
        return;
    }

    const float v = static_cast<float>(value) / 127.0f;
    // One controller may be assigned to several controls; each gets the same reading.
    for (const auto control : cc.controlsForController(controller))
        applyControl(static_cast<int>(control), v, value, rising);
}

// `v` and `value` are the same reading, as 0 to 1 and as 0 to 127. Knobs use the first, the tunnel
// switch compares the second, and `rising` serves the buttons.
void MidiInputHandler::applyControl(int controlIndex, float v, int value, bool rising)
{
    auto& p = to.parameters;
    const auto control = static_cast<Control>(controlIndex);

    // Flips the state the parameter has now, so a button follows changes made elsewhere, such as
    // in the window.
    const auto toggle = [&](Param param)
    { to.host.setNormalisedDeferred(param, p.isOn(param) ? 0.0f : 1.0f); };

    switch (control)
    {
        // Knobs and dials follow the controller's value.
        case Control::breakKnob:
        case Control::modeComboBox:
        case Control::rateDial:
        case Control::stretchRateDial:
        case Control::stutterRateDial:
        case Control::onTimeDial:
        case Control::xfadeDial:
        case Control::stretchDial:
        case Control::stutterDial:
        case Control::offTimeDial:
        case Control::stutterVolStart:
        case Control::stutterVolEnd:
        case Control::stutterPitchStart:
        case Control::stutterPitchEnd:
        case Control::stutterXfade:
        case Control::stutterBraindance:
        case Control::timestretchBraindance:
        case Control::volume:
        case Control::sequencerSwing:
        case Control::tunnelDuration:
        case Control::tunnelDistance:
            for (const auto& target : continuousTargets)
                if (target.control == control)
                    to.host.setNormalisedDeferred(target.param, v);
            break;
        case Control::joltKnob:
        {
            // The knob's travel is split evenly by rounding to the nearest choice, and full travel
            // lands on the last one. Choices count from 0 and modes from 1, hence the `mode - 1`
            // when the knob is written back.
            constexpr auto lastChoice = static_cast<float>(JoltModeController::reRolling - 1);
            const int mode =
                JoltModeController::modeFromChoiceIndex(static_cast<int>(std::round(v * lastChoice)));
            to.host.setJoltModeFromAudio(mode, true);
            // Set at once: a knob value still on its way would switch the mode back next block.
            if (auto* knob = p.parameter(Param::joltKnobMode))
                to.host.setParameterNow(Param::joltKnobMode,
                                        knob->convertTo0to1(static_cast<float>(mode - 1)));
            break;
        }
        case Control::autoButton:
            if (rising)
                to.requests.autoSliceRequested = true;
            break;
        case Control::evenButton:
            if (rising)
                to.requests.evenSlicesRequested = true;
            break;
        case Control::pitchPreserve:
            if (rising)
                toggle(Param::pitchPreserve);
            break;
        case Control::reverse:
            if (rising)
            {
                // Reverse, stretch, stutter and tape stop raise a held flag along with the toggle;
                // pitch preserve and start/stop only toggle.
                toggle(Param::reverse);
                to.requests.reverseHeld = true;
            }
            break;
        case Control::stretchToggle:
            if (rising)
            {
                toggle(Param::timestretchEnabled);
                to.requests.timestretchHeld = true;
            }
            break;
        case Control::stutterToggle:
            if (rising)
            {
                toggle(Param::stutterEnabled);
                to.requests.stutterHeld = true;
            }
            break;
        case Control::tapeStopToggle:
            if (rising)
            {
                toggle(Param::tapeStopEnabled);
                to.requests.tapeStopHeld = true;
            }
            break;
        case Control::startStop:
            if (rising)
                toggle(Param::sequencerEnabled);
            break;
        case Control::numSlices:
            // Sent as a plain count, not as a 0 to 1 value. Controller value 0 gives 1 slice, 64
            // gives 33 and 127 gives 64.
            to.host.setParameterDeferred(
                Param::numSlices,
                static_cast<float>(juce::jlimit(1, 64, static_cast<int>(std::rint(v * 63.0f)) + 1)));
            break;
        case Control::tunnelToggle:
        {
            // Follows the level instead of the crossing: above 71 switches on, 56 or below
            // switches off, and 57 to 71 changes nothing, so a controller resting near the middle
            // does not flicker.
            const bool on = p.isOn(Param::tunnelEnabled);
            if (value > 71 && !on)
                to.host.setNormalisedDeferred(Param::tunnelEnabled, 1.0f);
            else if (value <= 56 && on && !rising)
                to.host.setNormalisedDeferred(Param::tunnelEnabled, 0.0f);
            break;
        }
        case Control::fileNavigator:
            // The value goes in before the flag, so that a reader who sees the request does not
            // pick up an older value.
            to.requests.fileNavigatorValue = v;
            to.requests.fileNavigatorRequested = true;
            break;
        case Control::joltReroll:
            // Tied to the crossing, because each call rolls anew and a moving knob would otherwise
            // reroll at every message.
            if (rising)
            {
                to.host.rerollJoltFromAudio();
            }
            break;
    }
}
