/*
 * Ties the player, the step sources and a queue of parameter changes into one plug-in processor.
 * Each audio block collects its settings in a BlockSettings, chooses where tempo and steps come
 * from, then renders in ranges cut at host steps, MIDI events and sequencer steps, rolling the
 * break dice at each step. Changes that come up while rendering are queued, and a message-thread
 * timer drains the queue and tells the host. A state restore is bracketed by beginStateRestore and
 * finishStateRestore; a generation number stamped on queued changes lets the drain drop those
 * derived from the old state.
 */
#include "processor/VorloAudioProcessor.h"

#include "engine/TempoRange.h"
#include "processor/BlockSettings.h"
#include "processor/BreakEffectsTarget.h"
#include "processor/EngineConfigurator.h"
#include "processor/InstrumentSession.h"
#include "processor/MidiInputHandler.h"
#include "processor/ParameterLayout.h"
#include "processor/ParameterTable.h"
#include "processor/PlayerSequencerControl.h"

#include <utility>

// Builds the offline processor first, then adds the session and the timer. An instance made with
// Offline has neither, so there the queue is not drained by a tick.
VorloAudioProcessor::VorloAudioProcessor() : VorloAudioProcessor(Offline{})
{
    session = std::make_unique<InstrumentSession>(*this);
    // About 30 ticks a second (1000 / 33). Started after the session exists, because timerCallback
    // uses it without a check.
    startTimer(33);
}

// The helpers are built from handles, player, jolt and other members, so those must be declared
// before them in the class: C++ initialises members in declaration order, whatever order is
// written here.
VorloAudioProcessor::VorloAudioProcessor(Offline)
    : juce::AudioProcessor(BusesProperties().withOutput("Output", juce::AudioChannelSet::stereo(), true)),
      parameters(*this, nullptr, "VorloParams", createParameterLayout()), handles(parameters), jolt(player),
      sequencerControl(std::make_unique<PlayerSequencerControl>(player, asHost())),
      breakTarget(std::make_unique<BreakEffectsTarget>(handles, player, jolt, asHost())),
      configurator(
          std::make_unique<EngineConfigurator>(handles, player, jolt, asHost(), suppressEvenReslice)),
      midiInput(std::make_unique<MidiInputHandler>(MidiInputHandler::Targets{
          handles, player, asHost(), ccLearnManager, midiClock, *sequencerControl, windowRequests}))
{
    formatManager.registerBasicFormats();

    // Copied before anything has moved a parameter, so it holds the state of a fresh instance.
    defaultState = parameters.copyState();
    addListener(&reportListener);
}

VorloAudioProcessor::~VorloAudioProcessor()
{
    // The timer stops before the session goes, as a tick would use it. The session is destroyed
    // here, while the members it can reach through the processor are still alive.
    stopTimer();
    session.reset();
    removeListener(&reportListener);
}

void VorloAudioProcessor::timerCallback()
{
    // Drained first, so the session's tick sees the parameter values the audio thread has asked
    // for.
    processDeferredChanges();
    session->tick();
    activeSlot.follow();
    ccLearnManager.dispatchPendingChange();
    player.releaseRetiredBuffers();
}

void VorloAudioProcessor::prepareToPlay(double sampleRate, int maximumBlockSize)
{
    // The one source of the device rate: a host may prepare without announcing it elsewhere.
    deviceSampleRate = sampleRate;
    player.prepare(sampleRate, maximumBlockSize);
    outputStage.prepare(getTotalNumOutputChannels());
    midiClock.reset();

    // Seeded from the present settings, so the first block does not take them for a change of MIDI
    // mode or a sequencer switch.
    prevMidiMode = handles.asInt(Param::midiSequencing);
    prevSequencerEnabled = handles.isOn(Param::sequencerEnabled);

    if (jolt.sequenceEmpty())
        jolt.regenerateJoltSequence(JoltModeController::Caller::audioThread);
    // prepareToPlay never overlaps the audio callback, so it may use the callback's queue.
    setJoltModeFromAudio(jolt.joltMode(), true);

    // Carries out a playback reset left for the next prepare; resetPlaybackStateAfterLoad clears
    // the flag itself.
    if (needsResetOnPrepare)
        resetPlaybackStateAfterLoad();
}

void VorloAudioProcessor::releaseResources()
{
    player.releaseResources();
}

bool VorloAudioProcessor::isBusesLayoutSupported(const BusesLayout& layouts) const
{
    const auto& out = layouts.getMainOutputChannelSet();
    return out == juce::AudioChannelSet::mono() || out == juce::AudioChannelSet::stereo();
}

// Returns the tempo for this block. Outside clock mode a positive host tempo wins; with no
// position, no tempo or a tempo of 0 the parameter is used. The parameter follows the host through
// the queue, but the block uses the returned value at once.
float VorloAudioProcessor::followHostTempo(const juce::Optional<juce::AudioPlayHead::PositionInfo>& position,
                                           bool clockMode)
{
    const float parameterTempo = handles.value(Param::targetBPM);
    if (!clockMode && position.hasValue())
    {
        if (const auto bpm = position->getBpm(); bpm.hasValue() && *bpm > 0.0)
        {
            // hostBpm keeps its last value when the host stops giving a tempo; hostTempoAvailable
            // tells whether it is current.
            hostBpm = *bpm;
            hostTempoAvailable = true;
            // The tolerance saves needless queueing: with the parameter at 120 and the host at
            // 120.005 nothing is queued, yet the block still plays at 120.005.
            if (std::abs(*bpm - parameterTempo) > 0.01)
                setParameterDeferred(Param::targetBPM, static_cast<float>(*bpm));
            return static_cast<float>(*bpm);
        }
    }
    hostTempoAvailable = false;
    return parameterTempo;
}

// Settles who steps the sequencer in this block: the MIDI clock, the host's transport through
// hostSync, or the player's own clock. The second argument of setSyncFlags is true only while the
// MIDI clock runs.
void VorloAudioProcessor::driveSequencer(const juce::Optional<juce::AudioPlayHead::PositionInfo>& position,
                                         bool clockMode, int numSamples, BlockSettings& block)
{
    if (clockMode)
    {
        hostSync.forgetPosition();
        if (midiClock.running())
        {
            sequencerControl->setSyncFlags(true, true);
        }
        else
        {
            // With the clock stopped, the sequencer follows its own switch unless midiClock holds
            // it stopped.
            sequencerControl->setSyncFlags(false, false);
            player.setSequencerEnabled(block.sequencerEnabled && !midiClock.holdsSequencerStopped(), true);
        }
        return;
    }

    HostTransportSync::Block b;
    b.hasPosition = position.hasValue();
    if (b.hasPosition)
    {
        b.playing = position->getIsPlaying();
        const auto ppq = position->getPpqPosition();
        b.hasPpq = ppq.hasValue();
        b.ppq = ppq.orFallback(0.0);
        b.bpm = position->getBpm().orFallback(0.0);
    }
    // Written as a negation so that NaN falls back to the block's tempo as well as zero and
    // negative values do.
    if (!(b.bpm > 0.0))
        b.bpm = block.targetBpm;
    b.sampleRate = deviceSampleRate;
    b.numSamples = numSamples;
    b.internalMode = block.internalDaw;
    b.swing = block.swingFraction;
    b.stepDuration = block.stepDuration;
    b.sequencerEnabled = block.sequencerEnabled;

    const auto drive = hostSync.beginBlock(b, *sequencerControl);
    // Kept in the block because rollBreakDice consults it at later steps of the same block.
    if (drive.switchedOff)
        block.sequencerSwitchedOff = true;
    sequencerControl->setSyncFlags(drive.hostSyncActive, false);
    player.setSequencerEnabled(drive.sequencerRuns, true);
}

BreakEffects::Flags VorloAudioProcessor::breakFlags() noexcept
{
    auto& r = windowRequests;
    // Filled by position: the order must match that of Flags, or a held key would drive another
    // effect.
    return {r.reverseHeld,  r.stutterHeld,  r.timestretchHeld,
            r.tapeStopHeld, r.tunnelActive, r.tunnelRequested};
}

// Renders from `rendered` up to `sample` and moves `rendered` along. When both are equal nothing
// is rendered, so several events can share one sample.
void VorloAudioProcessor::renderUpTo(juce::AudioBuffer<float>& buffer, int& rendered, int sample,
                                     BlockSettings& block)
{
    // A step always fires at the first sample of a render call: one fired before the call (host
    // transport, MIDI clock) or the internal clock's, which the call is split at. The dice for it
    // roll after that sample, so what they switch takes hold at the same sample whatever the
    // host's block size.
    while (rendered < sample)
    {
        // Example with a step 100 samples ahead and 512 to render: the first range is 0 to 100,
        // the next is sample 100 alone, in which the step fires, and the dice roll before sample
        // 101. A negative untilStep does not split the range.
        const bool firedBefore = player.consumeStepFired();
        const int untilStep = player.samplesUntilNextInternalStep();
        int end = sample;
        if (firedBefore || untilStep == 0)
            end = rendered + 1;
        else if (untilStep > 0)
            end = juce::jmin(sample, rendered + untilStep);

        player.processBlock(buffer, rendered, end - rendered);
        // Each range goes through the output stage with the settings of its time: the dice may
        // change the decimation at a step.
        outputStage.process(buffer, rendered, end - rendered,
                            {deviceSampleRate, handles.asInt(Param::decimation),
                             handles.value(Param::outputVolume), handles.isOn(Param::outputStereo)});
        // firedBefore is needed because its flag was already consumed at the top of the loop.
        // `rendered` still points at the range's first sample here, which is the step's own
        // position.
        if (player.consumeStepFired() || firedBefore)
            rollBreakDice(block, rendered);
        rendered = end;
    }
}

void VorloAudioProcessor::rollBreakDice(BlockSettings& block, int stepSample)
{
    // A stutter that played all its repeats ends at the next step at the latest, not when the
    // message thread happens to deliver its switch-off.
    if (player.isStutterFinished() && handles.isOn(Param::stutterEnabled))
        setParameterNow(Param::stutterEnabled, 0.0f);

    // sampleCounter moves on only at the end of a block, so this sum is the step's absolute
    // position: 48000 samples done and a step at 100 give 48100.
    if (stepObserver != nullptr)
        stepObserver->stepStarted(sampleCounter + stepSample,
                                  player.getCurrentSlicePositionInfo().sliceIndex);

    breakEffects.runPass(*breakTarget, breakFlags());

    // The dice may have changed parameters, so the settings are read again into a copy. Only the
    // two stretch flags go back into the block; its tempo, MIDI mode and sequencer state hold
    // until the block ends.
    BlockSettings again = block;
    again.sequencerSwitchedOff = false;
    configurator->configureVoice(again, block.targetBpm);
    configurator->configureSequencerAndEffects(again);
    player.setTargetBpm(ParameterTable::clamp(Param::targetBPM, block.targetBpm));
    block.timestretchOn = again.timestretchOn;
    // If the sequencer was switched off in this block, the value worked out at its start stands.
    if (!block.sequencerSwitchedOff)
        block.notesBlockedByStretch = again.notesBlockedByStretch;
}

// Renders one block. Settings and step source are fixed first, then the loop merges host steps and
// MIDI events in time order, and at the end the values the next block compares against are stored.
void VorloAudioProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    // Changes queued during this block carry this generation even if a restore ends halfway
    // through, so the drain can recognise them as derived from the old state. insideBlock makes
    // deferParameterChange use it.
    blockRestoreGeneration = restoreGeneration.load(std::memory_order_acquire);
    insideBlock = true;
    juce::ScopedNoDenormals noDenormals;
    const int numSamples = buffer.getNumSamples();
    if (hostSyncResetPending.exchange(false))
        hostSync.reset();

    BlockSettings block;
    block.deviceSampleRate = deviceSampleRate;
    block.sequencerWasEnabled = prevSequencerEnabled;
    block.midiMode = handles.asInt(Param::midiSequencing);
    block.clockMode = block.midiMode == 2;

    juce::Optional<juce::AudioPlayHead::PositionInfo> reported;
    if (auto* hostPlayHead = getPlayHead())
        reported = hostPlayHead->getPosition();
    const auto position = hostTransport.positionFor(reported, deviceSampleRate);

    // The order matters: driveSequencer reads sequencer fields of the block, so it follows the
    // calls that fill them, and it may set sequencerSwitchedOff, which
    // configureSequencerAndEffects must then see.
    configurator->configureVoice(block, followHostTempo(position, block.clockMode));
    configurator->readSequencer(block);
    driveSequencer(position, block.clockMode, numSamples, block);
    configurator->configureSequencerAndEffects(block);

    midiClock.beginBlock(block.clockMode, prevMidiMode == 2, prevSequencerEnabled,
                         {block.swingFraction, block.stepDuration, block.sequencerEnabled, deviceSampleRate},
                         *sequencerControl);

    const bool clockTempo =
        block.clockMode && midiClock.sequencing() && block.sequencerEnabled && midiClock.tempo() > 0.0;
    // In clock mode the clock's tempo replaces the parameter's for this block; the parameter
    // itself catches up through the queue at the end.
    if (clockTempo)
        block.targetBpm = static_cast<float>(midiClock.tempo());
    player.setTargetBpm(ParameterTable::clamp(Param::targetBPM, block.targetBpm));

    if (!buffer.hasBeenCleared())
        buffer.clear();

    // Events take effect at their own sample: render up to each one, then apply it. At equal
    // samples a host step comes before MIDI, as the transport is read first.
    int rendered = 0;
    // Event positions are clamped into the block: with 512 samples, 600 becomes 511 and -3 becomes
    // 0. For an empty block the bound is 0, so its events are still handled though nothing is
    // rendered.
    const int lastSample = juce::jmax(0, numSamples - 1);
    auto event = midi.cbegin();
    const auto end = midi.cend();
    for (;;)
    {
        // -1 stands for "none left" on either side, and the loop ends when both are. In clock mode
        // host boundaries are ignored.
        const int boundary = block.clockMode ? -1 : hostSync.nextBoundarySample();
        const int midiSample = event != end ? juce::jlimit(0, lastSample, (*event).samplePosition) : -1;
        if (boundary < 0 && midiSample < 0)
            break;

        // With a host step and a note both at sample 100, the step fires first; on the next pass
        // renderUpTo has nothing to render and the note follows at the same sample. The loop
        // relies on fireBoundary moving on to a later boundary or to none.
        if (boundary >= 0 && (midiSample < 0 || boundary <= midiSample))
        {
            renderUpTo(buffer, rendered, boundary, block);
            hostSync.fireBoundary(*sequencerControl);
        }
        else
        {
            renderUpTo(buffer, rendered, midiSample, block);
            const auto metadata = *event;
            midiInput->handle(metadata.data, metadata.numBytes, sampleCounter + midiSample, block);
            ++event;
        }
    }
    renderUpTo(buffer, rendered, numSamples, block);

    // Asked again instead of reusing clockTempo, since MIDI handled in the loop may have started,
    // stopped or retimed the clock.
    if (block.clockMode && midiClock.sequencing() && block.sequencerEnabled && midiClock.tempo() > 0.0 &&
        std::abs(midiClock.tempo() - handles.value(Param::targetBPM)) > 0.01)
        setParameterDeferred(Param::targetBPM, static_cast<float>(midiClock.tempo()));

    // Catches a stutter that finishes with no further step to end it. Repeats in later blocks are
    // filtered out by deferParameterChange while the first is still queued.
    if (player.isStutterFinished())
        deferGesture(Param::stutterEnabled, 0.0f);

    prevMidiMode = block.midiMode;
    prevSequencerEnabled = block.sequencerEnabled;
    hostTransport.advance(numSamples);
    sampleCounter += numSamples;
    insideBlock = false;
}

// Queues a change for the message thread. Each parameter remembers its last queued value and the
// drain count at that time; an equal value under the same count is dropped. 0.5, 0.5 queues one
// change, while 0.5, 0.7, 0.5 queues three, so the last value still wins.
void VorloAudioProcessor::deferParameterChange(juce::RangedAudioParameter* parameter, float normalisedValue,
                                               bool asGesture)
{
    if (parameter == nullptr)
        return;

    // The same value queued again before the timer ran is already on its way.
    const int index = parameter->getParameterIndex();
    // Read before the push. If a drain slips in between, the stored count is already out of date
    // and the same value may be queued twice, which does no harm; read afterwards, a value already
    // delivered could pass for one still waiting.
    const auto drain = drainCount.load(std::memory_order_acquire);
    // A block that began before a state restore ended derived its changes from the old state.
    const auto generation =
        insideBlock ? blockRestoreGeneration : restoreGeneration.load(std::memory_order_acquire);
    if (index >= 0 && index < numParams)
    {
        const auto i = static_cast<size_t>(index);
        if (lastQueuedDrain[i] == drain && lastQueuedValue[i] == normalisedValue)
            return;
        // Remembered only when the push succeeded, so a change refused by the queue is tried again
        // on the next call.
        if (pendingChanges.push(parameter, normalisedValue, asGesture, generation))
        {
            lastQueuedDrain[i] = drain;
            lastQueuedValue[i] = normalisedValue;
        }
        return;
    }
    pendingChanges.push(parameter, normalisedValue, asGesture, generation);
}

// Delivers reports left over from a restore, then the queued changes. The lock keeps to one reader
// at a time and makes a drain and the steps of a restore exclude each other.
void VorloAudioProcessor::processDeferredChanges()
{
    const juce::ScopedLock reader(pendingChangesReaderLock);
    // Everything queued before or during a restore is older than what it restores.
    const bool restoring = restoresRunning.load(std::memory_order_acquire) > 0;
    const auto current = restoreGeneration.load(std::memory_order_acquire);
    // Not in the drain right after a restore: the host's call may not have returned yet, and a
    // host may ignore what it hears inside its own restore call (JUCE's VST3 wrapper does).
    if (!restoring && drainCount.load(std::memory_order_acquire) >= tellReportsFromDrain)
        for (const auto& [parameter, restored, heldByHost] : takeDueReports())
        {
            const float now = parameter->getValue();
            // Moved since the restore by someone else: theirs stands.
            if (!(HostReportLedger::same(now, restored) || HostReportLedger::same(now, heldByHost)))
                continue;
            parameter->beginChangeGesture();
            parameter->setValueNotifyingHost(restored);
            parameter->endChangeGesture();
        }
    pendingChanges.drain(
        [restoring, current](const PendingParameterChange& change)
        {
            // Dropped while a restore runs, or when the change was derived from a state that has
            // since been replaced.
            if (restoring || change.restoreGeneration != current)
                return;
            if (change.state == PendingParameterChange::setValueAsGesture)
            {
                change.parameter->beginChangeGesture();
                change.parameter->setValueNotifyingHost(change.normalisedValue);
                change.parameter->endChangeGesture();
            }
            else
            {
                change.parameter->setValueNotifyingHost(change.normalisedValue);
            }
        });
    // Raised after the drain, so the audio thread may queue an equal value again.
    drainCount.fetch_add(1, std::memory_order_acq_rel);
}

void VorloAudioProcessor::discardDeferredChanges()
{
    const juce::ScopedLock reader(pendingChangesReaderLock);
    pendingChanges.drain([](const PendingParameterChange&) {});
    // Values the audio thread still takes for queued must be queued again.
    drainCount.fetch_add(1, std::memory_order_acq_rel);
}

// Must be paired with finishStateRestore. Restores are counted rather than flagged, so overlapping
// ones keep the queue blocked until the last has finished.
void VorloAudioProcessor::beginStateRestore()
{
    const juce::ScopedLock reader(pendingChangesReaderLock);
    restoresRunning.fetch_add(1, std::memory_order_acq_rel);
    // Takes the same lock again, which works because a JUCE CriticalSection can be re-entered by
    // the thread that holds it.
    discardDeferredChanges();
}

void VorloAudioProcessor::finishStateRestore()
{
    const juce::ScopedLock reader(pendingChangesReaderLock);
    // Raised before the queue is emptied: whatever a running block still adds afterwards carries
    // the old number and is dropped by a later drain.
    restoreGeneration.fetch_add(1, std::memory_order_acq_rel);
    discardDeferredChanges();
    {
        const juce::ScopedLock reports(reportsLock);
        hostReports.restoreEnded(
            [this](int index)
            {
                auto* parameter = getParameters()[index];
                return parameter != nullptr ? parameter->getValue() : 0.0f;
            });
    }
    // Skips exactly one drain. If the count is 8 here, the threshold is 9: the next drain sees 8,
    // tells nothing and raises it to 9, and the one after that tells the reports.
    tellReportsFromDrain = drainCount.load(std::memory_order_acquire) + 1;
    restoresRunning.fetch_sub(1, std::memory_order_acq_rel);
}

// Copies the due reports out under the lock and leaves the telling to the caller. Notifying from
// inside tellDue would come back through reportListener and change hostReports while it is being
// walked.
VorloAudioProcessor::DueReports VorloAudioProcessor::takeDueReports()
{
    DueReports due;
    const juce::ScopedLock reports(reportsLock);
    hostReports.tellDue(
        [&](int index, float restored, float heldByHost)
        {
            if (auto* parameter = getParameters()[index])
                due.add({parameter, restored, heldByHost});
        });
    return due;
}

// Undoes a host's echo of its old value after a restore. With 0.8 restored and 0.3 held by the
// host, a parameter back at 0.3 is set to 0.8 again; one at 0.5 was moved by someone else and
// stays.
void VorloAudioProcessor::putBackEchoedReports()
{
    DueReports echoed;
    if (restoresRunning.load(std::memory_order_acquire) > 0)
        return;
    {
        const juce::ScopedLock reports(reportsLock);
        hostReports.forEachDue(
            [&](int index, float restored, float heldByHost)
            {
                auto* parameter = getParameters()[index];
                if (parameter != nullptr && HostReportLedger::same(parameter->getValue(), heldByHost) &&
                    !HostReportLedger::same(parameter->getValue(), restored))
                    echoed.add({parameter, restored, heldByHost});
            });
    }
    // Outside reportsLock, because each notification can reach noteReportToHost, which takes it
    // and updates the ledger.
    for (const auto& report : echoed)
        report.parameter->setValueNotifyingHost(report.restored);
}

void VorloAudioProcessor::noteReportToHost(int index, float normalisedValue)
{
    const juce::ScopedLock reports(reportsLock);
    hostReports.reported(index, normalisedValue);
}

void VorloAudioProcessor::ReportListener::audioProcessorParameterChanged(juce::AudioProcessor*, int index,
                                                                         float value)
{
    // Changes on other threads are the host's own (automation, a restore); the instance reports
    // from the message thread, where its queue drains too.
    if (juce::MessageManager::existsAndIsCurrentThread())
        processor.noteReportToHost(index, value);
}

void VorloAudioProcessor::setParameterDeferred(Param p, float realValue)
{
    if (auto* parameter = handles.parameter(p))
        deferParameterChange(parameter, parameter->convertTo0to1(realValue), false);
}

// Takes a normalised value, unlike setParameterDeferred. setValue makes it count for the rest of
// this block but does not tell the host; the queued change does that later.
void VorloAudioProcessor::setParameterNow(Param p, float normalisedValue)
{
    if (auto* parameter = handles.parameter(p))
    {
        parameter->setValue(normalisedValue);
        deferParameterChange(parameter, normalisedValue, false);
    }
}

void VorloAudioProcessor::deferGesture(Param p, float realValue)
{
    if (auto* parameter = handles.parameter(p))
        deferParameterChange(parameter, parameter->convertTo0to1(realValue), true);
}

void VorloAudioProcessor::DeferredStepCount::sequenceLengthChanged(int steps)
{
    processor.deferGesture(Param::sequencerNumSteps, static_cast<float>(steps));
}

// The message thread's counterpart of DeferredStepCount: it notifies the host at once, wrapped in
// a gesture, so it must not be used from the audio callback.
void VorloAudioProcessor::DirectStepCount::sequenceLengthChanged(int steps)
{
    if (auto* parameter = processor.handles.parameter(Param::sequencerNumSteps))
    {
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost(parameter->convertTo0to1(static_cast<float>(steps)));
        parameter->endChangeGesture();
    }
}

void VorloAudioProcessor::setNormalisedDeferred(Param p, float normalisedValue)
{
    // The handle may be null here; deferParameterChange checks for it.
    deferParameterChange(handles.parameter(p), normalisedValue, false);
}

void VorloAudioProcessor::rerollJoltFromAudio()
{
    jolt.reroll(&deferredStepCount, JoltModeController::Caller::audioThread);
}

void VorloAudioProcessor::setJoltModeFromAudio(int mode, bool notifyHost)
{
    // A null listener means the mode changes without the step count being passed on to the host.
    jolt.setJoltMode(mode, notifyHost ? &deferredStepCount : nullptr,
                     JoltModeController::Caller::audioThread);
}

void VorloAudioProcessor::regenerateJoltSequence()
{
    jolt.regenerateJoltSequence(JoltModeController::Caller::messageThread);
}

void VorloAudioProcessor::setJoltMode(int mode, bool notifyHost)
{
    jolt.setJoltMode(mode, notifyHost ? &directStepCount : nullptr,
                     JoltModeController::Caller::messageThread);
}

void VorloAudioProcessor::rerollJolt()
{
    jolt.reroll(&directStepCount, JoltModeController::Caller::messageThread);
}

void VorloAudioProcessor::adoptJolt(const std::vector<int>& sequence, int mode, int previousMode)
{
    jolt.adoptSequence(sequence, mode, previousMode);
}

void VorloAudioProcessor::seedRandom(uint32_t seed)
{
    // Other seeds for the other generators, so none replays another's draws.
    player.seedRandom(seed);
    // Seed 7 gives the three generators 7, 8 and 9; at the top of the range the unsigned sum wraps
    // to 0.
    breakEffects.seedRandom(seed + 1u);
    jolt.seedMessageDraws(seed + 2u);
}

void VorloAudioProcessor::resetPlaybackStateAfterLoad()
{
    player.resetPlayback();
    player.setSequencerEnabled(false, true);

    // Notifies only if the switch is not already off, so an ordinary load sends the host no
    // needless change.
    if (auto* sequencer = handles.parameter(Param::sequencerEnabled))
        if (std::abs(sequencer->getValue()) > 0.000001f)
            sequencer->setValueNotifyingHost(0.0f);

    // hostSync is used inside the audio callback, so the reset is left for the next block to carry
    // out.
    hostSyncResetPending = true;
    needsResetOnPrepare = false;
}

void VorloAudioProcessor::setLastLoadedFile(const juce::String& path, const juce::String& hash,
                                            juce::int64 size)
{
    {
        const juce::ScopedLock hold(loadedFileLock);
        // Hash and size are stored even when the path is unchanged, so a file loaded again with
        // new contents is recorded without marking the host's state as changed.
        lastLoadedFileHash = hash;
        lastLoadedFileSize = size;
        if (path == lastLoadedFilePath)
            return;
        lastLoadedFilePath = path;
    }
    // Done after the lock is released, as both calls can run listeners that may ask for the file's
    // details again.
    parameters.state.setProperty("loadedFile", path, nullptr);
    updateHostDisplay();
}

void VorloAudioProcessor::setLastLoadedFilePath(const juce::String& path)
{
    // An unchanged path keeps its known hash and size; a new one starts with an empty hash and
    // size -1.
    if (path != getLastLoadedFilePath())
        setLastLoadedFile(path, {}, -1);
}

void VorloAudioProcessor::installSlices(const std::vector<float>& positions)
{
    player.setSlicePositions(positions);
    followSliceCount();
}

void VorloAudioProcessor::restoreSlices(SliceMap::Shared map)
{
    player.installSliceMap(std::move(map));
    followSliceCount();
}

// The count comes from the player, which drops boundaries too close together; a parameter that
// disagreed with it would have the audio thread divide the map evenly.
void VorloAudioProcessor::followSliceCount()
{
    if (auto* count = handles.parameter(Param::numSlices))
    {
        // Raised just around the notification: the configurator was given this flag, and the map
        // already installed must not be replaced by an even division.
        suppressEvenReslice = true;
        count->setValueNotifyingHost(count->convertTo0to1(static_cast<float>(player.getNumSlices())));
        suppressEvenReslice = false;
    }
}

juce::String VorloAudioProcessor::getLastLoadedFilePath() const
{
    // The string is copied while the lock is held, so the caller's copy stays valid when another
    // file is loaded.
    const juce::ScopedLock hold(loadedFileLock);
    return lastLoadedFilePath;
}

juce::String VorloAudioProcessor::getLastLoadedFileHash() const
{
    const juce::ScopedLock hold(loadedFileLock);
    return lastLoadedFileHash;
}

juce::int64 VorloAudioProcessor::getLastLoadedFileSize() const
{
    const juce::ScopedLock hold(loadedFileLock);
    return lastLoadedFileSize;
}

// The entry point JUCE's plug-in wrappers call; the caller owns the returned processor.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new VorloAudioProcessor();
}
