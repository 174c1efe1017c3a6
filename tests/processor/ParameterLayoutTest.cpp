/*
 * Checks the parameter set from both sides: what the host is shown, and what the player ends up
 * with. The layout tests each build a bare processor and compare its parameters with the
 * identifier table, with a hand-written sample of cases and with power curves worked out on the
 * spot. The last test goes further and pushes values through a harness: it sets a parameter as the
 * host would, runs one block, then reads the value back from the player in the parameter's own
 * units. No test shares a processor with another, so they can run in any order.
 */
#include "processor/ParameterTable.h"
#include "processor/VorloAudioProcessor.h"
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
// All values are in the parameter's own units, as floats even for choices and switches: a choice
// of four is 0 to 3, a switch is 0 to 1. The id is what the tests look the parameter up by, so it
// has to match exactly.
struct ParameterCase
{
    const char* id;
    const char* name;
    float minimum;
    float maximum;
    float defaultValue;
};

// A sample of every kind; the full order is checked against the identifier table below.
const ParameterCase cases[] = {
    {"rate", "Rate", 0.1f, 4.0f, 1.0f},
    {"outputVolume", "Output Volume", -100.0f, 24.0f, 0.0f},
    {"decimation", "Decimation", 0.0f, 20.0f, 0.0f},
    {"numSlices", "Num Slices", 1.0f, 128.0f, 16.0f},
    {"crossfade", "Crossfade", 0.0f, 5000.0f, 50.0f},
    {"playbackMode", "Playback Mode", 0.0f, 3.0f, 2.0f},
    {"targetBPM", "Project BPM", 20.0f, 300.0f, 175.0f},
    {"stretchRate", "Stretch Rate", 1.0f, 1000.0f, 30.0f},
    {"joltKnobMode", "JOLT", 0.0f, 17.0f, 0.0f},
    {"breakAllowReverse", "Break Allow Reverse", 0.0f, 1.0f, 1.0f},
    {"breakAllowDecimation", "Break Allow Decimation", 0.0f, 1.0f, 0.0f},
    {"sequencerNumSteps", "Seq Steps", 1.0f, 128.0f, 8.0f},
    {"midiSequencing", "MIDI Mode", 0.0f, 2.0f, 0.0f},
    {"stutterXfadeMs", "Stutter XFade", 1.0f, 2000.0f, 3.0f},
    {"breakStretchDurationMax", "Break Stretch Duration Max", 100.0f, 3000.0f, 1200.0f},
};
} // namespace

// The loop index is cast straight to Param, so this ties the enum's order to the host's order.
// Inserting or moving an entry in just one of them fails here at the first index that no longer
// agrees.
TEST(ParameterLayout, FreshInstanceHasAllParametersInHostOrder)
{
    VorloAudioProcessor processor;
    const auto& all = processor.getParameters();
    ASSERT_EQ(all.size(), 61);
    for (int i = 0; i < all.size(); ++i)
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(all[i]);
        ASSERT_NE(ranged, nullptr);
        EXPECT_EQ(ranged->getParameterID(), juce::String(paramId(static_cast<Param>(i)))) << i;
        // Compares two booleans, so it fails both ways: if the step count becomes automatable, or
        // if another parameter stops being so.
        EXPECT_EQ(ranged->isAutomatable(), ranged->getParameterID() != "sequencerNumSteps") << i;
        EXPECT_EQ(ranged->getLabel(), juce::String());
    }
}

TEST(ParameterLayout, RangesNamesAndDefaultsMatchTheTable)
{
    VorloAudioProcessor processor;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.id);
        auto* p = processor.getValueTreeState().getParameter(c.id);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->getName(100), juce::String(c.name));
        const auto& range = p->getNormalisableRange();
        EXPECT_FLOAT_EQ(range.start, c.minimum);
        EXPECT_FLOAT_EQ(range.end, c.maximum);
        // The default is checked along two routes, here through the tree's raw value and below
        // through the processor's own parameter store, since the two are read separately and could
        // disagree.
        EXPECT_NEAR(*processor.getValueTreeState().getRawParameterValue(c.id), c.defaultValue, 1e-4f);
        const auto& all = ParameterTable::all();
        // The string_view makes this a comparison of characters. Comparing the two const char
        // pointers directly would compare addresses, which need not match for equal text.
        const auto row = std::find_if(all.begin(), all.end(),
                                      [&](const ParameterDefinition& definition)
                                      { return std::string_view(definition.id) == c.id; });
        ASSERT_NE(row, all.end());
        EXPECT_NEAR(processor.params().value(row->param), c.defaultValue, 1e-4f);
    }
}

// Choice index and pattern label agree from 1 to 16, so knob value 8 reads "8". The two special
// entries sit at the ends, 0 and 17, which makes 18 in all.
TEST(ParameterLayout, JoltChoicesAreStraightNumbersAndRerolling)
{
    VorloAudioProcessor processor;
    auto* jolt =
        dynamic_cast<juce::AudioParameterChoice*>(processor.getValueTreeState().getParameter("joltKnobMode"));
    ASSERT_NE(jolt, nullptr);
    ASSERT_EQ(jolt->choices.size(), 18);
    EXPECT_EQ(jolt->choices[0], "Straight");
    for (int i = 1; i <= 16; ++i)
        EXPECT_EQ(jolt->choices[i], juce::String(i));
    EXPECT_EQ(jolt->choices[17], "Re-rolling");
}

// The expected position is ((value - start) / (end - start)) raised to the skew. For rate 1.0 that
// is 0.9 / 3.9 = 0.231, and its square root is 0.480, so an exponent below 1 gives low values more
// of the knob. Output volume at 0 dB goes the other way: 100 / 124 = 0.806, squared 0.650.
TEST(ParameterLayout, SkewedRangesMapAsPowerCurves)
{
    VorloAudioProcessor processor;
    struct Case
    {
        const char* id;
        float value;
        float expectedNormalised;
    } skewCases[] = {
        {"rate", 1.0f, std::pow((1.0f - 0.1f) / 3.9f, 0.5f)},
        {"outputVolume", 0.0f, std::pow(100.0f / 124.0f, 2.0f)},
        {"stretch", 50.0f, std::pow(49.0f / 99.0f, 0.3f)},
    };
    for (const auto& c : skewCases)
        EXPECT_NEAR(processor.getValueTreeState().getParameter(c.id)->convertTo0to1(c.value),
                    c.expectedNormalised, 1e-4f)
            << c.id;
}

TEST(ParameterLayout, EngineReceivesBothEndsOfEveryTableRange)
{
    // A range widened in the table but clamped narrower on its way to the player (a literal left in
    // the configurator or in a player unit) would silently cut the host's top or bottom values off.
    using Snapshot = BufferLoopPlayer::PlaybackSnapshot;
    constexpr double rate = ProcessorHarness::sampleRate;
    constexpr double oneSampleMs = 1000.0 / rate;
    struct Case
    {
        Param param;
        std::function<double(VorloAudioProcessor&, const Snapshot&)> reached; // in the parameter's units
        // Needed where the player keeps a coarser unit than the parameter. Crossfade is held in
        // samples, so converting it back to milliseconds can miss by up to one sample's length.
        double tolerance = 0.0;                                               // beyond a relative 1e-5
    };
    // Adapts a getter that needs the snapshot alone to the two-argument form of reached, and casts
    // its result to double so integers and floats compare alike. The getter is captured by value
    // because the returned lambda outlives this call.
    const auto fromSnapshot = [](auto read)
    { return [read](VorloAudioProcessor&, const Snapshot& s) { return static_cast<double>(read(s)); }; };

    // Several readers undo a conversion made on the way to the player: stretch is the inverse of
    // speed, so a speed of 0.02 reads as 50, and a swing of 0.25 reads as 50. The jolt mode is one
    // above its knob value. If the player's unit changes, its reader here has to change too.
    const Case cases[] = {
        {Param::rate, fromSnapshot([](const Snapshot& s) { return s.rate; })},
        {Param::numSlices,
         [](VorloAudioProcessor& p, const Snapshot&) { return p.getPlayer().getNumSlices(); }},
        {Param::crossfade,
         fromSnapshot([&](const Snapshot& s) { return s.voice.crossfadeSamples * oneSampleMs; }),
         oneSampleMs},
        {Param::sourceBPM, fromSnapshot([](const Snapshot& s) { return s.sourceBpm; })},
        {Param::targetBPM, fromSnapshot([](const Snapshot& s) { return s.targetBpm; })},
        {Param::stretch, fromSnapshot([](const Snapshot& s) { return 1.0 / s.stretcher.speed; })},
        {Param::stretchRate,
         fromSnapshot([&](const Snapshot& s) { return rate / s.stretcher.grainSamples; })},
        {Param::timestretchBraindance,
         fromSnapshot([](const Snapshot& s) { return s.stretcher.braindance; })},
        {Param::joltKnobMode, [](VorloAudioProcessor& p, const Snapshot&) { return p.getJoltMode() - 1; }},
        {Param::sequencerStepDuration,
         fromSnapshot([](const Snapshot& s) { return s.sequencer.stepDuration; })},
        {Param::sequencerSwing, fromSnapshot([](const Snapshot& s) { return s.sequencer.swing * 200.0; })},
        {Param::stutterTimes, fromSnapshot([](const Snapshot& s) { return s.stutter.settings.times; })},
        {Param::stutterRate, fromSnapshot([](const Snapshot& s) { return s.stutter.settings.rate; })},
        {Param::stutterVolStart,
         fromSnapshot([](const Snapshot& s) { return s.stutter.settings.volumeStartDb; })},
        {Param::stutterVolEnd,
         fromSnapshot([](const Snapshot& s) { return s.stutter.settings.volumeEndDb; })},
        {Param::stutterPitchStart,
         fromSnapshot([](const Snapshot& s) { return s.stutter.settings.pitchStart; })},
        {Param::stutterPitchEnd, fromSnapshot([](const Snapshot& s) { return s.stutter.settings.pitchEnd; })},
        {Param::stutterXfadeMs,
         fromSnapshot([](const Snapshot& s) { return s.stutter.settings.crossfadeMs; })},
        {Param::stutterBraindance,
         fromSnapshot([](const Snapshot& s) { return s.stutter.settings.braindance; })},
        {Param::tapeStopOnTime, fromSnapshot([](const Snapshot& s) { return s.tapeStop.settings.onMs; })},
        {Param::tapeStopOffTime, fromSnapshot([](const Snapshot& s) { return s.tapeStop.settings.offMs; })},
    };

    for (const auto& c : cases)
    {
        const auto& definition = ParameterTable::definition(c.param);
        SCOPED_TRACE(definition.id);
        for (const bool top : {false, true})
        {
            // No play head: the project tempo is the parameter's, not a host's.
            ProcessorHarness h(512, false);
            auto& parameter = h.parameter(c.param);
            const double expected = top ? definition.end : definition.start;
            // First makes sure the host's range ends where the table's does. Without this, a wrong
            // range and a matching clamp could be mistaken for each other.
            EXPECT_FLOAT_EQ(parameter.getNormalisableRange().convertFrom0to1(top ? 1.0f : 0.0f),
                            static_cast<float>(expected));
            // The host's call takes a normalised position, not a value in units. The block after
            // it is what carries the new value to the player, so the snapshot must not be read
            // before that.
            parameter.setValueNotifyingHost(top ? 1.0f : 0.0f);
            h.block(512);

            const auto reached = c.reached(*h.processor, h.processor->getPlayer().getPlaybackSnapshot());
            // The tolerance is relative but never below 1e-5: an expected 1000 allows 0.01, while
            // an expected 0 still allows 1e-5 instead of demanding an exact match.
            EXPECT_NEAR(reached, expected, c.tolerance + 1e-5 * std::max(1.0, std::abs(expected)))
                << (top ? "top" : "bottom");
        }
    }
}
