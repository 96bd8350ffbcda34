#include "Classes/Lists/RenameListViewController.h"

#include "Classes/Core/Util.h"
#include "Classes/Core/ZUMIModel.h"
#include "Platform/Foundation/NSRunLoop.h"
#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UITextField.h"

void RenameListViewController::confirm(const std::string& name, const std::string& type)
{
    if (auto d = delegate())
        d->onRenameListViewControllerName(this, name, type);
}

void RenameListViewController::close()
{
    if (auto d = delegate())
        d->onRenameListViewControllerClose(this, true);
}

void RenameListViewController::presetForm()
{
    if (!_taskList)
        return;
    const auto type = _taskList->stringValue(TaskListKey::type);
    const auto kinds = Util::taskListArray();
    for (size_t k = 0; type && k < kinds.size() && k < kindButtons().size(); ++k) {
        if (kinds[k].type != *type)
            continue;
        // Once the screen stands: the strip scrolls (and the arrow walks) to
        // the list's kind as though its button had been tapped.
        auto button = kindButtons()[k];
        auto screen = self<RenameListViewController>();
        dispatch_after(dispatch_time(DISPATCH_TIME_NOW, std::int64_t(kPresetDelay * NSEC_PER_SEC)),
            dispatch_get_main_queue(), [screen, button] { screen->onSelectList(button.get()); });
        break;
    }
    tf_name()->setText(_taskList->stringValue(TaskListKey::name).value_or(""));
}
