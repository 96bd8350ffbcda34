#pragma once

#include "Platform/CoreData/NSFetchedResultsController.h"
#include "Platform/UIKit/UITableView.h"

#include <functional>
#include <optional>

// How the application's tables follow their fetched-results controllers:
// inside the controller's begin/end of changes, every row and section change
// is applied with the fade animation as it comes.
namespace FetchedResultsTable {

// Refills a visible row in place for an updated object (at its new place).
using Reconfigure = std::function<void(UITableViewCell& cell, NSIndexPath indexPath)>;

void applyObjectChange(UITableView& table, NSFetchedResultsChangeType type, std::optional<NSIndexPath> indexPath,
    std::optional<NSIndexPath> newIndexPath, const Reconfigure& reconfigure);
void applySectionChange(UITableView& table, std::size_t sectionIndex, NSFetchedResultsChangeType type);

} // namespace FetchedResultsTable
