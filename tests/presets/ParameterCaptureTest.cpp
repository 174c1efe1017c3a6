/*
 * Checks that a sound taken from one processor and applied to another comes back the same,
 * whatever form it was stored in. A stored element can hold a normalised value, a plain value or
 * both, and the caller says how a lone value is to be read. Most tests set up a processor, capture
 * or load a tree, apply it and compare the parameters. Two more look at a single element and at
 * the contents of a capture. The last one loads a fixture file and compares the result with
 * numbers read straight from its XML.
 */
#include "presets/ParameterCapture.h"
#include "presets/PresetManager.h"
#include "support/ParameterValueCases.h"
#include "support/TempDirectory.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace
{
using ParameterCapture::ValueField;

// Ephemeral and sample-specific parameters are no part of a stored sound. The comparisons below
// leave them out, and the capture test requires them to be absent.
bool isStoredInPresets(const ParameterDefinition& definition)
{
    return !ParameterCapture::isEphemeralParam(definition.id) &&
           !ParameterCapture::isSampleSpecificParam(definition.id);
}

// A tree as it comes back from a preset file's text.
juce::ValueTree throughFileText(const juce::ValueTree& parameters)
{
    // Goes all the way to text and back, so numbers pass through their decimal form and properties
    // come back as strings, which a copy in memory would not show.
    PresetManager::PresetData data;
    data.parameterTree = parameters;
    const auto xml = PresetManager::serializePreset(data).createXml();
    const auto text = xml->toString();
    const auto parsed = juce::parseXML(text);
    return PresetManager::deserializePreset(juce::ValueTree::fromXml(*parsed))->parameterTree;
}

// Compares normalised values, so one tolerance suits every parameter whatever its range. The
// failure message gives the plain values, which are easier to read.
void expectSameSound(VorloAudioProcessor& expected, VorloAudioProcessor& actual)
{
    for (const auto& definition : ParameterTable::all())
    {
        if (!isStoredInPresets(definition))
            continue;
        const auto* want = expected.params().parameter(definition.param);
        const auto* got = actual.params().parameter(definition.param);
        EXPECT_NEAR(got->getValue(), want->getValue(), 1.0e-6f)
            << definition.id << ": " << got->convertFrom0to1(got->getValue()) << " for "
            << want->convertFrom0to1(want->getValue());
    }
}
} // namespace

// Every parameter at its ends, its default and values inside and outside 0..1, stored in each way
// a tree reaches the apply: a capture, a capture through a preset file's text, and JUCE's own
// parameter state (a host state, the defaults) whose plain values are marked as such.
TEST(ParameterCapture, ApplyingAStoredSoundGivesBackExactlyTheSoundThatWasStored)
{
    // The way a tree is stored and the meaning passed to the apply belong together: a value of 0.5
    // can be a position within the range or the plain number 0.5.
    struct Source
    {
        const char* name;
        std::function<juce::ValueTree(VorloAudioProcessor&)> store;
        ValueField meaning;
    };
    const Source sources[] = {
        {"capture", [](VorloAudioProcessor& p) { return ParameterCapture::capture(p.getValueTreeState()); },
         ValueField::presetValue},
        {"capture in a preset file",
         [](VorloAudioProcessor& p)
         { return throughFileText(ParameterCapture::capture(p.getValueTreeState())); },
         ValueField::presetValue},
        {"parameter state marked plain",
         [](VorloAudioProcessor& p)
         {
             // This is a copy, so marking it leaves the live parameters alone. After marking, the
             // tree can be applied with the preset meaning and its values are still taken as
             // plain.
             auto state = p.getValueTreeState().copyState();
             ParameterCapture::markValuesPlain(state);
             return state;
         },
         ValueField::presetValue},
        {"parameter state read as plain",
         [](VorloAudioProcessor& p) { return p.getValueTreeState().copyState(); }, ValueField::plainValue},
    };

    // Runs every value case against every source with new processors each time, so no combination
    // inherits values from the one before.
    for (const auto valueCase : allValueCases)
        for (const auto& source : sources)
        {
            SCOPED_TRACE(std::string(nameOf(valueCase)) + ", " + source.name);
            VorloAudioProcessor stored;
            setEveryParameter(stored, valueCase);
            const auto tree = source.store(stored);

            VorloAudioProcessor fresh;
            ParameterCapture::apply(fresh.getValueTreeState(), tree, source.meaning);
            expectSameSound(stored, fresh);

            // Applied to the parameters it was taken from, nothing moves and the host hears nothing.
            HostNotificationCounter notifications(stored);
            // The result is the number of parameters that moved. It must be 0 here, because a
            // rounding difference on the way through text would otherwise reach the host as an
            // edit.
            EXPECT_EQ(ParameterCapture::apply(stored.getValueTreeState(), tree, source.meaning), 0);
            EXPECT_EQ(notifications.count.load(), 0);
        }
}

TEST(ParameterCapture, ACaptureHoldsBothValuesOfEverySoundParameterAndNothingElse)
{
    VorloAudioProcessor processor;
    setEveryParameter(processor, ValueCase::outsideZeroToOne);
    // A property that lives beside the parameters in the same state. It must not leak into a
    // capture, or applying a preset could carry a file path along.
    processor.getValueTreeState().state.setProperty("loadedFile", "/tmp/break.wav", nullptr);

    const auto tree = ParameterCapture::capture(processor.getValueTreeState());
    EXPECT_FALSE(tree.hasProperty("loadedFile"));
    int stored = 0;
    for (const auto& definition : ParameterTable::all())
    {
        const auto element = tree.getChildWithProperty("id", definition.id);
        // Works both ways: a sound parameter must be present and an excluded one must be absent.
        ASSERT_EQ(element.isValid(), isStoredInPresets(definition)) << definition.id;
        if (!element.isValid())
            continue;
        ++stored;
        const auto* parameter = processor.params().parameter(definition.param);
        // Compared exactly, with no tolerance, because a capture in memory has not been through
        // text. The first property holds the normalised value and the second the plain one.
        EXPECT_EQ(static_cast<float>(element["value"]), parameter->getValue()) << definition.id;
        EXPECT_EQ(static_cast<float>(element["actualValue"]),
                  parameter->convertFrom0to1(parameter->getValue()))
            << definition.id;
    }
    // The lookups above return only the first match, so this total is what catches duplicates and
    // elements for unknown parameters.
    EXPECT_EQ(tree.getNumChildren(), stored);
}

// Sets out the order of choice for one element: a finite plain value first, then the value read by
// its meaning, and otherwise no request. The answer is always normalised and held to the range, so
// a plain 1000 gives 1 and a plain -7 gives 0.
TEST(ParameterCapture, WhatAnElementAsksOfAParameter)
{
    VorloAudioProcessor processor;
    const auto& rate = *processor.params().parameter(Param::rate);
    const auto& range = rate.getNormalisableRange();
    const auto normalised = [&rate](float plain) { return rate.convertTo0to1(plain); };
    const double nan = std::nan("");

    struct Case
    {
        const char* what;
        std::optional<double> value, actualValue;
        ValueField meaning;
        std::optional<float> expected;
    };
    const Case cases[] = {
        {"plain value preferred over the normalised one", 0.9, 1.5, ValueField::presetValue,
         normalised(1.5f)},
        {"plain value held to the range", {}, 1000.0, ValueField::presetValue, 1.0f},
        {"a preset's value inside 0..1 is normalised", 0.5, {}, ValueField::presetValue, 0.5f},
        {"a preset's value outside 0..1 is plain", 3.0, {}, ValueField::presetValue, normalised(3.0f)},
        {"the parameter state's value is plain", 0.5, {}, ValueField::plainValue, normalised(0.5f)},
        {"the parameter state's value is held to the range", -7.0, {}, ValueField::plainValue, 0.0f},
        {"neither leaves the parameter", {}, {}, ValueField::presetValue, std::nullopt},
        {"a non-finite plain value falls back to the value", 0.25, nan, ValueField::presetValue, 0.25f},
        {"nothing finite leaves the parameter", nan, nan, ValueField::plainValue, std::nullopt},
    };
    // The rows that read 0.5 as a plain value need it to lie above the start of the range.
    // Otherwise it would be held to 0 and look the same as the row for -7.
    ASSERT_LT(range.start, 0.5f);

    for (const auto& c : cases)
    {
        juce::ValueTree element("PARAM");
        element.setProperty("id", "rate", nullptr);
        // A missing number leaves the property out altogether, which is a different case from
        // storing a NaN.
        if (c.value)
            element.setProperty("value", *c.value, nullptr);
        if (c.actualValue)
            element.setProperty("actualValue", *c.actualValue, nullptr);
        const auto got = ParameterCapture::requestedValue(element, rate, c.meaning);
        ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.what;
        if (got)
        {
            EXPECT_NEAR(*got, *c.expected, 1.0e-6f) << c.what;
        }
    }
}

// A preset file as the build before this one wrote it (the plain value under both names), read by
// the apply: every parameter comes back at the plain value the file states.
TEST(ParameterCapture, APresetFileFromAnEarlierBuildLoadsAsItDid)
{
    TempStoreDirectories stores;
    // Declared after the directories, so the variable is released before they are removed. It has
    // to be set before the preset directory is asked for.
    ScopedEnvironmentVariable home{"HOME", stores.root().path().getFullPathName()};
    const juce::File fixture(VORLO_FIXTURE_DIR "/preset_written_by_earlier_build.xml");
    ASSERT_TRUE(fixture.existsAsFile());
    ASSERT_TRUE(PresetManager::getPresetDirectory().createDirectory());
    // Slot 2: a new instance opens slot 1 itself.
    ASSERT_TRUE(fixture.copyFileTo(PresetManager::getPresetFile(2)));

    const auto data = PresetManager().loadPreset(2);
    ASSERT_TRUE(data.has_value());
    VorloAudioProcessor processor;
    const int moved =
        ParameterCapture::apply(processor.getValueTreeState(), data->parameterTree, ValueField::presetValue);
    // Guards against an apply that quietly does nothing, in which case parameters whose stored
    // value equals the default would still match below.
    EXPECT_GT(moved, 40);

    // The file's own text, read without the tree code.
    const auto xml = juce::parseXML(fixture);
    ASSERT_NE(xml, nullptr);
    int checked = 0;
    for (const auto* param :
         xml->getChildByName("Parameters")->getChildByName("VorloParams")->getChildIterator())
    {
        const auto id = param->getStringAttribute("id");
        const auto* parameter = processor.getValueTreeState().getParameter(id);
        ASSERT_NE(parameter, nullptr) << id;
        // The expected number comes from the file's plain value, not from the tree that was
        // applied, so a mistake in reading the preset cannot hide on both sides.
        const auto want = static_cast<float>(param->getDoubleAttribute("actualValue"));
        // The tolerance grows with the value: about 0.01 for a plain value of 1000, and 0.00001
        // near 0.
        EXPECT_NEAR(parameter->convertFrom0to1(parameter->getValue()), want,
                    1.0e-5f * (1.0f + std::abs(want)))
            << id;
        ++checked;
    }
    // Without this count the loop would also pass on a file that lists only a few parameters.
    EXPECT_EQ(checked, numParams - 5) << "every parameter but the sequencer switch and the sample's four";
}
