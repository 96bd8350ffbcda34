/*
 * Holds the machinery shared by the settings pages. loadView builds a white, screen-sized root
 * view holding a table that resizes with it. viewDidLoad wires the table to the page and puts the
 * back button in the bar, and the static helpers build the icon and label cells that pages fill
 * in. Two helpers serve single-section choice pages: takeTappedRow turns a tap into a row index,
 * and moveCheckmarkToRow reloads the old and new rows so their cells are rebuilt from the saved
 * choice.
 */
#include "Classes/Settings/SettingsPage.h"

#include "Classes/Core/Util.h"
#include "Platform/UIKit/UIBarButtonItem.h"
#include "Platform/UIKit/UIFont.h"
#include "Platform/UIKit/UIImage.h"
#include "Platform/UIKit/UIImageView.h"
#include "Platform/UIKit/UILabel.h"
#include "Platform/UIKit/UINavigationBar.h"
#include "Platform/UIKit/UINavigationController.h"
#include "Platform/UIKit/UIScreen.h"
#include "Platform/UIKit/UITableViewCell.h"

void SettingsTablePage::loadView()
{
    auto root = std::make_shared<UIView>(UIScreen::mainScreen()->bounds());
    root->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    root->setBackgroundColor(UIColor::whiteColor());
    // tableStyle is virtual, so a subclass picks the style before the table exists.
    _tableView = std::make_shared<UITableView>(root->bounds(), tableStyle());
    _tableView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    _tableView->setRowHeight(kRowHeight);
    root->addSubview(_tableView);
    setView(root);
}

void SettingsTablePage::viewDidLoad()
{
    UIViewController::viewDidLoad();
    _tableView->setDataSource(weakSelf<SettingsTablePage>());
    _tableView->setDelegate(weakSelf<SettingsTablePage>());
    // onBack is virtual, so calling it through this member pointer on the page runs the page's own
    // override.
    navigationItem()->setLeftBarButtonItem(Util::backButtonItemWithTarget(self<SettingsTablePage>(), &SettingsTablePage::onBack));
}

void SettingsTablePage::onBack(NSObject* sender)
{
    if (auto navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}

std::shared_ptr<UILabel> SettingsTablePage::addLabel(
    UITableViewCell& cell, CGRect frame, const std::string& text, std::shared_ptr<UIFont> font)
{
    auto label = std::make_shared<UILabel>(frame);
    label->setBackgroundColor(UIColor::clearColor());
    // A null font keeps the label's default font, as the value labels of the main settings screen
    // use.
    if (font)
        label->setFont(std::move(font));
    label->setText(text);
    cell.contentView()->addSubview(label);
    return label;
}

std::shared_ptr<UIImageView> SettingsTablePage::addIcon(UITableViewCell& cell, const std::string& image, CGPoint origin)
{
    // An image view created from an image takes the image's size; only the origin is changed.
    auto icon = std::make_shared<UIImageView>(UIImage::imageNamed(image));
    CGRect frame = icon->frame();
    frame.origin = origin;
    icon->setFrame(frame);
    cell.contentView()->addSubview(icon);
    return icon;
}

std::optional<long> SettingsTablePage::takeTappedRow(UITableView* tableView, std::optional<NSIndexPath> p, long rowCount)
{
    if (!p)
        return std::nullopt;
    tableView->deselectRowAtIndexPath(*p, true);
    // The row was deselected before this check. A row outside section 0 or beyond rowCount gives
    // nullopt.
    if (p->section != 0 || p->row < 0 || p->row >= rowCount)
        return std::nullopt;
    return p->row;
}

void SettingsTablePage::moveCheckmarkToRow(long chosenRow)
{
    const long rows = _tableView->numberOfRowsInSection(0);
    if (rows <= 0)
        return;
    // The search starts from the last row as a fallback. If no visible cell shows a check mark
    // (cellForRowAtIndexPath answers null for off-screen rows), the last row is reloaded. Example:
    // with 2 rows, row 1 marked and row 0 chosen, rows 1 and 0 reload; choosing row 1 again
    // reloads nothing.
    long marked = rows - 1;
    for (long row = 0; row < rows; ++row) {
        auto cell = _tableView->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(row, 0));
        if (cell && cell->accessoryType() == UITableViewCellAccessoryType::Checkmark) {
            marked = row;
            break;
        }
    }
    if (marked == chosenRow)
        return;
    _tableView->reloadRowsAtIndexPaths(
        { NSIndexPath::indexPathForRow(marked, 0), NSIndexPath::indexPathForRow(chosenRow, 0) },
        UITableViewRowAnimation::Fade);
}

std::shared_ptr<UITableViewCell> SettingsTablePage::iconRowCell(const std::optional<std::string>& reuseIdentifier,
    const std::string& icon, CGPoint iconOrigin, const std::string& title)
{
    auto cell = std::make_shared<UITableViewCell>(UITableViewCellStyle::Default, reuseIdentifier);
    cell->setSelectionStyle(UITableViewCellSelectionStyle::Blue);
    addIcon(*cell, icon, iconOrigin);
    addLabel(*cell, CGRect { 52, 2, 160, 40 }, title, UIFont::fontWithName("HelveticaNeue-Bold", 17));
    return cell;
}
