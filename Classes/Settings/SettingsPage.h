#pragma once

#include "Platform/Foundation/NSIndexPath.h"
#include "Platform/Render/CGGeometry.h"
#include "Platform/UIKit/UITableView.h"
#include "Platform/UIKit/UIViewController.h"

#include <memory>
#include <optional>
#include <string>

class UIImageView;
class UILabel;
class UIFont;
class UITableViewCell;

// A settings page that wants to be refreshed each time it is about to be
// shown (first show and every return to it); the shared navigation delegate
// sends it update.
class SettingsPageUpdating {
public:
    virtual ~SettingsPageUpdating() = default;
    virtual void update() = 0;
};

// A page of the settings navigation controller: a table filling the page,
// rows 44 points high, the themed back button on the left of the bar
// (onBack: pops the page).
class SettingsTablePage : public UIViewController, public UITableViewDataSource, public UITableViewDelegate {
public:
    const std::shared_ptr<UITableView>& tableView() const { return _tableView; }

    void loadView() override;
    void viewDidLoad() override;
    virtual void onBack(NSObject* sender);

    double tableViewHeightForRowAtIndexPath(UITableView* tableView, NSIndexPath indexPath) override { return kRowHeight; }

    // A label on a clear background added to the cell's content.
    static std::shared_ptr<UILabel> addLabel(UITableViewCell& cell, CGRect frame, const std::string& text,
        std::shared_ptr<UIFont> font);
    // An image view of the image's own size at `origin`.
    static std::shared_ptr<UIImageView> addIcon(UITableViewCell& cell, const std::string& image, CGPoint origin);

    // A row of the two-row pages: the icon of its own size at `iconOrigin`
    // and the title at (52, 2, 160, 40) in "HelveticaNeue-Bold" 17, blue
    // selection.
    static std::shared_ptr<UITableViewCell> iconRowCell(const std::optional<std::string>& reuseIdentifier,
        const std::string& icon, CGPoint iconOrigin, const std::string& title);

protected:
    virtual UITableViewStyle tableStyle() const { return UITableViewStyle::Plain; }
    // The check mark moves to the chosen row: the first row (by index) whose
    // cell now shows one, else the last row, is reloaded with the chosen one
    // unless it is the chosen one itself.
    void moveCheckmarkToRow(long chosenRow);
    // A tap on a page of one section of `rowCount` rows: the row is
    // deselected, animated, and its index answered when it lies in that
    // section.
    static std::optional<long> takeTappedRow(UITableView* tableView, std::optional<NSIndexPath> p, long rowCount);

    std::shared_ptr<UITableView> _tableView;
private:
    static constexpr double kRowHeight = 44;
};
