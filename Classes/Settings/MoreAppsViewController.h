#pragma once

#include "Classes/Settings/SettingsPage.h"

// The page that leads to the store pages of the maker's two other
// applications.
class MoreAppsViewController : public SettingsTablePage {
public:
    long tableViewNumberOfRowsInSection(UITableView* tableView, long section) override;
    std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(UITableView* tableView, NSIndexPath indexPath) override;
    void tableViewDidSelectRowAtIndexPath(UITableView* tableView, std::optional<NSIndexPath> indexPath) override;
};
