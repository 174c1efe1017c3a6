/*
 * Compares two routes to the same onsets: a detector bank that runs all consensus methods
 * together, and a separate detection for each method. The results are compared method by method,
 * then once more after the separate onsets are pooled and clustered into a consensus. Synthetic
 * breaks, silent gaps, non-finite samples and recorded loops provide the input. Equality is exact,
 * without a tolerance, so even a tiny numerical difference between the routes fails.
 */
#include "analysis/OnsetDetectorBank.h"
#include "analysis/SliceAnalyzer.h"
#include "support/SyntheticAudio.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <limits>

using Onsets::SliceAnalyzer;
using namespace SyntheticAudio;

namespace
{
constexpr double rate = 44100.0;

// Consensus feeds all nine methods from one transform per frame. It must give exactly what one
// detector per method gives: a method that conditions the shared spectrum in place, a phase left
// uncomputed or per-bin history shared between methods moves or loses onsets here.
void expectSharedSpectrumMatchesOneDetectorPerMethod(const std::vector<double>& samples, double sampleRate,
                                                     const juce::String& label)
{
    const auto& names = Onsets::OnsetMethod::consensusMethodNames();
    std::vector<Onsets::OnsetMethod> methods;
    for (const auto& name : names)
        methods.push_back(Onsets::OnsetMethod::fromName(name));
    const auto shared = Onsets::OnsetDetectorBank(methods, sampleRate).detect(samples);
    // The lists are matched by index below, so there must be one per method, in the order of the
    // names.
    ASSERT_EQ(shared.size(), methods.size()) << label;

    std::vector<double> pool;
    for (int i = 0; i < names.size(); ++i)
    {
        const auto alone = SliceAnalyzer::detectOnsetsInternal(samples, sampleRate, names[i]);
        // Two empty lists would be equal and prove nothing, so every method has to find something
        // in each input.
        EXPECT_FALSE(alone.empty()) << label << ", " << names[i];
        EXPECT_EQ(shared[(size_t)i], alone) << label << ", " << names[i];
        pool.insert(pool.end(), alone.begin(), alone.end());
    }

    Onsets::SliceAnalyzerOptions options;
    // With no target count, the consensus is expected to hold the clusters as they are, which
    // makes it comparable with clusterConsensus on its own.
    options.targetCount = 0;
    const auto perMethodConsensus = SliceAnalyzer::clusterConsensus(pool, options.consensusCluster);
    ASSERT_FALSE(perMethodConsensus.empty()) << label;
    EXPECT_EQ(SliceAnalyzer::findConsensusOnsets(samples, sampleRate, options), perMethodConsensus) << label;
}

std::vector<double> withNonFiniteSamples(std::vector<double> samples)
{
    // The start lies below the step, so i / 20011 is simply the number of the step. Even steps
    // write infinity and odd ones NaN: sample 3000 gets infinity, 23011 gets NaN, 43022 infinity
    // again.
    for (size_t i = 3000; i < samples.size(); i += 20011)
        samples[i] = (i / 20011) % 2 ? std::numeric_limits<double>::quiet_NaN()
                                     : std::numeric_limits<double>::infinity();
    return samples;
}
} // namespace

TEST(OnsetDetectorBank, ConsensusFromSharedSpectrumMatchesPerMethodDetection)
{
    auto noisyBreak = drumBreak(basicBeat(96.0, 4), rate, 10.0);
    addNoise(noisyBreak, 1.0e-4f);

    // Loud and ghost hits with digital silence between bars, so the silence gate and the start-up
    // onsets take part too.
    std::vector<Hit> dynamics;
    // Hits 1, 5 and 9 are the ghosts. From hit 6 on everything is 0.8 s later, so hit 5 at 1.25 s
    // is followed by hit 6 at 2.24 s, with a long gap between them. The last hit falls at 3.19 s,
    // inside the 4 s buffer.
    for (int i = 0; i < 12; ++i)
        dynamics.push_back(
            {0.3 + 0.19 * i + (i >= 6 ? 0.8 : 0.0), (HitKind)(i % 3), i % 4 == 1 ? 0.04f : 0.9f});

    struct Case
    {
        const char* name;
        std::vector<double> samples;
        double sampleRate;
    } cases[] = {
        {"96 BPM break with a noise floor", channelAsDoubles(noisyBreak), rate},
        {"174 BPM break at 96 kHz", channelAsDoubles(drumBreak(basicBeat(174.0, 2), 96000.0, 2.9)), 96000.0},
        {"ghost hits and silent gaps", channelAsDoubles(drumBreak(dynamics, rate, 4.0)), rate},
        {"non-finite samples",
         withNonFiniteSamples(channelAsDoubles(drumBreak(basicBeat(130.0, 2), rate, 3.8))), rate},
    };
    for (const auto& c : cases)
        expectSharedSpectrumMatchesOneDetectorPerMethod(c.samples, c.sampleRate, c.name);
}

TEST(OnsetDetectorBank, ConsensusFromSharedSpectrumMatchesPerMethodDetectionOnCorpusBreaks)
{
    const juce::File corpus(VORLO_CORPUS_DIR);
    if (!corpus.getChildFile("loops").isDirectory())
        GTEST_SKIP() << "corpus not found at " << corpus.getFullPathName();

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    for (const char* file : {"loops/amen_170bpm.wav", "loops/loop 92.5 BPM.wav", "loops/break-128.wav",
                             "edge/amen_170bpm_96k_24bit.wav"})
    {
        std::unique_ptr<juce::AudioFormatReader> reader(formats.createReaderFor(corpus.getChildFile(file)));
        // Stops the test when a file cannot be opened, before the reader is used for the buffer
        // size.
        ASSERT_NE(reader, nullptr) << file;
        juce::AudioBuffer<float> audio((int)reader->numChannels, (int)reader->lengthInSamples);
        // The two flags ask for both the left and the right channel, so a stereo file fills the
        // whole buffer.
        reader->read(&audio, 0, audio.getNumSamples(), 0, true, true);
        expectSharedSpectrumMatchesOneDetectorPerMethod(channelAsDoubles(audio), reader->sampleRate, file);
    }
}
