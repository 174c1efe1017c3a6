#include "processor/ParameterTable.h"
#include "processor/VorloAudioProcessor.h"
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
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
        auto* p = processor.parameters.getParameter(c.id);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->getName(100), juce::String(c.name));
        const auto& range = p->getNormalisableRange();
        EXPECT_FLOAT_EQ(range.start, c.minimum);
        EXPECT_FLOAT_EQ(range.end, c.maximum);
        EXPECT_NEAR(*processor.parameters.getRawParameterValue(c.id), c.defaultValue, 1e-4f);
        const auto& all = ParameterTable::all();
        const auto row =
            std::find_if(all.begin(), all.end(),
                         [&](const ParameterSpec& spec) { return std::string_view(spec.id) == c.id; });
        ASSERT_NE(row, all.end());
        EXPECT_NEAR(processor.params().value(row->param), c.defaultValue, 1e-4f);
    }
}

TEST(ParameterLayout, JoltChoicesAreStraightNumbersAndRerolling)
{
    VorloAudioProcessor processor;
    auto* jolt = dynamic_cast<juce::AudioParameterChoice*>(processor.parameters.getParameter("joltKnobMode"));
    ASSERT_NE(jolt, nullptr);
    ASSERT_EQ(jolt->choices.size(), 18);
    EXPECT_EQ(jolt->choices[0], "Straight");
    for (int i = 1; i <= 16; ++i)
        EXPECT_EQ(jolt->choices[i], juce::String(i));
    EXPECT_EQ(jolt->choices[17], "Re-rolling");
}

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
        EXPECT_NEAR(processor.parameters.getParameter(c.id)->convertTo0to1(c.value), c.expectedNormalised,
                    1e-4f)
            << c.id;
}

TEST(ParameterLayout, EngineReceivesBothEndsOfEveryTableRange)
{
    // A range widened in the table but clamped narrower on its way to the player (a literal left in
    // the configurator or a player setter) would silently cut the host's top or bottom values off.
    using Reader = std::function<double(VorloAudioProcessor&)>;
    struct Case
    {
        Param param;
        Reader reached; // in the parameter's own units
    };
    const auto locked = [](auto read)
    {
        return [read](VorloAudioProcessor& p)
        {
            const juce::ScopedLock sl(p.player.getLock());
            return static_cast<double>(read(p.player));
        };
    };
    const Case cases[] = {
        {Param::rate, locked([](BufferLoopPlayer& pl) { return pl.rate; })},
        {Param::numSlices, locked([](BufferLoopPlayer& pl) { return pl.numSlices; })},
        {Param::crossfade, locked([](BufferLoopPlayer& pl) { return pl.crossfadeSeconds * 1000.0; })},
        {Param::sourceBPM, locked([](BufferLoopPlayer& pl) { return pl.sourceBpm; })},
        {Param::targetBPM, locked([](BufferLoopPlayer& pl) { return pl.targetBpm; })},
        {Param::stretch, locked([](BufferLoopPlayer& pl) { return 1.0 / pl.stretchSpeed; })},
        {Param::stretchRate, locked([](BufferLoopPlayer& pl) { return 1000.0 / pl.grainMs; })},
        {Param::timestretchBraindance, locked([](BufferLoopPlayer& pl) { return pl.timestretchBraindance; })},
        {Param::joltKnobMode, [](VorloAudioProcessor& p) { return p.getJoltMode() - 1.0; }},
        {Param::sequencerStepDuration, locked([](BufferLoopPlayer& pl) { return pl.stepDuration; })},
        {Param::sequencerSwing, locked([](BufferLoopPlayer& pl) { return pl.swingAmount * 200.0; })},
        {Param::stutterTimes, locked([](BufferLoopPlayer& pl) { return pl.stutterTimes; })},
        {Param::stutterRate, locked([](BufferLoopPlayer& pl) { return pl.stutterRate; })},
        {Param::stutterVolStart, locked([](BufferLoopPlayer& pl) { return pl.stutterVolStartDb; })},
        {Param::stutterVolEnd, locked([](BufferLoopPlayer& pl) { return pl.stutterVolEndDb; })},
        {Param::stutterPitchStart, locked([](BufferLoopPlayer& pl) { return pl.stutterPitchStart; })},
        {Param::stutterPitchEnd, locked([](BufferLoopPlayer& pl) { return pl.stutterPitchEnd; })},
        {Param::stutterXfadeMs, locked([](BufferLoopPlayer& pl) { return pl.stutterXfadeMs; })},
        {Param::stutterBraindance, locked([](BufferLoopPlayer& pl) { return pl.stutterBraindance; })},
        {Param::tapeStopOnTime, locked([](BufferLoopPlayer& pl) { return pl.tapeStopOnMs; })},
        {Param::tapeStopOffTime, locked([](BufferLoopPlayer& pl) { return pl.tapeStopOffMs; })},
    };

    for (const auto& c : cases)
    {
        const auto& spec = ParameterTable::spec(c.param);
        SCOPED_TRACE(spec.id);
        for (const float end : {0.0f, 1.0f})
        {
            // No play head: the project tempo is the parameter's, not a host's.
            ProcessorHarness h(512, false);
            auto& parameter = h.parameter(c.param);
            EXPECT_FLOAT_EQ(parameter.getNormalisableRange().convertFrom0to1(end),
                            end > 0.5f ? spec.end : spec.start);
            parameter.setValueNotifyingHost(end);
            h.block(512);

            const double expected = end > 0.5f ? spec.end : spec.start;
            EXPECT_NEAR(c.reached(*h.processor), expected, 1e-4 * std::max(1.0, std::abs(expected)))
                << (end > 0.5f ? "top" : "bottom");
        }
    }
}
