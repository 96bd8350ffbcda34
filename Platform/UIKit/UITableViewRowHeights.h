#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

// The heights of one section's rows and where each row starts, measured from
// the section's first row. Rows are kept in runs of a few hundred, each with
// its sum, so that a row inserted, removed or given a new height in a long
// section costs about what it costs in a short one: the table changes a few
// rows per batch however many it holds. A copy shares the runs until either
// side changes one, so the table keeps the heights before a batch for the
// rows that slide without copying every row.
class UITableViewRowHeights {
public:
    UITableViewRowHeights() = default;
    explicit UITableViewRowHeights(const std::vector<double>& heights) { assign(heights); }

    long count() const { return _count; }
    bool empty() const { return _count == 0; }
    double total() const;
    // Both need a row of the section.
    double height(long row) const;
    double top(long row) const;
    // The last row that starts at or before `offset`; -1 when none does.
    long lastRowStartingAtOrBefore(double offset) const;

    void set(long row, double height);
    // Removes the rows `gone` (ascending, as they are now), then puts new
    // rows at the places `added` (ascending, as they are afterwards), each
    // of the height `heightOf` gives for its place.
    void replace(const std::vector<long>& gone, const std::vector<long>& added,
        const std::function<double(long)>& heightOf);

private:
    friend class UITableViewRowHeightsTestAccess;
    // Before `row` (count() appends).
    void insert(long row, double height);
    void erase(long row);

    void assign(const std::vector<double>& heights);

    static constexpr std::size_t kRun = 256;
    struct Run {
        std::vector<double> heights;
        double sum = 0;
        void resum();
    };
    // The run holding `row` and the row's place in it.
    std::pair<std::size_t, std::size_t> locate(long row) const;
    // The run, for a change: copied first while another copy shares it.
    Run& changing(std::size_t run);
    void refreshTops() const;

    std::vector<std::shared_ptr<Run>> _runs;
    long _count = 0;
    // Where each run starts (rows before it and their height), rebuilt
    // after a change when next needed.
    mutable std::vector<long> _runFirst;
    mutable std::vector<double> _runTop;
    mutable bool _topsStale = true;
};
