/*
 * Copies the live instrument's state into a Request and replays it on a second processor, block by
 * block, into one buffer of exact length. capture() is the only step that reads the live
 * processor; render() works from the request alone. The twin is first set up with its sequencer
 * off, run for one silent block, given its order, pattern and seed, and only then switched on, so
 * its sample count is one block ahead of the loop's.
 */
#include "processor/LoopRenderer.h"

#include "processor/ParameterTable.h"
#include "processor/VorloAudioProcessor.h"

#include <cmath>

namespace
{
// Takes the value in the parameter's own units and converts it to the 0 to 1 range that setValue()
// expects; a parameter that is not found is passed over.
void setReal(VorloAudioProcessor& processor, Param p, float realValue)
{
    if (auto* parameter = processor.params().parameter(p))
        parameter->setValue(parameter->convertTo0to1(realValue));
}

// Records each step's start, counted from the first sample of the loop.
class NoteRecorder final : public VorloAudioProcessor::StepObserver
{
public:
    NoteRecorder(std::vector<LoopRenderer::Note>& notesIn, int64_t firstSampleIn)
        : notes(notesIn), firstSample(firstSampleIn)
    {
    }

    void stepStarted(int64_t sample, int slice) override
    {
        // The silent block comes off here: a step at sample 24512 is stored as 24000 when
        // `firstSample` is 512. Steps without a slice are left out.
        if (sample >= firstSample && slice >= 0)
            notes.push_back({sample - firstSample, slice});
    }

private:
    std::vector<LoopRenderer::Note>& notes;
    int64_t firstSample;
};
} // namespace

int LoopRenderer::validBars(int bars) noexcept
{
    if (bars <= 1)
        return 1;
    if (bars <= 2)
        return 2;
    // Ties go up: 3 becomes 4 and 6 becomes 8, while 5 becomes 4.
    return bars <= 5 ? 4 : 8;
}

int64_t LoopRenderer::lengthInSamples(int bars, double bpm, double sampleRate) noexcept
{
    if (!(bpm > 0.0) || !(sampleRate > 0.0) || !std::isfinite(bpm) || !std::isfinite(sampleRate))
        return 0;
    // Four bars at 120 BPM are 16 beats or 8 seconds, which is 384000 samples at 48000 Hz.
    return static_cast<int64_t>(std::llround(validBars(bars) * 4.0 * 60.0 / bpm * sampleRate));
}

bool LoopRenderer::hasAudio(const Request& request) noexcept
{
    return request.playing != nullptr && request.playing->getNumSamples() > 0 && request.sourceRate > 0.0 &&
           request.slicePositions.size() >= 2;
}

LoopRenderer::Request LoopRenderer::capture(VorloAudioProcessor& live, int bars, uint32_t seed)
{
    Request r;
    // Values are stored by position alone, so render() depends on the twin listing its parameters
    // in the same order.
    for (auto* parameter : live.getParameters())
        r.parameterValues.push_back(parameter->getValue());

    const auto& player = live.playerView();
    const auto snapshot = player.getPlaybackSnapshot();
    r.playing = player.getBuffer();
    r.original = player.getOriginalBuffer();
    r.sourceRate = player.getSourceSampleRate();
    r.stretchedActive = snapshot.buffers.stretchedActive;
    r.slicePositions = player.getSlicePositions();
    r.stepOrder = player.getSequenceOrder();
    r.usesStepOrder = snapshot.sequencer.usesOrder;
    r.numSteps = snapshot.sequencer.numSteps;
    r.joltSequence = live.getJoltSequence();
    r.joltMode = live.getJoltMode();
    r.joltPreviousMode = live.getJoltPreviousMode();

    const double deviceRate = live.getSampleRate();
    // The device rate can be 0 before playback has been prepared; the fallback keeps the length
    // above zero.
    r.sampleRate = deviceRate > 0.0 && std::isfinite(deviceRate) ? deviceRate : fallbackRate;
    // The host's tempo wins over the instrument's own. It is clamped because render() puts it back
    // into the same parameter.
    const auto tempo = live.getHostTempo().value_or(live.params().value(Param::targetBPM));
    r.bpm = ParameterTable::clamp(Param::targetBPM, static_cast<float>(tempo));
    r.bars = validBars(bars);
    r.seed = seed;
    return r;
}

LoopRenderer::Result LoopRenderer::render(const Request& request, VorloAudioProcessor& twin,
                                          const std::function<bool()>& keepGoing)
{
    Result result;
    result.sampleRate = request.sampleRate;
    result.bpm = request.bpm;
    const auto total = lengthInSamples(request.bars, request.bpm, request.sampleRate);
    // Sized before the check below, so the early return still hands back a two-channel buffer,
    // with `complete` left false.
    result.audio.setSize(2, static_cast<int>(total));
    result.audio.clear();
    if (!hasAudio(request) || total <= 0)
        return result;

    const auto& parameters = twin.getParameters();
    for (size_t i = 0; i < request.parameterValues.size() && i < static_cast<size_t>(parameters.size()); ++i)
        parameters[static_cast<int>(i)]->setValue(request.parameterValues[i]);
    // The loop plays on the sequencer's own clock at the project tempo, whatever drives it live.
    setReal(twin, Param::targetBPM, static_cast<float>(request.bpm));
    setReal(twin, Param::dawSequencing, 0.0f);
    if (twin.params().asInt(Param::midiSequencing) == 2)
        setReal(twin, Param::midiSequencing, 0.0f);
    // Off during the silent block, so that no step is played before the order and the seed are in
    // place.
    setReal(twin, Param::sequencerEnabled, 0.0f);

    auto& audio = twin.audioInstaller();
    audio.installBuffer(request.playing, request.sourceRate);
    if (request.original != nullptr)
        audio.setOriginalBuffer(request.original);
    if (request.stretchedActive)
        audio.setStretchedBufferActive(true);
    twin.installSlices(request.slicePositions);

    twin.setRateAndBufferSizeDetails(request.sampleRate, renderBlockSize);
    twin.prepareToPlay(request.sampleRate, renderBlockSize);

    juce::AudioBuffer<float> block(2, renderBlockSize);
    juce::MidiBuffer noMidi;
    // One silent block takes up what a first block does (even slices, the JOLT mode for the count,
    // the edges of the order switches); then the live order and pattern go back in.
    twin.processBlock(block, noMidi);
    twin.adoptJolt(request.joltSequence, request.joltMode, request.joltPreviousMode);
    twin.getPlayer().installStepOrder(request.stepOrder.data(), static_cast<int>(request.stepOrder.size()),
                                      request.usesStepOrder, request.numSteps);

    // Seeded after the silent block, so anything drawn in that block cannot shift the dice of the
    // loop.
    twin.seedRandom(request.seed);
    setReal(twin, Param::sequencerEnabled, 1.0f);

    result.notes.reserve(256);
    NoteRecorder recorder(result.notes, renderBlockSize);
    twin.setStepObserver(&recorder);
    int64_t done = 0;
    while (done < total)
    {
        // Stopping leaves `done` below `total`, which is how the result comes out as not complete.
        if (keepGoing && !keepGoing())
            break;
        // The last block may be short: 264828 samples are 517 full blocks and one of 124. No block
        // exceeds the size given to prepareToPlay().
        const int n = static_cast<int>(std::min<int64_t>(renderBlockSize, total - done));
        block.setSize(2, n, false, false, true);
        twin.processBlock(block, noMidi);
        for (int c = 0; c < 2; ++c)
            result.audio.copyFrom(c, static_cast<int>(done), block, c, 0, n);
        done += n;
    }
    // The recorder is local to this call, so the twin must let go of it before returning.
    twin.setStepObserver(nullptr);
    result.complete = done == total;
    return result;
}
