// Feeds arbitrary bytes to the host-state restore. Inputs without the blob header are wrapped in
// one half of the time, so the XML reader and the restore itself get most of the work.
#include "FuzzEntryPoints.h"
#include "processor/VorloAudioProcessor.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace
{
// Never destroyed: JUCE's own statics are gone by the time exit handlers would run.
juce::ScopedJuceInitialiser_GUI* juceRuntime = nullptr;
VorloAudioProcessor* processor = nullptr;

void renderOneBlock()
{
    juce::AudioBuffer<float> out(2, 64);
    juce::MidiBuffer midi;
    processor->processBlock(out, midi);
    for (int c = 0; c < out.getNumChannels(); ++c)
        for (int i = 0; i < out.getNumSamples(); ++i)
            if (!std::isfinite(out.getSample(c, i)))
                std::abort();
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    juceRuntime = new juce::ScopedJuceInitialiser_GUI();
    processor = new VorloAudioProcessor();
    processor->prepareToPlay(48000.0, 64);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;

    withHostStateHeaderHalfTheTime(data, size,
                                   [](const void* bytes, size_t length)
                                   { processor->setStateInformation(bytes, static_cast<int>(length)); });

    renderOneBlock();

    // Saving the restored state and restoring it again is slow (the eight slots make a large
    // document), so only inputs with these five flag bits take the round trip.
    if (size > 0 && (data[0] & 0x3e) == 0x3e)
    {
        juce::MemoryBlock saved;
        processor->getStateInformation(saved);
        processor->setStateInformation(saved.getData(), static_cast<int>(saved.getSize()));
    }
    return 0;
}
