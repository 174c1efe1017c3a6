#include "support/AudioDeviceThread.h"
#include "support/EditorHarness.h"

#include <benchmark/benchmark.h>

// One full paint of the window, every panel and the waveform of a 10 s break included, into an image
// of the window's size times the display scale (1 or 2).
static void BM_EditorFullPaint(benchmark::State& state)
{
    const auto scale = static_cast<float>(state.range(0));
    EditorHarness h(10.0, EditorHarness::Audio::byTheTest);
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

// One tick of the window's 33 ms refresh while an audio device plays a 10 s break in a loop on its
// own thread: requests, play positions and cursors under the player's lock, inputs, effect buttons,
// PRESERVE and the pitch-preserve check. What it invalidates is painted later and not counted here.
static void BM_EditorRefreshTick(benchmark::State& state)
{
    EditorHarness h(10.0, EditorHarness::Audio::byTheTest);
    h.processor->params().setNotifyingHost(Param::playbackMode, 2.0f); // looping
    h.processor->getPlayer().triggerSlice(0, true);
    AudioDeviceThread device(*h.processor);
    juce::Thread::sleep(50);
    if (!h.processor->getPlayer().getPlaybackSnapshot().voice.playing)
    {
        state.SkipWithError("the break is not playing");
        return;
    }
    auto& editor = *h.editor;
    for (auto _ : state)
        editor.refreshOnce();
}
BENCHMARK(BM_EditorRefreshTick)->Unit(benchmark::kMicrosecond);
