#pragma once

#include <string>

inline constexpr const char* kCAMediaTimingFunctionLinear = "linear";
inline constexpr const char* kCAMediaTimingFunctionEaseIn = "easeIn";
inline constexpr const char* kCAMediaTimingFunctionEaseOut = "easeOut";
inline constexpr const char* kCAMediaTimingFunctionEaseInEaseOut = "easeInEaseOut";
inline constexpr const char* kCAMediaTimingFunctionDefault = "default";

// A pacing curve: a cubic Bézier from (0, 0) to (1, 1) through two control
// points, mapping the fraction of time elapsed to the fraction of the change.
struct CAMediaTimingFunction {
    double c1x = 0, c1y = 0, c2x = 1, c2y = 1;

    // Unknown names give the linear curve.
    static CAMediaTimingFunction functionWithName(const std::string& name);

    // The eased progress for a time fraction in [0, 1].
    double solve(double t) const;
    bool operator==(const CAMediaTimingFunction&) const = default;
};
