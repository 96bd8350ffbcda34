/*
 * Shows two rows in the first section, Reset All and Reset Completed, and on a tap asks for
 * confirmation in a BlockAlertView before running the matching SettingsTasks action. The tasks are
 * copied into the alert's block, so the action runs from that copy rather than through the page.
 */
#include "Classes/Settings/ResetViewController.h"

#include "Classes/Core/BlockAlertView.h"
#include "Platform/UIKit/UITableViewCell.h"

ResetViewController::ResetViewController(SettingsTasks tasks)
    : _tasks(std::move(tasks))
{
}

// Every section but the first is empty.
long ResetViewController::tableViewNumberOfRowsInSection(UITableView*, long section) { return section == 0 ? 2 : 0; }

std::shared_ptr<UITableViewCell> ResetViewController::tableViewCellForRowAtIndexPath(UITableView*, NSIndexPath p)
{
    if (p.row == 0)
        return iconRowCell(std::string(SettingViewController::kCellIdentifier), "setting_icon_reset_all", { 2, 9 }, "Reset All");
    // Any row other than 0 is drawn as Reset Completed.
    return iconRowCell(std::string(SettingViewController::kCellIdentifier), "setting_icon_reset_history", { 2, 9 },
        "Reset Completed");
}

void ResetViewController::tableViewDidSelectRowAtIndexPath(UITableView* tableView, std::optional<NSIndexPath> p)
{
    // Only rows 0 and 1 are acted on.
    auto row = takeTappedRow(tableView, p, 2);
    if (row == 0)
        reset();
    else if (row == 1)
        resetCompleted();
}

void ResetViewController::reset()
{
    auto alert = BlockAlertView::alertWithTitle("RESET ALL", "Are you really sure ?");
    // Cancel has no action; only YES runs the task.
    alert->setCancelButtonWithTitle("CANCEL", nullptr);
    alert->setDestructiveButtonWithTitle("YES", [tasks = _tasks] { tasks.resetAll(); });
    alert->show();
}

void ResetViewController::resetCompleted()
{
    auto alert = BlockAlertView::alertWithTitle("RESET COMPLETED", "Are you really sure ?");
    alert->setCancelButtonWithTitle("CANCEL", nullptr);
    alert->setDestructiveButtonWithTitle("YES", [tasks = _tasks] { tasks.resetCompleted(); });
    alert->show();
}
