// Scores the onset detector on the corpus breaks against their ground truth, next to aubio's
// figures for the same files, with the same greedy one-to-one matching as score_onsets.py.
//
//   vorlo_onset_scores [--corpus DIR] [--readout interleaved|halfcomplex] [--threshold X]
//                      [--minioi-ms X] [--aubio-thresholds] [--dump METHOD]

#include "analysis/AutoSliceBoundaries.h"
#include "analysis/OnsetMethod.h"
#include "analysis/SliceAnalyzer.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdio>
#include <map>

namespace
{
// One corpus file. The name is the stem of both loops/NAME.wav and groundtruth/NAME.onsets.csv, so
// it must match the files exactly, spaces included. musicalSlices is used only as the target count
// in the auto-slice part.
struct Break
{
    juce::String name;
    int musicalSlices;
};

// The first table prints one column per entry in this order, while its heading names the breaks in
// fixed text. A change here needs the same change in the heading and the separator row.
const Break breaks[] = {
    {"amen_170bpm", 16}, {"loop 92.5 BPM", 8}, {"rockbreak_120BPM_4bars", 32}, {"break-128", 16}};

// Counts for one break at one window. Each ratio falls back to 0 when its denominator is 0, so
// silence from the detector scores 0 instead of NaN. With 8 matches, 10 detections and 16 true
// onsets, P is 0.8, R is 0.5 and F is 0.8 / 1.3, about 0.615.
struct Score
{
    int truePositives = 0, detections = 0, truth = 0;
    double errorSum = 0.0; // detected - true, over matched pairs
    double precision() const { return detections > 0 ? (double)truePositives / detections : 0.0; }
    double recall() const { return truth > 0 ? (double)truePositives / truth : 0.0; }
    double f() const
    {
        const double p = precision(), r = recall();
        return p + r > 0.0 ? 2.0 * p * r / (p + r) : 0.0;
    }
};

Score score(const std::vector<double>& truth, const std::vector<double>& detected, double window)
{
    Score s;
    s.truth = (int)truth.size();
    s.detections = (int)detected.size();
    size_t i = 0, j = 0;
    while (i < truth.size() && j < detected.size())
    {
        // Positive when the detection is late.
        const double d = detected[j] - truth[i];
        if (std::abs(d) <= window)
        {
            ++s.truePositives;
            s.errorSum += d;
            ++i;
            ++j;
        }
        else if (detected[j] < truth[i])
            ++j;
        else
            ++i;
    }
    return s;
}

std::vector<double> readTruth(const juce::File& csv)
{
    std::vector<double> times;
    juce::StringArray lines;
    lines.addLines(csv.loadFileAsString());
    // Row 0 is the column heading. Only the text before the first comma is read, as seconds. A
    // file that can't be loaded gives no times, and recall is then 0.
    for (int i = 1; i < lines.size(); ++i)
        if (lines[i].isNotEmpty())
            times.push_back(lines[i].upToFirstOccurrenceOf(",", false, false).getDoubleValue());
    // score() relies on ascending times.
    std::sort(times.begin(), times.end());
    return times;
}

// Channel 0, which the detector analyses, and the whole break, where boundaries snap.
bool readBreak(const juce::File& file, std::vector<double>& samples, juce::AudioBuffer<float>& audio,
               double& sampleRate)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader(formats.createReaderFor(file));
    if (reader == nullptr)
        return false;
    audio.setSize((int)reader->numChannels, (int)reader->lengthInSamples);
    reader->read(&audio, 0, (int)reader->lengthInSamples, 0, true, true);
    // Widened to double, with the same length as audio, so one sample index is valid in both.
    samples.assign(audio.getReadPointer(0), audio.getReadPointer(0) + audio.getNumSamples());
    sampleRate = reader->sampleRate;
    return true;
}

// aubio's mean F per method from SCORES.md, 16-bit WAV tables: [method] = {F at 50 ms, F at 25 ms}.
std::map<juce::String, std::pair<double, double>> readAubioMeans(const juce::File& scores)
{
    std::map<juce::String, std::pair<double, double>> means;
    juce::StringArray lines;
    lines.addLines(scores.loadFileAsString());
    // Counts the window headings seen so far: -1 before the first, 0 in the 50 ms table, 1 in the
    // 25 ms table. Rows under later headings are ignored.
    int table = -1;
    for (const auto& line : lines)
    {
        if (line.startsWith("### MP3"))
            break;
        if (line.startsWith("#### window"))
            ++table;
        // The separator row begins with "|-", so asking for "| " skips it too.
        if (table < 0 || !line.startsWith("| ") || line.startsWith("| method"))
            continue;
        juce::StringArray cells;
        cells.addTokens(line, "|", "");
        cells.trim();
        // Drops the empty pieces outside the outer bars, so the last cell is the mean. A row such
        // as "| hfc | 0.80 | 0.90 |" gives the name hfc and the figure 0.90.
        cells.removeEmptyStrings();
        if (cells.size() < 2)
            continue;
        const double f = cells[cells.size() - 1].getDoubleValue();
        if (table == 0)
            means[cells[0]].first = f;
        else if (table == 1)
            means[cells[0]].second = f;
    }
    return means;
}

// aubio's per-method peak-picker thresholds (its defaults), for comparison runs.
double aubioThreshold(const juce::String& method)
{
    static const std::map<juce::String, double> t{{"energy", 0.3}, {"hfc", 0.058},  {"complex", 0.15},
                                                  {"phase", 0.3},  {"wphase", 0.3}, {"specdiff", 0.3},
                                                  {"kl", 0.35},    {"mkl", 0.05},   {"specflux", 0.18}};
    auto it = t.find(method);
    // Names missing from the table, "consensus" among them, get 0.02.
    return it != t.end() ? it->second : 0.02;
}

juce::String arg(const juce::StringArray& args, const juce::String& name, const juce::String& fallback)
{
    // The value is the argument right after the first occurrence of the name. The fallback is used
    // when the name is absent or comes last.
    const int i = args.indexOf(name);
    return i >= 0 && i + 1 < args.size() ? args[i + 1] : fallback;
}
} // namespace

int main(int argc, char** argv)
{
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add(argv[i]);

    const juce::File corpus(arg(args, "--corpus", VORLO_CORPUS_DIR));
    if (!corpus.isDirectory())
    {
        std::printf("corpus not found at %s\n", corpus.getFullPathName().toRawUTF8());
        return 1;
    }

    Onsets::DetectorSettings settings;
    if (arg(args, "--readout", "interleaved") == "halfcomplex")
        settings.readout = Onsets::SpectrumReadout::halfComplexPairs;
    // The default passes through text and back when the option is absent. Text that is not a
    // number reads as 0.
    settings.peakThreshold = arg(args, "--threshold", juce::String(settings.peakThreshold)).getDoubleValue();
    // Given in milliseconds but stored in seconds: 20 becomes 0.02.
    settings.minimumIntervalSeconds =
        arg(args, "--minioi-ms", juce::String(settings.minimumIntervalSeconds * 1000.0)).getDoubleValue() /
        1000.0;
    // Takes precedence over --threshold, which is replaced for each method in the loop below.
    const bool aubioThresholds = args.contains("--aubio-thresholds");
    const juce::String dumpMethod = arg(args, "--dump", "");

    std::printf("readout %s, threshold %s, min interval %.0f ms\n\n",
                settings.readout == Onsets::SpectrumReadout::interleavedBins ? "interleaved bins"
                                                                             : "half-complex pairs",
                aubioThresholds ? "aubio's per method" : juce::String(settings.peakThreshold).toRawUTF8(),
                settings.minimumIntervalSeconds * 1000.0);

    // If the file can't be loaded the map is empty and the aubio columns show 0.000.
    const auto aubio = readAubioMeans(corpus.getChildFile("aubio/SCORES.md"));
    auto methods = Onsets::OnsetMethod::consensusMethodNames();
    methods.add("consensus");

    struct Loaded
    {
        Break info;
        std::vector<double> samples, truth;
        juce::AudioBuffer<float> audio;
        double sampleRate = 0.0;
    };
    // All breaks are loaded before any scoring, and one unreadable break ends the run, so the
    // means always cover the full list.
    std::vector<Loaded> loaded;
    for (const auto& b : breaks)
    {
        Loaded l{b, {}, {}, {}, 0.0};
        if (!readBreak(corpus.getChildFile("loops/" + b.name + ".wav"), l.samples, l.audio, l.sampleRate))
        {
            std::printf("cannot read %s\n", b.name.toRawUTF8());
            return 1;
        }
        l.truth = readTruth(corpus.getChildFile("groundtruth/" + b.name + ".onsets.csv"));
        loaded.push_back(std::move(l));
    }

    std::printf("| method | %s | mean F 50 ms | aubio 50 ms | mean F 25 ms | aubio 25 ms | mean error ms |\n",
                "amen P / R / F (50 ms) | 92.5 P / R / F | rockbreak P / R / F | break-128 P / R / F");
    std::printf("|---|---|---|---|---|---|---|---|---|---|\n");
    for (const auto& method : methods)
    {
        double sum50 = 0.0, sum25 = 0.0, errorSum = 0.0;
        int matched = 0;
        juce::String cells;
        for (const auto& l : loaded)
        {
            // A copy, so that one method's threshold does not carry over to the next.
            auto s = settings;
            if (aubioThresholds)
                s.peakThreshold = aubioThreshold(method);
            std::vector<double> detected;
            if (method == "consensus")
            {
                Onsets::SliceAnalyzerOptions options;
                options.targetCount = 0;
                detected =
                    Onsets::SliceAnalyzer::findConsensusOnsets(l.samples, l.sampleRate, options, {}, s);
            }
            else
                detected =
                    Onsets::SliceAnalyzer::detectOnsetsInternal(l.samples, l.sampleRate, method, {}, s);

            // Printed while the row is still being gathered, so the onset times, in seconds,
            // appear above the method's own row.
            if (method == dumpMethod)
            {
                std::printf("%s:", l.info.name.toRawUTF8());
                for (double t : detected)
                    std::printf(" %.3f", t);
                std::printf("\n");
            }
            const auto s50 = score(l.truth, detected, 0.050);
            const auto s25 = score(l.truth, detected, 0.025);
            sum50 += s50.f();
            sum25 += s25.f();
            // Errors are pooled over matches, not averaged per break: 10 matches totalling 20 ms
            // and 2 totalling 16 ms give 36 / 12 = 3 ms. They come from the 50 ms matching only.
            errorSum += s50.errorSum;
            matched += s50.truePositives;
            cells << juce::String::formatted("%.2f / %.2f / **%.2f** (%d/%d, FP %d) | ", s50.precision(),
                                             s50.recall(), s50.f(), s50.truePositives, s50.truth,
                                             s50.detections - s50.truePositives);
        }
        // The mean F, in contrast, weights each break equally, however many onsets it has.
        const auto n = (double)loaded.size();
        // A method without a row in SCORES.md shows 0.000, meaning no figure rather than a poor
        // one.
        const auto ref = aubio.count(method) ? aubio.at(method) : std::pair<double, double>{0.0, 0.0};
        std::printf("| %s | %s%.3f | %.3f | %.3f | %.3f | %+.1f |\n", method.toRawUTF8(), cells.toRawUTF8(),
                    sum50 / n, ref.first, sum25 / n, ref.second,
                    matched > 0 ? 1000.0 * errorSum / matched : 0.0);
    }

    // Auto-slicing with the musical slice count: boundaries within 10 ms of a true onset. The options
    // dialog starts with a 10 ms refinement window and no spacing filter; 100 ms and an 80 ms spacing
    // are the options record's own defaults.
    std::printf("\nauto-slice with the musical slice count: inner boundaries within 10 ms of a true onset\n");
    // One configuration of the auto-slice comparison. These runs do not receive the detector
    // settings from the command line, so --threshold, --readout and --minioi-ms leave this part
    // unchanged.
    struct Setting
    {
        const char* method;
        double windowMs;
        Onsets::Refinement refinement;
        bool spacing = true;
    };
    const auto attack = Onsets::Refinement::attackStart;
    const auto variance = Onsets::Refinement::varianceSplit;
    juce::StringArray summary;
    for (const auto& setting :
         {Setting{"hfc", 100.0, attack}, Setting{"hfc", 100.0, variance}, Setting{"hfc", 10.0, attack, false},
          Setting{"hfc", 10.0, variance, false}, Setting{"hfc", 10.0, attack}, Setting{"hfc", 10.0, variance},
          Setting{"specflux", 10.0, attack}, Setting{"specflux", 10.0, variance},
          Setting{"consensus", 10.0, attack}, Setting{"consensus", 10.0, variance}})
    {
        const char* refinementName = setting.refinement == attack ? "attack start" : "variance split";
        int allHits = 0, allInner = 0;
        double allWorst = 0.0;
        for (const auto& l : loaded)
        {
            Onsets::SliceAnalyzerOptions options;
            options.targetCount = l.info.musicalSlices;
            options.method = setting.method;
            options.optimizeWindowMs = setting.windowMs;
            options.refinement = setting.refinement;
            options.useMinimumSpacing = setting.spacing;
            const auto result = AutoSliceBoundaries::compute(l.samples, l.audio, l.sampleRate, options);
            int hits = 0, inner = 0;
            double worst = 0.0;
            // Skips the first and last boundary, so 17 boundaries give 15 inner ones. An empty
            // result skips the loop and prints 0/0. Writing i + 1 < size avoids unsigned
            // wrap-around on an empty list.
            for (size_t i = 1; result && i + 1 < result->boundaries.size(); ++i)
            {
                // Boundaries are fractions of the break, cut down to a whole sample before
                // conversion: 0.25 of 88200 samples at 44100 Hz is sample 22050, or 0.5 s.
                const double t = (int)(result->boundaries[i] * (double)l.samples.size()) / l.sampleRate;
                double nearest = 1e9;
                // Unlike score(), this does not use up onsets, so two boundaries may both count as
                // hits on the same one.
                for (double g : l.truth)
                    nearest = std::min(nearest, std::abs(g - t));
                ++inner;
                hits += nearest <= 0.010 ? 1 : 0;
                worst = std::max(worst, nearest);
            }
            std::printf(
                "  %-9s window %3.0f ms, spacing %-3s %-14s %-24s %2d slices: %2d/%2d within 10 ms, worst "
                "%.1f ms\n",
                setting.method, setting.windowMs, setting.spacing ? "on" : "off", refinementName,
                l.info.name.toRawUTF8(), l.info.musicalSlices, hits, inner, worst * 1000.0);
            allHits += hits;
            allInner += inner;
            allWorst = std::max(allWorst, worst);
        }
        // The "80 ms" is fixed text, not read from the options, so it must follow any change to
        // their default spacing.
        summary.add(juce::String::formatted(
            "| %s | %.0f ms | %s | %s | %d/%d (%.0f %%) | %.1f ms |", setting.method, setting.windowMs,
            setting.spacing ? "80 ms" : "off", refinementName, allHits, allInner,
            allInner > 0 ? 100.0 * allHits / allInner : 0.0, allWorst * 1000.0));
    }
    std::printf("\n| method | window | spacing | refinement | inner boundaries within 10 ms | worst "
                "|\n|---|---|---|---|---|---|\n");
    // The rows contain a percent sign, so they must be passed as an argument and not as the format
    // string.
    for (const auto& line : summary)
        std::printf("%s\n", line.toRawUTF8());
    // The exit code does not reflect the scores; 1 is returned only for a missing corpus or an
    // unreadable break.
    return 0;
}
