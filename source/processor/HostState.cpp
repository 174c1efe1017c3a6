#include "processor/HostState.h"

#include "loading/SafeXml.h"
#include "presets/StateNumbers.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <limits>
#include <string>

namespace
{
constexpr juce::uint32 blobMagic = 0x21324356;

const juce::Identifier instancePresetsType("INSTANCE_PRESETS");
const juce::Identifier ccMappingsType("CCMappings");
const juce::Identifier mappingType("Mapping");
const juce::Identifier controlProperty("control");
const juce::Identifier ccProperty("cc");
const juce::Identifier paramType("PARAM");
const juce::Identifier valueProperty("value");
const juce::Identifier loadedFileProperty("loadedFile");
const juce::Identifier loadedFileHashProperty("loadedFileHash");
const juce::Identifier loadedFileSizeProperty("loadedFileSize");
const juce::Identifier slicePositionsProperty("slicePositions");
const juce::Identifier joltPreviousModeProperty("joltPreviousMode");
const juce::Identifier ccMappingsProperty("ccMappings");
const juce::Identifier formatVersionProperty("stateFormatVersion");
// The root of a record without parameters: no processor's parameter tree is called this.
const juce::Identifier rootWithoutParametersType("HostState");

bool isPositiveInteger(const juce::String& text)
{
    const auto trimmed = text.trim();
    return trimmed.isNotEmpty() && trimmed.containsOnly("0123456789") && StateNumbers::parseInt(trimmed) > 0;
}

// Levels as SafeXml counts them in written text, where an element without children closes itself.
int writtenNesting(const juce::ValueTree& tree)
{
    int deepest = -1;
    for (const auto& child : tree)
        deepest = juce::jmax(deepest, writtenNesting(child));
    return deepest + 1;
}

// JUCE keeps an attribute the text repeats as a second property of the same name, and a binary
// value is written as a "base64:" attribute that a text property may also be called; written
// again, XML holds one of each. Readers see the first, so the first is what stays.
void keepFirstOfEachProperty(juce::ValueTree tree)
{
    juce::NamedValueSet kept;
    juce::StringArray attributes;
    for (int i = 0; i < tree.getNumProperties(); ++i)
    {
        const auto name = tree.getPropertyName(i);
        const auto& value = tree[name];
        const auto attribute = (value.isBinaryData() ? "base64:" : "") + name.toString();
        if (!kept.contains(name) && !attributes.contains(attribute))
        {
            kept.set(name, value);
            attributes.add(attribute);
        }
    }

    if (kept.size() != tree.getNumProperties())
    {
        tree.removeAllProperties(nullptr);
        for (const auto& property : kept)
            tree.setProperty(property.name, property.value, nullptr);
    }

    for (auto child : tree)
        keepFirstOfEachProperty(child);
}

// Host data can carry any text for a parameter value; a non-finite one would reach the audio
// thread (and integer conversions of it are undefined), so it falls back to the default. The
// parameters read the text again, so an exponent JUCE cannot read is shortened in place.
void dropUnusableParameterValues(juce::ValueTree& state)
{
    for (auto child : state)
    {
        if (!child.hasType(paramType) || !child.hasProperty(valueProperty))
            continue;
        if (const auto value = child[valueProperty]; value.isString())
            if (const auto readable = StateNumbers::withReadableExponents(value.toString());
                readable != value.toString())
                child.setProperty(valueProperty, readable, nullptr);
        if (!std::isfinite(static_cast<double>(child[valueProperty])))
            child.removeProperty(valueProperty, nullptr);
    }
}

void setOrRemove(juce::ValueTree& tree, const juce::Identifier& name, const juce::String& text)
{
    if (text.isNotEmpty())
        tree.setProperty(name, text, nullptr);
    else
        tree.removeProperty(name, nullptr);
}

juce::String validHash(const juce::String& text)
{
    const auto hash = text.trim().toLowerCase();
    return hash.length() == 32 && hash.containsOnly("0123456789abcdef") ? hash : juce::String();
}

// 18 digits always fit an int64; a longer number is no file size anyone has.
constexpr juce::int64 sizeLimit = 1000000000000000000;

juce::int64 validSize(juce::int64 size)
{
    return size >= 0 && size < sizeLimit ? size : -1;
}

juce::int64 validSize(const juce::String& text)
{
    const auto digits = text.trim();
    if (digits.isEmpty() || digits.length() > 18 || !digits.containsOnly("0123456789"))
        return -1;
    return digits.getLargeIntValue();
}

// The root's attribute, or the tree's property where the attribute is missing.
juce::String rootField(const juce::XmlElement& xml, const juce::ValueTree& parameters,
                       const juce::Identifier& name)
{
    auto text = xml.getStringAttribute(name.toString());
    if (text.isEmpty() && parameters.isValid())
        text = parameters[name].toString();
    return text;
}

// Reading takes the first child of a type and leaves any later one in the parameters, so a child
// goes in ahead of those.
void insertAheadOfSameType(juce::ValueTree& tree, const juce::ValueTree& child)
{
    tree.addChild(child.createCopy(), tree.indexOf(tree.getChildWithName(child.getType())), nullptr);
}
} // namespace

std::unique_ptr<juce::XmlElement> HostState::parseBlob(const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 8)
        return {};

    const auto* bytes = static_cast<const char*>(data);
    if (juce::ByteOrder::littleEndianInt(bytes) != blobMagic)
        return {};

    const auto storedLength = static_cast<int>(juce::ByteOrder::littleEndianInt(bytes + 4));
    if (storedLength <= 0)
        return {};

    const auto textLength = static_cast<size_t>(juce::jmin(sizeInBytes - 8, storedLength));
    return SafeXml::parseBytes(bytes + 8, textLength);
}

std::optional<HostState> HostState::parse(const void* data, int sizeInBytes,
                                          const juce::Identifier& parameterStateType)
{
    const auto xml = parseBlob(data, sizeInBytes);
    if (xml == nullptr)
        return std::nullopt;

    HostState state;
    const auto version = xml->getStringAttribute(formatVersionProperty.toString());
    if (!isPositiveInteger(version))
        return state;
    state.formatVersion = StateNumbers::parseInt(version.trim());

    // Malformed text can count fewer levels than the tree JUCE makes of it; a deeper tree would be
    // written into a state that no restore reads, so it is refused as deeper text is.
    auto whole = juce::ValueTree::fromXml(*xml);
    if (writtenNesting(whole) > SafeXml::maxDepth)
        return std::nullopt;
    keepFirstOfEachProperty(whole);
    juce::ValueTree parameters;
    if (whole.hasType(parameterStateType))
    {
        parameters = whole;
    }
    else if (xml->getTagName().equalsIgnoreCase(parameterStateType.toString()))
    {
        // A tag differing only in case still restores under the parameter tree's own type.
        parameters = juce::ValueTree(parameterStateType);
        parameters.copyPropertiesAndChildrenFrom(whole, nullptr);
    }

    // The root's attributes come first; the tree's properties stand in only for what they lack.
    state.loadedFile = xml->getStringAttribute(loadedFileProperty.toString());
    if (state.loadedFile.isEmpty() && parameters.isValid())
        state.loadedFile = parameters[loadedFileProperty].toString();

    state.loadedFileHash = validHash(rootField(*xml, parameters, loadedFileHashProperty));
    state.loadedFileSize = validSize(rootField(*xml, parameters, loadedFileSizeProperty));
    state.slicePositions = parseSlicePositions(rootField(*xml, parameters, slicePositionsProperty));

    if (parameters.isValid() && parameters.hasProperty(joltPreviousModeProperty))
        state.joltPreviousMode = StateNumbers::toInt(parameters[joltPreviousModeProperty]);
    else if (xml->hasAttribute(joltPreviousModeProperty.toString()))
        state.joltPreviousMode =
            StateNumbers::parseInt(xml->getStringAttribute(joltPreviousModeProperty.toString()));

    state.ccMappings = parseCCMappings(xml->getStringAttribute(ccMappingsProperty.toString()));
    if (state.ccMappings.getNumChildren() == 0)
        state.ccMappings = whole.getChildWithName(ccMappingsType).createCopy();
    state.instancePresets = whole.getChildWithName(instancePresetsType).createCopy();

    if (parameters.isValid())
    {
        parameters.removeChild(parameters.getChildWithName(ccMappingsType), nullptr);
        parameters.removeChild(parameters.getChildWithName(instancePresetsType), nullptr);
        for (const auto* name :
             {&ccMappingsProperty, &loadedFileProperty, &loadedFileHashProperty, &loadedFileSizeProperty,
              &slicePositionsProperty, &joltPreviousModeProperty, &formatVersionProperty})
            parameters.removeProperty(*name, nullptr);
        dropUnusableParameterValues(parameters);
        state.parameters = parameters;
    }
    return state;
}

void HostState::write(const HostState& state, juce::MemoryBlock& destination)
{
    auto tree = state.parameters.isValid() ? state.parameters.createCopy()
                                           : juce::ValueTree(rootWithoutParametersType);
    setOrRemove(tree, loadedFileProperty, state.loadedFile);
    setOrRemove(tree, loadedFileHashProperty, validHash(state.loadedFileHash));
    setOrRemove(tree, loadedFileSizeProperty,
                validSize(state.loadedFileSize) >= 0 ? juce::String(state.loadedFileSize) : juce::String());
    setOrRemove(tree, slicePositionsProperty, formatSlicePositions(state.slicePositions));
    if (state.joltPreviousMode.has_value())
        tree.setProperty(joltPreviousModeProperty, *state.joltPreviousMode, nullptr);
    else
        tree.removeProperty(joltPreviousModeProperty, nullptr);

    if (state.instancePresets.isValid())
        insertAheadOfSameType(tree, state.instancePresets);

    // The attribute is the form earlier builds wrote; a tree it cannot say goes in as a child. So
    // does one ahead of a CCMappings child still in the parameters, which reading takes out first.
    const auto mappingsText = formatCCMappings(state.ccMappings);
    const bool mappingsAsText =
        mappingsText.isNotEmpty() && parseCCMappings(mappingsText).isEquivalentTo(state.ccMappings);
    if (state.ccMappings.isValid() && (!mappingsAsText || tree.getChildWithName(ccMappingsType).isValid()))
        insertAheadOfSameType(tree, state.ccMappings);

    auto xml = tree.createXml();
    if (xml == nullptr)
        return;

    if (state.formatVersion > 0)
        xml->setAttribute(formatVersionProperty.toString(), state.formatVersion);
    if (mappingsAsText)
        xml->setAttribute(ccMappingsProperty.toString(), mappingsText);

    juce::AudioProcessor::copyXmlToBinary(*xml, destination);
}

juce::String HostState::formatSlicePositions(const std::vector<float>& positions)
{
    juce::StringArray parts;
    for (const auto position : positions)
        parts.add(juce::String(static_cast<double>(position), 6));
    return parts.joinIntoString(",");
}

std::vector<float> HostState::parseSlicePositions(const juce::String& text)
{
    std::vector<float> positions;
    if (text.isEmpty())
        return positions;

    const auto tokens = juce::StringArray::fromTokens(text, ",", "");
    positions.reserve(static_cast<size_t>(tokens.size()));
    for (const auto& token : tokens)
    {
        // A finite double past the float range would become an infinite float.
        const auto value = StateNumbers::withReadableExponents(token).getDoubleValue();
        const bool fits = std::abs(value) <= static_cast<double>(std::numeric_limits<float>::max());
        positions.push_back(fits ? static_cast<float>(value) : 0.0f);
    }
    return positions;
}

juce::String HostState::formatCCMappings(const juce::ValueTree& mappings)
{
    juce::String text;
    for (const auto& child : mappings)
    {
        if (!child.hasProperty(controlProperty) || !child.hasProperty(ccProperty))
            continue;
        if (text.isNotEmpty())
            text << ";";
        text << StateNumbers::toInt(child[controlProperty]) << ":" << StateNumbers::toInt(child[ccProperty]);
    }
    return text;
}

juce::ValueTree HostState::parseCCMappings(const juce::String& text)
{
    juce::ValueTree mappings(ccMappingsType);
    for (const auto& part : juce::StringArray::fromTokens(text, ";", ""))
    {
        auto fields = juce::StringArray::fromTokens(part, ":", "");
        fields.removeEmptyStrings(false);
        if (fields.size() != 2)
            continue;

        juce::ValueTree mapping(mappingType);
        mapping.setProperty(controlProperty, StateNumbers::parseInt(fields[0]), nullptr);
        mapping.setProperty(ccProperty, StateNumbers::parseInt(fields[1]), nullptr);
        mappings.appendChild(mapping, nullptr);
    }
    return mappings;
}
