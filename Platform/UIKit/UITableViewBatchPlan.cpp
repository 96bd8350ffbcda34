#include "Platform/UIKit/UITableViewBatchPlan.h"

#include <algorithm>
#include <cstdio>
#include <set>
#include <stdexcept>
#include <string>

namespace {

template <class... Args>
[[noreturn]] void fail(const char* pattern, Args... args)
{
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, pattern, args...);
    throw std::logic_error(buffer);
}

// One batch, checked and planned a step at a time.
class Planner {
public:
    Planner(const UITableViewBatch& batch, const std::vector<long>& oldCounts, const std::vector<long>& newCounts)
        : _batch(batch)
        , _oldCounts(oldCounts)
        , _newCounts(newCounts)
        , _oldSections(long(oldCounts.size()))
        , _newSections(long(newCounts.size()))
    {
    }

    UITableViewBatchPlan run()
    {
        checkSections();
        placeSections();
        checkRows();
        startPlan();
        replaceSections();
        for (auto& [old, now] : _sectionTo) {
            if (!_reloadedSections.count(old))
                placeKeptSection(old, now);
        }
        return std::move(_plan);
    }

private:
    using SectionAnimations = std::map<long, UITableViewRowAnimation>;
    using RowAnimations = std::map<NSIndexPath, UITableViewRowAnimation>;

    // Each section change names a section of its side of the batch, and the
    // sections add up.
    void checkSections()
    {
        for (auto& c : _batch.deletedSections) {
            if (c.section < 0 || c.section >= _oldSections)
                fail("attempt to delete section %ld, but there are only %ld sections before the update", c.section,
                    _oldSections);
            _deletedSections[c.section] = c.animation;
        }
        for (auto& c : _batch.reloadedSections) {
            if (c.section < 0 || c.section >= _oldSections)
                fail("attempt to reload section %ld, but there are only %ld sections before the update", c.section,
                    _oldSections);
            _reloadedSections[c.section] = c.animation;
        }
        for (auto& c : _batch.insertedSections) {
            if (c.section < 0 || c.section >= _newSections)
                fail("attempt to insert section %ld but there are only %ld sections after the update", c.section,
                    _newSections);
            _insertedSections[c.section] = c.animation;
        }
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
        for (long s = 0, next = 0; s < _oldSections; ++s) {
            if (_deletedSections.count(s))
                continue;
            while (_insertedSections.count(next))
                ++next;
            _sectionTo[s] = next++;
        }
    }

    void checkOld(NSIndexPath ip, const char* what) const
    {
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
        // Changes mostly come in row order: each goes in at the end of its
        // map without a search.
        for (auto& c : _batch.deletedRows) {
            checkOld(c.indexPath, "delete");
            _deletedRows.insert_or_assign(_deletedRows.end(), c.indexPath, c.animation);
        }
        for (auto& c : _batch.reloadedRows) {
            checkOld(c.indexPath, "reload");
            _reloadedRows[c.indexPath] = c.animation;
        }
        for (auto& c : _batch.insertedRows) {
            checkNew(c.indexPath, "insert");
            _insertedRows.insert_or_assign(_insertedRows.end(), c.indexPath, c.animation);
        }
        for (auto& [from, to] : _batch.movedRows) {
            checkOld(from, "move");
            checkNew(to, "move");
            if (_deletedRows.count(from) || _reloadedRows.count(from) || _moves.count(from))
                fail("attempt to perform a move and another change on row %ld of section %ld", from.row,
                    from.section);
            if (_insertedRows.count(to) || !_moveTargets.insert(to).second)
                fail("attempt to move more than one row to row %ld of section %ld", to.row, to.section);
            _moves[from] = to;
        }
    }

    void startPlan()
    {
        _plan.counts = _newCounts;
        _plan.previousCounts = _oldCounts;
        _plan.movedTo = _moves;
        for (auto& [from, to] : _moves)
            _plan.movedFrom[to] = from;
        _plan.rowsLeaving = _deletedRows;
        _plan.rowsArriving = _insertedRows;
    }

    // The rows of deleted and reloaded sections go and the rows of inserted
    // and reloaded ones come, all but the rows moved out of or into them.
    void replaceSections()
    {
        for (auto& [s, animation] : _deletedSections)
            _plan.sectionsLeaving[s] = animation;
        for (auto& [s, animation] : _reloadedSections)
            _plan.sectionsLeaving[s] = animation;
        for (auto& [old, now] : _sectionTo)
            if (auto it = _reloadedSections.find(old); it != _reloadedSections.end())
                _plan.sectionsArriving[now] = it->second;
        for (auto& [s, animation] : _insertedSections)
            _plan.sectionsArriving[s] = animation;
    }

    // A section that stays: its rows add up; the rows that stay take the
    // places no inserted or moved row took, in their old order.
    void placeKeptSection(long s, long to)
    {
        UITableViewBatchPlan::KeptSection kept;
        kept.from = s;
        for (auto& [ip, a] : _deletedRows)
            if (ip.section == s)
                kept.away.push_back(ip.row);
        long deleted = long(kept.away.size());
        for (auto& [ip, a] : _insertedRows)
            if (ip.section == to)
                kept.taken.push_back(ip.row);
        long inserted = long(kept.taken.size());
        long movedIn = 0, movedOut = 0;
        for (auto& [from, target] : _moves) {
            if (from.section == s) {
                ++movedOut;
                kept.away.push_back(from.row);
            }
            if (target.section == to) {
                ++movedIn;
                kept.taken.push_back(target.row);
            }
        }
        long expected = _oldCounts[s] - deleted + inserted + movedIn - movedOut;
        if (_newCounts[to] != expected)
            fail("Invalid update: invalid number of rows in section %ld.  The number of rows "
                 "contained in an existing section after the update (%ld) must be equal to the "
                 "number of rows contained in that section before the update (%ld), plus or minus "
                 "the number of rows inserted or deleted from that section (%ld inserted, %ld "
                 "deleted) and plus or minus the number of rows moved into or out of that section "
                 "(%ld moved in, %ld moved out).",
                to, _newCounts[to], _oldCounts[s], inserted, deleted, movedIn, movedOut);
        std::sort(kept.away.begin(), kept.away.end());
        std::sort(kept.taken.begin(), kept.taken.end());
        for (auto& [ip, animation] : _reloadedRows)
            if (ip.section == s)
                kept.reloaded[ip.row] = animation;
        _plan.keptFrom[s] = to;
        _plan.keptSections[to] = std::move(kept);
    }

    const UITableViewBatch& _batch;
    const std::vector<long>& _oldCounts;
    const std::vector<long>& _newCounts;
    const long _oldSections, _newSections;
    SectionAnimations _deletedSections, _insertedSections, _reloadedSections;
    std::map<long, long> _sectionTo; // old → new, for the sections that are not deleted
    RowAnimations _deletedRows, _reloadedRows, _insertedRows;
    std::map<NSIndexPath, NSIndexPath> _moves; // old → new
    std::set<NSIndexPath> _moveTargets;
    UITableViewBatchPlan _plan;
};

} // namespace

UITableViewBatchPlan UITableViewBatchPlan::make(const UITableViewBatch& batch, const std::vector<long>& oldCounts,
    const std::vector<long>& newCounts)
{
    return Planner(batch, oldCounts, newCounts).run();
}

namespace {

// The `rank`-th place (from 0) of 0, 1, 2, ... that is not in `skipped`
// (ascending).
long placeSkipping(long rank, const std::vector<long>& skipped)
{
    long place = rank;
    for (long taken : skipped) {
        if (taken > place)
            break;
        ++place;
    }
    return place;
}

long countBelow(const std::vector<long>& sorted, long value)
{
    return long(std::lower_bound(sorted.begin(), sorted.end(), value) - sorted.begin());
}

} // namespace

std::optional<NSIndexPath> UITableViewBatchPlan::survivor(NSIndexPath old) const
{
    if (auto moved = movedTo.find(old); moved != movedTo.end())
        return moved->second;
    auto section = keptFrom.find(old.section);
    if (section == keptFrom.end() || old.row < 0 || old.row >= previousCounts[size_t(old.section)])
        return std::nullopt;
    const KeptSection& kept = keptSections.at(section->second);
    if (std::binary_search(kept.away.begin(), kept.away.end(), old.row) || kept.reloaded.count(old.row))
        return std::nullopt;
    return NSIndexPath { section->second, kept.placeAfter(old.row) };
}

long UITableViewBatchPlan::KeptSection::placeAfter(long oldRow) const
{
    return placeSkipping(oldRow - countBelow(away, oldRow), taken);
}

long UITableViewBatchPlan::KeptSection::placeBefore(long newRow) const
{
    return placeSkipping(newRow - countBelow(taken, newRow), away);
}

std::optional<NSIndexPath> UITableViewBatchPlan::origin(NSIndexPath now) const
{
    if (auto moved = movedFrom.find(now); moved != movedFrom.end())
        return moved->second;
    auto section = keptSections.find(now.section);
    if (section == keptSections.end() || now.row < 0 || now.row >= counts[size_t(now.section)])
        return std::nullopt;
    const KeptSection& kept = section->second;
    if (std::binary_search(kept.taken.begin(), kept.taken.end(), now.row))
        return std::nullopt;
    long old = kept.placeBefore(now.row);
    if (kept.reloaded.count(old))
        return std::nullopt;
    return NSIndexPath { kept.from, old };
}

namespace {

// How a row named on one side of the batch goes or comes: not at all when
// it moved, else with its section, with itself, or as a reloaded row.
template <class Reloaded>
std::optional<UITableViewRowAnimation> changeOf(NSIndexPath ip, const std::map<NSIndexPath, NSIndexPath>& moved,
    const std::map<long, UITableViewRowAnimation>& sections, const std::map<NSIndexPath, UITableViewRowAnimation>& rows,
    const Reloaded& reloaded)
{
    if (moved.count(ip))
        return std::nullopt;
    if (auto section = sections.find(ip.section); section != sections.end())
        return section->second;
    if (auto row = rows.find(ip); row != rows.end())
        return row->second;
    return reloaded();
}

std::optional<UITableViewRowAnimation> reloadOf(const UITableViewBatchPlan::KeptSection& kept, long oldRow)
{
    auto reload = kept.reloaded.find(oldRow);
    return reload == kept.reloaded.end() ? std::nullopt : std::optional(reload->second);
}

} // namespace

std::optional<UITableViewRowAnimation> UITableViewBatchPlan::leaving(NSIndexPath old) const
{
    return changeOf(old, movedTo, sectionsLeaving, rowsLeaving, [&]() -> std::optional<UITableViewRowAnimation> {
        auto section = keptFrom.find(old.section);
        return section == keptFrom.end() ? std::nullopt : reloadOf(keptSections.at(section->second), old.row);
    });
}

std::optional<UITableViewRowAnimation> UITableViewBatchPlan::arriving(NSIndexPath now) const
{
    return changeOf(now, movedFrom, sectionsArriving, rowsArriving, [&]() -> std::optional<UITableViewRowAnimation> {
        auto section = keptSections.find(now.section);
        if (section == keptSections.end() || section->second.reloaded.empty()
            || std::binary_search(section->second.taken.begin(), section->second.taken.end(), now.row))
            return std::nullopt;
        return reloadOf(section->second, section->second.placeBefore(now.row));
    });
}
