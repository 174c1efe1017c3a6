// Writes the host state of an instance playing a break, for the real-host checks to hand to hosts:
//   vorlo_session_state <break file> <slices> <output prefix> [parameter id=plain value ...]
// <prefix>.state    the state blob as hosts store it through getStateInformation
// <prefix>.base64   the same in JUCE's text form, as the LV2 wrapper keeps it in a host's state
// <prefix>.lv2/     an LV2 state bundle (manifest.ttl, state.ttl) for `jalv -l`
#include "processor/VorloAudioProcessor.h"

#include <iostream>

namespace
{
// Returns count + 1 boundaries as fractions of the whole, comma-separated with six decimals. A
// count of 4 gives "0.000000,0.250000,0.500000,0.750000,1.000000". The count must be at least 1,
// which main's clamp ensures.
juce::String evenSlices(int count)
{
    juce::StringArray positions;
    for (int i = 0; i <= count; ++i)
        positions.add(juce::String(static_cast<double>(i) / count, 6));
    return positions.joinIntoString(",");
}

juce::String turtleString(const juce::String& text)
{
    // Backslashes are escaped before quotes; in the other order the backslashes added for the
    // quotes would be doubled too. The text a"b comes out as "a\"b", outer quotes included.
    return "\"" + text.replace("\\", "\\\\").replace("\"", "\\\"") + "\"";
}

bool writeLv2Bundle(const juce::File& bundle, const juce::String& base64)
{
    const juce::String uri = JucePlugin_LV2URI;
    const juce::String prefixes = "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
                                  "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
                                  "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
                                  "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n\n";
    // The folder has to exist before the two files can be written into it. Its own result is not
    // looked at: a folder that cannot be made shows up as a failed write below.
    bundle.createDirectory();
    return bundle.getChildFile("manifest.ttl")
               .replaceWithText(prefixes + "<state.ttl> a pset:Preset ;\n    lv2:appliesTo <" + uri +
                                ">  ;\n    rdfs:seeAlso <state.ttl> .\n") &&
           bundle.getChildFile("state.ttl")
               .replaceWithText(prefixes + "<> a pset:Preset ;\n    lv2:appliesTo <" + uri +
                                "> ;\n    state:state [\n        <" + uri + ":StateString> " +
                                turtleString(base64) + "\n    ] .\n");
}
} // namespace

int main(int argc, char* argv[])
{
    if (argc < 4)
    {
        std::cerr << "usage: vorlo_session_state <break file> <slices> <output prefix> [id=value ...]\n";
        return 2;
    }
    // Declared before the processor, so JUCE is still up when the processor is destroyed.
    const juce::ScopedJuceInitialiser_GUI juce;
    const auto breakFile = juce::File::getCurrentWorkingDirectory().getChildFile(argv[1]);
    // Text that is not a number reads as 0 and becomes 1 slice; 200 becomes 128.
    const int slices = juce::jlimit(1, 128, juce::String(argv[2]).getIntValue());
    const auto prefix = juce::File::getCurrentWorkingDirectory().getChildFile(argv[3]);
    if (!breakFile.existsAsFile())
    {
        std::cerr << "no break at " << breakFile.getFullPathName() << "\n";
        return 1;
    }

    VorloAudioProcessor processor;
    for (int i = 4; i < argc; ++i)
    {
        const juce::String assignment(argv[i]);
        // The parameter id is what stands before the first '='; the plain value is what follows
        // it.
        auto* parameter =
            processor.getValueTreeState().getParameter(assignment.upToFirstOccurrenceOf("=", false, false));
        if (parameter == nullptr)
        {
            std::cerr << "no parameter " << assignment << "\n";
            return 2;
        }
        // The setter takes a normalised 0 to 1 value, so the plain value is first mapped through
        // the parameter's own range.
        parameter->setValueNotifyingHost(
            parameter->convertTo0to1(assignment.fromFirstOccurrenceOf("=", false, false).getFloatValue()));
    }
    // Set after the command-line assignments, so the slice argument wins over a numSlices given
    // there and the count agrees with the positions written below.
    if (auto* count = processor.getValueTreeState().getParameter("numSlices"))
        count->setValueNotifyingHost(count->convertTo0to1(static_cast<float>(slices)));

    // The processor's own saved state is the starting point, so it carries the parameters set
    // above. Only the file path and the positions are edited in; the break itself is not loaded
    // here.
    juce::MemoryBlock blank;
    processor.getStateInformation(blank);
    auto xml = juce::AudioProcessor::getXmlFromBinary(blank.getData(), static_cast<int>(blank.getSize()));
    xml->setAttribute("loadedFile", breakFile.getFullPathName());
    xml->setAttribute("slicePositions", evenSlices(slices));

    juce::MemoryBlock state;
    juce::AudioProcessor::copyXmlToBinary(*xml, state);
    const auto base64 = state.toBase64Encoding();
    // The writes stop at the first failure, so files from earlier steps can remain when this is
    // false.
    const bool written =
        prefix.withFileExtension("state").replaceWithData(state.getData(), state.getSize()) &&
        prefix.withFileExtension("base64").replaceWithText(base64) &&
        writeLv2Bundle(prefix.withFileExtension("lv2"), base64);
    if (!written)
    {
        std::cerr << "could not write " << prefix.getFullPathName() << ".*\n";
        return 1;
    }
    std::cout << prefix.getFullPathName() << ".{state,base64,lv2}: " << breakFile.getFileName() << ", "
              << slices << " slices\n";
    return 0;
}
