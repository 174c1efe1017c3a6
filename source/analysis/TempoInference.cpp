/*
 * Turns a file name or a length in seconds into a whole-number tempo from 100 to 200 BPM, or 0
 * when neither gives one. The name is searched first, and the duration counts only when the name
 * yields 0. Nothing is kept between calls.
 */
#include "analysis/TempoInference.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace
{
bool isSeparator(char c)
{
    return c == '_' || c == '-' || c == ' ';
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The collected digits as a tempo, or 0; saturates so that long digit runs cannot overflow.
int tempoFromDigits(const std::string& digits)
{
    int value = 0;
    for (const char c : digits)
        value = std::min(value * 10 + (c - '0'), 100000);
    return value >= 100 && value <= 200 ? value : 0;
}
} // namespace

double TempoInference::guessBPM(const juce::String& fileName, double durationSeconds)
{
    const double named = detectBPMFromFilename(fileName);
    return named > 0.0 ? named : estimateBPMFromDuration(durationSeconds);
}

double TempoInference::detectBPMFromFilename(const juce::String& fileName)
{
    const std::string s = fileName.toLowerCase().toStdString();
    for (size_t p = s.find("bpm"); p != std::string::npos; p = s.find("bpm", p + 1))
    {
        size_t i = p + 3;
        while (i < s.size() && isSeparator(s[i]))
            ++i;
        std::string after;
        while (i < s.size() && isDigit(s[i]))
            after += s[i++];
        // Digits outside 100..200 count as no tempo, so "170bpm_90" rejects the 90 and goes on to
        // the 170 before the word.
        if (const int bpm = tempoFromDigits(after))
            return bpm;

        size_t j = p;
        while (j > 0 && isSeparator(s[j - 1]))
            --j;
        size_t digitsEnd = j;
        while (j > 0 && isDigit(s[j - 1]))
            --j;
        if (const int bpm = tempoFromDigits(s.substr(j, digitsEnd - j)))
            return bpm;
    }
    return 0.0;
}

double TempoInference::estimateBPMFromDuration(double durationSeconds)
{
    // The negated comparison also turns away NaN, which a plain <= 0 test would let through.
    if (!(durationSeconds > 0.0) || !std::isfinite(durationSeconds))
        return 0.0;

    double best = 0.0;
    double bestScore = -1.0;
    for (const int beats : {2, 4, 8, 16, 32, 64})
    {
        const double bpm = std::round(beats * 60.0 / durationSeconds);
        if (bpm < 100.0 || bpm > 200.0)
            continue;

        double score = (bpm >= 130.0 && bpm <= 150.0) ? 3.5 : (bpm >= 120.0 && bpm <= 180.0) ? 2.5 : 1.5;
        // The shortest and longest beat counts are less likely: 1.2 s gives 100 for 2 beats,
        // scoring 1.0, and 200 for 4 beats, scoring 1.5, so 200 wins.
        if (beats < 4 || beats > 32)
            score -= 0.5;
        // A tie keeps the smaller beat count: 2.4 s fits 4 beats at 100 and 8 beats at 200, both
        // scoring 1.5, and 100 stays.
        if (score > bestScore)
        {
            best = bpm;
            bestScore = score;
        }
    }
    return best;
}
