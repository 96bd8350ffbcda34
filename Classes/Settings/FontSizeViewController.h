#pragma once

#include "Classes/Core/TaskFonts.h"
#include "Classes/Settings/SettingsPage.h"

#include <string>
#include <vector>

// The settings page on which the user picks the task text size. Its class
// operations are the offered sizes and the default size of TaskFonts.
class FontSizeViewController : public SettingsTablePage {
public:
    static std::vector<std::string> supported_font_sizes() { return TaskFonts::supportedFontSizes(); }
    static int defaultFontSize() { return TaskFonts::defaultFontSize(); }

    // The sizes offered when the page was made.
    const std::vector<std::string>& font_sizes() const { return _font_sizes; }

    long tableViewNumberOfRowsInSection(UITableView* tableView, long section) override;
    std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(UITableView* tableView, NSIndexPath indexPath) override;
    void tableViewDidSelectRowAtIndexPath(UITableView* tableView, std::optional<NSIndexPath> indexPath) override;

private:
    std::vector<std::string> _font_sizes = supported_font_sizes();
};
