#include "Classes/MainScreen/ZUMIViewController.h"

// TODO(H11): default lists, data migration and orphan clean-up.
void ZUMIViewController::initTaskList() { }
void ZUMIViewController::processDataCompatibility() { }
void ZUMIViewController::processUnusedData(const std::vector<std::string>&) { }
