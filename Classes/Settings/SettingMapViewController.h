#pragma once

#include "Classes/Settings/SettingsPage.h"

// The page that picks the map service the place picker shows: row 0 the
// outside service's map (mapType 0), row 1 the platform's (mapType 1).
class SettingMapViewController : public SettingsTablePage {
public:
    static constexpr long kLabelTag = 1234;

    long tableViewNumberOfRowsInSection(UITableView* tableView, long section) override;
    std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(UITableView* tableView, NSIndexPath indexPath) override;
    void tableViewDidSelectRowAtIndexPath(UITableView* tableView, std::optional<NSIndexPath> indexPath) override;
};
