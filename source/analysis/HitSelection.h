#pragma once

#include <vector>

// Picks the hits AUTO slices at when boundaries go to attack starts. Every detected onset is first
// moved to its attack, then the loudest are kept, each measured on its own sound: from its attack
// up to the next one's, 50 ms at most. Measured from where the detector put it instead, a false
// onset a little before a loud hit (a flicker in a hat's sustain, say) borrows that hit's attack
// and beats real quiet hits; measured on its own, it leaves its slot to the next detected hit.
// Of detections closer than the gap slices keep anyway (a hit reported twice, a flam) only the
// loudest takes a slot, so that none is thinned away afterwards and leaves a slice split at its
// midpoint, between the hits.
class HitSelection
{
public:
    static constexpr double loudnessSeconds = 0.05;

    // `onsets` ascending, in seconds; the attack starts of the `target` loudest at least
    // minimumGapSeconds apart, in time order (every attack when target < 1). windowMs is the attack
    // refinement's.
    static std::vector<double> strongest(const std::vector<double>& samples, double sampleRate,
                                         const std::vector<double>& onsets, int target, double windowMs,
                                         double minimumGapSeconds);

    // RMS of each attack's own sound, as above; `attacks` ascending.
    static std::vector<double> loudness(const std::vector<double>& samples, double sampleRate,
                                        const std::vector<double>& attacks);
};
