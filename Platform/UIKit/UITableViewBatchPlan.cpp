/*
 * Turns a batch of table changes and the row counts before and after it into a
 * UITableViewBatchPlan, throwing std::logic_error at the first failed check. Planner::run checks
 * and sorts the section changes and gives each surviving old section its new place. It then checks
 * and sorts the row changes and moves, marks the sections that leave or arrive, and builds one
 * KeptSection per section that is neither deleted nor reloaded; each step reads the sorted vectors
 * the one before it left. The plan's queries answer, for any old or new index path, where it goes
 * or came from and how it animates, by bisecting those vectors.
 */
#include "Platform/UIKit/UITableViewBatchPlan.h"

#include <algorithm>
#include <cstdio>
#include <numeric>
#include <stdexcept>
#include <string>

namespace {

using RowChange = UITableViewBatchPlan::RowChange;
using Move = UITableViewBatchPlan::Move;
using SectionChange = UITableViewBatch::SectionChange;

// Formats the message into a fixed 512-byte buffer, so a message longer than 511 characters is cut
// short, and throws it as std::logic_error; every check in this file ends here.
template <class... Args>
[[noreturn]] void fail(const char* pattern, Args... args)
{
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, pattern, args...);
    throw std::logic_error(buffer);
}

// Key projections for sorting and bisecting: row changes by index path or by section, moves by
// their first path (old in movedTo, new in movedFrom), section changes by section.
constexpr auto pathOf = [](const RowChange& c) { return c.indexPath; };
constexpr auto sectionOfChange = [](const RowChange& c) { return c.indexPath.section; };
constexpr auto moveKey = [](const Move& m) { return m.first; };
constexpr auto sectionOfMove = [](const Move& m) { return m.first.section; };
constexpr auto sectionOf = [](const SectionChange& c) { return c.section; };

// Sorts by key; of changes with one key, the one told last stands. Changes
// mostly come in order, or in reverse order (rows deleted from the bottom
// up), which is checked before sorting.
template <class T, class Key>
void sortLastWins(std::vector<T>& changes, Key key)
{
    auto less = [&](const T& a, const T& b) { return key(a) < key(b); };
    // Sorted by this, each key is below the one before it: none is told twice.
    auto strictlyFalling = [&](const T& a, const T& b) { return !(key(a) < key(b)); };
    // Strictly falling input holds no repeated key, so reversing it is enough; input already
    // ascending, repeats allowed, is left as it is; anything else is sorted stably.
    if (std::is_sorted(changes.begin(), changes.end(), strictlyFalling))
        std::reverse(changes.begin(), changes.end());
    else if (!std::is_sorted(changes.begin(), changes.end(), less))
        std::stable_sort(changes.begin(), changes.end(), less);
    // Compacts in place: an entry whose key equals the last kept one overwrites it, and since
    // stable_sort kept told order among equal keys, the one told last survives. Keys 5, 3, 5 told
    // in that order sort to 3, 5a, 5b and keep 3, 5b.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < changes.size(); ++i) {
        if (kept > 0 && !(key(changes[kept - 1]) < key(changes[i])))
            changes[kept - 1] = changes[i];
        else
            changes[kept++] = changes[i];
    }
    changes.resize(kept);
}

template <class T, class Key, class Value>
const T* findSorted(const std::vector<T>& sorted, const Value& value, Key key)
{
    // Needs the vector sorted by key; with a repeated key the first would be found, but every
    // vector searched here has unique keys by the time it is searched.
    auto it = std::ranges::lower_bound(sorted, value, {}, key);
    return it != sorted.end() && key(*it) == value ? &*it : nullptr;
}

// The entries of one section in a vector sorted by index path.
template <class T, class Section>
std::pair<const T*, const T*> sectionRange(const std::vector<T>& sorted, long section, Section sectionKey)
{
    // Two partition points rather than std::ranges::equal_range, which
    // clang 14 (the fuzz build's) cannot compile against libstdc++ 12.
    auto first = std::partition_point(sorted.begin(), sorted.end(),
        [&](const T& entry) { return sectionKey(entry) < section; });
    // The first partition point skips entries of lower sections and the second stops at the first
    // entry of a higher one; an absent section gives an empty range.
    auto last = std::partition_point(first, sorted.end(), [&](const T& entry) { return !(section < sectionKey(entry)); });
    // Iterators are turned into pointers into the vector's storage, which stay valid only while
    // that vector is not changed.
    return { sorted.data() + (first - sorted.begin()), sorted.data() + (last - sorted.begin()) };
}

bool hasSection(const std::vector<SectionChange>& sorted, long section)
{
    return findSorted(sorted, section, sectionOf) != nullptr;
}

// For each move, whether one told before it has the same key.
template <class Key>
std::vector<bool> repeatedEarlier(const std::vector<Move>& moves, Key key)
{
    // Indices are sorted stably by key, so moves sharing a key stay in told order and each but the
    // first of its run matches its predecessor. For from-keys A, B, A with A below B the order is
    // 0, 2, 1, and only move 2 is marked.
    std::vector<std::size_t> order(moves.size());
    std::iota(order.begin(), order.end(), std::size_t(0));
    std::ranges::stable_sort(order, {}, [&](std::size_t i) { return key(moves[i]); });
    std::vector<bool> repeated(moves.size());
    for (std::size_t i = 1; i < order.size(); ++i)
        repeated[order[i]] = key(moves[order[i]]) == key(moves[order[i - 1]]);
    return repeated;
}

// One batch, checked and planned a step at a time.
class Planner {
public:
    // Holds references to the batch and both count vectors, so they must outlive run(); the
    // section counts are the sizes of the count vectors.
    Planner(const UITableViewBatch& batch, const std::vector<long>& oldCounts, const std::vector<long>& newCounts)
        : _batch(batch)
        , _oldCounts(oldCounts)
        , _newCounts(newCounts)
        , _oldSections(long(oldCounts.size()))
        , _newSections(long(newCounts.size()))
    {
    }

    // Meant for one call: the steps run in this order because each reads what the one before
    // sorted or filled, and the plan is moved out at the end.
    UITableViewBatchPlan run()
    {
        checkSections();
        placeSections();
        checkRows();
        replaceSections();
        // -1 marks sections with no kept section: deleted and reloaded ones on the old side,
        // inserted and reloaded ones on the new side.
        _plan.keptIndexByOld.assign(std::size_t(_oldSections), -1);
        _plan.keptIndexByNew.assign(std::size_t(_newSections), -1);
        // Old sections are visited in ascending order and _sectionTo rises with them, so
        // keptSections comes out in the same order on both sides.
        for (long old = 0; old < _oldSections; ++old) {
            long now = _sectionTo[std::size_t(old)];
            if (now >= 0 && !hasSection(_reloadedSections, old))
                placeKeptSection(old, now);
        }
        _plan.counts = _newCounts;
        _plan.previousCounts = _oldCounts;
        return std::move(_plan);
    }

private:
    // Each section change names a section of its side of the batch, and the
    // sections add up.
    void checkSections()
    {
        // Bounds are checked on the changes as told, before duplicates are dropped.
        for (auto& c : _batch.deletedSections)
            if (c.section < 0 || c.section >= _oldSections)
                fail("attempt to delete section %ld, but there are only %ld sections before the update", c.section,
                    _oldSections);
        for (auto& c : _batch.reloadedSections)
            if (c.section < 0 || c.section >= _oldSections)
                fail("attempt to reload section %ld, but there are only %ld sections before the update", c.section,
                    _oldSections);
        for (auto& c : _batch.insertedSections)
            if (c.section < 0 || c.section >= _newSections)
                fail("attempt to insert section %ld but there are only %ld sections after the update", c.section,
                    _newSections);
        _deletedSections = _batch.deletedSections;
        _reloadedSections = _batch.reloadedSections;
        _insertedSections = _batch.insertedSections;
        sortLastWins(_deletedSections, sectionOf);
        sortLastWins(_reloadedSections, sectionOf);
        sortLastWins(_insertedSections, sectionOf);
        // Counted after dropping duplicates, so a section deleted twice counts once. With 5 old
        // sections, deletions 1, 1, 3 and insertion 0, the table must have 5 - 2 + 1 = 4 sections
        // after.
        if (_newSections != _oldSections - long(_deletedSections.size()) + long(_insertedSections.size()))
            fail("Invalid update: invalid number of sections.  The number of sections contained in "
                 "the table view after the update (%ld) must be equal to the number of sections "
                 "contained in the table view before the update (%ld), plus or minus the number "
                 "of sections inserted or deleted (%ld inserted, %ld deleted).",
                _newSections, _oldSections, long(_insertedSections.size()), long(_deletedSections.size()));
    }

    // Old sections that stay fill the places insertions leave free, in order.
    void placeSections()
    {
        // Every section not deleted, reloaded ones included, takes the next place not inserted.
        // With 4 old sections, section 1 deleted and 0 inserted: 0 goes to 1, 2 to 2, 3 to 3. The
        // count check before this keeps every place below _newSections.
        _sectionTo.assign(std::size_t(_oldSections), -1);
        for (long s = 0, next = 0; s < _oldSections; ++s) {
            if (hasSection(_deletedSections, s))
                continue;
            while (hasSection(_insertedSections, next))
                ++next;
            _sectionTo[std::size_t(s)] = next++;
        }
    }

    void checkOld(NSIndexPath ip, const char* what) const
    {
        // The message reports 0 rows when the section itself is out of range, so the count is
        // never read at a bad index.
        if (ip.section < 0 || ip.section >= _oldSections || ip.row < 0 || ip.row >= _oldCounts[ip.section])
            fail("attempt to %s row %ld from section %ld which only contains %ld rows before the update", what,
                ip.row, ip.section, ip.section >= 0 && ip.section < _oldSections ? _oldCounts[ip.section] : 0L);
    }

    void checkNew(NSIndexPath ip, const char* what) const
    {
        if (ip.section < 0 || ip.section >= _newSections || ip.row < 0 || ip.row >= _newCounts[ip.section])
            fail("attempt to %s row %ld into section %ld, but there are only %ld rows in section %ld after the update",
                what, ip.row, ip.section, ip.section >= 0 && ip.section < _newSections ? _newCounts[ip.section] : 0L,
                ip.section);
    }

    // Each row change names a row of its side of the batch; a moved row has
    // no other change, and no two rows land on one place.
    void checkRows()
    {
        for (auto& c : _batch.deletedRows)
            checkOld(c.indexPath, "delete");
        for (auto& c : _batch.reloadedRows)
            checkOld(c.indexPath, "reload");
        for (auto& c : _batch.insertedRows)
            checkNew(c.indexPath, "insert");
        // Deleted and inserted rows go straight into the plan, sorted by path, with repeats
        // collapsed to the one told last.
        _plan.rowsLeaving = _batch.deletedRows;
        _reloadedRows = _batch.reloadedRows;
        _plan.rowsArriving = _batch.insertedRows;
        sortLastWins(_plan.rowsLeaving, pathOf);
        sortLastWins(_reloadedRows, pathOf);
        sortLastWins(_plan.rowsArriving, pathOf);

        // Moves are checked in the order told, each against the other
        // changes and the moves told before it.
        const auto& moves = _batch.movedRows;
        // Moves are not deduplicated: a second move from or to one path is an error, not an
        // override.
        auto fromRepeated = repeatedEarlier(moves, [](const Move& m) { return m.first; });
        auto toRepeated = repeatedEarlier(moves, [](const Move& m) { return m.second; });
        for (std::size_t i = 0; i < moves.size(); ++i) {
            auto [from, to] = moves[i];
            checkOld(from, "move");
            checkNew(to, "move");
            // A moved row may not also be deleted, reloaded, or moved again from the same old
            // path.
            if (findSorted(_plan.rowsLeaving, from, pathOf) || findSorted(_reloadedRows, from, pathOf)
                || fromRepeated[i])
                fail("attempt to perform a move and another change on row %ld of section %ld", from.row,
                    from.section);
            // No two rows may land on one new path, whether by insertion or by another move.
            if (findSorted(_plan.rowsArriving, to, pathOf) || toRepeated[i])
                fail("attempt to move more than one row to row %ld of section %ld", to.row, to.section);
        }
        // After the checks every move has a unique from path and a unique to path, so the unstable
        // sorts still give one order. movedFrom stores each move turned round, as (to, from), so
        // both lookups bisect on first.
        _plan.movedTo = moves;
        std::ranges::sort(_plan.movedTo, {}, moveKey);
        _plan.movedFrom.reserve(moves.size());
        for (auto& [from, to] : moves)
            _plan.movedFrom.emplace_back(to, from);
        std::ranges::sort(_plan.movedFrom, {}, moveKey);
    }

    // The rows of deleted and reloaded sections go and the rows of inserted
    // and reloaded ones come, all but the rows moved out of or into them.
    void replaceSections()
    {
        // A set entry means every row of that section, except moved ones, leaves or arrives with
        // that animation.
        _plan.sectionsLeaving.assign(std::size_t(_oldSections), std::nullopt);
        _plan.sectionsArriving.assign(std::size_t(_newSections), std::nullopt);
        for (auto& c : _deletedSections)
            _plan.sectionsLeaving[std::size_t(c.section)] = c.animation;
        // A reloaded section leaves at its old place and arrives at the place _sectionTo gave it,
        // with one animation. Being handled after deletions, it overrides a deletion's animation
        // for the same section; a section both deleted and reloaded has no new place and so does
        // not arrive.
        for (auto& c : _reloadedSections) {
            _plan.sectionsLeaving[std::size_t(c.section)] = c.animation;
            if (long now = _sectionTo[std::size_t(c.section)]; now >= 0)
                _plan.sectionsArriving[std::size_t(now)] = c.animation;
        }
        for (auto& c : _insertedSections)
            _plan.sectionsArriving[std::size_t(c.section)] = c.animation;
    }

    // A section that stays: its rows add up; the rows that stay take the
    // places no inserted or moved row took, in their old order.
    void placeKeptSection(long s, long to)
    {
        // The four ranges count rows leaving the old section and arriving in the new one; a move
        // within the section counts once out and once in, netting to zero.
        auto [deletedBegin, deletedEnd] = sectionRange(_plan.rowsLeaving, s, sectionOfChange);
        auto [outBegin, outEnd] = sectionRange(_plan.movedTo, s, sectionOfMove);
        auto [insertedBegin, insertedEnd] = sectionRange(_plan.rowsArriving, to, sectionOfChange);
        auto [inBegin, inEnd] = sectionRange(_plan.movedFrom, to, sectionOfMove);
        const long deleted = deletedEnd - deletedBegin, movedOut = outEnd - outBegin;
        const long inserted = insertedEnd - insertedBegin, movedIn = inEnd - inBegin;
        // Reloads change no count. With 5 old rows, one deleted, two inserted and one moved to
        // another section: 5 - 1 + 2 + 0 - 1 = 5 new rows are required.
        long expected = _oldCounts[s] - deleted + inserted + movedIn - movedOut;
        if (_newCounts[to] != expected)
            fail("Invalid update: invalid number of rows in section %ld.  The number of rows "
                 "contained in an existing section after the update (%ld) must be equal to the "
                 "number of rows contained in that section before the update (%ld), plus or minus "
                 "the number of rows inserted or deleted from that section (%ld inserted, %ld "
                 "deleted) and plus or minus the number of rows moved into or out of that section "
                 "(%ld moved in, %ld moved out).",
                to, _newCounts[to], _oldCounts[s], inserted, deleted, movedIn, movedOut);

        UITableViewBatchPlan::KeptSection kept;
        kept.from = s;
        kept.to = to;
        // Both halves are in row order already; moves are few.
        kept.away.reserve(std::size_t(deleted + movedOut));
        for (auto* c = deletedBegin; c != deletedEnd; ++c)
            kept.away.push_back(c->indexPath.row);
        for (auto* m = outBegin; m != outEnd; ++m)
            kept.away.push_back(m->first.row);
        // Deleted and moved-out rows were checked not to overlap, so merging the two ascending
        // runs gives away without repeats; taken is built the same way from inserted and moved-in
        // rows.
        std::inplace_merge(kept.away.begin(), kept.away.begin() + deleted, kept.away.end());
        kept.taken.reserve(std::size_t(inserted + movedIn));
        for (auto* c = insertedBegin; c != insertedEnd; ++c)
            kept.taken.push_back(c->indexPath.row);
        for (auto* m = inBegin; m != inEnd; ++m)
            kept.taken.push_back(m->first.row);
        std::inplace_merge(kept.taken.begin(), kept.taken.begin() + inserted, kept.taken.end());
        // Reloaded rows stay out of away: they keep their place in the row order and only leave
        // and arrive again there.
        auto [reloadedBegin, reloadedEnd] = sectionRange(_reloadedRows, s, sectionOfChange);
        for (auto* c = reloadedBegin; c != reloadedEnd; ++c)
            kept.reloaded.emplace_back(c->indexPath.row, c->animation);

        // Read before the push, the size is the index this kept section is about to take.
        _plan.keptIndexByOld[std::size_t(s)] = long(_plan.keptSections.size());
        _plan.keptIndexByNew[std::size_t(to)] = long(_plan.keptSections.size());
        _plan.keptSections.push_back(std::move(kept));
    }

    const UITableViewBatch& _batch;
    const std::vector<long>& _oldCounts;
    const std::vector<long>& _newCounts;
    const long _oldSections, _newSections;
    std::vector<SectionChange> _deletedSections, _insertedSections, _reloadedSections; // by section
    std::vector<long> _sectionTo; // old → new; -1 for deleted sections
    std::vector<RowChange> _reloadedRows; // by index path
    UITableViewBatchPlan _plan;
};

// The `rank`-th place (from 0) of 0, 1, 2, ... that is not in `skipped`
// (ascending, no repeats). skipped[i] - i never falls, and the places
// skipped before the one wanted are exactly those with skipped[i] - i <= rank.
long placeSkipping(long rank, const std::vector<long>& skipped)
{
    // Bisects for how many skipped places lie below the answer; low ends as the count of i with
    // skipped[i] - i <= rank. With skipped 1, 2, 5 and rank 2 the values are 1, 1, 3, low is 2,
    // and the answer is 4, the third of the free places 0, 3, 4.
    std::size_t low = 0, high = skipped.size();
    while (low < high) {
        std::size_t middle = low + (high - low) / 2;
        if (skipped[middle] - long(middle) <= rank)
            low = middle + 1;
        else
            high = middle;
    }
    return rank + long(low);
}

long countBelow(const std::vector<long>& sorted, long value)
{
    return long(std::lower_bound(sorted.begin(), sorted.end(), value) - sorted.begin());
}

bool contains(const std::vector<long>& sorted, long value) { return std::binary_search(sorted.begin(), sorted.end(), value); }

const UITableViewBatchPlan::KeptSection* keptBy(
    const std::vector<UITableViewBatchPlan::KeptSection>& kept, const std::vector<long>& index, long section)
{
    // Null for a section outside the index or marked -1 there.
    if (section < 0 || section >= long(index.size()) || index[std::size_t(section)] < 0)
        return nullptr;
    return &kept[std::size_t(index[std::size_t(section)])];
}

template <class T>
std::optional<T> atSection(const std::vector<std::optional<T>>& bySection, long section)
{
    // A section outside the vector reads as nullopt, as if it neither leaves nor arrives.
    return section >= 0 && section < long(bySection.size()) ? bySection[std::size_t(section)] : std::nullopt;
}

} // namespace

UITableViewBatchPlan UITableViewBatchPlan::make(const UITableViewBatch& batch, const std::vector<long>& oldCounts,
    const std::vector<long>& newCounts)
{
    // On a failed check the std::logic_error from fail propagates and no plan is returned.
    return Planner(batch, oldCounts, newCounts).run();
}

const UITableViewBatchPlan::KeptSection* UITableViewBatchPlan::keptAt(long newSection) const
{
    return keptBy(keptSections, keptIndexByNew, newSection);
}

const UITableViewBatchPlan::KeptSection* UITableViewBatchPlan::keptFrom(long oldSection) const
{
    return keptBy(keptSections, keptIndexByOld, oldSection);
}

long UITableViewBatchPlan::KeptSection::placeAfter(long oldRow) const
{
    // Ranks the old row among the old rows that stay by subtracting the away rows below it, then
    // finds that rank among the new places not taken. With away 1, taken 0, 3 and old row 2: rank
    // 1, and the second free place is 2.
    return placeSkipping(oldRow - countBelow(away, oldRow), taken);
}

long UITableViewBatchPlan::KeptSection::placeBefore(long newRow) const
{
    // The inverse of placeAfter, with the roles of taken and away swapped.
    return placeSkipping(newRow - countBelow(taken, newRow), away);
}

std::optional<UITableViewRowAnimation> UITableViewBatchPlan::KeptSection::reloadOf(long oldRow) const
{
    auto it = std::ranges::lower_bound(reloaded, oldRow, {}, &std::pair<long, UITableViewRowAnimation>::first);
    return it != reloaded.end() && it->first == oldRow ? std::optional(it->second) : std::nullopt;
}

std::optional<NSIndexPath> UITableViewBatchPlan::survivor(NSIndexPath old) const
{
    // A moved row is answered from movedTo before anything else, whatever happens to its old
    // section.
    if (auto moved = findSorted(movedTo, old, moveKey))
        return moved->second;
    const KeptSection* kept = keptFrom(old.section);
    // Rows of deleted or reloaded sections, and rows outside the old count, have no survivor.
    if (!kept || old.row < 0 || old.row >= previousCounts[std::size_t(old.section)])
        return std::nullopt;
    // A reloaded row is replaced rather than carried, so it has no survivor even though its place
    // is kept.
    if (contains(kept->away, old.row) || kept->reloadOf(old.row))
        return std::nullopt;
    return NSIndexPath { kept->to, kept->placeAfter(old.row) };
}

std::optional<NSIndexPath> UITableViewBatchPlan::origin(NSIndexPath now) const
{
    // Moved-in rows are answered from movedFrom first.
    if (auto moved = findSorted(movedFrom, now, moveKey))
        return moved->second;
    const KeptSection* kept = keptAt(now.section);
    if (!kept || now.row < 0 || now.row >= counts[std::size_t(now.section)])
        return std::nullopt;
    // Inserted and moved-in places have no origin; any other place maps back through placeBefore,
    // and if that old row was reloaded the new row is its replacement.
    if (contains(kept->taken, now.row))
        return std::nullopt;
    long old = kept->placeBefore(now.row);
    if (kept->reloadOf(old))
        return std::nullopt;
    return NSIndexPath { kept->from, old };
}

std::optional<UITableViewRowAnimation> UITableViewBatchPlan::leaving(NSIndexPath old) const
{
    // A moved-out row never leaves, even from a section that goes.
    if (findSorted(movedTo, old, moveKey))
        return std::nullopt;
    // A section-wide animation wins over a row's own deletion animation.
    if (auto section = atSection(sectionsLeaving, old.section))
        return section;
    if (auto row = findSorted(rowsLeaving, old, pathOf))
        return row->animation;
    const KeptSection* kept = keptFrom(old.section);
    // Otherwise only a reload of a row in a kept section makes it leave.
    return kept ? kept->reloadOf(old.row) : std::nullopt;
}

std::optional<UITableViewRowAnimation> UITableViewBatchPlan::arriving(NSIndexPath now) const
{
    // A moved-in row never arrives, even into a section that comes.
    if (findSorted(movedFrom, now, moveKey))
        return std::nullopt;
    if (auto section = atSection(sectionsArriving, now.section))
        return section;
    if (auto row = findSorted(rowsArriving, now, pathOf))
        return row->animation;
    const KeptSection* kept = keptAt(now.section);
    // Skips the mapping when the section has no reloads; otherwise a place not taken arrives with
    // the reload animation of the old row that held it.
    if (!kept || kept->reloaded.empty() || contains(kept->taken, now.row))
        return std::nullopt;
    return kept->reloadOf(kept->placeBefore(now.row));
}
