#include "processor/HostTransportSync.h"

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

void HostTransportSync::anchorGrid(double ppq, int nextStep) noexcept
{
    gridAnchor = ppq;
    longIntervals = shortIntervals = plainIntervals = 0;
    windowStart = ppq;
    gridSet = true;
    extendGrid(nextStep);
}

void HostTransportSync::extendGrid(int nextStep) noexcept
{
    const double length = swungLength(stepPpq(), syncSwing, nextStep);
    if (!(length > 0.0))
    {
        gridSet = false;
        nextPpq = -1.0;
        return;
    }
    if (syncSwing == 0.0)
        ++plainIntervals;
    else if (nextStep > 0 && nextStep % 2 == 1)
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
        bool runs = block.sequencerEnabled;
        if (!sequencer.stutterInProgress())
        {
            hostSyncActive = true;
            runs = true;
            sequencer.setSyncFlags(true, false);
            sequencer.setSequencerEnabled(true, true);
            sequencer.advanceSequencerStep();
        }
        if (block.hasPpq)
        {
            lastHostPpq = block.ppq;
            lastPpqKnown = true;
            anchorGrid(block.ppq, sequencer.currentStep());
            steppingThisBlock = true;
        }
        else
        {
            forgetGrid();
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
            anchorGrid(ppq, sequencer.currentStep());
        }
        else if (jumpedBack)
        {
            // A loop back plays one step and starts the grid again where the host now is.
            advance();
            anchorGrid(ppq, sequencer.currentStep());
        }
        else if (!gridSet)
        {
            // Playing without a grid (switched here from "MIDI ONLY", or positions only now
            // reported): the grid starts where the host is, the next step one step later.
            anchorGrid(ppq, sequencer.currentStep());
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
        anchorGrid(blockPpq, sequencer.currentStep());
    else
        extendGrid(sequencer.currentStep());
}
