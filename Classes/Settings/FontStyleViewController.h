#pragma once

#include "Classes/Core/TaskFonts.h"
#include "Classes/Settings/SettingsPage.h"

#include <optional>
#include <string>
#include <vector>

// The settings page on which the user picks the task font, each row shown
// in its own font. Its class operations are the offered fonts and the
// default font of TaskFonts.
class FontStyleViewController : public SettingsTablePage {
public:
    static std::vector<FontTableRow> supported_fonts() { return TaskFonts::supportedFonts(); }
    static std::string nameWithFontName(const std::string& fontName) { return TaskFonts::nameWithFontName(fontName); }
    static std::optional<std::string> defaultFontNameWithOutSize(int* outSize)
    {
        return TaskFonts::defaultFontNameWithOutSize(outSize);
    }

    // A Korean font brings its own size.
    static constexpr int kKoreanFontSize = 29;

    // The fonts offered when the page was made.
    const std::vector<FontTableRow>& fonts() const { return _fonts; }

    long tableViewNumberOfRowsInSection(UITableView* tableView, long section) override;
    std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(UITableView* tableView, NSIndexPath indexPath) override;
    void tableViewDidSelectRowAtIndexPath(UITableView* tableView, std::optional<NSIndexPath> indexPath) override;

private:
    std::vector<FontTableRow> _fonts = supported_fonts();
};
