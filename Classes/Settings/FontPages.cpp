// The font and font-size pages.

#include "Classes/Core/ConfigureInfo.h"
#include "Classes/Settings/FontSizeViewController.h"
#include "Classes/Settings/FontStyleViewController.h"
#include "Platform/UIKit/UIFont.h"
#include "Platform/UIKit/UILabel.h"
#include "Platform/UIKit/UITableViewCell.h"

#include <cstdlib>

namespace {

// The label frame shared by both pages' rows; its width leaves room for the accessory at the
// right.
constexpr CGRect kLabelFrame { 15, 2, 255, 40 };
constexpr double kLabelFontSize = 17;

// Builds one row of either page: a label in the given font and a checkmark only when `checked`, so
// only the rows matching the stored setting are marked.
std::shared_ptr<UITableViewCell> choiceCell(const std::string& text, std::shared_ptr<UIFont> font, bool checked)
{
    auto cell = std::make_shared<UITableViewCell>(UITableViewCellStyle::Default);
    SettingsTablePage::addLabel(*cell, kLabelFrame, text, std::move(font));
    cell->setAccessoryType(checked ? UITableViewCellAccessoryType::Checkmark : UITableViewCellAccessoryType::None);
    cell->setSelectionStyle(UITableViewCellSelectionStyle::Blue);
    return cell;
}

} // namespace

// ---- Fonts -------------------------------------------------------------------------

long FontStyleViewController::tableViewNumberOfRowsInSection(UITableView*, long section)
{
    // Only section 0 has rows, one per font captured when the page was made.
    return section == 0 ? long(_fonts.size()) : 0;
}

std::shared_ptr<UITableViewCell> FontStyleViewController::tableViewCellForRowAtIndexPath(UITableView*, NSIndexPath p)
{
    // `at` throws for a row outside the list rather than reading past it.
    const FontTableRow& row = _fonts.at(size_t(p.row));
    // A row is checked when its font name equals the stored font name exactly.
    const bool checked = ConfigureInfo::shareAppConfigureInfo()->fontName() == row.font;
    return choiceCell(row.name, UIFont::fontWithName(row.font, kLabelFontSize), checked);
}

void FontStyleViewController::tableViewDidSelectRowAtIndexPath(UITableView* tableView, std::optional<NSIndexPath> p)
{
    // A missing or out-of-range path is ignored, so nothing is saved.
    if (!p || p->row < 0 || size_t(p->row) >= _fonts.size())
        return;
    tableView->deselectRowAtIndexPath(*p, true);
    const FontTableRow& row = _fonts[size_t(p->row)];
    auto info = ConfigureInfo::shareAppConfigureInfo();
    // A Korean font sets its own size before the name is stored; other fonts keep the size the
    // user had.
    if (row.lang == "ko")
        info->setFontSize(kKoreanFontSize);
    info->setFontName(row.font);
    // One save after both setters keeps size and name together; the checkmark moves only
    // afterwards.
    info->save();
    moveCheckmarkToRow(p->row);
}

// ---- Sizes -------------------------------------------------------------------------

long FontSizeViewController::tableViewNumberOfRowsInSection(UITableView*, long section)
{
    return section == 0 ? long(_font_sizes.size()) : 0;
}

std::shared_ptr<UITableViewCell> FontSizeViewController::tableViewCellForRowAtIndexPath(UITableView*, NSIndexPath p)
{
    const std::string& size = _font_sizes.at(size_t(p.row));
    // The size text is parsed with atoi ("36" gives 36) and compared with the stored number; a
    // stored size not offered checks no row.
    const bool checked = std::atoi(size.c_str()) == ConfigureInfo::shareAppConfigureInfo()->fontSize();
    return choiceCell(size, UIFont::fontWithName("HelveticaNeue-Bold", kLabelFontSize), checked);
}

void FontSizeViewController::tableViewDidSelectRowAtIndexPath(UITableView* tableView, std::optional<NSIndexPath> p)
{
    if (!p || p->row < 0 || size_t(p->row) >= _font_sizes.size())
        return;
    tableView->deselectRowAtIndexPath(*p, true);
    auto info = ConfigureInfo::shareAppConfigureInfo();
    // The parsed number is stored, not the text.
    info->setFontSize(std::atoi(_font_sizes[size_t(p->row)].c_str()));
    info->save();
    moveCheckmarkToRow(p->row);
}
