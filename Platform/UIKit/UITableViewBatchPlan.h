#pragma once

#include "Platform/Foundation/NSIndexPath.h"

#include <map>
#include <optional>
#include <utility>
#include <vector>

enum class UITableViewRowAnimation { Fade, Right, Left, Top, Bottom, None, Middle, Automatic = 100 };

// The changes a table was told of between beginUpdates and endUpdates, in
// the order it was told: deletions, reloads and the old side of moves at
// index paths before the batch, insertions and the new side of moves after it.
struct UITableViewBatch {
    struct RowChange {
        NSIndexPath indexPath;
        UITableViewRowAnimation animation;
    };
    struct SectionChange {
        long section;
        UITableViewRowAnimation animation;
    };
    std::vector<RowChange> insertedRows, deletedRows, reloadedRows;
    std::vector<std::pair<NSIndexPath, NSIndexPath>> movedRows;
    std::vector<SectionChange> insertedSections, deletedSections, reloadedSections;
};

// What a checked batch does to the rows the table had: which rows stay and
// where they go, which go and which come, with their animations.
struct UITableViewBatchPlan {
    // Checks the batch against the row counts before and after it as the
    // platform does: a change outside the rows, a move that clashes with
    // another change, or counts that do not add up throw std::logic_error
    // with the platform's message, before anything on screen changed.
    static UITableViewBatchPlan make(const UITableViewBatch& batch, const std::vector<long>& oldCounts,
        const std::vector<long>& newCounts);

    std::vector<long> counts;
    std::map<long, long> keptSections; // new → old, neither inserted nor reloaded
    // Rows that stay, moved or not: per old section each row's place
    // after the batch, per new section each row's place before it; a
    // row of -1 where there is none. Flat, as a batch on a long table
    // keeps thousands of rows.
    std::vector<std::vector<NSIndexPath>> survivorTo, survivorFrom;
    std::map<NSIndexPath, UITableViewRowAnimation> leaving; // old rows that go
    std::map<NSIndexPath, UITableViewRowAnimation> arriving; // new rows that come

    void addSurvivor(NSIndexPath old, NSIndexPath now);
    std::optional<NSIndexPath> survivor(NSIndexPath old) const;
    std::optional<NSIndexPath> origin(NSIndexPath now) const;
};
