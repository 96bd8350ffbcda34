#pragma once

#include <compare>

// A row in a sectioned list, as tables and fetched-results controllers use
// it. A value type; "no index path" is std::optional<NSIndexPath>.
struct NSIndexPath {
    long section = 0;
    long row = 0;

    static constexpr NSIndexPath indexPathForRow(long row, long section) { return NSIndexPath { section, row }; }
    constexpr long item() const { return row; }

    // Section first, then row: the order tables walk their rows in.
    constexpr auto operator<=>(const NSIndexPath&) const = default;
};
