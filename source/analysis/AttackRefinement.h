#pragma once

#include <vector>

// Moves detected onsets back to where their hits begin: the detector reports a hit somewhere on
// its rise (or a few milliseconds off it); a slice should start at the quiet point just before.
// For each onset the strongest rise of short-term energy near it is found (after against before,
// so a soft hit over a loud decay counts as much as a loud one in silence), never reaching halfway
// to a neighbouring onset, and the quietest point just before that rise is taken.
class AttackRefinement
{
public:
    // Times in seconds, ascending; as many come back, each on a sample. windowMs bounds the search
    // on either side to half the window.
    static std::vector<double> refine(const std::vector<double>& samples, double sampleRate,
                                      const std::vector<double>& onsets, double windowMs);
};
