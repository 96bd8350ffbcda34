#pragma once

#include <optional>

// The rule by which the lists column and the kind strip bring an item under
// their arrow: the scroll view moves as far as it can toward the item, in
// whole cells, and the arrow walks the rest. Fractions of a cell are
// truncated toward zero.
struct ListSlotMove {
    // The scroll view's new offset along its axis, when it scrolls.
    std::optional<double> offset;
    // Slots the arrow moves (negative: back toward the start).
    long arrowStep = 0;
    bool operator==(const ListSlotMove&) const = default;

    // Item `index` with the scroll view at `offset` of `contentLength` in a
    // frame of `frameLength`, the arrow in slot `indexArrow`.
    static ListSlotMove toward(
        long index, double offset, long indexArrow, double contentLength, double frameLength, double cell);
};
