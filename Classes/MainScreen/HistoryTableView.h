#pragma once

#include "Platform/UIKit/UITableView.h"

#include <memory>

class HistoryTableView;

// Hears every touch that lands on the history table, rows included.
class HistoryTableViewDelegate {
public:
    virtual ~HistoryTableViewDelegate() = default;
    virtual void historyTableView(HistoryTableView* tableView, UIEvent* event) = 0;
};

// The history drawer's table: the base table handles each touch first, then
// the touch delegate hears of it (so that a touch anywhere on the table can
// close what the rows have open).
class HistoryTableView : public UITableView {
public:
    using UITableView::UITableView;

    std::shared_ptr<HistoryTableViewDelegate> touchDelegate() const { return _touchDelegate.lock(); }
    void setTouchDelegate(std::weak_ptr<HistoryTableViewDelegate> delegate) { _touchDelegate = std::move(delegate); }

    void touchesBegan(const UITouchSet& touches, UIEvent* event) override;

private:
    std::weak_ptr<HistoryTableViewDelegate> _touchDelegate;
};
