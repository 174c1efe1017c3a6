// The LOOP render: what the instrument would play from now on, rendered offline, must be what the
// processor plays in real time from the same settings and seed, at any host block size.
#include "processor/LoopFileWriter.h"
#include "processor/LoopRenderer.h"
#include "support/ProcessorHarness.h"
#include "support/SyntheticAudio.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace
{
constexpr double rate = ProcessorHarness::sampleRate;
using P = Param;

struct Setting
{
    Param parameter;
    float value;
};

// An instrument with settings made, settled by a block with the sequencer off (as a live one is).
struct Instrument
{
    ProcessorHarness h{4096, false};

    explicit Instrument(const std::vector<Setting>& settings, double bpm = 120.0)
    {
        h.loadBreak(SyntheticAudio::distinctHitBreak(120.0, 1, rate)); // 16 slices of 6000 samples
        h.set(P::sourceBPM, 120.0f);
        h.set(P::targetBPM, static_cast<float>(bpm));
        h.set(P::crossfade, 2.0f);
        h.set(P::outputStereo, 1.0f);
        for (const auto& s : settings)
            h.set(s.parameter, s.value);
        h.block(512);
    }

    LoopRenderer::Result renderLoop(int bars, uint32_t seed)
    {
        const auto request = LoopRenderer::capture(*h.processor, bars, seed);
        VorloAudioProcessor twin{VorloAudioProcessor::Offline{}};
        return LoopRenderer::render(request, twin);
    }

    // The same instrument played live from here: the sequencer switched on, the dice seeded.
    // A block size of 0 plays a host whose blocks vary from one to the next.
    juce::AudioBuffer<float> playLive(int total, uint32_t seed, int blockSize)
    {
        h.processor->seedRandom(seed);
        h.set(P::sequencerEnabled, 1.0f);
        static constexpr int varying[] = {1, 37, 480, 1000, 3, 256, 129};
        return h.render(total, [blockSize](int i) { return blockSize > 0 ? blockSize : varying[i % 7]; });
    }
};

// The first sample where two renders differ, or -1.
int firstDifference(const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumSamples() != b.getNumSamples() || a.getNumChannels() != b.getNumChannels())
        return 0;
    for (int i = 0; i < a.getNumSamples(); ++i)
        for (int c = 0; c < a.getNumChannels(); ++c)
            if (a.getSample(c, i) != b.getSample(c, i))
                return i;
    return -1;
}

float peak(const juce::AudioBuffer<float>& audio)
{
    return audio.getMagnitude(0, audio.getNumSamples());
}

struct Scenario
{
    std::string name;
    std::vector<Setting> settings;
};

const std::vector<Scenario> scenarios = {
    {"break_dice_over_a_jolt_pattern",
     {{P::breakAmount, 85.0f},
      {P::breakAllowDecimation, 1.0f},
      {P::joltKnobMode, 6.0f}, // pattern "6"
      {P::sequencerStepDuration, 0.5f}}},
    {"break_dice_with_swing_and_a_random_order",
     {{P::breakAmount, 60.0f},
      {P::sequencerRandomize, 1.0f},
      {P::sequencerSwing, 35.0f},
      {P::playbackMode, 3.0f}, // pingpong
      {P::sequencerStepDuration, 1.0f}}},
    {"straight_reversed_at_another_tempo", {{P::reverse, 1.0f}, {P::rate, 1.25f}}},
};

} // namespace

TEST(LoopRender, EqualsWhatTheProcessorPlaysLiveAtEveryBlockSize)
{
    constexpr uint32_t seed = 4242;
    for (const auto& scenario : scenarios)
        for (const int blockSize : {32, 64, 100, 512, 1000, 0})
        {
            SCOPED_TRACE(scenario.name + ", blocks of " +
                         (blockSize > 0 ? std::to_string(blockSize) : "varying sizes"));
            Instrument instrument(scenario.settings,
                                  scenario.name.find("tempo") != std::string::npos ? 137.0 : 120.0);
            const auto render = instrument.renderLoop(2, seed);
            ASSERT_TRUE(render.complete);
            ASSERT_GT(peak(render.audio), 0.05f);
            const auto live = instrument.playLive(render.audio.getNumSamples(), seed, blockSize);
            EXPECT_EQ(firstDifference(render.audio, live), -1);
        }
}

TEST(LoopRender, RendersTheSameAudioFromTheSameSeedAndOtherAudioFromAnother)
{
    Instrument instrument(scenarios[0].settings);
    const auto first = instrument.renderLoop(4, 7);
    const auto again = instrument.renderLoop(4, 7);
    const auto other = instrument.renderLoop(4, 8);
    EXPECT_EQ(firstDifference(first.audio, again.audio), -1);
    EXPECT_EQ(first.notes, again.notes);
    EXPECT_NE(firstDifference(first.audio, other.audio), -1);
}

TEST(LoopRender, LastsExactlyTheBarsAtTheProjectTempo)
{
    struct Case
    {
        double bpm;
        int bars;
        double deviceRate;
        int expectedSamples; // four beats a bar, to the nearest sample
    };
    const Case cases[] = {{120.0, 1, 48000.0, 96000},  {120.0, 8, 48000.0, 768000},
                          {137.0, 4, 44100.0, 309022}, {90.5, 2, 48000.0, 254586},
                          {174.0, 1, 44100.0, 60828},  {61.0, 8, 96000.0, 3021639}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String(c.bpm) + " BPM, " + juce::String(c.bars) + " bars at " +
                     juce::String(c.deviceRate));
        Instrument instrument({}, c.bpm);
        instrument.h.processor->setRateAndBufferSizeDetails(c.deviceRate, 4096);
        const auto render = instrument.renderLoop(c.bars, 1);
        EXPECT_EQ(render.audio.getNumSamples(), c.expectedSamples);
        EXPECT_EQ(render.audio.getNumChannels(), 2);
        EXPECT_EQ(render.sampleRate, c.deviceRate);
    }
}

TEST(LoopRender, BarCountsOutsideTheChoicesTakeTheNearestChoice)
{
    const std::pair<int, int> cases[] = {{-3, 1}, {0, 1}, {1, 1}, {2, 2}, {3, 4},
                                         {4, 4},  {6, 8}, {8, 8}, {99, 8}};
    for (const auto& [asked, taken] : cases)
        EXPECT_EQ(LoopRenderer::validBars(asked), taken) << asked;
}

// Every note of the loop's MIDI file, read back by JUCE's reader, starts where the audio plays the
// slice the note names: the BREAK jumps every step, so a file of the plain order would not match.
TEST(LoopRender, MidiFileNamesTheSliceTheAudioPlaysAtEveryStep)
{
    Instrument instrument({{P::breakAmount, 100.0f},
                           {P::breakAllowReverse, 0.0f},
                           {P::breakAllowStutter, 0.0f},
                           {P::breakAllowTimestretch, 0.0f},
                           {P::breakAllowTapestop, 0.0f},
                           {P::breakAllowBraindance, 0.0f},
                           {P::breakAllowDecimation, 0.0f},
                           {P::breakAllowTunnel, 0.0f},
                           {P::breakAllowReroll, 0.0f},
                           {P::breakAllowJump, 1.0f},
                           {P::playbackMode, 0.0f}, // one-shot slice
                           {P::sequencerStepDuration, 0.5f}});
    const auto render = instrument.renderLoop(2, 99);
    const auto bytes = LoopFileWriter::encodeMidi(render);
    juce::MemoryInputStream in(bytes, false);
    juce::MidiFile midi;
    ASSERT_TRUE(midi.readFrom(in));
    ASSERT_EQ(midi.getNumTracks(), 1);
    const int ticksPerQuarter = midi.getTimeFormat();
    ASSERT_EQ(ticksPerQuarter, 960);

    const auto source = SyntheticAudio::distinctHitBreak(120.0, 1, rate);
    constexpr int sliceLength = 6000;       // 16 slices of the 2 s break; a step is a sixteenth at 120 BPM
    std::vector<std::pair<int, int>> notes; // start sample, slice
    const auto& track = *midi.getTrack(0);
    for (int i = 0; i < track.getNumEvents(); ++i)
    {
        const auto& message = track.getEventPointer(i)->message;
        if (message.isNoteOn())
            notes.emplace_back(
                juce::roundToInt(message.getTimeStamp() / ticksPerQuarter * 60.0 / 120.0 * rate),
                message.getNoteNumber());
    }
    ASSERT_EQ(notes.size(), 32u); // two bars of sixteenths

    int jumped = 0;
    for (size_t n = 0; n < notes.size(); ++n)
    {
        const auto [start, slice] = notes[n];
        SCOPED_TRACE("note " + std::to_string(n) + " at " + std::to_string(start) + ", slice " +
                     std::to_string(slice));
        EXPECT_EQ(start, static_cast<int>(n) * sliceLength);
        jumped += slice != static_cast<int>(n % 16) ? 1 : 0;
        // Past the crossfade the audio is the slice itself.
        float worst = 0.0f;
        for (int k = 400; k < sliceLength - 400; ++k)
            worst = std::max(worst, std::abs(render.audio.getSample(0, start + k) -
                                             source.getSample(0, slice * sliceLength + k)));
        EXPECT_LT(worst, 1.0e-4f);
    }
    EXPECT_GT(jumped, 16);
}

TEST(LoopRender, NothingLoadedRendersNothing)
{
    VorloAudioProcessor live{VorloAudioProcessor::Offline{}};
    live.setRateAndBufferSizeDetails(rate, 512);
    live.prepareToPlay(rate, 512);
    const auto request = LoopRenderer::capture(live, 4, 1);
    EXPECT_FALSE(LoopRenderer::hasAudio(request));
    VorloAudioProcessor twin{VorloAudioProcessor::Offline{}};
    const auto render = LoopRenderer::render(request, twin);
    EXPECT_FALSE(render.complete);
    EXPECT_TRUE(render.notes.empty());
}

// With PRESERVE the player plays a render of the break at the project tempo; so does the loop.
TEST(LoopRender, PlaysThePitchPreservedAudioWhenThatIsWhatPlays)
{
    constexpr uint32_t seed = 5;
    const std::vector<Setting> settings = {{P::breakAmount, 50.0f}};
    auto preserved = [&settings]
    {
        auto instrument = std::make_unique<Instrument>(settings, 90.0);
        auto& player = instrument->h.processor->getPlayer();
        // What a pitch-preserving render of the break for 90 BPM looks like to the player: longer audio
        // of its own.
        player.setStretchedBufferActive(true);
        player.installRenderedBuffer(std::make_shared<const juce::AudioBuffer<float>>(
            SyntheticAudio::distinctHitBreak(90.0, 1, rate)));
        instrument->h.block(512);
        return instrument;
    };

    auto live = preserved();
    const auto render = live->renderLoop(1, seed);
    EXPECT_EQ(firstDifference(render.audio, live->playLive(render.audio.getNumSamples(), seed, 100)), -1);

    Instrument plain(settings, 90.0);
    EXPECT_NE(firstDifference(render.audio, plain.renderLoop(1, seed).audio), -1)
        << "the render played the unstretched break";
}
