/*
 * Keeps a section's row heights in runs of up to 2*kRun rows, each with the sum of its heights and
 * held by shared pointer, so copies of the object share runs until changing() copies one. Row
 * positions come from two prefix arrays, the first row and the top of every run, which refreshTops
 * rebuilds lazily after a change marks them stale. Lookups binary-search those arrays and then
 * walk inside one run. Edits touch one run, splitting it at 2*kRun rows and dropping it when
 * empty, while replace applies a batch either row by row or by rebuilding every run in one pass.
 */
#include "Platform/UIKit/UITableViewRowHeights.h"

#include <algorithm>
#include <iterator>
#include <stdexcept>

void UITableViewRowHeights::Run::resum()
{
    sum = 0;
    for (double h : heights)
        sum += h;
}

// Cuts the heights into runs of kRun rows with the remainder last: 600 rows give runs of 256, 256
// and 88, and an empty vector gives no runs.
void UITableViewRowHeights::assign(const std::vector<double>& heights)
{
    _runs.clear();
    _count = long(heights.size());
    for (std::size_t first = 0; first < heights.size(); first += kRun) {
        auto run = std::make_shared<Run>();
        auto from = heights.begin() + long(first);
        run->heights.assign(from, from + long(std::min(kRun, heights.size() - first)));
        run->resum();
        _runs.push_back(std::move(run));
    }
    _topsStale = true;
}

// Prefix sums over the runs: runs of 256, 256 and 88 rows give _runFirst 0, 256, 512 and _runTop
// the running height totals.
void UITableViewRowHeights::refreshTops() const
{
    if (!_topsStale)
        return;
    _runFirst.resize(_runs.size());
    _runTop.resize(_runs.size());
    long first = 0;
    double top = 0;
    for (std::size_t r = 0; r < _runs.size(); ++r) {
        _runFirst[r] = first;
        _runTop[r] = top;
        first += long(_runs[r]->heights.size());
        top += _runs[r]->sum;
    }
    _topsStale = false;
}

double UITableViewRowHeights::total() const
{
    if (_runs.empty())
        return 0;
    refreshTops();
    return _runTop.back() + _runs.back()->sum;
}

// The run is the last one whose first row is at or before `row`: with _runFirst 0, 256, 512, row
// 300 makes upper_bound stop at index 2, giving run 1 at place 44.
std::pair<std::size_t, std::size_t> UITableViewRowHeights::locate(long row) const
{
    if (row < 0 || row >= _count)
        throw std::out_of_range("no such row in the section");
    refreshTops();
    auto after = std::upper_bound(_runFirst.begin(), _runFirst.end(), row);
    auto run = std::size_t(std::distance(_runFirst.begin(), after) - 1);
    return { run, std::size_t(row - _runFirst[run]) };
}

double UITableViewRowHeights::height(long row) const
{
    auto [run, at] = locate(row);
    return _runs[run]->heights[at];
}

// Only the rows before it inside its own run are added, so the walk is bounded by a run's length,
// not the section's.
double UITableViewRowHeights::top(long row) const
{
    auto [run, at] = locate(row);
    double y = _runTop[run];
    const auto& heights = _runs[run]->heights;
    for (std::size_t i = 0; i < at; ++i)
        y += heights[i];
    return y;
}

long UITableViewRowHeights::lastRowStartingAtOrBefore(double offset) const
{
    if (_runs.empty() || offset < 0)
        return -1;
    refreshTops();
    // The last run that starts at or before the offset, then its rows.
    auto after = std::upper_bound(_runTop.begin(), _runTop.end(), offset);
    // The offset is at least 0 and the first run's top is 0, so upper_bound never stops at the
    // first element and run is never negative.
    auto run = std::size_t(std::distance(_runTop.begin(), after) - 1);
    // Runs of no height start where the next one does: the last of them
    // holds the row wanted.
    double y = _runTop[run];
    long row = _runFirst[run];
    const auto& heights = _runs[run]->heights;
    // y becomes the start of row i and the walk stops at the first row starting past the offset:
    // rows of 44 with offset 100 count rows 1 and 2 (starting at 44 and 88) and return 2.
    for (std::size_t i = 1; i < heights.size(); ++i) {
        y += heights[i - 1];
        if (y > offset)
            break;
        ++row;
    }
    return row;
}

void UITableViewRowHeights::set(long row, double height)
{
    auto [run, at] = locate(row);
    // An unchanged height returns early, so a shared run is not copied for nothing.
    if (_runs[run]->heights[at] == height)
        return;
    Run& r = changing(run);
    r.heights[at] = height;
    r.resum();
    _topsStale = true;
}

void UITableViewRowHeights::insert(long row, double height)
{
    if (row < 0 || row > _count)
        throw std::out_of_range("no such place in the section");
    // An empty section gets an empty run to insert into; row == count() appends to the last run,
    // since locate rejects that row.
    if (_runs.empty())
        _runs.push_back(std::make_shared<Run>());
    std::size_t run, at;
    if (row == _count) {
        run = _runs.size() - 1;
        at = _runs[run]->heights.size();
    } else {
        std::tie(run, at) = locate(row);
    }
    Run& r = changing(run);
    r.heights.insert(r.heights.begin() + long(at), height);
    ++_count;
    // Reaching 512 rows splits the run into two of 256.
    if (r.heights.size() >= 2 * kRun) {
        // Split in two halves.
        auto second = std::make_shared<Run>();
        second->heights.assign(r.heights.begin() + long(kRun), r.heights.end());
        r.heights.resize(kRun);
        r.resum();
        second->resum();
        _runs.insert(_runs.begin() + long(run) + 1, std::move(second));
    } else {
        r.resum();
    }
    _topsStale = true;
}

void UITableViewRowHeights::erase(long row)
{
    auto [run, at] = locate(row);
    Run& r = changing(run);
    r.heights.erase(r.heights.begin() + long(at));
    --_count;
    // Removing an emptied run keeps every run non-empty, so no two entries of _runFirst are equal.
    if (r.heights.empty())
        _runs.erase(_runs.begin() + long(run));
    else
        r.resum();
    _topsStale = true;
}

UITableViewRowHeights::Run& UITableViewRowHeights::changing(std::size_t run)
{
    // A count above one means another copy of the heights holds this run; copying it first leaves
    // that copy's heights as they were.
    if (_runs[run].use_count() > 1)
        _runs[run] = std::make_shared<Run>(*_runs[run]);
    return *_runs[run];
}

void UITableViewRowHeights::replace(const std::vector<long>& gone, const std::vector<long>& added,
    const std::function<double(long)>& heightOf)
{
    // A few rows are changed where they are; many in one pass over the
    // runs, which fills new runs of kRun rows.
    if ((gone.size() + added.size()) * 8 < kRun || (gone.size() + added.size()) * 32 < std::size_t(_count)) {
        // Gone rows are erased from the last so earlier indices still name the same rows; added
        // rows go in ascending, so each lands at its final index.
        for (auto row = gone.rbegin(); row != gone.rend(); ++row)
            erase(*row);
        for (long row : added)
            insert(row, heightOf(row));
        return;
    }
    const std::size_t after = std::size_t(_count) - std::min(gone.size(), std::size_t(_count)) + added.size();
    std::vector<std::shared_ptr<Run>> runs;
    runs.reserve(after / kRun + 1);
    std::shared_ptr<Run> filling;
    long placed = 0;
    auto goneAt = gone.begin(), addedAt = added.begin();
    // Puts `n` rows, and the added rows that fall among them, in the run
    // being filled, a stretch at a time.
    auto put = [&](const double* heights, std::size_t n) {
        while (true) {
            // placed counts the rows already put, so it is the new index of the next row; an added
            // row whose index equals it goes in before more old rows are copied.
            const bool adding = addedAt != added.end() && *addedAt == placed;
            if (!adding && n == 0)
                return;
            if (!filling) {
                filling = std::make_shared<Run>();
                filling->heights.reserve(kRun);
            }
            if (adding) {
                double height = heightOf(*addedAt++);
                filling->heights.push_back(height);
                filling->sum += height;
                ++placed;
            } else {
                // A stretch stops where the run fills or where the next added row must go.
                std::size_t stretch = std::min(n, kRun - filling->heights.size());
                if (addedAt != added.end() && *addedAt > placed)
                    stretch = std::min(stretch, std::size_t(*addedAt - placed));
                filling->heights.insert(filling->heights.end(), heights, heights + stretch);
                for (std::size_t i = 0; i < stretch; ++i)
                    filling->sum += heights[i];
                placed += long(stretch);
                heights += stretch;
                n -= stretch;
            }
            if (filling->heights.size() == kRun)
                runs.push_back(std::move(filling));
        }
    };
    long first = 0; // the old row each run starts with
    for (auto& run : _runs) {
        const long length = long(run->heights.size());
        for (long at = 0; at < length;) {
            long stop = length;
            // Copying stops at the next gone row, which is then skipped; a gone index behind the
            // walk, from an unsorted, repeated or negative list, throws.
            if (goneAt != gone.end() && *goneAt < first + length) {
                if (*goneAt < first + at)
                    throw std::out_of_range("rows changed outside the section");
                stop = *goneAt - first;
            }
            // For old rows a, b, c with gone {1} and added {2}: a is copied, b skipped, c copied
            // with placed 2, then the new row goes in, giving a, c, new.
            put(run->heights.data() + at, std::size_t(stop - at));
            at = stop;
            if (at < length) {
                ++goneAt;
                ++at;
            }
        }
        first += length;
    }
    // Flushes added rows that come after the last old row.
    put(nullptr, 0);
    // Leftover indices lie beyond the section; nothing has been stored yet, so the heights stay as
    // they were.
    if (goneAt != gone.end() || addedAt != added.end())
        throw std::out_of_range("rows changed outside the section");
    if (filling)
        runs.push_back(std::move(filling));
    _runs = std::move(runs);
    _count = placed;
    _topsStale = true;
}
