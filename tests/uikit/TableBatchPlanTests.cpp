/*
 * Checks UITableViewBatchPlan::make against a reference worked out by hand. RandomBatch draws four
 * sections of uniquely numbered rows and a batch of section and row changes. It builds the rows
 * after the batch by applying those changes one at a time. While doing so it records which new
 * place each old row reaches, where each new row came from, and which animation each leaving or
 * arriving row gets. The first test compares the plan's survivor, leaving, origin and arriving
 * answers with those records over twelve seeds. The second test feeds make hand-made clashing
 * moves and checks the message of the exception it throws.
 */
#include "Platform/UIKit/UITableViewBatchPlan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <numeric>
#include <random>
#include <set>
#include <string>

namespace {

using Animation = UITableViewRowAnimation;

// Renders an index path as "section.row" for failure messages; for example, {2, 15} gives "2.15".
std::string str(NSIndexPath ip) { return std::to_string(ip.section) + "." + std::to_string(ip.row); }

// A batch drawn at random over sections of numbered rows, with the rows as
// they are after it worked out one change at a time, and what the plan must
// say of every row on either side.
struct RandomBatch {
    // Item numbers per section before and after the batch; numbers are unique across all sections,
    // so an item identifies its row on both sides.
    std::vector<std::vector<long>> before, after;
    UITableViewBatch batch;
    // survivors maps an old index path to its new one, and origins maps the new path back to the
    // old one; both hold kept rows and moved rows, never inserted, deleted or reloaded rows.
    std::map<NSIndexPath, NSIndexPath> survivors, origins;
    // Expected animation of each old row that goes away and each new row that appears; rows kept
    // or moved have no entry.
    std::map<NSIndexPath, Animation> leaving, arriving;

    // The same seed always draws the same batch, so a failing seed can be rerun.
    explicit RandomBatch(unsigned seed)
    {
        std::mt19937 random(seed);
        // True with the given percent chance; for example, chance(10) is true for about one row in
        // ten.
        auto chance = [&](int percent) { return int(random() % 100) < percent; };
        // One of six animation values, 0 through 5.
        auto animation = [&] { return Animation(random() % 6); };
        long next = 0;
        for (int s = 0; s < 4; ++s) {
            // Two sections in three get 0 to 399 rows and the rest get none, so empty sections are
            // common.
            before.emplace_back(random() % 3 ? random() % 400 : 0);
            for (auto& item : before.back())
                item = next++;
        }
        // One old section deleted, one reloaded, one new inserted.
        const long deletedSection = long(random() % 4);
        // An offset of 1 to 3 modulo 4 keeps the reloaded section apart from the deleted one; for
        // example, deleted 3 with offset 2 gives (3 + 1 + 1) % 4 = 1.
        const long reloadedSection = (deletedSection + 1 + long(random() % 3)) % 4;
        Animation deletedSectionAnimation = animation(), reloadedSectionAnimation = animation();
        batch.deletedSections.push_back({ deletedSection, deletedSectionAnimation });
        batch.reloadedSections.push_back({ reloadedSection, reloadedSectionAnimation });
        // This is a place among the four sections after the batch, which again number four: one
        // deleted and one inserted.
        const long insertedSection = long(random() % 4);
        Animation insertedSectionAnimation = animation();
        batch.insertedSections.push_back({ insertedSection, insertedSectionAnimation });

        // Old sections that are neither deleted nor reloaded; only their rows get row-level
        // changes.
        std::vector<long> keptOld;
        for (long s = 0; s < 4; ++s)
            if (s != deletedSection && s != reloadedSection)
                keptOld.push_back(s);
        // Sections after the batch: the old ones that stay, in order, around
        // the inserted one.
        std::vector<long> sectionTo(4, -1);
        // Walks the old sections, skipping the deleted one and stepping over the inserted
        // section's place; for example, deleted 1 and inserted 0 give sectionTo {1, -1, 2, 3}.
        for (long s = 0, place = 0; s < 4; ++s) {
            if (s == deletedSection)
                continue;
            if (place == insertedSection)
                ++place;
            sectionTo[size_t(s)] = place++;
        }
        after.assign(4, {});
        // The reloaded section comes back with its items shifted by 100000, so its rows read as
        // different items from the old ones.
        after[size_t(sectionTo[size_t(reloadedSection)])] = before[size_t(reloadedSection)];
        for (auto& item : after[size_t(sectionTo[size_t(reloadedSection)])])
            item += 100000;

        // Rows of kept sections deleted, reloaded or moved, each at most once.
        std::map<long, NSIndexPath> oldPlace; // item → old place
        std::set<long> reloadedItems, movedItems;
        std::vector<std::pair<long, long>> movers; // item, target section
        for (long s : keptOld) {
            std::vector<long> staying;
            for (long r = 0; r < long(before[size_t(s)].size()); ++r) {
                long item = before[size_t(s)][size_t(r)];
                NSIndexPath ip { s, r };
                oldPlace[item] = ip;
                // The chances are nested: 10% of rows are deleted, 3% of the rest reloaded, and 3%
                // of those left moved. A reloaded row keeps its place in staying, while a moved
                // row is left out and placed later.
                if (chance(10)) {
                    Animation a = animation();
                    batch.deletedRows.push_back({ ip, a });
                    leaving[ip] = a;
                } else if (chance(3)) {
                    Animation a = animation();
                    batch.reloadedRows.push_back({ ip, a });
                    leaving[ip] = a;
                    reloadedItems.insert(item);
                    staying.push_back(item);
                } else if (chance(3)) {
                    // The target is the new index of a random kept section, which may be the row's
                    // own section.
                    movers.push_back({ item, sectionTo[size_t(keptOld[random() % keptOld.size()])] });
                    movedItems.insert(item);
                } else {
                    staying.push_back(item);
                }
            }
            // Holds the kept section's rows before any arrivals are added.
            after[size_t(sectionTo[size_t(s)])] = staying;
        }
        // New rows and moved rows land at random places of their section.
        std::map<long, std::vector<long>> arrivals; // new section → items
        for (auto& [item, section] : movers)
            arrivals[section].push_back(item);
        // Each kept section gets up to 39 new rows, and the inserted section up to 29; the
        // reloaded section gets none.
        for (long s : keptOld) {
            long now = sectionTo[size_t(s)];
            for (long n = long(random() % 40); n > 0; --n)
                arrivals[now].push_back(next++);
        }
        for (long n = long(random() % 30); n > 0; --n)
            arrivals[insertedSection].push_back(next++);
        for (auto& [section, items] : arrivals) {
            std::shuffle(items.begin(), items.end(), random);
            auto& rows = after[size_t(section)];
            for (long item : items)
                rows.insert(rows.begin() + long(random() % (rows.size() + 1)), item);
        }
        // Classifies every row after the batch. Section checks come first, because their rows are
        // neither inserted nor kept. Moved items are tested before the oldPlace test, since they
        // have an old place too. A reloaded row arrives with the same animation it left with.
        for (long s = 0; s < 4; ++s)
            for (long r = 0; r < long(after[size_t(s)].size()); ++r) {
                long item = after[size_t(s)][size_t(r)];
                NSIndexPath now { s, r };
                if (s == insertedSection) {
                    arriving[now] = insertedSectionAnimation;
                } else if (s == sectionTo[size_t(reloadedSection)]) {
                    arriving[now] = reloadedSectionAnimation;
                } else if (movedItems.count(item)) {
                    // Moved rows are recorded only here, at their final places, after all arrivals
                    // have shifted the rows.
                    batch.movedRows.push_back({ oldPlace[item], now });
                    survivors[oldPlace[item]] = now;
                    origins[now] = oldPlace[item];
                } else if (!oldPlace.count(item)) {
                    Animation a = animation();
                    batch.insertedRows.push_back({ now, a });
                    arriving[now] = a;
                } else if (reloadedItems.count(item)) {
                    arriving[now] = leaving[oldPlace[item]];
                } else {
                    survivors[oldPlace[item]] = now;
                    origins[now] = oldPlace[item];
                }
            }
        // The plan must not depend on the order in which changes are listed.
        std::shuffle(batch.insertedRows.begin(), batch.insertedRows.end(), random);
        std::shuffle(batch.movedRows.begin(), batch.movedRows.end(), random);
        // Every row of the deleted and reloaded sections leaves with its section's animation,
        // although none of these rows appears in deletedRows or reloadedRows.
        for (long r = 0; r < long(before[size_t(deletedSection)].size()); ++r)
            leaving[{ deletedSection, r }] = deletedSectionAnimation;
        for (long r = 0; r < long(before[size_t(reloadedSection)].size()); ++r)
            leaving[{ reloadedSection, r }] = reloadedSectionAnimation;
        // Changes come in any order; deletions often from the bottom up.
        auto& deletions = batch.deletedRows;
        // Even seeds list deletions from the last index path down, with no row repeated; odd seeds
        // shuffle them and may repeat rows.
        if (seed % 2 == 0) {
            std::ranges::sort(deletions, std::greater<>(), &UITableViewBatch::RowChange::indexPath);
            return;
        }
        std::shuffle(deletions.begin(), deletions.end(), random);
        // Now and then a row is named twice: the later animation holds.
        for (size_t i = 0, told = deletions.size(); i < told; ++i)
            if (chance(20)) {
                NSIndexPath ip = batch.deletedRows[i].indexPath;
                // Adding one modulo 6 always gives an animation different from the current one;
                // for example, 5 becomes 0. The bound told stops appended repeats from being
                // repeated again.
                Animation a = Animation((int(leaving[ip]) + 1) % 6);
                batch.deletedRows.push_back({ ip, a });
                leaving[ip] = a;
            }
    }

    // Row count of each section, the form make takes for both sides.
    static std::vector<long> counts(const std::vector<std::vector<long>>& sections)
    {
        std::vector<long> result;
        for (auto& s : sections)
            result.push_back(long(s.size()));
        return result;
    }
};

// The map's value for ip, or nullopt when ip is absent, so it compares directly with the plan's
// optional answers.
template <class Map>
std::optional<typename Map::mapped_type> lookup(const Map& map, NSIndexPath ip)
{
    auto it = map.find(ip);
    return it == map.end() ? std::nullopt : std::optional(it->second);
}

} // namespace

// Batches of hundreds of deletions, insertions, reloads and moves across
// sections, some named twice and all told out of order: the plan says of
// every row before and after the batch what working the batch out one
// change at a time says.
TEST(TableBatchPlan, ALargeMixedBatchAgreesWithTheChangesWorkedOutOneByOne)
{
    // Twelve seeds, half with each order of deletions.
    for (unsigned seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        RandomBatch b(seed);
        // The plan is built from the batch alone plus the row counts on both sides.
        auto plan = UITableViewBatchPlan::make(b.batch, RandomBatch::counts(b.before), RandomBatch::counts(b.after));
        for (long s = 0; s < long(b.before.size()); ++s)
            for (long r = 0; r < long(b.before[size_t(s)].size()); ++r) {
                NSIndexPath old { s, r };
                // ASSERT stops the seed at its first mismatch, so only one row is reported.
                ASSERT_EQ(plan.survivor(old), lookup(b.survivors, old)) << "old " << str(old);
                ASSERT_EQ(plan.leaving(old), lookup(b.leaving, old)) << "old " << str(old);
            }
        for (long s = 0; s < long(b.after.size()); ++s)
            for (long r = 0; r < long(b.after[size_t(s)].size()); ++r) {
                NSIndexPath now { s, r };
                ASSERT_EQ(plan.origin(now), lookup(b.origins, now)) << "new " << str(now);
                ASSERT_EQ(plan.arriving(now), lookup(b.arriving, now)) << "new " << str(now);
            }
        // Rows outside either side are nobody's.
        for (NSIndexPath outside : { NSIndexPath { 0, -1 }, NSIndexPath { -1, 0 }, NSIndexPath { 9, 0 } }) {
            EXPECT_EQ(plan.survivor(outside), std::nullopt);
            EXPECT_EQ(plan.origin(outside), std::nullopt);
        }
    }
}

// A move that clashes with another change is refused with the message of
// the first clashing move in the order told.
TEST(TableBatchPlan, AClashingMoveIsRefusedAtTheFirstClash)
{
    using Moves = std::vector<std::pair<NSIndexPath, NSIndexPath>>;
    // Builds a batch from moves plus inserted and deleted rows, all of which use Fade.
    auto batchOf = [](Moves moves, std::vector<NSIndexPath> inserted, std::vector<NSIndexPath> deleted) {
        UITableViewBatch batch;
        batch.movedRows = std::move(moves);
        for (auto& ip : inserted)
            batch.insertedRows.push_back({ ip, Animation::Fade });
        for (auto& ip : deleted)
            batch.deletedRows.push_back({ ip, Animation::Fade });
        return batch;
    };
    // Both sides have two sections of five rows.
    const std::vector<long> counts { 5, 5 };
    struct Case {
        const char* name;
        UITableViewBatch batch;
        const char* message;
    } cases[] = {
        { "moved and deleted", batchOf({ { { 0, 2 }, { 1, 1 } } }, { { 1, 0 } }, { { 0, 2 } }),
            "attempt to perform a move and another change on row 2 of section 0" },
        { "moved twice", batchOf({ { { 0, 1 }, { 0, 3 } }, { { 0, 1 }, { 0, 4 } } }, {}, {}),
            "attempt to perform a move and another change on row 1 of section 0" },
        { "two rows to one place", batchOf({ { { 0, 1 }, { 1, 3 } }, { { 1, 4 }, { 1, 3 } } }, {}, {}),
            "attempt to move more than one row to row 3 of section 1" },
        { "onto an inserted row", batchOf({ { { 1, 0 }, { 0, 4 } } }, { { 0, 4 } }, {}),
            "attempt to move more than one row to row 4 of section 0" },
        { "the earlier clash is told",
            batchOf({ { { 0, 0 }, { 1, 0 } }, { { 1, 1 }, { 1, 0 } }, { { 0, 0 }, { 0, 0 } } }, {}, {}),
            "attempt to move more than one row to row 0 of section 1" },
    };
    // Each case must throw std::logic_error; a normal return is reported as a failure. In the last
    // case, the second move's destination clash is reported, although the third move also reuses
    // the first move's source.
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            UITableViewBatchPlan::make(c.batch, counts, counts);
            ADD_FAILURE() << "no exception";
        } catch (const std::logic_error& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}
