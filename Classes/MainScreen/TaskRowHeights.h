#pragma once

#include "Platform/CoreData/NSManagedObject.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

class ConfigureInfo;
class UIFont;

// The task columns' row heights (Util::getHeight), remembered: a column asks
// every row's height after each change to its rows. A collapsed row is one
// line high whatever its text, so its height depends only on the row font and
// on whether the row shows an attachment; an expanded row's depends on its
// text too. Everything is measured afresh when the font settings change.
class TaskRowHeights {
public:
    double heightForTask(const std::shared_ptr<NSManagedObject>& task);

private:
    // False when there is no row font to measure with.
    bool fontIsCurrent();

    // Rows without or with an attachment.
    struct Heights {
        std::optional<double> collapsed;
        // Expanded rows by their text; an unset text measures nothing, an
        // empty one a line.
        std::unordered_map<std::string, double> expanded;
        std::optional<double> expandedWithoutText;
    };

    std::shared_ptr<ConfigureInfo> _info;
    std::optional<std::string> _fontName;
    std::int32_t _fontSize = 0;
    std::shared_ptr<UIFont> _font;
    Heights _heights[2];
};
