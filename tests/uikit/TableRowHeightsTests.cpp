/*
 * Checks UITableViewRowHeights against a plain vector of heights driven through the same random
 * edits. expectSame compares each height and top, the total, and lastRowStartingAtOrBefore at a
 * spread of offsets. The test applies single-row set, insert and erase steps and bulk replace
 * steps, checking as it goes. It then checks that a copy taken earlier kept its heights, empties
 * and refills the list, and expects out-of-range access to throw.
 */
#include "Platform/UIKit/UITableViewRowHeights.h"
#include "support/UIKitTestAccess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>

namespace {

// Heights that add up exactly in any order, some of no height.
double someHeight(std::mt19937& random) { return double(random() % 4) * 11; }

// tops[r] is the sum of the heights above row r. The expected row is upper_bound minus one, the
// last row whose top is at or below the offset. With heights {0, 11}, tops are {0, 0}, so offset 0
// gives row 1 and offset -1 gives -1; on an empty list every offset gives -1.
void expectSame(const UITableViewRowHeights& rows, const std::vector<double>& plain, const std::string& step)
{
    ASSERT_EQ(rows.count(), long(plain.size())) << step;
    std::vector<double> tops;
    double y = 0;
    for (long r = 0; r < long(plain.size()); ++r) {
        ASSERT_EQ(rows.height(r), plain[size_t(r)]) << step << ", row " << r;
        ASSERT_EQ(rows.top(r), y) << step << ", row " << r;
        tops.push_back(y);
        y += plain[size_t(r)];
    }
    ASSERT_EQ(rows.total(), y) << step;
    // The offsets lie below the start, at it, in the middle, at the end and past it.
    for (double offset : { -1.0, 0.0, 5.0, y / 3, y / 2, y - 0.5, y, y + 10 }) {
        long expected = long(std::upper_bound(tops.begin(), tops.end(), offset) - tops.begin()) - 1;
        ASSERT_EQ(rows.lastRowStartingAtOrBefore(offset), expected) << step << ", offset " << offset;
    }
}

} // namespace

// The runs follow a plain list of heights through a stream of changes that
// crosses run boundaries, splits and empties runs, and a copy taken before
// the changes keeps the heights it had.
TEST(TableRowHeights, FollowAPlainListThroughChanges)
{
    std::mt19937 random(7);
    std::vector<double> plain(1500);
    for (auto& h : plain)
        h = someHeight(random);
    UITableViewRowHeights rows(plain);
    expectSame(rows, plain, "assigned");
    // The copy is taken before any edit and is compared with plainBefore at the end.
    const UITableViewRowHeights before = rows;
    const std::vector<double> plainBefore = plain;

    for (int step = 0; step < 400; ++step) {
        const long count = long(plain.size());
        switch (random() % 4) {
        case 0: {
            long row = long(random() % size_t(count));
            double h = someHeight(random);
            rows.set(row, h);
            plain[size_t(row)] = h;
            break;
        }
        case 1: {
            // Insertion may go at count, which appends.
            long row = long(random() % size_t(count + 1));
            double h = someHeight(random);
            UITableViewRowHeightsTestAccess::insert(rows, row, h);
            plain.insert(plain.begin() + row, h);
            break;
        }
        case 2: {
            long row = long(random() % size_t(count));
            UITableViewRowHeightsTestAccess::erase(rows, row);
            plain.erase(plain.begin() + row);
            break;
        }
        default: {
            // A few rows or a great many at once, gone then added.
            size_t changes = random() % 2 ? 3 : 400;
            std::vector<long> gone, added;
            // Each row goes with a chance of about changes/count; when count is at most changes,
            // every row goes.
            for (long r = 0; r < count; ++r)
                if (random() % size_t(count) < changes)
                    gone.push_back(r);
            // Half the changes come back as new rows, so a 400-change step on 1500 rows drops
            // about 400 and adds 200.
            const long remaining = count - long(gone.size()) + long(changes / 2);
            std::vector<long> places(static_cast<size_t>(remaining));
            std::iota(places.begin(), places.end(), 0L);
            std::shuffle(places.begin(), places.end(), random);
            added.assign(places.begin(), places.begin() + long(changes / 2));
            std::sort(added.begin(), added.end());
            std::vector<double> next;
            for (long r = 0, g = 0; r < count; ++r) {
                if (g < long(gone.size()) && gone[size_t(g)] == r) {
                    ++g;
                    continue;
                }
                next.push_back(plain[size_t(r)]);
            }
            // Inserting the sorted positions in ascending order makes each one the row's index in
            // the final list. Its height is that index modulo 7, the same function given to
            // replace; for example, row 10 gets 3.
            for (long row : added)
                next.insert(next.begin() + row, double(row % 7));
            ASSERT_EQ(long(next.size()), remaining);
            rows.replace(gone, added, [](long row) { return double(row % 7); });
            plain = next;
            // Checked at once: later single-row changes would sum the runs
            // they touch again.
            if (changes > 3)
                expectSame(rows, plain, "replaced at step " + std::to_string(step));
            break;
        }
        }
        // A full comparison every 40 steps, starting with the first.
        if (step % 40 == 0)
            expectSame(rows, plain, "step " + std::to_string(step));
    }
    expectSame(rows, plain, "at the end");
    expectSame(before, plainBefore, "the copy");

    // Down to nothing and up again.
    while (!plain.empty()) {
        UITableViewRowHeightsTestAccess::erase(rows, 0);
        plain.erase(plain.begin());
    }
    expectSame(rows, plain, "emptied");
    UITableViewRowHeightsTestAccess::insert(rows, 0, 30);
    plain.push_back(30);
    expectSame(rows, plain, "refilled");
    // With one row, row 1 is past the end, and inserting at 3 is beyond the count of 1.
    EXPECT_THROW(rows.height(1), std::out_of_range);
    EXPECT_THROW(UITableViewRowHeightsTestAccess::insert(rows, 3, 10), std::out_of_range);
}
