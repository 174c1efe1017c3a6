/*
 * Rolls dice for one pass over the BREAK effects: each step weighs a chance that grows or shrinks
 * with the knob against a roll from 0 to 100 and acts through the Target. The order of the steps
 * counts, because values written with setNow are seen by later steps: a stutter started here keeps
 * the time-stretch and the tape stop from starting in the same pass. Values written with
 * setDeferred arrive later. The generator and the saved user values live on between passes.
 */
#include "processor/BreakEffects.h"

#include "processor/ParameterTable.h"

#include <algorithm>

namespace
{
std::mt19937 seededGenerator()
{
    std::random_device device;
    return std::mt19937(device());
}
} // namespace

BreakEffects::BreakEffects() : effectRng(seededGenerator()) {}

double BreakEffects::roll() noexcept
{
    // The roll is never below 0 and the comparisons with it are strict, so a chance of 0 can't
    // win.
    return std::generate_canonical<double, 53>(effectRng) * 100.0;
}

float BreakEffects::uniformFloat() noexcept
{
    return std::generate_canonical<float, 24>(effectRng);
}

int BreakEffects::uniformInt(int low, int high) noexcept
{
    return std::uniform_int_distribution<int>(low, high)(effectRng);
}

void BreakEffects::runPass(Target& target, const Flags& flags) noexcept
{
    const float amount = target.value(Param::breakAmount);
    const float b = amount / 100.0f;

    reverse(target, flags, b);
    stutter(target, flags, b);
    timestretch(target, flags, b);
    tapeStop(target, flags, b);
    jump(target, amount);
    braindance(target, amount);
    decimation(target, amount);
    tunnel(target, flags, amount);
    reroll(target, amount);
}

void BreakEffects::reverse(Target& target, const Flags& flags, float b) noexcept
{
    if (target.value(Param::breakAllowReverse) <= 0.5f)
    {
        // Forbidding the effect also drops the hold, so after it is allowed again the dice may
        // switch off a reverse that is still on, unless the hold has been raised anew.
        flags.reverseHeld = false;
        return;
    }
    if (target.value(Param::reverse) <= 0.5f)
    {
        // With the knob at 50, b is 0.5: reverse starts in 11 percent of passes and, once on and
        // not held, ends in 70 percent of them.
        if (22.0 * b > roll())
        {
            target.setNow(Param::reverse, 1.0f);
            // Marks this reverse as started by the dice, which lets a later pass end it.
            flags.reverseHeld = false;
        }
    }
    else if (!flags.reverseHeld && 90.0 - 40.0 * b > roll())
    {
        target.setNow(Param::reverse, 0.0f);
    }
}

void BreakEffects::stutter(Target& target, const Flags& flags, float b) noexcept
{
    if (target.value(Param::breakAllowStutter) <= 0.5f)
    {
        flags.stutterHeld = false;
        return;
    }
    // The dice only start a stutter; no step of this pass ends one.
    if (target.value(Param::stutterEnabled) > 0.5f || flags.stutterHeld ||
        target.value(Param::tapeStopEnabled) > 0.5f)
        return;
    if (!(25.0 * b > roll()))
        return;

    // Three times in four the volume ends at 0. Otherwise a second draw spreads it from -6 to 0,
    // so a draw of 0.5 gives -3.
    const float volEnd = uniformFloat() < 0.25f ? uniformFloat() * 6.0f - 6.0f : 0.0f;
    target.setDeferred(Param::stutterVolEnd, volEnd);
    const float pitchEnd = uniformFloat() < 0.25f ? uniformFloat() * 24.0f - 12.0f : 0.0f;
    target.setDeferred(Param::stutterPitchEnd, pitchEnd);

    // One row picks the rate and its repeat range together, so the two tables must stay aligned:
    // row 4 means rate 8 with 4 to 16 repeats, both ends included.
    const int row = uniformInt(0, 6);
    target.setDeferred(Param::stutterRate, stutterRates[row]);
    target.setDeferred(Param::stutterTimes, static_cast<float>(uniformInt(stutterRepeatRange[row][0],
                                                                          stutterRepeatRange[row][1])));
    target.setNow(Param::stutterEnabled, 1.0f);
}

void BreakEffects::timestretch(Target& target, const Flags& flags, float b) noexcept
{
    if (target.value(Param::breakAllowTimestretch) <= 0.5f)
    {
        flags.timestretchHeld = false;
        return;
    }
    const bool stretching = target.value(Param::timestretchEnabled) > 0.5f;
    // The roll comes last, so it is drawn only when the other conditions hold. At full knob the
    // chance is 5 percent to start and 50 percent to end.
    if (target.value(Param::stutterEnabled) <= 0.5f && !stretching && 5.0 * b > roll())
    {
        target.setNow(Param::timestretchEnabled, 1.0f);
        flags.timestretchHeld = false;
    }
    else if (stretching && !flags.timestretchHeld && 90.0 - 40.0 * b > roll())
    {
        target.setNow(Param::timestretchEnabled, 0.0f);
    }
}

void BreakEffects::tapeStop(Target& target, const Flags& flags, float b) noexcept
{
    if (target.value(Param::breakAllowTapestop) <= 0.5f)
    {
        flags.tapeStopHeld = false;
        return;
    }
    const bool stopped = target.value(Param::tapeStopEnabled) > 0.5f;
    // Needs a free field: no stutter, including one started earlier in this pass, and no running
    // tunnel.
    if (target.value(Param::stutterEnabled) <= 0.5f && !stopped && !flags.tunnelActive && 5.0 * b > roll())
    {
        target.setNow(Param::tapeStopEnabled, 1.0f);
        flags.tapeStopHeld = false;
    }
    else if (stopped && !flags.tapeStopHeld && 90.0 - 40.0 * b > roll())
    {
        target.setNow(Param::tapeStopEnabled, 0.0f);
    }
}

void BreakEffects::jump(Target& target, float amount) noexcept
{
    if (target.value(Param::breakAllowJump) <= 0.5f || !(amount > roll()))
        return;
    const int slices = target.numSlices();
    // Both ends are possible, so 8 slices give an offset from 0 to 7.
    if (slices > 1)
        target.setPendingStepOffset(uniformInt(0, slices - 1));
}

void BreakEffects::braindance(Target& target, float amount) noexcept
{
    if (amount > 0.0f && target.value(Param::breakAllowBraindance) > 0.5f && 0.25 * amount > roll())
    {
        // The user's values are saved only at the first win of a run; saving at each win would
        // replace them with random ones.
        if (!braindanceSaved)
        {
            savedStutterBraindance = target.value(Param::stutterBraindance);
            savedTimestretchBraindance = target.value(Param::timestretchBraindance);
            braindanceSaved = true;
        }
        target.setDeferred(Param::stutterBraindance, uniformFloat() * 100.0f);
        target.setDeferred(Param::timestretchBraindance, uniformFloat() * 100.0f);
    }
    else if (braindanceSaved)
    {
        // The first pass that doesn't win puts the user's values back, as does turning the knob to
        // 0 or forbidding the effect.
        target.setDeferred(Param::stutterBraindance, savedStutterBraindance);
        target.setDeferred(Param::timestretchBraindance, savedTimestretchBraindance);
        braindanceSaved = false;
    }
}

void BreakEffects::decimation(Target& target, float amount) noexcept
{
    if (target.value(Param::breakAllowDecimation) > 0.5f && amount > 50.0f)
    {
        // At 80 the chance is 30 percent. Unlike braindance, a lost roll leaves the last random
        // value in place; the saved one returns only when the knob drops to 50 or below, or the
        // effect is forbidden.
        if (amount - 50.0 > roll())
        {
            if (!decimationSaved)
                savedDecimation = target.value(Param::decimation);
            decimationSaved = true;
            const auto& range = ParameterTable::definition(Param::decimation);
            target.setDeferred(
                Param::decimation,
                static_cast<float>(uniformInt(static_cast<int>(range.start), static_cast<int>(range.end))));
        }
    }
    else if (decimationSaved)
    {
        target.setDeferred(Param::decimation, savedDecimation);
        decimationSaved = false;
    }
}

void BreakEffects::tunnel(Target& target, const Flags& flags, float amount) noexcept
{
    if (target.value(Param::breakAllowTunnel) <= 0.5f || amount <= 30.0f || flags.tunnelActive ||
        target.value(Param::tapeStopEnabled) > 0.5f || flags.tunnelRequested)
        return;
    if (!(amount / 3.0 > roll()))
        return;

    const double sliceMs = target.currentSliceMilliseconds();
    // An unknown slice length, reported as negative, becomes 1000 ms; a known one is held to the
    // parameter's range.
    const double ms = sliceMs < 0.0 ? 1000.0 : ParameterTable::clamp(Param::tunnelDurationMs, sliceMs);
    target.setDeferred(Param::tunnelDurationMs, static_cast<float>(ms));
    // While this flag is up no further tunnel is rolled, so one request stands until the message
    // thread takes it.
    flags.tunnelRequested = true;
}

void BreakEffects::reroll(Target& target, float amount) noexcept
{
    // With the knob at 80 this wins in 5 percent of passes.
    if (target.value(Param::breakAllowReroll) > 0.5f && target.numSlices() >= 1 && amount > 10.0f &&
        amount / 16.0 > roll())
        target.rerollJolt();
}
