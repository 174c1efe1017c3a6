#include "processor/ParameterIds.h"
#include "processor/VorloAudioProcessor.h"

#include <gtest/gtest.h>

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
        EXPECT_EQ(ranged->getParameterID(), juce::String(paramIdsInOrder[static_cast<size_t>(i)])) << i;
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
        EXPECT_NEAR(processor.params().value(static_cast<Param>(
                        std::find(paramIdsInOrder.begin(), paramIdsInOrder.end(), std::string_view(c.id)) -
                        paramIdsInOrder.begin())),
                    c.defaultValue, 1e-4f);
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
