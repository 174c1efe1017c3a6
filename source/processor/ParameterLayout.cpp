#include "processor/ParameterLayout.h"

#include "processor/ParameterTable.h"

namespace
{
juce::StringArray choicesOf(const ParameterSpec& spec)
{
    juce::StringArray choices;
    for (int i = 0; i < spec.numChoices; ++i)
        choices.add(spec.choices[i]);
    return choices;
}

std::unique_ptr<juce::RangedAudioParameter> createParameter(const ParameterSpec& spec)
{
    const juce::ParameterID id{spec.id, 1};
    const int min = static_cast<int>(spec.start);
    const int max = static_cast<int>(spec.end);
    const int defaultIndex = static_cast<int>(spec.defaultValue);

    switch (spec.kind)
    {
        case ParameterKind::floating:
            return std::make_unique<juce::AudioParameterFloat>(
                id, spec.name, juce::NormalisableRange<float>(spec.start, spec.end, spec.step, spec.skew),
                spec.defaultValue);
        case ParameterKind::integer:
            if (!spec.automatable)
                return std::make_unique<NonAutomatableIntParameter>(id, spec.name, min, max, defaultIndex);
            return std::make_unique<juce::AudioParameterInt>(id, spec.name, min, max, defaultIndex);
        case ParameterKind::boolean:
            return std::make_unique<juce::AudioParameterBool>(id, spec.name, spec.defaultValue > 0.5f);
        case ParameterKind::choice:
            return std::make_unique<juce::AudioParameterChoice>(id, spec.name, choicesOf(spec), defaultIndex);
    }
    return {};
}
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    for (const auto& spec : ParameterTable::all())
        layout.add(createParameter(spec));
    return layout;
}
