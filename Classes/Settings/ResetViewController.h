#pragma once

#include "Classes/Settings/SettingViewController.h"
#include "Classes/Settings/SettingsPage.h"

// The page that empties all data ("Reset All") or only the history
// ("Reset Completed"), each after a confirmation. It stays open afterwards.
class ResetViewController : public SettingsTablePage {
public:
    explicit ResetViewController(SettingsTasks tasks = {});

    void reset();
    void resetCompleted();

    long tableViewNumberOfRowsInSection(UITableView* tableView, long section) override;
    std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(UITableView* tableView, NSIndexPath indexPath) override;
    void tableViewDidSelectRowAtIndexPath(UITableView* tableView, std::optional<NSIndexPath> indexPath) override;

private:
    SettingsTasks _tasks;
};
