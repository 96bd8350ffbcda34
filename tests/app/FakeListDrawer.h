#pragma once

#include "Classes/MainScreen/ZUMIViewController.h"

#include <string>
#include <vector>

// Stands in for the lists column: remembers which rows it was told to redraw
// ("<all>" for every row).
class FakeListDrawer : public ListDrawerController {
public:
    void updateWithTaskList(const std::shared_ptr<NSManagedObject>& taskList) override
    {
        updates.push_back(taskList ? taskList->stringValue("name").value_or("?") : "<all>");
    }
    void selectWithTaskList(const std::shared_ptr<NSManagedObject>&, bool) override { }

    std::vector<std::string> updates;
};
