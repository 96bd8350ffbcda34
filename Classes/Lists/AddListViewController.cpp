/*
 * Forwards the form's confirm and close to the weakly held delegate, doing nothing when it is
 * gone.
 */
#include "Classes/Lists/AddListViewController.h"

void AddListViewController::confirm(const std::string& name, const std::string& type)
{
    if (auto d = delegate())
        d->onAddListViewControllerName(this, name, type);
}

void AddListViewController::close()
{
    if (auto d = delegate())
        d->onAddListViewControllerClose(this, true);
}
