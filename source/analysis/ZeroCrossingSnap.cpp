/*
 * Turns a slice position into a sample index, searches the samples around it on the mean of the
 * channels, and turns the winner back into a position that names the same sample. Both snapping
 * routes end in snapWithin, which makes two passes: crossings ranked by distance, then, if there
 * are none, finite samples ranked by quietness. NaN and infinite samples cannot win either pass.
 */
#include "analysis/ZeroCrossingSnap.h"

#include "engine/SliceMap.h"

#include <cmath>
#include <limits>
#include <vector>

namespace
{
int sign(float x) noexcept
{
    return std::isfinite(x) ? (x > 0.0f) - (x < 0.0f) : 2; // 2: never on the other side of anything
}

float magnitude(float x) noexcept
{
    return std::isfinite(x) ? std::abs(x) : std::numeric_limits<float>::infinity();
}

// The sample of the pair around a sign change that is nearer zero (both when equally near).
bool startsOnZero(const float* mono, int64_t length, int64_t s) noexcept
{
    const int here = sign(mono[s]);
    if (here == 0)
        return true;
    if (here == 2)
        return false;
    for (const int64_t n : {s - 1, s + 1})
        if (n >= 0 && n < length)
        {
            // A zero neighbour also differs in sign, but then the magnitude test fails, so the
            // zero itself is left to win. In the pair -0.2, 0.1 the second sample qualifies, since
            // 0.1 <= 0.2, and the first does not.
            const int there = sign(mono[n]);
            if (there != 2 && there != here && magnitude(mono[s]) <= magnitude(mono[n]))
                return true;
        }
    return false;
}

// Candidates are [first, last]; the neighbours that decide a crossing may lie outside them.
int64_t snapWithin(const float* mono, int64_t length, int64_t index, int64_t first, int64_t last)
{
    // Still -1 when the second pass starts, so that pass compares only its own finds.
    int64_t best = -1;
    auto better = [&](int64_t s, bool byDistanceFirst)
    {
        if (best < 0)
            return true;
        const auto ds = std::abs(s - index), db = std::abs(best - index);
        const float ms = magnitude(mono[s]), mb = magnitude(mono[best]);
        if (byDistanceFirst)
            return ds != db ? ds < db : ms < mb; // equal on both: the earlier, seen first
        return ms != mb ? ms < mb : ds < db;
    };

    for (int64_t s = first; s <= last; ++s)
        if (startsOnZero(mono, length, s) && better(s, true))
            best = s;
    if (best >= 0)
        return best;

    for (int64_t s = first; s <= last; ++s)
        if (magnitude(mono[s]) < std::numeric_limits<float>::infinity() && better(s, false))
            best = s;
    // With no finite candidate the boundary stays where it was.
    return best >= 0 ? best : index;
}
} // namespace

int64_t ZeroCrossingSnap::snapIndex(const float* mono, int64_t length, int64_t index, int64_t radius)
{
    if (mono == nullptr || length <= 0)
        return 0;
    // Clamping both values keeps at least the index itself in the search range.
    index = juce::jlimit<int64_t>(0, length - 1, index);
    radius = std::max<int64_t>(0, radius);
    return snapWithin(mono, length, index, std::max<int64_t>(0, index - radius),
                      std::min<int64_t>(length - 1, index + radius));
}

float ZeroCrossingSnap::snapPosition(const juce::AudioBuffer<float>& audio, double sampleRate, float position)
{
    return snapPositionBetween(audio, sampleRate, position, 0.0f, 1.0f);
}

float ZeroCrossingSnap::snapPositionBetween(const juce::AudioBuffer<float>& audio, double sampleRate,
                                            float position, float lowNeighbour, float highNeighbour)
{
    const int64_t length = audio.getNumSamples();
    const int channels = audio.getNumChannels();
    // The negated test also sends NaN back unchanged.
    if (!(position > 0.0f && position < 1.0f) || length <= 0 || channels <= 0)
        return position;

    const int64_t index = sampleOfPosition(position, length);
    const int64_t radius = radiusSamples(sampleRate);
    // The +1 and -1 exclude the neighbours' own samples, so two boundaries cannot meet on one.
    // With index 1000, radius 88 and neighbours at samples 950 and 1200, the candidates are 951 to
    // 1088.
    const int64_t first = std::max({index - radius, sampleOfPosition(lowNeighbour, length) + 1, int64_t{0}});
    const int64_t last = std::min({index + radius, sampleOfPosition(highNeighbour, length) - 1, length - 1});
    if (first > last || index < first || index > last)
        return position;

    // The mix over the candidates and one neighbour on each side.
    const int64_t from = std::max<int64_t>(0, first - 1);
    const int64_t to = std::min<int64_t>(length - 1, last + 1);
    std::vector<float> mix((size_t)(to - from + 1), 0.0f);
    for (int c = 0; c < channels; ++c)
    {
        const float* data = audio.getReadPointer(c);
        for (int64_t s = from; s <= to; ++s)
            mix[(size_t)(s - from)] += data[s] / (float)channels;
    }
    // The mix starts at `from`, so indices are shifted down for the search and the result is
    // shifted back up.
    const auto snapped =
        from + snapWithin(mix.data(), (int64_t)mix.size(), index - from, first - from, last - from);
    return positionOfSample(snapped, length);
}

float ZeroCrossingSnap::positionOfSample(int64_t index, int64_t length)
{
    if (length <= 0)
        return 0.0f;
    index = juce::jlimit<int64_t>(0, length - 1, index);
    // Aims at the middle of the sample, in millionths, to stay clear of truncation at its edges.
    // For index 3 of 1000 this is 3500, giving 0.0035, which lands at 3.5 and truncates to 3. The
    // next millionth on either side is tried if rounding left the sample.
    const double middle = ((double)index + 0.5) / (double)length * 1.0e6;
    const auto nearest = std::llround(middle);
    for (const auto decimal : {nearest, nearest - 1, nearest + 1})
    {
        const auto p = (float)((double)decimal / 1.0e6);
        if (sampleOfPosition(p, length) == index)
            return p;
    }
    return (float)(((double)index + 0.5) / (double)length);
}

int64_t ZeroCrossingSnap::sampleOfPosition(float position, int64_t length)
{
    return (int64_t)SliceMap::toSample(position, (int)length);
}

int64_t ZeroCrossingSnap::radiusSamples(double sampleRate)
{
    // A zero, negative, NaN or infinite rate counts as 44100, which gives a radius of 88 samples
    // (88.2 rounded).
    if (!(sampleRate > 0.0) || !std::isfinite(sampleRate))
        sampleRate = 44100.0;
    return (int64_t)std::lround(radiusSeconds * sampleRate);
}
