#include "processor/HostTransportSync.h"

#include <algorithm>
#include <cmath>

void HostTransportSync::reset() noexcept
{
    hostWasPlaying = false;
    hostNeverPlayed = true;
    hostSyncActive = false;
    forgetPosition();
}

void HostTransportSync::forgetPosition() noexcept
{
    hostWasPlaying = false;
    forgetGrid();
    steppingThisBlock = false;
}

void HostTransportSync::forgetGrid() noexcept
{
    lastPpqKnown = false;
    gridSet = false;
    nextPpq = -1.0;
}

void HostTransportSync::anchorGrid(double ppq) noexcept
{
    // The grid is the host's: steps fall on its beats (pairs of a long and a short interval with
    // swing), not on whatever position the transport started or jumped at. The step that sounds
    // at once belongs to the last grid point at or before the position; the next one follows it.
    const double pair = 2.0 * stepPpq();
    if (!(pair > 0.0))
    {
        gridSet = false;
        nextPpq = -1.0;
        return;
    }
    const double tolerance = std::max(boundaryTolerance * ppqPerSample, 1.0e-9);
    gridAnchor = std::floor((ppq + tolerance) / pair) * pair;
    longIntervals = shortIntervals = plainIntervals = 0;
    windowStart = ppq;
    gridSet = true;
    nextPpq = gridAnchor;
    while (gridSet && nextPpq <= ppq + tolerance)
        extendGrid();
}

void HostTransportSync::extendGrid() noexcept
{
    if (!(stepPpq() > 0.0))
    {
        gridSet = false;
        nextPpq = -1.0;
        return;
    }
    // From a beat, the long interval first.
    if (syncSwing == 0.0)
        ++plainIntervals;
    else if (longIntervals == shortIntervals)
        ++longIntervals;
    else
        ++shortIntervals;

    const auto units = static_cast<double>(plainIntervals) +
                       static_cast<double>(longIntervals) * (1.0 + syncSwing) +
                       static_cast<double>(shortIntervals) * (1.0 - syncSwing);
    nextPpq = gridAnchor + stepPpq() * units;
}

HostTransportSync::Drive HostTransportSync::beginBlock(const Block& block,
                                                       SequencerControl& sequencer) noexcept
{
    steppingThisBlock = false;
    caughtUp = 0;
    blockSamples = block.numSamples;
    blockPpq = block.ppq;
    ppqPerSample = (block.bpm > 0.0 && block.sampleRate > 0.0) ? block.bpm / 60.0 / block.sampleRate : 0.0;

    if (!block.hasPosition)
    {
        hostSyncActive = false;
        syncSwing = block.swing;
        syncStepDuration = block.stepDuration;
        return {false, block.sequencerEnabled, false};
    }

    if (!block.playing)
    {
        Drive drive{false, block.sequencerEnabled, false};
        if (hostWasPlaying)
        {
            hostWasPlaying = false;
            if (!sequencer.stutterInProgress())
            {
                hostSyncActive = false;
                drive.switchedOff = true;
            }
        }
        else
        {
            hostSyncActive = false;
        }
        forgetGrid();
        drive.hostSyncActive = hostSyncActive;
        return drive;
    }

    hostNeverPlayed = false;

    if (!block.internalMode)
    {
        hostWasPlaying = true;
        forgetGrid();
        hostSyncActive = false;
        return {false, block.sequencerEnabled, false};
    }

    if (!hostWasPlaying)
    {
        hostWasPlaying = true;
        syncSwing = block.swing;
        syncStepDuration = block.stepDuration;
        if (block.hasPpq)
        {
            lastHostPpq = block.ppq;
            lastPpqKnown = true;
            anchorGrid(block.ppq);
            steppingThisBlock = true;
        }
        else
        {
            forgetGrid();
        }

        bool runs = block.sequencerEnabled;
        if (!sequencer.stutterInProgress())
        {
            hostSyncActive = true;
            runs = true;
            sequencer.setSyncFlags(true, false);
            sequencer.setSequencerEnabled(true, true);
            // The first step sounds at once, unless the host started just before a step of its grid
            // (a pre-roll): then that step is the first, or the two would flam.
            const bool stepComesAtOnce = gridSet && nextPpq - block.ppq < preRollSteps * stepPpq();
            if (!stepComesAtOnce)
                sequencer.advanceSequencerStep();
        }
        return {hostSyncActive, runs, false};
    }

    if (block.hasPpq)
    {
        const double ppq = block.ppq;
        const bool jumpedBack = lastPpqKnown && lastHostPpq > ppq;
        const bool gridChanged = std::abs(block.swing - syncSwing) > 0.000001 ||
                                 std::abs(block.stepDuration - syncStepDuration) > 0.000001;
        const auto advance = [&]
        {
            if (!sequencer.stutterInProgress())
                sequencer.advanceSequencerStep();
        };

        windowStart = lastHostPpq;
        if (gridChanged)
        {
            syncSwing = block.swing;
            syncStepDuration = block.stepDuration;
            if (jumpedBack)
                advance();
            anchorGrid(ppq);
        }
        else if (jumpedBack)
        {
            // A loop back plays one step and starts the grid again where the host now is.
            advance();
            anchorGrid(ppq);
        }
        else if (!gridSet)
        {
            // Playing without a grid (switched here from "MIDI ONLY", or positions only now
            // reported): the grid starts where the host is, the next step one step later.
            anchorGrid(ppq);
        }
        lastHostPpq = ppq;
        lastPpqKnown = true;
        steppingThisBlock = true;
    }
    hostSyncActive = true;
    return {true, true, false};
}

int HostTransportSync::nextBoundarySample() const noexcept
{
    if (!steppingThisBlock || !gridSet || !(nextPpq > windowStart))
        return -1;
    if (nextPpq <= blockPpq)
        return 0; // already passed: the host moved on faster than the grid
    if (ppqPerSample <= 0.0)
        return -1;

    const double offset = std::ceil((nextPpq - blockPpq) / ppqPerSample - boundaryTolerance);
    return offset < static_cast<double>(blockSamples) ? static_cast<int>(offset) : -1;
}

void HostTransportSync::fireBoundary(SequencerControl& sequencer) noexcept
{
    const bool passed = nextPpq < blockPpq;
    if (!sequencer.stutterInProgress())
        sequencer.advanceSequencerStep();
    if (passed && ++caughtUp >= maxCatchUpSteps)
        anchorGrid(blockPpq);
    else
        extendGrid();
}
