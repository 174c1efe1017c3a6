/*
 * Stretches a whole buffer offline in two passes over the same blocks: the stretcher first studies
 * all the input, then processes it while the output is collected. The result is trimmed to what
 * was delivered. An exit request between blocks or during the final wait discards everything and
 * returns null, which callers must tell apart from an empty buffer.
 */
#include "analysis/PitchPreserveRenderer.h"

#include <rubberband/RubberBandStretcher.h>

#include <cmath>
#include <thread>
#include <vector>

double PitchPreserveRenderer::clampRatio(double timeRatio) noexcept
{
    return juce::jlimit(minimumRatio, maximumRatio, timeRatio);
}

std::unique_ptr<juce::AudioBuffer<float>>
PitchPreserveRenderer::render(const juce::AudioBuffer<float>& source, double sampleRate, double timeRatio,
                              const std::function<bool()>& shouldExit)
{
    auto exitRequested = [&] { return shouldExit && shouldExit(); };
    auto output = std::make_unique<juce::AudioBuffer<float>>();
    const int channels = source.getNumChannels();
    const int length = source.getNumSamples();
    // An infinite ratio gets through and is clamped below; NaN has no place in a range and is
    // refused.
    if (channels < 1 || length < 1 || !(sampleRate > 0.0) || !std::isfinite(sampleRate) ||
        std::isnan(timeRatio))
        return output;

    const double ratio = clampRatio(timeRatio);
    // Option value 0 selects offline mode, which study() requires; the final 1.0 leaves the pitch
    // unchanged.
    RubberBand::RubberBandStretcher stretcher((size_t)sampleRate, (size_t)channels, 0, ratio, 1.0);
    stretcher.setMaxProcessSize(blockSize);
    stretcher.setExpectedInputDuration((size_t)length);

    std::vector<const float*> in((size_t)channels);
    auto pointBlock = [&](int start)
    {
        // Moves the shared channel pointers to this block. A length of 20000 gives counts of 8192,
        // 8192 and 3616, and only the last one raises the final flag.
        for (int ch = 0; ch < channels; ++ch)
            in[(size_t)ch] = source.getReadPointer(ch, start);
        return std::min(blockSize, length - start);
    };

    for (int start = 0; start < length; start += blockSize)
    {
        if (exitRequested())
            return nullptr;
        const int count = pointBlock(start);
        stretcher.study(in.data(), (size_t)count, start + count >= length);
    }

    // 100000 samples at ratio 1.5 get 150000 + 4096 = 154096 places, allocated once so that
    // drain() never has to grow the buffer.
    const int capacity = (int)std::ceil((double)length * ratio) + outputHeadroom;
    output->setSize(channels, capacity);
    output->clear();
    int written = 0;
    std::vector<float*> out((size_t)channels);

    // Returns false once the output is full; the render is then as long as it may be.
    auto drain = [&]
    {
        for (int available = stretcher.available(); available > 0; available = stretcher.available())
        {
            const int count = std::min(available, capacity - written);
            // Zero places left means full; retrieving more would write past the end.
            if (count <= 0)
                return false;
            for (int ch = 0; ch < channels; ++ch)
                out[(size_t)ch] = output->getWritePointer(ch, written);
            written += (int)stretcher.retrieve(out.data(), (size_t)count);
        }
        return true;
    };

    bool room = true;
    for (int start = 0; start < length && room; start += blockSize)
    {
        if (exitRequested())
            return nullptr;
        const int count = pointBlock(start);
        stretcher.process(in.data(), (size_t)count, start + count >= length);
        // Emptied after every block, so finished output does not pile up in the stretcher.
        room = drain();
    }

    // Offline Rubber Band finishes on threads of its own: 0 means "not yet", -1 means done.
    while (room && stretcher.available() >= 0)
    {
        if (exitRequested())
            return nullptr;
        room = drain();
        // Sleeps only when nothing is ready, so the wait does not occupy a core.
        if (room && stretcher.available() == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    // Keeps the samples and cuts the unused tail, without a new allocation.
    output->setSize(channels, written, true, false, true);
    return output;
}
