// Loads a VST3 bundle, instantiates it, renders blocks with MIDI and round-trips its state; with
// --editor it then opens the editor of a new instance in a window and uses it (EditorCheck.h).
// Usage: vorlo_vst3_check <path/to/Plugin.vst3>
//            [--editor <vorlo_xctl> <window-shot script> <screenshot folder> <break to drop> [scale]]
// Exits non-zero with a message on the first failure.
#include "EditorCheck.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_utils/juce_audio_utils.h>

#include <cmath>
#include <iostream>

namespace
{
// Runs the message loop for a moment, as a host's does all the time.
void settle()
{
    // Blocks the calling thread for about 300 ms while queued messages are delivered. It needs the
    // message manager that main sets up first, and must run on that same thread.
    juce::MessageManager::getInstance()->runDispatchLoopUntil(300);
}

// Returns the process exit code, so main can report and leave in one statement.
int fail(const juce::String& message)
{
    std::cerr << "vst3 check FAILED: " << message << std::endl;
    return 1;
}

// Returns false at the first NaN or infinite sample. The peak starts again from zero on each call
// and covers all channels. The caller must already have prepared the plug-in for this block size.
bool renderBlocks(juce::AudioPluginInstance& plugin, int blocks, int blockSize, float& peak)
{
    // The buffer needs a channel for every output the plug-in writes; two is the minimum.
    juce::AudioBuffer<float> buffer(juce::jmax(2, plugin.getTotalNumOutputChannels()), blockSize);
    peak = 0.0f;
    for (int b = 0; b < blocks; ++b)
    {
        juce::MidiBuffer midi;
        // Every eighth block starts a note at its first sample, cycling through notes 36 to 43:
        // block 0 sends 36, block 56 sends 43, block 64 sends 36 again. A run of 8 blocks
        // therefore plays just one note. No note-offs are sent.
        if (b % 8 == 0)
            midi.addEvent(juce::MidiMessage::noteOn(1, 36 + (b / 8) % 8, (juce::uint8)100), 0);
        buffer.clear();
        plugin.processBlock(buffer, midi);
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            for (int i = 0; i < blockSize; ++i)
            {
                const auto s = buffer.getSample(c, i);
                // This has to come before the jmax: comparisons with NaN are false, so jmax would
                // keep the old peak and hide the bad sample.
                if (!std::isfinite(s))
                    return false;
                peak = juce::jmax(peak, std::abs(s));
            }
    }
    return true;
}

// The plug-in's own blob travels base64-encoded as the "IComponent" element of the host's state.
std::unique_ptr<juce::XmlElement> hostStateXml(const juce::MemoryBlock& hostState)
{
    // Gives null when the data lacks the header that copyXmlToBinary writes.
    return juce::AudioProcessor::getXmlFromBinary(hostState.getData(), (int)hostState.getSize());
}

// Unwraps two layers: the outer XML, then the base64 text that holds the plug-in's own binary XML.
// Null means that one of them could not be read.
std::unique_ptr<juce::XmlElement> pluginStateOf(const juce::MemoryBlock& hostState)
{
    auto head = hostStateXml(hostState);
    auto* component = head != nullptr ? head->getChildByName("IComponent") : nullptr;
    juce::MemoryBlock blob;
    // MemoryBlock's base64 is JUCE's own variant with a size prefix, so text written by a standard
    // encoder would not decode here.
    if (component == nullptr || !blob.fromBase64Encoding(component->getAllSubText()))
        return {};
    return juce::AudioProcessor::getXmlFromBinary(blob.getData(), (int)blob.getSize());
}

// The reverse of pluginStateOf: swaps in a new plug-in state and keeps the rest of the host's
// document. The result is empty when the host state is unreadable or has no IComponent element.
juce::MemoryBlock withPluginState(const juce::MemoryBlock& hostState, const juce::XmlElement& pluginState)
{
    auto head = hostStateXml(hostState);
    juce::MemoryBlock blob, result;
    juce::AudioProcessor::copyXmlToBinary(pluginState, blob);
    if (auto* component = head != nullptr ? head->getChildByName("IComponent") : nullptr)
    {
        // The old text must go first, since getAllSubText joins all text in the element and would
        // run the two blobs together.
        component->deleteAllTextElements();
        component->addTextElement(blob.toBase64Encoding());
        juce::AudioProcessor::copyXmlToBinary(*head, result);
    }
    return result;
}

// Where two host states differ: the plug-in's own blob first, then the host's wrapper.
juce::String describeDifferences(const juce::MemoryBlock& a, const juce::MemoryBlock& b)
{
    const auto lines = [](std::unique_ptr<juce::XmlElement> xml)
    { return juce::StringArray::fromLines(xml != nullptr ? xml->toString() : juce::String("<unreadable>")); };

    const std::pair<juce::StringArray, juce::StringArray> documents[] = {
        {lines(pluginStateOf(a)), lines(pluginStateOf(b))}, {lines(hostStateXml(a)), lines(hostStateXml(b))}};
    juce::String report;
    int shown = 0;
    // Lines are paired by index, so one inserted line makes those after it differ too. StringArray
    // gives an empty string past its end, which pairs the surplus lines of the longer document
    // with blanks. The limit of six pairs is shared by both documents.
    for (const auto& [linesA, linesB] : documents)
        for (int i = 0; i < juce::jmax(linesA.size(), linesB.size()) && shown < 6; ++i)
            if (linesA[i] != linesB[i])
            {
                report << "\n  " << linesA[i].trim().substring(0, 300) << "\n  "
                       << linesB[i].trim().substring(0, 300);
                ++shown;
            }
    // Blocks can differ in bytes and still give the same XML text, hence the second message.
    return shown > 0 ? "differences:" + report : juce::String("no line differs");
}

// A two-second stereo tone, so a restored instance has something to play.
bool writeTestSample(const juce::File& file)
{
    constexpr double rate = 44100.0;
    // 2 * 44100 gives 88200 samples per channel. The left channel carries 110 Hz and the right 220
    // Hz.
    juce::AudioBuffer<float> audio(2, 2 * (int)rate);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < audio.getNumSamples(); ++i)
            audio.setSample(
                c, i,
                0.5f * (float)std::sin(2.0 * juce::MathConstants<double>::pi * 110.0 * (c + 1) * i / rate));
    // createOutputStream appends to an existing file, so old content has to be removed first.
    file.deleteFile();
    auto stream = file.createOutputStream();
    if (stream == nullptr)
        return false;
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer(wav.createWriterFor(stream.get(), rate, 2, 16, {}, 0));
    if (writer == nullptr)
        return false;
    // The writer owns the stream once it has been created; without the release both would delete
    // it. When creation fails, the unique_ptr still frees the stream.
    stream.release();
    // The writer's destructor completes the WAV header as the function returns, so the file is
    // whole before a plug-in opens it.
    return writer->writeFromAudioSampleBuffer(audio, 0, audio.getNumSamples());
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return fail("usage: vorlo_vst3_check <bundle.vst3>");

    // Declared ahead of everything that uses JUCE so that it is destroyed last, after the plug-in
    // instances.
    juce::ScopedJuceInitialiser_GUI juceInit;
    juce::AudioPluginFormatManager formats;
    formats.addDefaultFormats();

    juce::VST3PluginFormat vst3;
    juce::OwnedArray<juce::PluginDescription> found;
    vst3.findAllTypesForFile(found, juce::String(argv[1]));
    if (found.isEmpty())
        return fail("no plug-in found in " + juce::String(argv[1]));

    // Refers into the found array, which has to outlive every later createPluginInstance call.
    // Only the first type in the bundle is checked.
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

    // No inputs and two outputs; the layout has to be set before prepareToPlay.
    plugin->setPlayConfigDetails(0, 2, sampleRate, blockSize);
    plugin->prepareToPlay(sampleRate, blockSize);
    std::cout << "parameters: " << plugin->getParameters().size() << std::endl;
    // A lower bound: added parameters pass, missing ones fail.
    if (plugin->getParameters().size() < 61)
        return fail("expected at least 61 parameters");

    float peak = 0.0f;
    // About 2.1 seconds of audio (200 * 512 / 48000). Only finite output is required, as silence
    // is acceptable before a sample is loaded.
    if (!renderBlocks(*plugin, 200, blockSize, peak))
        return fail("non-finite output");
    std::cout << "rendered 200 blocks, peak " << peak << std::endl;

    // Give the instance a sample and slices through the real state interface, as a host
    // reopening a project would, then check that a second instance restores the same thing.
    const juce::TemporaryFile sampleFile(".wav");
    if (!writeTestSample(sampleFile.getFile()))
        return fail("could not write the test sample");
    // The instance's own state is edited rather than built from nothing, so everything not touched
    // below keeps a value the plug-in wrote itself.
    juce::MemoryBlock initial;
    plugin->getStateInformation(initial);
    auto pluginState = pluginStateOf(initial);
    if (pluginState == nullptr)
        return fail("no plug-in state inside the host state");
    pluginState->setAttribute("loadedFile", sampleFile.getFile().getFullPathName());
    // Five boundaries enclose four slices, which is the count numSlices is given below.
    pluginState->setAttribute("slicePositions", "0,0.2,0.45,0.7,1");
    // A saved session's slice count always matches its slices.
    if (auto* numSlices = pluginState->getChildByAttribute("id", "numSlices"))
        numSlices->setAttribute("value", 4.0);
    else
        return fail("no numSlices parameter in the plug-in state");
    const auto withSample = withPluginState(initial, *pluginState);
    plugin->setStateInformation(withSample.getData(), (int)withSample.getSize());
    // A host's audio and message loop run on between a restore and the next save: what the plug-in
    // settles as it plays (the step count following the slices), and what the host hands back of
    // the plug-in's earlier reports, land before either save.
    float settledPeak = 0.0f;
    renderBlocks(*plugin, 8, blockSize, settledPeak);
    settle();

    juce::MemoryBlock state;
    plugin->getStateInformation(state);
    std::cout << "state bytes: " << state.getSize() << std::endl;

    auto second = formats.createPluginInstance(description, sampleRate, blockSize, error);
    if (second == nullptr)
        return fail("second instantiation failed: " + error);
    second->setPlayConfigDetails(0, 2, sampleRate, blockSize);
    second->prepareToPlay(sampleRate, blockSize);
    second->setStateInformation(state.getData(), (int)state.getSize());
    // The same 8 blocks and pause as the first instance had, so both states are saved at the same
    // point of settling.
    renderBlocks(*second, 8, blockSize, settledPeak);
    settle();
    juce::MemoryBlock restored;
    second->getStateInformation(restored);
    // Compares size and every byte, so even a difference in formatting or order counts.
    if (restored != state)
    {
        const auto temp = juce::File::getSpecialLocation(juce::File::tempDirectory);
        for (const auto& [name, block] :
             {std::pair<const char*, const juce::MemoryBlock*>{"initial", &initial},
              {"saved", &state},
              {"restored", &restored}})
            if (auto xml = pluginStateOf(*block))
                xml->writeTo(temp.getChildFile(juce::String("vorlo_vst3_") + name + ".xml"));
        return fail("state did not round-trip (" + juce::String((int)restored.getSize()) + " vs " +
                    juce::String((int)state.getSize()) + " bytes), " + describeDifferences(state, restored) +
                    "\nplug-in states written to " + temp.getChildFile("vorlo_vst3_*.xml").getFullPathName());
    }

    // Equal bytes would also result if both instances had dropped the sample, so the content is
    // checked as well. The positions went in as "0.2" and are expected back with six decimals, as
    // "0.200000".
    const auto restoredState = pluginStateOf(restored);
    if (restoredState == nullptr ||
        restoredState->getStringAttribute("loadedFile") != sampleFile.getFile().getFullPathName() ||
        restoredState->getStringAttribute("slicePositions") != "0.000000,0.200000,0.450000,0.700000,1.000000")
        return fail("restored instance lost its sample or slices");
    // 64 blocks play each of the eight notes once. The peak is read only after renderBlocks has
    // reset and refilled it, so it belongs to this instance alone.
    if (!renderBlocks(*second, 64, blockSize, peak) || peak <= 0.0f)
        return fail("restored instance does not play its sample");
    std::cout << "state round-trips with sample and slices, restored peak " << peak << std::endl;

    second->releaseResources();
    plugin->releaseResources();
    plugin.reset();
    second.reset();

    // The flag is argv[2] and its four required values are argv[3] to argv[6]; the scale in
    // argv[7] is optional.
    if (argc >= 7 && juce::String(argv[2]) == "--editor")
    {
        auto withEditor = formats.createPluginInstance(description, sampleRate, blockSize, error);
        if (withEditor == nullptr)
            return fail("instantiation for the editor failed: " + error);
        withEditor->setPlayConfigDetails(0, 2, sampleRate, blockSize);
        withEditor->prepareToPlay(sampleRate, blockSize);
        EditorCheckOptions options;
        options.xctl = juce::File(argv[3]);
        options.windowShot = juce::File(argv[4]);
        options.shotFolder = juce::File(argv[5]);
        options.breakFile = juce::File(argv[6]);
        // Text that is not a number reads as 0 and becomes 1; 9 becomes 4.
        options.scale = argc >= 8 ? juce::jlimit(1, 4, juce::String(argv[7]).getIntValue()) : 1;
        // Takes a fresh state on each call, so it reports the file loaded at that moment. It holds
        // a reference to withEditor and may only be called while that instance exists.
        options.loadedFile = [&withEditor]
        {
            juce::MemoryBlock hostState;
            withEditor->getStateInformation(hostState);
            const auto saved = pluginStateOf(hostState);
            return saved != nullptr ? saved->getStringAttribute("loadedFile") : juce::String("<no state>");
        };
        if (runEditorCheck(*withEditor, options) != 0)
            return fail("the editor check failed");
        withEditor->releaseResources();
    }
    std::cout << "vst3 check passed" << std::endl;
    return 0;
}
