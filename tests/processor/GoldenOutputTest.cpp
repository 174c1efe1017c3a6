// Golden output: scripted sessions through the processor, each rendered at two block sizes and
// compared with a committed fingerprint (tests/processor/golden). They pin what the instrument plays
// while its inside is reshaped. After a deliberate change of behaviour, regenerate with
//     VORLO_GOLDEN_WRITE=1 build/vorlo_tests --gtest_filter='Scenarios/GoldenOutput.*'
// and review the diff of the reference files.

#include "support/OutputFingerprint.h"
#include "support/ProcessorHarness.h"
#include "support/SyntheticAudio.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace
{
// Shared by the synthetic audio, the MIDI clock and the fingerprint comparison. The reference
// header spells out 48 kHz as text, and the sample counts in the scripts assume it, so neither
// follows a change here.
constexpr double rate = ProcessorHarness::sampleRate;
// Changes from the host or the window land between blocks; every this many samples both block
// sizes have a block boundary, so a change lands on the same sample in both.
constexpr int tickSamples = 8000;
// Both must divide tickSamples: a tick is 125 blocks of 64 or 8 blocks of 1000. 8000 is also their
// lowest common multiple, so between ticks the two renderings never share a block boundary.
constexpr int blockSizes[] = {64, 1000};

using SharedBuffer = BufferLoopPlayer::SharedBuffer;

// Moves the samples into a shared, read-only buffer, the form in which the player takes new audio.
SharedBuffer shared(juce::AudioBuffer<float> audio)
{
    return std::make_shared<const juce::AudioBuffer<float>>(std::move(audio));
}

// One scripted session: actions at ticks (parameters, transport, window operations), MIDI at any
// sample. The processor's timer is played by draining deferred changes at every tick.
class Session
{
public:
    // Sets a common starting point. The test applies a scenario's own settings after construction,
    // so those win over the values set here.
    explicit Session(uint32_t seed)
    {
        // The Jolt sequence drawn when the harness prepared was drawn for the player's first eight
        // slices; a pattern draws it again, seeded, for the break's sixteen on first use.
        h.processor->seedRandom(seed);
        h.loadBreak(SyntheticAudio::distinctHitBreak(120.0, 1, rate)); // 16 slices of 6000 samples
        set(Param::sourceBPM, 120.0f);
        set(Param::targetBPM, 120.0f);
        set(Param::crossfade, 20.0f);
        set(Param::outputStereo, 1.0f);
        // Even at BREAK 0 the dice switch these off after a step; scripts that want them keep them.
        allowBreakToSwitchOff(false);
    }

    // Sets all three permissions at once. Scripts run after the scenario's settings, so calling
    // this from a script overrides any of the three set there.
    void allowBreakToSwitchOff(bool allow)
    {
        for (auto p : {Param::breakAllowReverse, Param::breakAllowTimestretch, Param::breakAllowTapestop})
            set(p, allow ? 1.0f : 0.0f);
    }

    void set(Param p, float value) { h.set(p, value); }
    // A multimap keeps entries with equal keys in the order they were added, so actions of one
    // tick run in that order. The stutter sweep relies on it at tick 7, where the new count and
    // rate are set before the stutter is triggered.
    void at(int tick, std::function<void()> action) { actions.emplace(tick, std::move(action)); }
    // The stored action keeps a pointer to this Session, so the object must not be copied or moved
    // once changes are scheduled.
    void setAt(int tick, Param p, float value)
    {
        at(tick, [this, p, value] { set(p, value); });
    }
    BufferLoopPlayer& player() { return h.processor->getPlayer(); }

    // Renders ticks * 8000 stereo samples. The block size must divide a tick, and an action
    // scheduled at or beyond the last tick does not run.
    juce::AudioBuffer<float> run(int ticks, int blockSize)
    {
        juce::AudioBuffer<float> out(2, ticks * tickSamples);
        out.clear();
        // Makes the harness's present position sample 0 of the recording.
        h.outStart = h.position;
        for (int tick = 0; tick < ticks; ++tick)
        {
            // Runs before the tick's actions, so work that an action leaves for the timer waits
            // until the next tick. That is the same sample at both block sizes, which a real timer
            // could not promise.
            h.processor->processDeferredChanges();
            const auto due = actions.equal_range(tick);
            for (auto a = due.first; a != due.second; ++a)
                a->second();
            for (int done = 0; done < tickSamples; done += blockSize)
                h.block(blockSize, &out);
        }
        return out;
    }

    // Public because scripts reach the MIDI input and the play head through it.
    ProcessorHarness h;

private:
    // Keyed by tick. Entries stay after they have run, so a second run() would play them again
    // from tick 0.
    std::multimap<int, std::function<void()>> actions;
};

// Whether the output may depend on the host's block size.
enum class BlockSizes
{
    // Scenarios with this value, the default, also have their two references compared with each
    // other.
    giveTheSameOutput,
    // For a behaviour tied to the host's blocks; no scenario has one.
    changeTheOutput
};

struct Setting
{
    Param parameter;
    float value;
};

// A parameter change during playback; the test hands it to Session::setAt, so it takes effect at
// sample tick * 8000, before the block that starts there.
struct Change
{
    int tick;
    Param parameter;
    float value;
};

// The tables below fill this by position, so a new field belongs at the end, with a default. An
// empty pair of braces in the script's place leaves the function empty, and the test then skips
// the call.
struct Scenario
{
    // Becomes part of the reference file's name and of the test's name, so it must be unique and
    // hold only letters, digits and underscores.
    std::string name;
    int ticks;
    std::vector<Setting> settings; // before the first block
    std::vector<Change> changes;
    // Called once before the first block. MIDI is queued there by absolute sample, while anything
    // that should happen later has to go through Session::at.
    std::function<void(Session&)> script = {}; // MIDI, transport and window operations
    // Seeds the random draws, so a scenario with dice or random order plays the same each time;
    // changing it calls for new references.
    uint32_t seed = 1;
    BlockSizes blockSizes = BlockSizes::giveTheSameOutput;
};

using P = Param;

// The "playbackMode" choices in their host order.
enum Mode
{
    // An unscoped enum, so these values can stand directly in the float fields of the change
    // tables.
    oneshotSlice = 0,
    oneshotSample = 1,
    looping = 2,
    pingpong = 3
};

// Builds eight scenarios, each mode forward and in reverse. A step lasts 12000 samples, so the six
// ticks (48000 samples) cover four steps.
std::vector<Scenario> playbackModes()
{
    struct ModeCase
    {
        const char* name;
        Mode mode;
        float rate;
    };
    const ModeCase modes[] = {{"looping", looping, 1.0f},
                              {"oneshot_slice", oneshotSlice, 1.0f},
                              {"oneshot_sample", oneshotSample, 1.25f},
                              {"pingpong", pingpong, 0.8f}};
    std::vector<Scenario> out;
    for (const auto& m : modes)
        for (const bool reverse : {false, true})
            // Steps of two slices' length show what each mode does at the slice edge.
            out.push_back({std::string("mode_") + m.name + (reverse ? "_reverse" : "_forward"),
                           6,
                           {{P::playbackMode, static_cast<float>(m.mode)},
                            {P::rate, m.rate},
                            {P::reverse, reverse ? 1.0f : 0.0f},
                            {P::sequencerStepDuration, 1.0f},
                            {P::sequencerEnabled, 1.0f}},
                           {}});
    return out;
}

// Swaps the audio while keeping the place in the music: the new buffer starts at the same slice
// and the same fraction of it. With no valid position it starts at the first slice. The positions
// include both outer edges, so four slices need five values.
void swapIn(Session& s, SharedBuffer audio, std::vector<float> positions, double audioRate)
{
    // Read before the swap, as afterwards the player's position would refer to the new buffer.
    const auto where = s.player().getCurrentSlicePositionInfo();
    s.player().smoothSwapToNewBuffer(std::move(audio), {std::move(positions), audioRate},
                                     where.valid ? where.sliceIndex : 0, where.valid ? where.fraction : 0.0f);
}

// The order sets only the test indices. References are found by name, so scenarios can be added or
// moved without touching existing files, but a renamed one needs a new reference.
std::vector<Scenario> makeScenarios()
{
    auto scenarios = playbackModes();
    const std::vector<Scenario> more = {
        {"reverse_and_mode_changes_while_playing",
         12,
         {{P::crossfade, 60.0f}, {P::sequencerStepDuration, 2.0f}, {P::sequencerEnabled, 1.0f}},
         {{2, P::reverse, 1.0f},
          {4, P::playbackMode, oneshotSample},
          {6, P::playbackMode, pingpong},
          {8, P::reverse, 0.0f},
          {10, P::playbackMode, oneshotSlice}}},

        {"sequencer_swing_random_order",
         12,
         {{P::sequencerSwing, 40.0f},
          {P::sequencerRandomize, 1.0f},
          {P::sequencerStepDuration, 0.5f},
          {P::sequencerEnabled, 1.0f}},
         {},
         {},
         7},

        {"sequencer_jolt_pattern_with_replacement",
         12,
         {{P::sequencerWithReplacement, 1.0f},
          {P::joltKnobMode, 5.0f}, // pattern "5"
          {P::rate, 1.5f},
          {P::sequencerStepDuration, 0.5f},
          {P::sequencerEnabled, 1.0f}},
         {},
         {},
         11},

        {"midi_notes_on_and_off",
         10,
         {},
         {},
         [](Session& s)
         {
             // Note numbers wrap around the sixteen slices, so 40 plays slice 8. Most events lie
             // inside a block at both sizes: sample 30011 is 59 samples into a block of 64 and 11
             // into a block of 1000. An event rounded to its block's start would therefore sound
             // different in the two renderings.
             auto& m = s.h.midi;
             m.noteOn(500, 3);
             m.noteOn(9000, 17); // slice 1
             m.noteOff(15000, 17);
             m.noteOn(21000, 7, 90);
             m.noteOn(30011, 12);
             m.noteOff(41000, 60); // any note-off releases
             m.noteOn(47000, 40);  // slice 8
             m.noteOn(60007, 0);
             m.noteOff(71999, 0);
         }},

        {"midi_notes_on_only_oneshot_reverse",
         10,
         {{P::midiSequencing, 1.0f}, {P::playbackMode, oneshotSlice}, {P::reverse, 1.0f}},
         {},
         [](Session& s)
         {
             // The note at 20500 follows the one at 20000 by 500 samples, less than the 20 ms
             // crossfade of 960, so it arrives while the earlier change can still be fading.
             auto& m = s.h.midi;
             m.noteOn(700, 5);
             m.noteOff(3000, 5); // ignored in this mode
             m.noteOn(13333, 21);
             m.noteOn(20000, 14);
             m.noteOn(20500, 2);
             m.noteOn(45000, 9);
             m.noteOff(47000, 9);
             m.noteOn(61000, 31);
         }},

        {"midi_clock_swing_stop_continue",
         15,
         {{P::midiSequencing, 2.0f},
          {P::targetBPM, 130.0f},
          {P::sequencerSwing, 25.0f},
          {P::playbackMode, pingpong},
          {P::sequencerStepDuration, 1.0f},
          {P::sequencerEnabled, 1.0f}},
         {},
         [](Session& s)
         {
             // MIDI clock sends 24 pulses per quarter note, about 923 samples apart at 130 BPM, so
             // they drift through the blocks. No pulses are sent between the stop at 56000 and the
             // continue at 64500.
             auto& m = s.h.midi;
             m.clockStart(1001);
             m.clockPulses(1001, 56000, 130.0, rate);
             m.clockStop(56000);
             m.clockContinue(64500);
             m.clockPulses(64500, 15 * tickSamples, 130.0, rate);
         }},

        {"midi_clock_through_a_stutter",
         12,
         {{P::midiSequencing, 2.0f},
          {P::stutterTimes, 4.0f},
          {P::stutterRate, 4.0f},
          {P::sequencerStepDuration, 0.5f},
          {P::sequencerEnabled, 1.0f}},
         {{3, P::stutterEnabled, 1.0f}},
         [](Session& s)
         {
             // At 120 BPM the pulses are exactly 1000 samples apart. With blocks of 1000 each
             // falls on a block's start, with blocks of 64 most fall inside one, and both must
             // sound the same.
             s.h.midi.clockStart(0);
             s.h.midi.clockPulses(0, 12 * tickSamples, 120.0, rate);
         }},

        {"host_transport_swing_jump_and_tempo_change",
         14,
         {{P::sequencerSwing, 30.0f}, {P::sequencerStepDuration, 0.5f}},
         {},
         [](Session& s)
         {
             // Tempo and transport are set before the first block. The later jump and tempo change
             // are actions, because calling them here would apply them before any audio has
             // played.
             s.h.playHead.setTempo(174.0);
             s.h.playHead.play(true);
             s.at(6, [&s] { s.h.playHead.jumpTo(1.0); });
             s.at(9, [&s] { s.h.playHead.setTempo(140.0); });
         }},

        {"host_transport_count_in",
         12,
         {{P::playbackMode, oneshotSlice}, {P::sequencerStepDuration, 1.0f}},
         {},
         [](Session& s)
         {
             // The transport starts below zero, so the steps have to be worked out from negative
             // positions until it crosses the song's start.
             s.h.playHead.jumpTo(-2.0);
             s.h.playHead.play(true);
         }},

        {"stutter_sweep_with_braindance",
         12,
         {{P::stutterTimes, 6.0f},
          {P::stutterRate, 8.0f},
          {P::stutterVolEnd, -12.0f},
          {P::stutterPitchEnd, 7.0f},
          {P::stutterXfadeMs, 4.0f},
          {P::stutterBraindance, 60.0f},
          {P::sequencerStepDuration, 1.0f},
          {P::sequencerEnabled, 1.0f}},
         {{2, P::stutterEnabled, 1.0f},
          {7, P::stutterTimes, 3.0f},
          {7, P::stutterRate, 2.0f},
          {7, P::stutterEnabled, 1.0f}}},

        {"tape_stop_and_restart",
         12,
         {{P::tapeStopOnTime, 250.0f},
          {P::tapeStopOffTime, 150.0f},
          {P::sequencerStepDuration, 1.0f},
          {P::sequencerEnabled, 1.0f}},
         {{2, P::tapeStopEnabled, 1.0f}, {7, P::tapeStopEnabled, 0.0f}},
         {},
         1},

        {"grains_time_stretch",
         12,
         {{P::stretch, 2.0f},
          {P::stretchRate, 20.0f}, // 50 ms grains
          {P::timestretchBraindance, 50.0f},
          {P::sequencerStepDuration, 2.0f},
          {P::sequencerEnabled, 1.0f}},
         {{1, P::timestretchEnabled, 1.0f}, {8, P::timestretchEnabled, 0.0f}}},

        {"grains_reverse_pingpong",
         10,
         {{P::playbackMode, pingpong},
          {P::stretch, 3.0f},
          {P::stretchRate, 40.0f},
          {P::sequencerStepDuration, 2.0f},
          {P::sequencerEnabled, 1.0f}},
         {{1, P::timestretchEnabled, 1.0f}, {4, P::reverse, 1.0f}, {8, P::timestretchEnabled, 0.0f}}},

        // Hold lengths of 3 and 7 samples divide neither block size.
        {"decimation_gain_and_mono_fold",
         10,
         {{P::decimation, 2.0f},
          {P::outputVolume, -6.0f},
          {P::outputStereo, 0.0f},
          {P::sequencerStepDuration, 0.5f},
          {P::sequencerEnabled, 1.0f}},
         {{4, P::decimation, 6.0f}, {6, P::outputStereo, 1.0f}, {8, P::decimation, 0.0f}}},

        // Four long slices and a long crossfade, so the second swap lands inside the first one's
        // fade; slice edits while older heads still fade out (steps every 24000 samples, fades of 14400).
        {"swaps_and_slice_edits_while_playing",
         14,
         {{P::numSlices, 4.0f},
          {P::crossfade, 300.0f},
          {P::sequencerStepDuration, 2.0f},
          {P::sequencerEnabled, 1.0f}},
         {},
         [](Session& s)
         {
             // Ticks 2 and 3 are samples 16000 and 24000. The second swap thus comes 8000 samples
             // into a fade of 14400, with 6400 still to go.
             s.at(2,
                  [&s]
                  {
                      // This audio has a rate of 44100, unlike the processor's, and its slices are
                      // uneven. The rate travels with the positions, so the swap also covers a
                      // change of sample rate.
                      swapIn(s, shared(SyntheticAudio::distinctHitBreak(90.0, 1, 44100.0)),
                             {0.0f, 0.3f, 0.5f, 0.7f, 1.0f}, 44100.0);
                  });
             s.at(3,
                  [&s]
                  {
                      auto reversed = SyntheticAudio::distinctHitBreak(150.0, 2, rate);
                      // Reversed before it is shared, because the buffer is read-only afterwards.
                      reversed.reverse(0, reversed.getNumSamples());
                      swapIn(s, shared(std::move(reversed)), {0.0f, 0.25f, 0.5f, 0.75f, 1.0f}, rate);
                  });
             // Counting steps of 24000 from sample 0, this edit at 56000 and the one at 80000 each
             // come 8000 samples after a step, while its 14400-sample fade is still running.
             s.at(7, [&s] { s.player().setSlicePositions({0.0f, 0.2f, 0.45f, 0.8f, 1.0f}); });
             // Triggered by hand between the two edits, so slice 2 has the edges 0.45 and 0.8 set
             // one tick earlier.
             s.at(8, [&s] { s.player().triggerSlice(2, true); });
             s.at(10, [&s] { s.player().setSlicePositions({0.0f, 0.1f, 0.3f, 0.35f, 1.0f}); });
         }},

        {"break_dice_internal_sequencer",
         24,
         {{P::breakAmount, 80.0f},
          {P::breakAllowDecimation, 1.0f},
          {P::sequencerStepDuration, 0.5f},
          {P::sequencerEnabled, 1.0f}},
         {},
         [](Session& s) { s.allowBreakToSwitchOff(true); },
         1234},

        {"break_dice_host_transport_jolt",
         18,
         {{P::breakAmount, 60.0f},
          {P::joltKnobMode, 8.0f}, // pattern "8"
          {P::sequencerStepDuration, 0.5f}},
         {},
         [](Session& s)
         {
             // Undoes the Session constructor's setting before the first block, so the dice may
             // switch reverse, time-stretch and tape stop off again.
             s.allowBreakToSwitchOff(true);
             s.h.playHead.setTempo(160.0);
             s.h.playHead.play(true);
         },
         99},
    };
    scenarios.insert(scenarios.end(), more.begin(), more.end());
    return scenarios;
}

const std::vector<Scenario>& scenarios()
{
    // Built on the first call and never changed, so references into it stay valid. Being local to
    // the function, it is ready even when the suite below is instantiated during static
    // initialisation.
    static const auto all = makeScenarios();
    return all;
}

// For example mode_looping_forward.block64.txt; each block size has its own reference.
// VORLO_GOLDEN_DIR has to be defined by the build as a string literal.
std::string referencePath(const std::string& scenario, int blockSize)
{
    return std::string(VORLO_GOLDEN_DIR) + "/" + scenario + ".block" + std::to_string(blockSize) + ".txt";
}

// Only the exact value 1 switches to writing. Unset, empty or anything else compares, so
// references are not overwritten by chance.
bool writingReferences()
{
    const char* flag = std::getenv("VORLO_GOLDEN_WRITE");
    return flag != nullptr && std::string(flag) == "1";
}

// A file that cannot be opened gives an empty result instead of a failure, leaving the calling
// test to report it with the path or scenario.
std::optional<OutputFingerprint> readReference(const std::string& path)
{
    std::ifstream file(path);
    if (!file)
        return std::nullopt;
    std::stringstream text;
    text << file.rdbuf();
    return OutputFingerprint::fromText(text.str());
}

// The parameters are an index into scenarios() and a block size.
class GoldenOutput : public testing::TestWithParam<std::tuple<size_t, int>>
{
};
} // namespace

TEST_P(GoldenOutput, MatchesTheCommittedFingerprint)
{
    const auto& scenario = scenarios()[std::get<0>(GetParam())];
    const int blockSize = std::get<1>(GetParam());
    // With blocks of 96, for instance, a tick would take 84 blocks and run 64 samples over, so
    // later changes would land late.
    ASSERT_EQ(tickSamples % blockSize, 0) << "blocks must not straddle a tick";

    Session session(scenario.seed);
    for (const auto& setting : scenario.settings)
        session.set(setting.parameter, setting.value);
    // Scheduled before the script runs, so at a shared tick these changes come before the script's
    // actions.
    for (const auto& change : scenario.changes)
        session.setAt(change.tick, change.parameter, change.value);
    if (scenario.script)
        scenario.script(session);
    const auto audio = session.run(scenario.ticks, blockSize);
    // Silence would match a silent reference for ever. The check stands before the writing branch,
    // so a script without sound cannot become a reference either.
    ASSERT_GT(audio.getMagnitude(0, audio.getNumSamples()), 0.05f) << "the script should make sound";
    const auto fingerprint = OutputFingerprint::of(audio);

    const auto path = referencePath(scenario.name, blockSize);
    if (writingReferences())
    {
        juce::File(path).getParentDirectory().createDirectory();
        std::ofstream(path) << fingerprint.toText(scenario.name + ", " + std::to_string(blockSize) +
                                                  "-sample blocks at 48 kHz");
        // Reported as skipped, not passed, because nothing was compared in this run.
        GTEST_SKIP() << "wrote " << path;
    }

    const auto reference = readReference(path);
    // A missing reference fails the test instead of being created, so a new scenario needs a
    // writing run first. The ASSERT also guards the dereference below.
    ASSERT_TRUE(reference.has_value())
        << "no readable reference " << path << "; render it with VORLO_GOLDEN_WRITE=1 and review it";
    const auto difference = OutputFingerprint::compare(*reference, fingerprint, rate);
    EXPECT_EQ(difference.windows, 0) << difference.windows << " windows differ, largest difference "
                                     << difference.largest << "\n"
                                     << difference.firstFew;
}

// Pairs every scenario with both block sizes. The range is evaluated when the suite is registered,
// which is when the scenario list gets built.
INSTANTIATE_TEST_SUITE_P(Scenarios, GoldenOutput,
                         testing::Combine(testing::Range<size_t>(0, scenarios().size()),
                                          testing::ValuesIn(blockSizes)),
                         [](const testing::TestParamInfo<GoldenOutput::ParamType>& testInfo)
                         {
                             // Gives names such as mode_looping_forward_block64, so one case can
                             // be picked with a filter and a failure names its reference file.
                             return scenarios()[std::get<0>(testInfo.param)].name + "_block" +
                                    std::to_string(std::get<1>(testInfo.param));
                         });

// Renders nothing and compares the two committed files of each scenario. The test above holds each
// block size only against its own reference, so it would accept a regenerated pair that had
// drifted apart; this one does not.
TEST(GoldenOutputReferences, AgreeAcrossBlockSizesWhereNothingStepsPerBlock)
{
    // During a writing run the files can be a mix of old and new renderings.
    if (writingReferences())
        GTEST_SKIP() << "references are being written";
    for (const auto& scenario : scenarios())
    {
        if (scenario.blockSizes != BlockSizes::giveTheSameOutput)
            continue;
        SCOPED_TRACE(scenario.name);
        const auto small = readReference(referencePath(scenario.name, blockSizes[0]));
        const auto large = readReference(referencePath(scenario.name, blockSizes[1]));
        // Ends the whole test at the first scenario without a readable pair, whereas a difference
        // found below is recorded and the loop goes on.
        ASSERT_TRUE(small.has_value() && large.has_value());
        const auto difference = OutputFingerprint::compare(*small, *large, rate);
        EXPECT_EQ(difference.windows, 0) << difference.windows << " windows differ between " << blockSizes[0]
                                         << "- and " << blockSizes[1] << "-sample blocks\n"
                                         << difference.firstFew;
    }
}
