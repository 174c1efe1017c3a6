// Loads a VST3 bundle, instantiates it, renders blocks with MIDI and round-trips its state.
// Usage: vorlo_vst3_check <path/to/Plugin.vst3> [sample-file]
// Exits non-zero with a message on the first failure.
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_utils/juce_audio_utils.h>

#include <iostream>

namespace
{
int fail(const juce::String& message)
{
    std::cerr << "vst3 check FAILED: " << message << std::endl;
    return 1;
}

bool renderBlocks(juce::AudioPluginInstance& plugin, int blocks, int blockSize, float& peak)
{
    juce::AudioBuffer<float> buffer(juce::jmax(2, plugin.getTotalNumOutputChannels()), blockSize);
    peak = 0.0f;
    for (int b = 0; b < blocks; ++b)
    {
        juce::MidiBuffer midi;
        if (b % 8 == 0)
            midi.addEvent(juce::MidiMessage::noteOn(1, 36 + (b / 8) % 8, (juce::uint8)100), 0);
        buffer.clear();
        plugin.processBlock(buffer, midi);
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            for (int i = 0; i < blockSize; ++i)
            {
                const auto s = buffer.getSample(c, i);
                if (!std::isfinite(s))
                    return false;
                peak = juce::jmax(peak, std::abs(s));
            }
    }
    return true;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return fail("usage: vorlo_vst3_check <bundle.vst3>");

    juce::ScopedJuceInitialiser_GUI juceInit;
    juce::AudioPluginFormatManager formats;
    formats.addDefaultFormats();

    juce::VST3PluginFormat vst3;
    juce::OwnedArray<juce::PluginDescription> found;
    vst3.findAllTypesForFile(found, juce::String(argv[1]));
    if (found.isEmpty())
        return fail("no plug-in found in " + juce::String(argv[1]));

    const auto& description = *found.getFirst();
    std::cout << "found: " << description.name << " (" << description.pluginFormatName << ", "
              << (description.isInstrument ? "instrument" : "effect") << ")" << std::endl;
    if (description.name != "VORLO" || !description.isInstrument)
        return fail("unexpected plug-in description");

    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;
    juce::String error;
    auto plugin = formats.createPluginInstance(description, sampleRate, blockSize, error);
    if (plugin == nullptr)
        return fail("instantiation failed: " + error);

    plugin->setPlayConfigDetails(0, 2, sampleRate, blockSize);
    plugin->prepareToPlay(sampleRate, blockSize);
    std::cout << "parameters: " << plugin->getParameters().size() << std::endl;
    if (plugin->getParameters().size() < 61)
        return fail("expected at least 61 parameters");

    float peak = 0.0f;
    if (!renderBlocks(*plugin, 200, blockSize, peak))
        return fail("non-finite output");
    std::cout << "rendered 200 blocks, peak " << peak << std::endl;

    juce::MemoryBlock state;
    plugin->getStateInformation(state);
    std::cout << "state bytes: " << state.getSize() << std::endl;

    auto second = formats.createPluginInstance(description, sampleRate, blockSize, error);
    if (second == nullptr)
        return fail("second instantiation failed: " + error);
    second->setStateInformation(state.getData(), (int)state.getSize());
    juce::MemoryBlock restored;
    second->getStateInformation(restored);
    if (restored != state)
        return fail("state did not round-trip (" + juce::String((int)restored.getSize()) + " vs " +
                    juce::String((int)state.getSize()) + " bytes)");
    std::cout << "state round-trips" << std::endl;

    plugin->releaseResources();
    plugin.reset();
    second.reset();
    std::cout << "vst3 check passed" << std::endl;
    return 0;
}
