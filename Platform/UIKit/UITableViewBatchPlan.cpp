#include "Platform/UIKit/UITableViewBatchPlan.h"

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

std::optional<NSIndexPath> lookUp(const std::vector<std::vector<NSIndexPath>>& places, NSIndexPath ip)
{
    if (ip.section < 0 || size_t(ip.section) >= places.size() || ip.row < 0
        || size_t(ip.row) >= places[size_t(ip.section)].size())
        return std::nullopt;
    NSIndexPath place = places[size_t(ip.section)][size_t(ip.row)];
    return place.row < 0 ? std::nullopt : std::optional(place);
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
        addNamedRows();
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
        for (long count : _oldCounts)
            _plan.survivorTo.emplace_back(size_t(count), NSIndexPath { -1, -1 });
        for (long count : _newCounts)
            _plan.survivorFrom.emplace_back(size_t(count), NSIndexPath { -1, -1 });
    }

    // The rows of deleted and reloaded sections go and the rows of inserted
    // and reloaded ones come, all but the rows moved out of or into them.
    void replaceSections()
    {
        for (long s = 0; s < _oldSections; ++s) {
            std::optional<UITableViewRowAnimation> gone;
            if (auto it = _deletedSections.find(s); it != _deletedSections.end())
                gone = it->second;
            else if (auto reload = _reloadedSections.find(s); reload != _reloadedSections.end())
                gone = reload->second;
            if (!gone)
                continue;
            for (long r = 0; r < _oldCounts[s]; ++r)
                if (!_moves.count(NSIndexPath { s, r }))
                    _plan.leaving[NSIndexPath { s, r }] = *gone;
        }
        for (auto& [old, now] : _sectionTo)
            if (auto it = _reloadedSections.find(old); it != _reloadedSections.end())
                arriveInSection(now, it->second);
        for (auto& [s, animation] : _insertedSections)
            arriveInSection(s, animation);
    }

    void arriveInSection(long section, UITableViewRowAnimation animation)
    {
        for (long r = 0; r < _newCounts[section]; ++r)
            if (!_moveTargets.count(NSIndexPath { section, r }))
                _plan.arriving[NSIndexPath { section, r }] = animation;
    }

    // A section that stays: its rows add up, and the rows that stay take the
    // places no inserted or moved row took, in their old order.
    void placeKeptSection(long s, long to)
    {
        _plan.keptSections[to] = s;
        long deleted = 0, inserted = 0, movedIn = 0, movedOut = 0;
        // Per row of the section, flat: a batch on a long table walks
        // thousands of rows. Old rows that go or move away; new places that
        // inserted or moved rows take (all checked in range above).
        std::vector<char> away(static_cast<size_t>(_oldCounts[s]), 0), fixed(static_cast<size_t>(_newCounts[to]), 0);
        for (auto& [ip, a] : _deletedRows)
            if (ip.section == s) {
                ++deleted;
                away[size_t(ip.row)] = 1;
            }
        for (auto& [ip, a] : _insertedRows)
            if (ip.section == to) {
                ++inserted;
                fixed[size_t(ip.row)] = 1;
            }
        for (auto& [from, target] : _moves) {
            if (from.section == s) {
                ++movedOut;
                away[size_t(from.row)] = 1;
            }
            if (target.section == to) {
                ++movedIn;
                fixed[size_t(target.row)] = 1;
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
        long slot = 0;
        for (long r = 0; r < _oldCounts[s]; ++r) {
            NSIndexPath old { s, r };
            if (away[size_t(r)])
                continue;
            while (slot < _newCounts[to] && fixed[size_t(slot)])
                ++slot;
            NSIndexPath now { to, slot++ };
            if (auto reload = _reloadedRows.empty() ? _reloadedRows.end() : _reloadedRows.find(old);
                reload != _reloadedRows.end()) {
                _plan.leaving[old] = reload->second;
                _plan.arriving[now] = reload->second;
            } else {
                _plan.addSurvivor(old, now);
            }
        }
    }

    // The rows the batch names one by one: deleted rows of sections that
    // stay go, inserted rows come, moved rows stay at their new places.
    void addNamedRows()
    {
        for (auto& [ip, animation] : _deletedRows)
            if (!_deletedSections.count(ip.section) && !_reloadedSections.count(ip.section))
                _plan.leaving.insert_or_assign(_plan.leaving.end(), ip, animation);
        for (auto& [ip, animation] : _insertedRows)
            _plan.arriving.insert_or_assign(_plan.arriving.end(), ip, animation);
        for (auto& [from, to] : _moves)
            _plan.addSurvivor(from, to);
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

void UITableViewBatchPlan::addSurvivor(NSIndexPath old, NSIndexPath now)
{
    survivorTo[size_t(old.section)][size_t(old.row)] = now;
    survivorFrom[size_t(now.section)][size_t(now.row)] = old;
}

std::optional<NSIndexPath> UITableViewBatchPlan::survivor(NSIndexPath old) const { return lookUp(survivorTo, old); }
std::optional<NSIndexPath> UITableViewBatchPlan::origin(NSIndexPath now) const { return lookUp(survivorFrom, now); }
