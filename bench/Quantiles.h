/*
 * Computes quantiles, the median and the mean of a set of samples, giving NAN for an empty set.
 */
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

// Order statistics of a benchmark's samples, interpolated between neighbours.
inline double quantile(std::vector<double> values, double q) {
    if (values.empty()) return NAN;
    std::sort(values.begin(), values.end());
    // q must lie in [0, 1], or the indices leave the array. With four values and q 0.5, at is 1.5,
    // so the result lies halfway between values[1] and values[2].
    const double at = q * static_cast<double>(values.size() - 1);
    const auto low = static_cast<std::size_t>(std::floor(at));
    const auto high = static_cast<std::size_t>(std::ceil(at));
    return values[low] + (values[high] - values[low]) * (at - static_cast<double>(low));
}

inline double median(const std::vector<double>& values) { return quantile(values, 0.5); }

inline double mean(const std::vector<double>& values) {
    if (values.empty()) return NAN;
    double sum = 0;
    for (double v : values) sum += v;
    return sum / static_cast<double>(values.size());
}
