/*
 * Drives the lists column, built from three parts. A fetched-results controller over every task
 * list sorted by `order` feeds a one-section table, and each cell holds a kind-picture button and
 * a caption label. Tapping a picture, ending a scroll or finishing an edit calls selectWithIndex,
 * which uses ListSlotMove to scroll the table and step the arrow, then reports the list to the
 * delegate. Store changes reach the table between beginUpdates and endUpdates. A long press opens
 * the edit bar over the parent; while it is open, other rows are dimmed and the add button is
 * gone. Renames, deletes and moves save through saveEdit, which rolls back on failure.
 */
#include "Classes/Lists/ListTableViewController.h"

#include "Classes/Core/BlockAlertView.h"
#include "Classes/Core/CCFoundation.h"
#include "Classes/Core/ConfigureInfo.h"
#include "Classes/Core/CoreObjectMgr.h"
#include "Classes/Core/FetchedResultsTable.h"
#include "Classes/Core/ScreenKit.h"
#include "Classes/Core/UIViewControllerPopup.h"
#include "Classes/Core/Util.h"
#include "Classes/Core/ZUMIModel.h"
#include "Platform/CoreData/NSFetchRequest.h"
#include "Platform/CoreData/NSSortDescriptor.h"
#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UIFont.h"
#include "Platform/UIKit/UIImage.h"
#include "Platform/UIKit/UIImageView.h"
#include "Platform/UIKit/UILabel.h"
#include "Platform/UIKit/UILongPressGestureRecognizer.h"

#include <cmath>
#include <cstdlib>
#include <map>

namespace {

constexpr double kColumnWidth = 160;
// The column's own height before the main screen sizes it: its content
// height under a 20-pt status bar.
constexpr double kColumnHeight = 416;
constexpr double kButtonX = 15;
constexpr double kAddButtonInset = 15;
// The footer's least height; footerHeight adds the leftover part of a row on top of it.
constexpr double kFooterBase = 154;
constexpr const char* kCaptionFontName = "Futura-CondensedMedium";
constexpr double kCaptionFontSize = 14;

// The column's own picture of each list kind (normal, then highlighted); a
// type not in the table shows none.
const std::map<std::string, std::pair<const char*, const char*>>& kindPictures()
{
    // Built once, on the first call. The keys are the lists' `type` strings; the pairs hold the
    // image names for the normal and highlighted button states.
    static const std::map<std::string, std::pair<const char*, const char*>> pictures = {
        { "SEARCH", { "t1_list_search", "t1_list_search_over" } },
        { "REMINDER", { "t1_0_list_default", "t1_0_list_default_over" } },
        { "IDEA", { "t1_1_list_idea", "t1_1_list_idea_over" } },
        { "WORK", { "t1_2_list_work", "t1_2_list_work_over" } },
        { "TOBUY", { "t1_3_list_tobuy", "t1_3_list_tobuy_over" } },
        { "HOUSEHOLD", { "t1_4_list_household", "t1_4_list_household_over" } },
        { "SCHOOL", { "t1_5_list_school", "t1_5_list_school_over" } },
        { "TRAVEL", { "t1_6_list_travel", "t1_6_list_travel_over" } },
        { "TOLISTEN", { "t1_7_list_tolisten", "t1_7_list_tolisten_over" } },
        { "TOREAD", { "t1_8_list_toread", "t1_8_list_toread_over" } },
        { "SPORT", { "t1_list_sport", "t1_list_sport_over" } },
        { "PHOTOIDEA", { "t1_list_photo_idea", "t1_list_photo_idea_over" } },
        { "BASIC_A", { "t1_9_basic_a", "t1_9_basic_a_over" } },
        { "BASIC_B", { "t1_10_basic_b", "t1_10_basic_b_over" } },
        { "BASIC_C", { "t1_11_basic_c", "t1_11_basic_c_over" } },
        { "BASIC_D", { "t1_12_basic_d", "t1_12_basic_d_over" } },
        { "BASIC_E", { "t1_13_basic_e", "t1_13_basic_e_over" } },
        { "BASIC_F", { "t1_14_basic_f", "t1_14_basic_f_over" } },
        { "BASIC_G", { "t1_15_basic_g", "t1_15_basic_g_over" } },
        { "BASIC_H", { "t1_16_basic_h", "t1_16_basic_h_over" } },
        { "BASIC_GREEN", { "t1_list_basic_green", "t1_list_basic_green_over" } },
        { "BASIC_RED", { "t1_list_basic_red", "t1_list_basic_red_over" } },
    };
    return pictures;
}

// Every task list sorted by `order`. The column's controller, the first-rows check in viewDidLoad
// and moveEditedList all use it, so they all see the same sequence.
NSFetchRequest listsByOrder(bool ascending)
{
    NSFetchRequest request(Entity::TaskList);
    request.setSortDescriptors({ NSSortDescriptor::sortDescriptorWithKey(TaskListKey::order, ascending) });
    return request;
}

// The row a list button stands in, kept on the button.
std::optional<long> rowOfButton(const NSObject* sender)
{
    // A null sender, or a button with no index path kept on it, gives no row.
    if (!sender)
        return std::nullopt;
    auto kept = associativeObjectForKey(*sender, ListTableViewController::kListButtonKey);
    // updateCell keeps an NSIndexPath under kListButtonKey. A value of any other type gives
    // nullopt.
    if (auto* indexPath = std::any_cast<NSIndexPath>(&kept))
        return indexPath->row;
    return std::nullopt;
}

} // namespace

ListTableViewController::ListTableViewController() = default;

ListTableViewController::~ListTableViewController()
{
    // Clears the controller's delegate so that no change report reaches a destroyed column. The
    // column is also removed as an observer of every notification.
    if (_fetchedResultsController)
        _fetchedResultsController->setDelegate({});
    NSNotificationCenter::defaultCenter().removeObserver(this);
}

void ListTableViewController::loadView()
{
    auto root = std::make_shared<UIView>(CGRectMake(0, 0, kColumnWidth, kColumnHeight));
    root->setBackgroundColor(UIColor::clearColor());
    _tableView = std::make_shared<UITableView>(root->bounds(), UITableViewStyle::Plain);
    _tableView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    _tableView->setBackgroundColor(UIColor::clearColor());
    _tableView->setSeparatorStyle(UITableViewCellSeparatorStyle::None);
    _tableView->setShowsVerticalScrollIndicator(false);
    // Every row has the same height. The slot arithmetic in selectWithIndex, the scroll snapping
    // and footerHeight all depend on this.
    _tableView->setRowHeight(kRowHeight);
    // The table holds its data source and delegate weakly, so it never keeps the column alive.
    // self<> needs the column to be owned by a shared_ptr at this point.
    auto me = self<ListTableViewController>();
    _tableView->setDataSource(std::weak_ptr<UITableViewDataSource>(me));
    _tableView->setDelegate(std::weak_ptr<UITableViewDelegate>(me));
    root->addSubview(_tableView);

    auto arrow = UIImage::imageNamed("t1_list_arrow");
    _iv_arrow = std::make_shared<UIImageView>(arrow);
    // When the image is missing, a 12×26 size is used, so the arrow's frame still sits against the
    // right edge.
    const CGSize arrowSize = arrow ? arrow->size() : CGSizeMake(12, 26);
    // Slot 0 of the arrow is at kArrowTop. Slot n is n·kRowHeight lower (see selectWithIndex).
    _iv_arrow->setFrame(CGRectMake(kColumnWidth - arrowSize.width, kArrowTop, arrowSize.width, arrowSize.height));
    // Touches pass through the arrow to the rows under it.
    _iv_arrow->setUserInteractionEnabled(false);
    root->addSubview(_iv_arrow);
    setView(root);
}

void ListTableViewController::viewDidLoad()
{
    UIViewController::viewDidLoad();
    NSError error;
    // A failed fetch stops the app; the column cannot work without its lists.
    if (!fetchedResultsController()->performFetch(&error))
        fatalStoreError("the lists cannot be fetched: " + error.localizedDescription());
    if (!_managedObjectContext)
        return;
    // The column starts on the first list below the all-tasks list.
    auto request = listsByOrder(true);
    // Only the first two lists are needed. Row 1 is chosen only when a second list exists and the
    // first is the search list; otherwise row 0 is chosen, and with no lists at all reportList
    // finds nothing.
    request.setFetchLimit(2);
    auto first = _managedObjectContext->executeFetchRequest(request);
    long row = 0;
    if (first && first->size() == 2 && first->front()->stringValue(TaskListKey::type) == ListType::Search)
        row = 1;
    selectWithIndex(row, false);
}

std::shared_ptr<NSFetchedResultsController> ListTableViewController::fetchedResultsController()
{
    // Created lazily, with whatever context is set at that moment, so setManagedObjectContext must
    // be called before the first use.
    if (!_fetchedResultsController) {
        _fetchedResultsController = NSFetchedResultsController::make(listsByOrder(true), _managedObjectContext);
        _fetchedResultsController->setDelegate(weakSelf<ListTableViewController>());
    }
    return _fetchedResultsController;
}

std::shared_ptr<NSManagedObject> ListTableViewController::listAtRow(long row)
{
    const auto& lists = fetchedResultsController()->fetchedObjects();
    // Any row outside the fetched lists, negative ones included, gives nullptr.
    return row >= 0 && size_t(row) < lists.size() ? lists[size_t(row)] : nullptr;
}

std::optional<long> ListTableViewController::rowOfList(const std::shared_ptr<NSManagedObject>& taskList)
{
    if (!taskList)
        return std::nullopt;
    const auto& lists = fetchedResultsController()->fetchedObjects();
    // Lists are matched by objectID with a linear scan over the fetched rows.
    for (size_t row = 0; row < lists.size(); ++row)
        if (lists[row]->objectID() == taskList->objectID())
            return long(row);
    return std::nullopt;
}

// ---- Called by the main screen ------------------------------------------------------

void ListTableViewController::updateWithTaskList(const std::shared_ptr<NSManagedObject>& taskList)
{
    // Does nothing before loadView has built the table.
    if (!_tableView)
        return;
    if (!taskList) {
        _tableView->reloadData();
        return;
    }
    // A list that is not in the column is ignored.
    if (auto row = rowOfList(taskList))
        _tableView->reloadRowsAtIndexPaths({ NSIndexPath::indexPathForRow(*row, 0) }, UITableViewRowAnimation::Fade);
}

void ListTableViewController::selectWithTaskList(const std::shared_ptr<NSManagedObject>& taskList, bool scroll)
{
    if (auto row = rowOfList(taskList))
        selectWithIndex(*row, scroll);
}

ListSlotMove ListTableViewController::selectionMove(
    long index, double offsetY, long indexArrow, double contentHeight, double frameHeight)
{
    // The row whose top part is under the arrow counts as there already.
    if (long(offsetY / kRowHeight) + indexArrow == index)
        return {};
    return ListSlotMove::toward(index, offsetY, indexArrow, contentHeight, frameHeight, kRowHeight);
}

void ListTableViewController::selectWithIndex(long index, bool scroll)
{
    if (index < 0 || !_tableView)
        return;
    _tableView->numberOfRowsInSection(0); // the content size follows the rows
    // Works from the live offset, content height and frame height, so the move depends on where
    // the table sits right now.
    const auto move = selectionMove(index, _tableView->contentOffset().y, _indexArrow,
        _tableView->contentSize().height, _tableView->frame().size.height);
    if (move.offset)
        _tableView->setContentOffset(CGPointMake(_tableView->contentOffset().x, *move.offset), true);
    if (move.arrowStep != 0) {
        // _indexArrow changes at once, before the animation ends, so a selection made during the
        // animation starts from the new slot.
        _indexArrow += move.arrowStep;
        auto arrow = _iv_arrow;
        // Example: slot 2 gives y = 2·102 + 85 = 289.
        const double arrowY = double(_indexArrow) * kRowHeight + kArrowTop;
        // AllowUserInteraction keeps the rows tappable while the arrow moves.
        UIView::animateWithDuration(kAnimationDuration, 0,
            UIViewAnimationOptionCurveEaseOut | UIViewAnimationOptionAllowUserInteraction,
            [arrow, arrowY] {
                CGRect frame = arrow->frame();
                frame.origin.y = arrowY;
                arrow->setFrame(frame);
            },
            nullptr);
    }
    // The list is reported even when nothing moved. An index past the last row has no list, so
    // nothing is reported for it.
    reportList(index, scroll);
}

void ListTableViewController::reportList(long row, bool scroll)
{
    auto list = listAtRow(row);
    if (!list)
        return;
    // Keeps the column alive through the delegate call, in case the delegate drops its last strong
    // reference.
    auto keepAlive = self<ListTableViewController>();
    if (auto d = delegate())
        d->onListTableViewControllerSelectTaskList(this, list, scroll);
}

// ---- Actions ----------------------------------------------------------------------------

void ListTableViewController::onSelectList(NSObject* sender)
{
    // A sender with no stored index path is ignored.
    if (auto row = rowOfButton(sender))
        selectWithIndex(*row, true);
}

void ListTableViewController::onLongPressGesture(UIGestureRecognizer* recognizer)
{
    // The recognizer goes on reporting (changed, ended) while the bar it
    // opened stands; those reports are not new holds.
    if (_listEditController || !recognizer)
        return;
    auto button = recognizer->view();
    auto row = rowOfButton(button.get());
    auto list = row ? listAtRow(*row) : nullptr;
    if (!list)
        return;
    auto keepAlive = self<ListTableViewController>();
    // The held list becomes the selection before the bar opens, without asking the delegate to
    // scroll.
    selectWithIndex(*row, false);
    if (auto d = delegate())
        d->resignSearchBar();

    auto bar = std::make_shared<ListEditViewController>();
    bar->setDelegate(std::weak_ptr<ListEditViewControllerDelegate>(keepAlive));
    bar->setTaskList(list);
    setAnimationDuration(*bar, kAnimationDuration);
    // Both fields are set together. _listEditController blocks further holds; _taskList_edit dims
    // the other rows and hides the add button once the section is reloaded below.
    _listEditController = bar;
    _taskList_edit = list;
    // The bar is shown over the parent (the main screen); without a parent it is not shown.
    if (auto parent = parentViewController())
        showViewController(*parent, bar, false, nullptr);
    // The arrow is hidden while editing. onListEditViewControllerWillDone brings it back.
    fadeArrowTo(0);
    // The reload makes updateCell dim the other rows and rebuilds the footer without the add
    // button.
    _tableView->reloadSections({ 0 }, UITableViewRowAnimation::Fade);
}

void ListTableViewController::fadeArrowTo(double alpha)
{
    // The view is captured by value, so the animation block does not touch `this`.
    auto arrow = _iv_arrow;
    UIView::animateWithDuration(kAnimationDuration, [arrow, alpha] { arrow->setAlpha(alpha); });
}

void ListTableViewController::onAddList(NSObject*)
{
    // Presented modally. Its Close and Name callbacks both dismiss it.
    auto screen = std::make_shared<AddListViewController>();
    screen->setDelegate(std::weak_ptr<AddListViewControllerDelegate>(self<ListTableViewController>()));
    presentViewController(screen, true, nullptr);
}

// ---- Table ---------------------------------------------------------------------------------

long ListTableViewController::tableViewNumberOfRowsInSection(UITableView*, long section)
{
    auto sections = fetchedResultsController()->sections();
    // A section out of range has 0 rows.
    return section >= 0 && size_t(section) < sections.size() ? long(sections[size_t(section)].numberOfObjects) : 0;
}

std::shared_ptr<UITableViewCell> ListTableViewController::tableViewCellForRowAtIndexPath(
    UITableView* tableView, NSIndexPath indexPath)
{
    // A reused cell keeps its button and label. Only a new cell builds them, and updateCell finds
    // them again by tag.
    auto cell = tableView->dequeueReusableCellWithIdentifier(kCellIdentifier);
    if (!cell) {
        cell = std::make_shared<UITableViewCell>(UITableViewCellStyle::Default, std::string(kCellIdentifier));
        cell->setBackgroundView(std::make_shared<UIView>());
        cell->setBackgroundColor(UIColor::clearColor());
        cell->setSelectionStyle(UITableViewCellSelectionStyle::None);
        auto me = self<ListTableViewController>();
        auto button = UIButton::buttonWithType(UIButtonType::Custom);
        button->setTag(kButtonTag);
        button->setBackgroundColor(UIColor::clearColor());
        // The target and the long press are attached once per cell. Both read the row from the
        // index path kept on the button at event time, so when a cell is reused only that path
        // needs rewriting.
        button->addTarget(me, &ListTableViewController::onSelectList, UIControlEventTouchUpInside);
        auto hold = std::make_shared<UILongPressGestureRecognizer>();
        hold->addTarget(me, &ListTableViewController::onLongPressGesture);
        button->addGestureRecognizer(hold);
        cell->contentView()->addSubview(button);

        // The caption sits under the picture, across the cell's width.
        auto label = std::make_shared<UILabel>(CGRectMake(15, 79, 130, 18));
        label->setTag(kLabelTag);
        label->setBackgroundColor(UIColor::clearColor());
        label->setTextAlignment(NSTextAlignmentCenter);
        label->setTextColor(UIColor::colorWithRed(173 / 255.0, 173 / 255.0, 173 / 255.0, 1));
        label->setFont(UIFont::fontWithName(kCaptionFontName, kCaptionFontSize));
        cell->contentView()->addSubview(label);
    }
    // updateCell fills new and reused cells alike.
    updateCell(cell.get(), indexPath);
    return cell;
}

std::string ListTableViewController::captionForList(const std::shared_ptr<NSManagedObject>& taskList)
{
    if (!taskList)
        return {};
    // A missing name becomes the empty string.
    const std::string name = taskList->stringValue(TaskListKey::name).value_or("");
    // The search list never shows a count, and no list does when the setting is off.
    if (taskList->stringValue(TaskListKey::type) == ListType::Search
        || !ConfigureInfo::shareAppConfigureInfo()->isShowNumberOfTasks())
        return name;
    auto d = delegate();
    // The count is today's plus unsolved tasks; with no delegate it is 0. Example: "Work" with 2 +
    // 1 gives "Work (3)", while a count of 0 leaves just "Work".
    const long count = d ? d->todayTaskCountWithList(taskList) + d->unsolvedTaskCountWithList(taskList) : 0;
    return count != 0 ? name + " (" + std::to_string(count) + ")" : name;
}

void ListTableViewController::updateCell(UITableViewCell* cell, NSIndexPath indexPath)
{
    auto list = listAtRow(indexPath.row);
    // A null cell, or a row past the fetched lists, leaves the cell as it is.
    if (!cell || !list)
        return;
    auto button = std::dynamic_pointer_cast<UIButton>(cell->contentView()->viewWithTag(kButtonTag));
    auto label = std::dynamic_pointer_cast<UILabel>(cell->contentView()->viewWithTag(kLabelTag));
    if (!button || !label)
        return;
    const auto type = list->stringValue(TaskListKey::type).value_or("");
    auto found = kindPictures().find(type);
    // A type not in the table gives no images, and the frame below then makes the button
    // zero-sized.
    auto image = found != kindPictures().end() ? UIImage::imageNamed(found->second.first) : nullptr;
    button->setImage(image, UIControlStateNormal);
    button->setImage(found != kindPictures().end() ? UIImage::imageNamed(found->second.second) : nullptr,
        UIControlStateHighlighted);
    const CGSize size = image ? image->size() : CGSizeZero;
    button->setFrame(CGRectMake(kButtonX, 0, size.width, size.height));
    // The path is rewritten on every fill, so a reused cell's button always names its current row.
    setAssociativeObject(*button, indexPath, kListButtonKey);

    const std::string caption = captionForList(list);
    label->setText(caption);
    // The caption, count included, is also the button's accessibility label.
    button->setAccessibilityLabel(caption);

    // While a list is being edited, every other row is drawn at 0.2 alpha. When no list is being
    // edited, every row is drawn at full alpha.
    const bool dimmed = _taskList_edit && _taskList_edit->objectID() != list->objectID();
    button->setAlpha(dimmed ? 0.2 : 1.0);
    label->setAlpha(dimmed ? 0.2 : 1.0);
}

double ListTableViewController::tableViewHeightForRowAtIndexPath(UITableView*, NSIndexPath) { return kRowHeight; }

double ListTableViewController::tableViewHeightForHeaderInSection(UITableView*, long) { return kHeaderHeight; }

std::shared_ptr<UIView> ListTableViewController::tableViewViewForHeaderInSection(UITableView*, long)
{
    // A blank, clear header that ignores touches, kHeaderHeight tall, above row 0.
    auto header = std::make_shared<UIView>(CGRectMake(0, 0, kColumnWidth, kHeaderHeight));
    header->setBackgroundColor(UIColor::clearColor());
    header->setUserInteractionEnabled(false);
    return header;
}

double ListTableViewController::footerHeight(double tableHeight)
{
    // Tall enough that the last row can be scrolled up to the arrow's first
    // slot.
    const double k = ScreenKit::isIOS7OrLater() ? 154 : 155;
    // Example: iOS 7 or later, table 416 high: long(60 + 154 − 416) = −202, and −202 % 102 = −100.
    const long remainder = long(kHeaderHeight + k - tableHeight) % long(kRowHeight);
    // The remainder keeps the sign of the dividend, hence labs. In the example: 100 + 154 = 254.
    return double(std::labs(remainder)) + kFooterBase;
}

double ListTableViewController::tableViewHeightForFooterInSection(UITableView* tableView, long)
{
    // The height depends on the table's current frame, so it follows the size the main screen
    // gives the column.
    return footerHeight(tableView->frame().size.height);
}

std::shared_ptr<UIView> ListTableViewController::tableViewViewForFooterInSection(UITableView* tableView, long section)
{
    auto footer = std::make_shared<UIView>(
        CGRectMake(0, 0, kColumnWidth, tableViewHeightForFooterInSection(tableView, section)));
    footer->setBackgroundColor(UIColor::clearColor());
    // The add button exists only when no list is being edited. The section reloads on opening and
    // closing the bar rebuild this footer.
    if (!_taskList_edit) {
        auto add = ScreenKit::imageButton(CGPointMake(kAddButtonInset, kAddButtonInset), "t1_add_list_btn");
        add->setAccessibilityLabel(std::string("Add list"));
        add->setBackgroundColor(UIColor::clearColor());
        add->addTarget(self<ListTableViewController>(), &ListTableViewController::onAddList, UIControlEventTouchUpInside);
        footer->addSubview(add);
    }
    return footer;
}

// ---- Scrolling by hand -------------------------------------------------------------------

void ListTableViewController::scrollViewWillEndDragging(
    UIScrollView*, CGPoint velocity, CGPoint* targetContentOffset)
{
    // Does nothing when there is no target to adjust.
    if (!targetContentOffset)
        return;
    const long rows = tableViewNumberOfRowsInSection(_tableView.get(), 0);
    for (long row = 0; row < rows; ++row) {
        const double top = double(row) * kRowHeight;
        // Moving forward (velocity.y > 0) picks the first row whose top lies past the target.
        // Otherwise it picks the row that contains the target. Example: target 150: forward gives
        // 204, otherwise 102. If no row qualifies, the target is left as it is.
        const bool qualifies = velocity.y > 0 ? top > targetContentOffset->y : top + kRowHeight > targetContentOffset->y;
        if (qualifies) {
            targetContentOffset->y = top;
            return;
        }
    }
}

void ListTableViewController::scrollViewDidEndDecelerating(UIScrollView*)
{
    const long rows = tableViewNumberOfRowsInSection(_tableView.get(), 0);
    // An empty column has nothing to report.
    if (rows == 0)
        return;
    // The row under the arrow is the arrow's slot plus the whole rows scrolled past. Example:
    // offset 204, slot 1 gives row 3.
    long row = _indexArrow + long(_tableView->contentOffset().y / kRowHeight);
    // When the arrow points past the last row (into the footer), the row is clamped to the last
    // one and selectWithIndex brings that row under the arrow.
    if (row >= rows) {
        row = rows - 1;
        selectWithIndex(row, false);
    }
    reportList(row, false);
}

void ListTableViewController::scrollViewDidEndScrollingAnimation(UIScrollView*)
{
    // No snapping while the edit bar is open.
    if (_taskList_edit)
        return;
    const CGPoint offset = _tableView->contentOffset();
    // Truncates to the row boundary at or above. Example: 250 gives trunc(2.45)·102 = 204. An
    // offset already on a boundary is left alone.
    const double snapped = std::trunc(offset.y / kRowHeight) * kRowHeight;
    if (snapped != offset.y)
        _tableView->setContentOffset(CGPointMake(offset.x, snapped), true);
}

// ---- Store changes ------------------------------------------------------------------------

void ListTableViewController::controllerWillChangeContent(NSFetchedResultsController&)
{
    // beginUpdates here and endUpdates in controllerDidChangeContent bracket every object and
    // section change of one store change, so the table applies them as one batch.
    if (_tableView)
        _tableView->beginUpdates();
}

void ListTableViewController::controllerDidChangeObject(NSFetchedResultsController&,
    const std::shared_ptr<NSManagedObject>&, std::optional<NSIndexPath> indexPath, NSFetchedResultsChangeType type,
    std::optional<NSIndexPath> newIndexPath)
{
    if (!_tableView)
        return;
    FetchedResultsTable::applyObjectChange(*_tableView, type, indexPath, newIndexPath,
        [this](UITableViewCell& cell, NSIndexPath at) { updateCell(&cell, at); });
}

void ListTableViewController::controllerDidChangeSection(
    NSFetchedResultsController&, std::size_t sectionIndex, NSFetchedResultsChangeType type)
{
    if (_tableView)
        FetchedResultsTable::applySectionChange(*_tableView, sectionIndex, type);
}

void ListTableViewController::controllerDidChangeContent(NSFetchedResultsController&)
{
    if (_tableView)
        _tableView->endUpdates();
}

// ---- New list ------------------------------------------------------------------------------

void ListTableViewController::onAddListViewControllerClose(AddListViewController*, bool)
{
    // Closing without a name only dismisses the screen.
    dismissViewControllerAnimated(true, nullptr);
}

void ListTableViewController::onAddListViewControllerName(
    AddListViewController*, const std::string& name, const std::string& type)
{
    // Keeps the column alive while the screen it presented is dismissed.
    auto keepAlive = self<ListTableViewController>();
    dismissViewControllerAnimated(true, nullptr);
    if (!_managedObjectContext)
        return;
    // The new list is inserted into the context. The save below reports its did-save notification
    // to the closure.
    Util::insertTaskListAtEnd(*_managedObjectContext, name, type);
    std::weak_ptr<ListTableViewController> weak = keepAlive;
    NSError error;
    const bool saved = Util::saveObservingDidSave(*_managedObjectContext, this,
        [weak](const NSNotification& notification) {
            if (auto column = weak.lock())
                column->addControllerContextDidSave(notification);
        },
        &error);
    if (!saved)
        fatalStoreError("the new list cannot be saved: " + error.localizedDescription());
}

void ListTableViewController::addControllerContextDidSave(const NSNotification&)
{
    std::weak_ptr<ListTableViewController> weak = self<ListTableViewController>();
    // Runs on the main queue after kNewListSelectDelay seconds. A column destroyed in the meantime
    // is skipped.
    dispatch_after(dispatch_time(DISPATCH_TIME_NOW, std::int64_t(kNewListSelectDelay * NSEC_PER_SEC)),
        dispatch_get_main_queue(), [weak] {
            auto column = weak.lock();
            if (!column || !column->_tableView)
                return;
            auto& table = *column->_tableView;
            const double contentHeight = table.contentSize().height;
            const double boundsHeight = table.bounds().size.height;
            // Scrolls to the bottom only when the rows overflow the bounds. Example: content 1000,
            // bounds 416 gives offset 584.
            if (contentHeight > boundsHeight)
                table.setContentOffset(CGPointMake(0, contentHeight - boundsHeight), true);
            // The new list has the highest order: the last row.
            column->selectWithIndex(column->tableViewNumberOfRowsInSection(&table, 0) - 1, false);
        });
}

// ---- Edit bar -----------------------------------------------------------------------------------

void ListTableViewController::onListEditViewControllerWillDone(ListEditViewController* controller, bool)
{
    // The arrow comes back before the bar leaves.
    fadeArrowTo(1);
    if (!controller)
        return;
    // Selects the bar's list. After a delete this is the neighbour the delete set on the bar, not
    // _taskList_edit.
    if (auto row = rowOfList(controller->taskList()))
        selectWithIndex(*row, false);
}

void ListTableViewController::onListEditViewControllerDidDone(ListEditViewController* controller, bool)
{
    auto keepAlive = self<ListTableViewController>();
    if (controller)
        hideViewControllerAnimated(*controller, false, nullptr);
    // Clearing both lets long presses open the bar again. The reload below undims the rows and
    // brings the add button back.
    _listEditController.reset();
    _taskList_edit.reset();
    if (_tableView)
        _tableView->reloadSections({ 0 }, UITableViewRowAnimation::Fade);
}

void ListTableViewController::onListEditViewControllerRenameList(ListEditViewController* controller, bool)
{
    // Only while a list is being edited.
    if (!controller || !_taskList_edit)
        return;
    auto screen = std::make_shared<RenameListViewController>();
    screen->setDelegate(std::weak_ptr<RenameListViewControllerDelegate>(self<ListTableViewController>()));
    screen->setTaskList(_taskList_edit);
    // Presented from the bar, so it shows over it. onRenameListViewControllerClose dismisses it
    // through _listEditController.
    controller->presentViewController(screen, true, nullptr);
}

void ListTableViewController::onRenameListViewControllerClose(RenameListViewController*, bool)
{
    if (_listEditController)
        _listEditController->dismissViewControllerAnimated(true, nullptr);
}

void ListTableViewController::onRenameListViewControllerName(
    RenameListViewController*, const std::string& name, const std::string& type)
{
    auto keepAlive = self<ListTableViewController>();
    if (_taskList_edit) {
        // The rename screen sets both the name and the kind.
        _taskList_edit->setValue(TaskListKey::name, name);
        _taskList_edit->setValue(TaskListKey::type, type);
        // On failure the change is rolled back and an alert is shown. The bar still closes below.
        saveEdit("The list could not be renamed.");
    }
    auto bar = _listEditController;
    if (!bar)
        return;
    // The bar is captured by value, so it lives until the rename screen has gone. It closes only
    // after that.
    bar->dismissViewControllerAnimated(true, [bar] { bar->close(); });
}

void ListTableViewController::onListEditViewControllerDeleteList(ListEditViewController* controller, bool)
{
    if (!controller)
        return;
    // The alert can outlive both the column and the bar, so its action holds them weakly.
    std::weak_ptr<ListTableViewController> weakColumn = self<ListTableViewController>();
    std::weak_ptr<ListEditViewController> weakBar = controller->self<ListEditViewController>();
    auto alert = BlockAlertView::alertWithTitle(std::string("CONFIRM"), std::string("Delete this List ?"));
    alert->addButtonWithTitle("CANCEL", "gray", nullptr);
    alert->setDestructiveButtonWithTitle("DELETE", [weakColumn, weakBar] {
        auto column = weakColumn.lock();
        auto bar = weakBar.lock();
        // The delete is dropped if the column, the bar, the bar's list or the context is gone by
        // the time it is confirmed.
        if (!column || !bar || !bar->taskList() || !column->_managedObjectContext)
            return;
        auto list = bar->taskList();
        if (auto d = column->delegate())
            d->onListTableViewControllerDelTaskList(column.get(), list);
        // The bar closes on the list that took the deleted one's place.
        std::shared_ptr<NSManagedObject> neighbour;
        if (auto row = column->rowOfList(list)) {
            const long rows = column->tableViewNumberOfRowsInSection(column->_tableView.get(), 0);
            // The neighbour is the next row, or else the previous one. Example: with 5 rows,
            // deleting row 4 picks row 3. For the only list, listAtRow(−1) gives nullptr.
            neighbour = *row + 1 < rows ? column->listAtRow(*row + 1) : column->listAtRow(*row - 1);
        }
        // Set before the delete, so that onListEditViewControllerWillDone selects the neighbour.
        bar->setTaskList(neighbour);
        column->_managedObjectContext->deleteObject(list);
        // The tasks and the list go in one save, so a failure keeps both.
        if (!column->saveEdit("The list could not be deleted."))
            bar->setTaskList(list);
        else if (auto d = column->delegate())
            d->onListTableViewControllerDidDeleteTaskList(column.get());
        // Cleared before close whether or not the save worked.
        column->_taskList_edit.reset();
        bar->close();
    });
    alert->show();
}

void ListTableViewController::onListEditViewControllerMoveUp(ListEditViewController*, bool) { moveEditedList(-1); }

void ListTableViewController::onListEditViewControllerMoveDown(ListEditViewController*, bool) { moveEditedList(+1); }

void ListTableViewController::moveEditedList(long step)
{
    if (!_managedObjectContext || !_listEditController || !_listEditController->taskList())
        return;
    auto list = _listEditController->taskList();
    // Fetched straight from the context, sorted by `order`, to find the list's neighbours.
    auto lists = _managedObjectContext->executeFetchRequest(listsByOrder(true));
    if (!lists)
        return;
    for (size_t p = 0; p < lists->size(); ++p) {
        if ((*lists)[p]->objectID() != list->objectID())
            continue;
        const long other = long(p) + step;
        // At the first or last list there is no neighbour: nothing is swapped and nothing is
        // saved.
        if (other >= 0 && size_t(other) < lists->size()) {
            auto neighbour = (*lists)[size_t(other)];
            const auto order = list->valueForKey(TaskListKey::order);
            // The two lists swap their `order` values. The fetched-results controller then reports
            // the move to the table.
            list->setValue(TaskListKey::order, neighbour->valueForKey(TaskListKey::order));
            neighbour->setValue(TaskListKey::order, order);
            saveEdit("The list could not be moved.");
        }
        break;
    }
    // Scrolls just enough to keep the moved list visible.
    if (auto row = rowOfList(list))
        _tableView->scrollToRowAtIndexPath(NSIndexPath::indexPathForRow(*row, 0), UITableViewScrollPosition::None, true);
}

bool ListTableViewController::saveEdit(const std::string& what)
{
    NSError error;
    if (_managedObjectContext->save(&error))
        return true;
    // Nothing of the change stays on screen that the store does not hold:
    // the context goes back to the store's state and the column is rebuilt
    // from it.
    _managedObjectContext->rollback();
    if (_fetchedResultsController)
        _fetchedResultsController->performFetch();
    if (_tableView)
        _tableView->reloadData();
    // The delegate is told so it can refresh the counts it shows.
    if (auto d = delegate())
        d->listStoreDidRollBack();
    auto alert = BlockAlertView::alertWithTitle(std::string("ERROR"), what);
    // The alert has a single OK button. The false return lets the delete path put the list back on
    // the bar.
    alert->addButtonWithTitle("OK", nullptr);
    alert->show();
    return false;
}
