#include "Classes/Lists/RenameListViewController.h"

#include "Classes/Core/Util.h"
#include "Classes/Core/ZUMIModel.h"
#include "Platform/Foundation/NSRunLoop.h"
#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UITextField.h"

void RenameListViewController::confirm(const std::string& name, const std::string& type)
{
    // Until the list's kind has been brought under the arrow the strip still
    // stands on the first kind; a confirm then keeps the list's own kind
    // unless another one has been chosen meanwhile.
    std::string chosen = type;
    if (_presetPending && selectedKindIndex() == 0 && _taskList)
        chosen = _taskList->stringValue(TaskListKey::type).value_or(type);
    if (auto d = delegate())
        d->onRenameListViewControllerName(this, name, chosen);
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
        _presetPending = true;
        dispatch_after(dispatch_time(DISPATCH_TIME_NOW, std::int64_t(kPresetDelay * NSEC_PER_SEC)),
            dispatch_get_main_queue(), [screen, button] {
                screen->_presetPending = false;
                screen->onSelectList(button.get());
            });
        break;
    }
    tf_name()->setText(_taskList->stringValue(TaskListKey::name).value_or(""));
}
