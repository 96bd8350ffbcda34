/*
 * Turns a fetched-results controller's change callbacks into table edits, each with the fade
 * animation. A change whose needed index path is absent is skipped. A move becomes a delete plus
 * an insert. An update refills the visible cell through the caller's Reconfigure instead of
 * reloading the row.
 */
#include "Classes/Core/FetchedResultsTable.h"

namespace FetchedResultsTable {

void applyObjectChange(UITableView& table, NSFetchedResultsChangeType type, std::optional<NSIndexPath> indexPath,
    std::optional<NSIndexPath> newIndexPath, const Reconfigure& reconfigure)
{
    switch (type) {
    case NSFetchedResultsChangeInsert:
        if (newIndexPath)
            table.insertRowsAtIndexPaths({ *newIndexPath }, UITableViewRowAnimation::Fade);
        break;
    case NSFetchedResultsChangeDelete:
        if (indexPath)
            table.deleteRowsAtIndexPaths({ *indexPath }, UITableViewRowAnimation::Fade);
        break;
    case NSFetchedResultsChangeMove:
        if (indexPath)
            table.deleteRowsAtIndexPaths({ *indexPath }, UITableViewRowAnimation::Fade);
        if (newIndexPath)
            table.insertRowsAtIndexPaths({ *newIndexPath }, UITableViewRowAnimation::Fade);
        break;
    case NSFetchedResultsChangeUpdate:
        // Off-screen rows have no cell and are left alone. Without a new path, the old one is
        // used.
        if (indexPath && reconfigure) {
            // The row shows the record now found at the new place.
            if (auto cell = table.cellForRowAtIndexPath(*indexPath))
                reconfigure(*cell, newIndexPath.value_or(*indexPath));
        }
        break;
    }
}

void applySectionChange(UITableView& table, std::size_t sectionIndex, NSFetchedResultsChangeType type)
{
    // Section moves and updates are ignored; only inserts and deletes touch the table.
    if (type == NSFetchedResultsChangeInsert)
        table.insertSections({ long(sectionIndex) }, UITableViewRowAnimation::Fade);
    else if (type == NSFetchedResultsChangeDelete)
        table.deleteSections({ long(sectionIndex) }, UITableViewRowAnimation::Fade);
}

} // namespace FetchedResultsTable
