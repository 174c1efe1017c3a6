#include "support/EditorHarness.h"

#include <benchmark/benchmark.h>

// One full paint of the window, every panel and the waveform of a 10 s break included, into an image
// of the window's size times the display scale (1 or 2).
static void BM_EditorFullPaint(benchmark::State& state)
{
    const auto scale = static_cast<float>(state.range(0));
    EditorHarness h(10.0);
    auto& editor = *h.editor;
    juce::Image image(juce::Image::ARGB, juce::roundToInt(static_cast<float>(editor.getWidth()) * scale),
                      juce::roundToInt(static_cast<float>(editor.getHeight()) * scale), true);
    for (auto _ : state)
    {
        juce::Graphics g(image);
        g.addTransform(juce::AffineTransform::scale(scale));
        editor.paintEntireComponent(g, false);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_EditorFullPaint)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
