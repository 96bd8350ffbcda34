/*
 * Lists two fixed rows, each with its own icon and title. Tapping a row opens the matching store
 * page through the system.
 */
#include "Classes/Settings/MoreAppsViewController.h"

#include "Classes/Settings/SettingViewController.h"
#include "Classes/Settings/SettingsLinks.h"
#include "Platform/Foundation/NSString.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UITableViewCell.h"

long MoreAppsViewController::tableViewNumberOfRowsInSection(UITableView*, long section) { return section == 0 ? 2 : 0; }

std::shared_ptr<UITableViewCell> MoreAppsViewController::tableViewCellForRowAtIndexPath(UITableView*, NSIndexPath p)
{
    if (p.row == 0)
        return iconRowCell(std::string(SettingViewController::kCellIdentifier), "more_app_glimmerbox", { 9, 7 }, "Glimmerbox");
    return iconRowCell(std::string(SettingViewController::kCellIdentifier), "more_app_ticklet", { 9, 7 }, "Ticklet");
}

void MoreAppsViewController::tableViewDidSelectRowAtIndexPath(UITableView* tableView, std::optional<NSIndexPath> p)
{
    auto row = takeTappedRow(tableView, p, 2);
    // Nothing opens when no row comes back.
    if (!row)
        return;
    // Row 0 is Glimmerbox; any other row opens Ticklet's page.
    const std::string page = *row == 0 ? SettingsLinks::glimmerboxStorePage() : SettingsLinks::tickletStorePage();
    UIApplication::sharedApplication()->openURL(NSStringByAddingPercentEscapes(page));
}
