/*
 * Turns each table row into the matching JUCE parameter object and adds them in row order, which
 * fixes the host index. The concrete class chosen per kind here is the one
 * ParameterHandles::value() casts back to, so a change to one switch needs the same change in the
 * other.
 */
#include "processor/ParameterLayout.h"

#include "processor/ParameterTable.h"

namespace
{
juce::StringArray choicesOf(const ParameterDefinition& definition)
{
    juce::StringArray choices;
    for (int i = 0; i < definition.numChoices; ++i)
        choices.add(definition.choices[i]);
    return choices;
}

std::unique_ptr<juce::RangedAudioParameter> createParameter(const ParameterDefinition& definition)
{
    // The 1 is JUCE's version hint for the parameter, the same for every row.
    const juce::ParameterID id{definition.id, 1};
    // These whole-number forms serve only the integer and choice branches; the floating branch
    // uses the row's own floats, since 0.1 would truncate to 0.
    const int min = static_cast<int>(definition.start);
    const int max = static_cast<int>(definition.end);
    const int defaultIndex = static_cast<int>(definition.defaultValue);

    switch (definition.kind)
    {
        case ParameterKind::floating:
            return std::make_unique<juce::AudioParameterFloat>(
                id, definition.name,
                juce::NormalisableRange<float>(definition.start, definition.end, definition.step,
                                               definition.skew),
                definition.defaultValue);
        case ParameterKind::integer:
            // Only integer rows can opt out of automation; ParameterTable::consistent() rejects an
            // opt-out on other kinds.
            if (!definition.automatable)
                return std::make_unique<NonAutomatableIntParameter>(id, definition.name, min, max,
                                                                    defaultIndex);
            return std::make_unique<juce::AudioParameterInt>(id, definition.name, min, max, defaultIndex);
        case ParameterKind::boolean:
            return std::make_unique<juce::AudioParameterBool>(id, definition.name,
                                                              definition.defaultValue > 0.5f);
        case ParameterKind::choice:
            return std::make_unique<juce::AudioParameterChoice>(id, definition.name, choicesOf(definition),
                                                                defaultIndex);
    }
    return {};
}
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    for (const auto& definition : ParameterTable::all())
        layout.add(createParameter(definition));
    return layout;
}
