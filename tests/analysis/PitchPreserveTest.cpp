/*
 * Tests the pitch-preserving time stretch at two levels: the render call by itself, and the worker
 * thread that runs a render and reports back. The render tests judge the output by its length,
 * channel count, level and strongest frequency. The thread tests hand a request to the worker,
 * start it and run the message loop until Owner has counted a delivery, then compare the delivered
 * result with the request. The last test stops the worker in the middle of a long render and
 * expects no delivery.
 */
#include "analysis/PitchPreserveRenderer.h"
#include "analysis/PitchPreserveThread.h"
#include "support/MessagePump.h"
#include "support/SyntheticAudio.h"
#include "support/WorkerStopCheck.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_dsp/juce_dsp.h>
#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace SyntheticAudio;

namespace
{
constexpr double rate = 44100.0;

// Frequency of the strongest spectral peak of the middle of a channel, interpolated between bins.
double dominantFrequency(const juce::AudioBuffer<float>& buffer, double sampleRate, int channel = 0)
{
    // The FFT needs a power of two. 16384 samples at 44.1 kHz give bins 2.69 Hz wide, so 440 Hz
    // falls between two of them, at 163.47; hence the interpolation below.
    constexpr int order = 14, size = 1 << order;
    // Returning 0 makes a render that came out far too short fail the pitch check instead of
    // reading outside the buffer. Six seconds at ratio 0.25 still leave about 66150 samples.
    if (buffer.getNumSamples() < size)
        return 0.0;
    // The frequency-only transform works in place and needs room for twice its size.
    std::vector<float> data(2 * size, 0.0f);
    const int start = (buffer.getNumSamples() - size) / 2;
    // A Hann window fades both ends to zero, so a tone that doesn't fit a whole number of periods
    // spreads less into distant bins.
    for (int i = 0; i < size; ++i)
        data[(size_t)i] = buffer.getSample(channel, start + i) *
                          (float)(0.5 - 0.5 * std::cos(2.0 * juce::MathConstants<double>::pi * i / size));
    juce::dsp::FFT(order).performFrequencyOnlyForwardTransform(data.data());
    // The search leaves out the DC bin and stops short of the end, so the peak has a neighbour on
    // both sides.
    int peak = 1;
    for (int k = 1; k < size / 2 - 1; ++k)
        if (data[(size_t)k] > data[(size_t)peak])
            peak = k;
    // The tiny addend keeps the logarithm finite when a bin is exactly zero.
    const double a = std::log(data[(size_t)peak - 1] + 1e-12), b = std::log(data[(size_t)peak] + 1e-12),
                 c = std::log(data[(size_t)peak + 1] + 1e-12);
    // Vertex of the parabola through the three log magnitudes, in bins from the peak. With a = 1,
    // b = 3, c = 2 it is 0.5 * -1 / -3, a sixth of a bin towards the higher neighbour.
    const double offset = 0.5 * (a - c) / (a - 2.0 * b + c);
    return (peak + offset) * sampleRate / size;
}

// Receives what a worker delivers. The count shows a second delivery as well as a missing one,
// which the stored result alone could not.
struct Owner
{
    std::shared_ptr<int> deliveries = std::make_shared<int>(0);
    std::shared_ptr<PitchPreserveResult> last = std::make_shared<PitchPreserveResult>();
    // The callback captures copies of the two shared pointers rather than the Owner, so what it
    // writes to lives as long as the callback does.
    std::shared_ptr<PitchPreserveThread::Completion> completion =
        std::make_shared<PitchPreserveThread::Completion>(
            [d = deliveries, l = last](const PitchPreserveResult& r)
            {
                ++*d;
                *l = r;
            });
};

} // namespace

TEST(PitchPreserveRenderer, ChangesLengthByTheClampedRatioAtTheSamePitch)
{
    // A recorded tone always has a noise floor; Rubber Band's standard engine drifts in pitch on a
    // mathematically pure float sine (its command-line tool does the same), which no break contains.
    auto tone = sine(440.0, rate, (int)rate * 6, 2);
    addNoise(tone, 1.0e-5f);
    struct Case
    {
        // Requests outside 0.25 to 4 are clamped: asking for 6 on these 264600 samples must give
        // about 1058400, the length for ratio 4.
        double requestedRatio, appliedRatio;
    } cases[] = {{2.0, 2.0}, {0.5, 0.5}, {6.0, 4.0}, {0.1, 0.25}};
    for (const auto& c : cases)
    {
        const auto rendered = PitchPreserveRenderer::render(tone, rate, c.requestedRatio);
        ASSERT_NE(rendered, nullptr);
        ASSERT_EQ(rendered->getNumChannels(), 2);
        EXPECT_NEAR(rendered->getNumSamples(), tone.getNumSamples() * c.appliedRatio,
                    0.01 * tone.getNumSamples() * c.appliedRatio)
            << "ratio " << c.requestedRatio;
        EXPECT_NEAR(dominantFrequency(*rendered, rate), 440.0, 2.0) << "ratio " << c.requestedRatio;
        // The second channel is measured too, since a render that handled only the first would
        // pass the checks above.
        EXPECT_NEAR(dominantFrequency(*rendered, rate, 1), 440.0, 2.0) << "ratio " << c.requestedRatio;
    }
}

// Unusable input must still give a buffer object, so callers can ask for its length without a null
// check.
TEST(PitchPreserveRenderer, NothingToRenderGivesAnEmptyBuffer)
{
    struct Case
    {
        const char* name;
        juce::AudioBuffer<float> source;
        double sampleRate, ratio;
    } cases[] = {
        {"no samples", silence(0, 2), rate, 2.0},
        {"no channels", juce::AudioBuffer<float>(0, 100), rate, 2.0},
        {"zero rate", sine(440.0, rate, 10000), 0.0, 2.0},
        {"NaN ratio", sine(440.0, rate, 10000), rate, std::numeric_limits<double>::quiet_NaN()},
    };
    for (const auto& c : cases)
    {
        const auto rendered = PitchPreserveRenderer::render(c.source, c.sampleRate, c.ratio);
        ASSERT_NE(rendered, nullptr) << c.name;
        EXPECT_EQ(rendered->getNumSamples(), 0) << c.name;
    }
}

TEST(PitchPreserveRenderer, CorpusBreakAt170RenderedFor85IsTwiceAsLong)
{
    const auto file = juce::File(VORLO_CORPUS_DIR).getChildFile("loops/amen_170bpm.wav");
    // The corpus is optional, so a machine without it skips the test rather than failing it.
    if (!file.existsAsFile())
        GTEST_SKIP() << "corpus not found at " << VORLO_CORPUS_DIR;
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader(formats.createReaderFor(file));
    ASSERT_NE(reader, nullptr);
    juce::AudioBuffer<float> audio((int)reader->numChannels, (int)reader->lengthInSamples);
    reader->read(&audio, 0, audio.getNumSamples(), 0, true, true);

    // The ratio is source tempo over target tempo: halving the tempo doubles the length.
    const auto rendered = PitchPreserveRenderer::render(audio, reader->sampleRate, 170.0 / 85.0);
    ASSERT_NE(rendered, nullptr);
    EXPECT_EQ(rendered->getNumChannels(), audio.getNumChannels());
    // The tolerance is a share of the source length, so it amounts to 0.25% of the doubled output.
    EXPECT_NEAR(rendered->getNumSamples(), 2.0 * audio.getNumSamples(), 0.005 * audio.getNumSamples());
    // Length alone would also be right for a silent buffer.
    EXPECT_GT(rendered->getMagnitude(0, rendered->getNumSamples()), 0.1f);
}

TEST(PitchPreserveThread, DeliversTheRenderWithItsRequestDetails)
{
    auto source = sine(220.0, rate, (int)rate, 1);
    addNoise(source, 1.0e-5f);
    // One NaN and one infinity go in; the loop at the end checks that neither reaches the output.
    source.setSample(0, 1000, std::numeric_limits<float>::quiet_NaN());
    source.setSample(0, 2000, std::numeric_limits<float>::infinity());
    Owner owner;
    // The tempos, the pending-load flag and the id 42 must come back unchanged in the result.
    PitchPreserveThread worker({std::move(source), rate, 2.0, 170.0f, 85.0f, true, 42}, owner.completion);
    EXPECT_EQ(worker.getThreadName(), "PitchPreserveThread");
    worker.startThread();
    pumpMessagesUntil([&] { return *owner.deliveries > 0; }, 20000);

    ASSERT_EQ(*owner.deliveries, 1);
    const auto& r = *owner.last;
    EXPECT_TRUE(r.success);
    ASSERT_NE(r.rendered, nullptr);
    EXPECT_NEAR(r.rendered->getNumSamples(), 2.0 * rate, 0.01 * 2.0 * rate);
    EXPECT_EQ(r.sourceBpm, 170.0f);
    EXPECT_EQ(r.targetBpm, 85.0f);
    EXPECT_TRUE(r.forPendingLoad);
    EXPECT_EQ(r.loadRequestId, 42);
    bool finite = true;
    for (int i = 0; i < r.rendered->getNumSamples(); ++i)
        finite = finite && std::isfinite(r.rendered->getSample(0, i));
    EXPECT_TRUE(finite) << "non-finite input samples leaked into the render";
}

// A failed render is still reported, exactly once, with success false and an empty but non-null
// buffer.
TEST(PitchPreserveThread, EmptySourceDeliversFailure)
{
    Owner owner;
    PitchPreserveThread worker({silence(0, 2), rate, 2.0, 170.0f, 85.0f, false, 0}, owner.completion);
    worker.startThread();
    pumpMessagesUntil([&] { return *owner.deliveries > 0; }, 5000);
    ASSERT_EQ(*owner.deliveries, 1);
    EXPECT_FALSE(owner.last->success);
    ASSERT_NE(owner.last->rendered, nullptr);
    EXPECT_EQ(owner.last->rendered->getNumSamples(), 0);
}

TEST(PitchPreserveThread, StoppingMidRenderEndsQuicklyAndDeliversNothing)
{
    // A minute of stereo audio stretched by 4: many seconds of work.
    auto source = drumBreak(basicBeat(120.0, 30), rate, 60.0, 2);
    Owner owner;
    PitchPreserveThread worker({std::move(source), rate, 4.0, 120.0f, 30.0f, false, 0}, owner.completion);
    worker.startThread();
    // Gives the worker time to get into the render, so that the stop comes in the middle of the
    // work.
    juce::Thread::sleep(200);
    expectStopsQuicklyDeliveringNothing(worker, *owner.deliveries);
}
