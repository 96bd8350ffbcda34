/*
 * Remembers Util::getHeight results by row shape. fontIsCurrent runs first on every lookup and
 * empties both sets of heights whenever the shared configuration object, its font name or its font
 * size differs from what was last seen.
 */
#include "Classes/MainScreen/TaskRowHeights.h"

#include "Classes/Core/ConfigureInfo.h"
#include "Classes/Core/Util.h"
#include "Classes/Core/ZUMIModel.h"
#include "Platform/UIKit/UIFont.h"

bool TaskRowHeights::fontIsCurrent()
{
    const auto& info = ConfigureInfo::shareAppConfigureInfo();
    if (!_font || _info != info || _fontSize != info->fontSize() || _fontName != info->fontName()) {
        _info = info;
        _fontName = info->fontName();
        _fontSize = info->fontSize();
        _font = Util::fontForTaskWithSize(0);
        for (Heights& heights : _heights)
            heights = Heights {};
    }
    return _font != nullptr;
}

double TaskRowHeights::heightForTask(const std::shared_ptr<NSManagedObject>& task)
{
    // With no task or no row font, the height is measured each time and nothing is stored.
    if (!task || !fontIsCurrent())
        return Util::getHeight(task);
    bool attachment = false;
    // Any one of the four attachment texts being non-empty is enough: a row with only a drawing
    // uses the second set of heights.
    for (const char* key : { TaskKey::image, TaskKey::sound, TaskKey::map, TaskKey::drawing }) {
        const std::string* text = task->primitiveValueForKey(key).stringPointer();
        if (text && !text->empty()) {
            attachment = true;
            break;
        }
    }
    Heights& heights = _heights[attachment ? 1 : 0];
    const auto measure = [&](std::optional<double>& height) {
        if (!height)
            height = Util::getHeight(task);
        return *height;
    };
    if (!task->primitiveValueForKey(TaskKey::expanded).boolean().value_or(false))
        return measure(heights.collapsed);
    const std::string* content = task->primitiveValueForKey(TaskKey::content).stringPointer();
    if (!content)
        return measure(heights.expandedWithoutText);
    // Two expanded rows with the same text, in the same set, share one measurement.
    if (auto found = heights.expanded.find(*content); found != heights.expanded.end())
        return found->second;
    const double height = Util::getHeight(task);
    heights.expanded.emplace(*content, height);
    return height;
}
