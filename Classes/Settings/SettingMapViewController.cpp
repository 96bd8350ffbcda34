/*
 * Builds the two rows of the map-type page and saves a tap as the map type. A row's index is its
 * mapType value, so a cell shows the check mark when the saved value equals its row. A tap writes
 * that row, saves, and then moves the check mark.
 */
#include "Classes/Settings/SettingMapViewController.h"

#include "Classes/Core/ConfigureInfo.h"
#include "Platform/UIKit/UILabel.h"
#include "Platform/UIKit/UITableViewCell.h"

namespace {

struct Provider {
    const char* title;
    const char* icon;
};
constexpr Provider kProviders[] = { { "Google Map", "t1_setting_google_map_icon" },
    { "Apple Map", "t1_setting_apple_map_icon" } };

} // namespace

long SettingMapViewController::tableViewNumberOfRowsInSection(UITableView*, long section) { return section == 0 ? 2 : 0; }

std::shared_ptr<UITableViewCell> SettingMapViewController::tableViewCellForRowAtIndexPath(UITableView*, NSIndexPath p)
{
    // Row 0 takes the first provider and any other row takes the second.
    const Provider& provider = kProviders[p.row == 0 ? 0 : 1];
    auto cell = iconRowCell(std::nullopt, provider.icon, { 2, 9 }, provider.title);
    // Each label in the cell is given kLabelTag so that it can be found again by tag.
    for (auto& view : cell->contentView()->subviews())
        if (dynamic_cast<UILabel*>(view.get()))
            view->setTag(kLabelTag);
    const bool checked = ConfigureInfo::shareAppConfigureInfo()->mapType() == std::int32_t(p.row);
    cell->setAccessoryType(checked ? UITableViewCellAccessoryType::Checkmark : UITableViewCellAccessoryType::None);
    return cell;
}

void SettingMapViewController::tableViewDidSelectRowAtIndexPath(UITableView* tableView, std::optional<NSIndexPath> p)
{
    auto row = takeTappedRow(tableView, p, 2);
    if (!row)
        return;
    auto info = ConfigureInfo::shareAppConfigureInfo();
    info->setMapType(std::int32_t(*row));
    info->save();
    moveCheckmarkToRow(*row);
}
