#pragma once

#include <cstddef>
#include <limits>

// A span of a string, counted as the platform counts text: in UTF-16 code
// units.
struct NSRange {
    size_t location = 0;
    size_t length = 0;

    bool operator==(const NSRange&) const = default;
};

inline constexpr size_t NSNotFound = std::numeric_limits<long>::max();

constexpr NSRange NSMakeRange(size_t location, size_t length) { return { location, length }; }
constexpr size_t NSMaxRange(NSRange range) { return range.location + range.length; }
