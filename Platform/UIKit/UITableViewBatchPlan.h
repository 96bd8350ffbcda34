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
// where they go, which go and which come, with their animations. It holds
// what the batch names, not a place per row, so a batch that names a few
// rows of a long table costs what it costs on a short one.
struct UITableViewBatchPlan {
    // Checks the batch against the row counts before and after it as the
    // platform does: a change outside the rows, a move that clashes with
    // another change, or counts that do not add up throw std::logic_error
    // with the platform's message, before anything on screen changed.
    static UITableViewBatchPlan make(const UITableViewBatch& batch, const std::vector<long>& oldCounts,
        const std::vector<long>& newCounts);

    // A section that is neither inserted, deleted nor reloaded: its rows
    // that stay keep their order and take the places no inserted or moved
    // row took.
    struct KeptSection {
        long from = 0; // its place before the batch
        std::vector<long> away; // old rows deleted or moved out, ascending
        std::vector<long> taken; // new places of inserted or moved-in rows, ascending
        std::map<long, UITableViewRowAnimation> reloaded; // old row → animation
        // Where an old row that is neither deleted nor moved is after the batch.
        long placeAfter(long oldRow) const;
        // Where a new row that was neither inserted nor moved in was before it.
        long placeBefore(long newRow) const;
    };

    std::vector<long> counts, previousCounts;
    std::map<long, KeptSection> keptSections; // by new section
    std::map<long, long> keptFrom; // old section → new, for kept sections
    // Sections whose rows all go or all come (deleted, inserted or reloaded),
    // but for rows moved out of or into them.
    std::map<long, UITableViewRowAnimation> sectionsLeaving, sectionsArriving;
    std::map<NSIndexPath, NSIndexPath> movedTo, movedFrom;
    std::map<NSIndexPath, UITableViewRowAnimation> rowsLeaving, rowsArriving; // deleted, inserted

    // Where an old row that stays is after the batch (moved or not).
    std::optional<NSIndexPath> survivor(NSIndexPath old) const;
    // Where a new row that stayed was before the batch.
    std::optional<NSIndexPath> origin(NSIndexPath now) const;
    // How an old row that goes (deleted, reloaded, in a section that goes)
    // leaves, and how a new row that comes arrives; nullopt for rows that stay.
    std::optional<UITableViewRowAnimation> leaving(NSIndexPath old) const;
    std::optional<UITableViewRowAnimation> arriving(NSIndexPath now) const;
};
