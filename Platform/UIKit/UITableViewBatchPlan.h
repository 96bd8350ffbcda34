#pragma once

#include "Platform/Foundation/NSIndexPath.h"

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
// rows of a long table costs what it costs on a short one. Everything is
// kept in sorted vectors: a batch of n changes costs a sort of n, and each
// question about a row a few bisections.
struct UITableViewBatchPlan {
    using RowChange = UITableViewBatch::RowChange;
    using Move = std::pair<NSIndexPath, NSIndexPath>;

    // Checks the batch against the row counts before and after it as the
    // platform does: a change outside the rows, a move that clashes with
    // another change, or counts that do not add up throw std::logic_error
    // with the platform's message, before anything on screen changed. A row
    // named twice for one kind of change counts once, with the animation it
    // was named with last.
    static UITableViewBatchPlan make(const UITableViewBatch& batch, const std::vector<long>& oldCounts,
        const std::vector<long>& newCounts);

    // A section that is neither inserted, deleted nor reloaded: its rows
    // that stay keep their order and take the places no inserted or moved
    // row took.
    struct KeptSection {
        long from = 0; // its place before the batch
        long to = 0; // and after it
        std::vector<long> away; // old rows deleted or moved out, ascending
        std::vector<long> taken; // new places of inserted or moved-in rows, ascending
        std::vector<std::pair<long, UITableViewRowAnimation>> reloaded; // by old row, ascending
        // Where an old row that is neither deleted nor moved is after the batch.
        long placeAfter(long oldRow) const;
        // Where a new row that was neither inserted nor moved in was before it.
        long placeBefore(long newRow) const;
        std::optional<UITableViewRowAnimation> reloadOf(long oldRow) const;
    };

    std::vector<long> counts, previousCounts;
    // In section order, which is the same before and after the batch.
    std::vector<KeptSection> keptSections;
    // The kept section at a new place, or from an old one; null for any
    // other section.
    const KeptSection* keptAt(long newSection) const;
    // By old and by new section: how the rows of a section that goes
    // (deleted or reloaded) or comes (inserted or reloaded) go or come, but
    // for rows moved out of or into it.
    std::vector<std::optional<UITableViewRowAnimation>> sectionsLeaving, sectionsArriving;
    std::vector<Move> movedTo; // old → new, by old
    std::vector<Move> movedFrom; // new → old, by new
    std::vector<RowChange> rowsLeaving, rowsArriving; // deleted, inserted; by index path

    // Where an old row that stays is after the batch (moved or not).
    std::optional<NSIndexPath> survivor(NSIndexPath old) const;
    // Where a new row that stayed was before the batch.
    std::optional<NSIndexPath> origin(NSIndexPath now) const;
    // How an old row that goes (deleted, reloaded, in a section that goes)
    // leaves, and how a new row that comes arrives; nullopt for rows that stay.
    std::optional<UITableViewRowAnimation> leaving(NSIndexPath old) const;
    std::optional<UITableViewRowAnimation> arriving(NSIndexPath now) const;

    // Index into keptSections by new and by old section; -1 for none.
    std::vector<long> keptIndexByNew, keptIndexByOld;
private:
    const KeptSection* keptFrom(long oldSection) const;
};
