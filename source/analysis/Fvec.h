#pragma once

#include <cstddef>
#include <vector>

namespace Onsets
{
// A buffer of analysis values.
class Fvec
{
public:
    Fvec() = default;
    explicit Fvec(std::size_t length) : data(length, 0.0) {}

    std::size_t size() const noexcept { return data.size(); }
    double& operator[](std::size_t i) noexcept { return data[i]; }
    double operator[](std::size_t i) const noexcept { return data[i]; }

    // Replaces the contents by those of another vector (sizes may differ).
    void copy(const Fvec& other) { data = other.data; }
    void clear() noexcept;
    // Drops the oldest value, appends the newest.
    void push(double value) noexcept;
    double mean() const noexcept;
    // Median of the values; reorders the scratch copy it is given, not this vector.
    double median(Fvec& scratch) const;

    std::vector<double> data;
};
} // namespace Onsets
