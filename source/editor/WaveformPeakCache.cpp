/*
 * Divides the visible sample range over the pixel columns and stores one peak for each, computing
 * the column edges from the column number so that rounding does not pile up.
 */
#include "editor/WaveformPeakCache.h"

void WaveformPeakCache::rebuild(const juce::AudioBuffer<float>* buffer, int newWidth,
                                const WaveformViewport& view)
{
    ++builds;
    const int length = buffer != nullptr ? buffer->getNumSamples() : 0;
    if (newWidth <= 0 || length <= 0)
    {
        columns.clear();
        width = 0;
        return;
    }

    width = newWidth;
    columns.assign(static_cast<size_t>(newWidth), 0.0f);
    const int channels = buffer->getNumChannels();
    const int s0 = static_cast<int>(view.viewStart() * static_cast<float>(length));
    const int s1 = static_cast<int>(static_cast<float>(length) *
                                    juce::jmin(1.0f, view.viewStart() + 1.0f / view.zoom()));
    // 1000 samples at zoom 2 from view start 0.25 give s0 = 250 and s1 = 750; over 200 columns the
    // step is 2.5, so the columns take 2 and 3 samples in turn.
    const float step = static_cast<float>(s1 - s0) / static_cast<float>(newWidth);

    for (int j = 0; j < newWidth; ++j)
    {
        const int from = juce::jlimit(0, length, s0 + static_cast<int>(static_cast<float>(j) * step));
        const int to = juce::jlimit(0, length, s0 + static_cast<int>(static_cast<float>(j + 1) * step));
        float peak = 0.0f;
        // When a column spans less than one sample, from can equal to: nothing is searched and its
        // peak stays 0.
        for (int c = 0; c < channels && to > from; ++c)
        {
            const auto range =
                juce::FloatVectorOperations::findMinAndMax(buffer->getReadPointer(c, from), to - from);
            peak = juce::jmax(peak, std::abs(range.getStart()), std::abs(range.getEnd()));
        }
        columns[static_cast<size_t>(j)] = peak;
    }
}
