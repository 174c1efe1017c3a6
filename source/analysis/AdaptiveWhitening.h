#pragma once

#include <vector>

namespace Onsets
{
// Divides every bin by a slowly decaying running peak, so quiet bands count as much as loud ones.
class AdaptiveWhitening
{
public:
    AdaptiveWhitening(int numBins, double relaxSeconds, double floor, int hopSize, double sampleRate);

    void process(std::vector<double>& magnitude) noexcept;

private:
    std::vector<double> peaks;
    double decay;
    double floor;
};
} // namespace Onsets
