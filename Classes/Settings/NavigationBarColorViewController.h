#pragma once

#include "Classes/Settings/SettingsPage.h"

#include <functional>
#include <optional>
#include <string>

// The colour-theme page: five themes of the main screen's header. The
// first is always open; each of the others is unlocked once by a social
// action of its own, which also selects it. A change of theme is saved and
// then announced with "UpdateNavBarChangedNotification".
class NavigationBarColorViewController : public SettingsTablePage {
public:
    using Block = std::function<void()>;

    static constexpr long kThemeCount = 5;
    static constexpr const char* kLockIcon = "t1_setting_nav_color_lock_icon";

    // The unlock key of a row ("" for the open row and any other number),
    // the stored name of a row, and the row of the current theme.
    static std::string nameForIndex(long row);
    static std::string nameWithIndexPath(NSIndexPath indexPath);
    static std::optional<NSIndexPath> indexPathWithSelect();

    long tableViewNumberOfRowsInSection(UITableView* tableView, long section) override;
    std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(UITableView* tableView, NSIndexPath indexPath) override;
    void tableViewDidSelectRowAtIndexPath(UITableView* tableView, std::optional<NSIndexPath> indexPath) override;

    // The unlock actions: each calls done or cancel (or, where the share
    // dialog cannot be shown at all, neither).
    void fblikeWithDone(Block done, Block cancel);
    void fbshareWithDone(Block done, Block cancel);
    void tweetWithDone(Block done, Block cancel);
    void rateWithDone(Block done, Block cancel);

private:
    // The name a row is shown by.
    static std::string displayNameForIndex(long row);
    static bool isUnlocked(long row);

    enum class ThemeChoice { Select, Unlock };
    // Stores the row's theme (unlocking it first where asked) and announces
    // it; the page, when there is one, shows the change.
    static void chooseRow(NavigationBarColorViewController* page, long row, ThemeChoice choice);
};
