/*
 * Hands each starting touch to the table first, and only then to a living touch delegate.
 */
#include "Classes/MainScreen/HistoryTableView.h"

void HistoryTableView::touchesBegan(const UITouchSet& touches, UIEvent* event)
{
    auto keepAlive = self<HistoryTableView>();
    UITableView::touchesBegan(touches, event);
    if (auto delegate = touchDelegate())
        delegate->historyTableView(this, event);
}
