/*
 * Splits the distance from the arrow's slot to an item, in cells, into the part the scroll view's
 * remaining room covers and the part the arrow walks. When offset already sits at either end, the
 * arrow walks all of it.
 */
#include "Classes/Lists/ListSlotMove.h"

#include <algorithm>
#include <cmath>

ListSlotMove ListSlotMove::toward(
    long index, double offset, long indexArrow, double contentLength, double frameLength, double cell)
{
    ListSlotMove move;
    // Example: cell 102, offset 204, arrow slot 1, index 5: d = 5 − (204/102 + 1) = 2 cells
    // forward.
    const double d = double(index) - (offset / cell + double(indexArrow));
    double cells = 0;
    if (d > 0) {
        const double end = contentLength - frameLength;
        if (offset >= end) {
            move.arrowStep = long(d);
        } else {
            const double room = (end - offset) / cell;
            cells = std::min(d, room);
            if (d > room)
                move.arrowStep = long(d - room);
        }
    } else if (d < 0) {
        if (offset <= 0) {
            move.arrowStep = long(d);
        } else {
            const double room = offset / cell;
            cells = -std::min(-d, room);
            if (-d > room)
                move.arrowStep = long(room + d);
        }
    }
    if (cells != 0)
        move.offset = std::trunc((offset + cells * cell) / cell) * cell;
    return move;
}
