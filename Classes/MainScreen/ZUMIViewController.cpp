/*
 * Runs the main screen. A horizontal pager holds the list drawer, the Today and Unsolved task
 * tables under a header button, and the history drawer, with a themed, scrollable tab bar below
 * and a search bar that slides in over the header. make() subscribes the controller to the
 * settings, UI-update and keyboard notifications through weak references. loadView builds the
 * views for a 480-point screen. viewDidLoad fits them to the status bar, fetches the columns if no
 * list has yet, adds both drawers and starts a repeating update timer. The controller is the data
 * source and delegate of both tables, and the delegate of the pager, the search field and its
 * popups.
 */
#include "Classes/MainScreen/ZUMIViewController.h"

#include "Classes/Core/AppProtocols.h"
#include "Classes/Core/ConfigureInfo.h"
#include "Classes/Core/ScreenKit.h"
#include "Classes/Core/SpeakerEffectSounds.h"
#include "Classes/Core/Util.h"
#include "Classes/Core/UIViewControllerPopup.h"
#include "Classes/Core/ZUMIModel.h"
#include "Classes/Editors/AddDrawingViewController.h"
#include "Classes/Editors/VoicePlayerViewController.h"
#include "Classes/MainScreen/ContentScrollView.h"
#include "Platform/Foundation/NSBundle.h"
#include "Platform/Foundation/NSString.h"
#include "Platform/Foundation/ProcessReset.h"
#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UIImage.h"
#include "Platform/UIKit/UIImageView.h"
#include "Platform/UIKit/UIKeyboard.h"
#include "Platform/UIKit/UILabel.h"
#include "Platform/UIKit/UIWindow.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace {

// Registers a reset that sets the shared routes returned by routes() back to an empty table.
const ProcessReset screenRoutes([] { ZUMIViewController::routes() = {}; });


// Posted by the settings screens, named by the application delegate's unit.
constexpr const char* kStatusBarChangedNotification = StatusBarChangedNotification;
constexpr const char* kUpdateNavBarChangedNotification = UpdateNavBarChangedNotification;
constexpr const char* kUpdateUINotification = UpdateUINotification;

// Geometry of the screen the views are built for. Everything below the
// header is laid out for the 436-point column height the status bar then
// shortens.
constexpr double kScreenHeight = 480;
// The 480-point screen less the 44-point tab bar. viewDidLoad subtracts the status bar from it for
// the pager's content height, so with a 20-point bar that is 416.
constexpr double kContentHeight = 436;
constexpr double kHeaderHeight = 44;
constexpr double kTabHeight = 44;
// Wider than the 320-point screen, so the tab bar scrolls by 94 points. Each of the four tab
// buttons gets a 103.5-point slot.
constexpr double kTabContentWidth = 414;
// The history drawer's top edge inside the pager.
constexpr double kHistoryTop = 43;

struct ThemeImages {
    const char* top;
    const char* tabbar;
};

// Maps a theme name to its header image and tab bar image. Names not in the table fall back to the
// "Default" entry.
const std::map<std::string, ThemeImages>& themeTable()
{
    static const std::map<std::string, ThemeImages> table {
        { "Default", { "t1_main_navi_bar", "t1_tabbar" } },
        { "Grey", { "navi_bar_fb_like", "t1_tabbar" } },
        { "Vintage", { "navi_bar_fb_share", "t1_tabbar" } },
        { "Mint", { "navi_bar_tweet", "t1_tabbar" } },
        { "Leaf", { "navi_bar_rating", "t1_tabbar" } },
        { "5cPink", { "navi_5c_pink", "tabbar_5c_pink" } },
        { "5cGreen", { "navi_5c_green", "tabbar_5c_green" } },
        { "5cYellow", { "navi_5c_yellow", "tabbar_5c_yellow" } },
        { "5cBlue", { "navi_5c_blue", "tabbar_5c_blue" } },
        { "5cBlack", { "navi_5c_white", "tabbar_5c_white" } },
    };
    return table;
}

bool isSearchList(const std::shared_ptr<NSManagedObject>& list)
{
    // A null list is never a search list. Otherwise the list's type string must equal the search
    // type.
    return list && list->stringValue(TaskListKey::type) == ListType::Search;
}

using ScreenKit::imageButton;
using ScreenKit::isIOS7OrLater;
using ScreenKit::statusBarHeight;

} // namespace

// Builds the controller and its observers together, so the observers can hold a weak reference to
// an object that already exists.
std::shared_ptr<ZUMIViewController> ZUMIViewController::make()
{
    auto controller = std::make_shared<ZUMIViewController>();
    std::weak_ptr<ZUMIViewController> weak = controller;
    auto& center = NSNotificationCenter::defaultCenter();
    auto observe = [&](const char* name, void (ZUMIViewController::*method)(const NSNotification&)) {
        // The raw pointer is the key the destructor uses to remove these observers. Because the
        // block holds only a weak reference, a notification that arrives after the controller is
        // gone does nothing.
        center.addObserver(controller.get(), name, nullptr, [weak, method](const NSNotification& n) {
            if (auto strong = weak.lock())
                ((*strong).*method)(n);
        });
    };
    observe(kStatusBarChangedNotification, &ZUMIViewController::onStatusBarChangedNotification);
    observe(kUpdateNavBarChangedNotification, &ZUMIViewController::onUpdateNavBarChangedNotification);
    observe(kUpdateUINotification, &ZUMIViewController::updateUI);
    observe(UIKeyboardDidShowNotification, &ZUMIViewController::keyboardDidShow);
    return controller;
}

ZUMIViewController::ZUMIViewController() = default;

ZUMIViewController::~ZUMIViewController()
{
    // Removes every observation registered under this pointer, including the search field's, then
    // stops the repeating timer so it cannot fire again.
    NSNotificationCenter::defaultCenter().removeObserver(this);
    if (_timerUpdate)
        _timerUpdate->invalidate();
}

ZUMIScreenRoutes& ZUMIViewController::routes()
{
    // A function-local static, so every controller and the process reset share one routes table.
    static ZUMIScreenRoutes routes;
    return routes;
}

// ---- The screen's views ---------------------------------------------------------

std::shared_ptr<UITableView> ZUMIViewController::makeTaskTable(CGRect frame)
{
    // Built as a TaskTableView but handed back as a plain table. It grows with the pager's height.
    auto table = std::make_shared<TaskTableView>(frame);
    table->setBackgroundColor(UIColor::clearColor());
    table->setSeparatorStyle(UITableViewCellSeparatorStyle::None);
    table->setShowsVerticalScrollIndicator(false);
    table->setDataSource(weakSelf<ZUMIViewController>());
    table->setDelegate(weakSelf<ZUMIViewController>());
    table->setAutoresizingMask(UIViewAutoresizingFlexibleHeight);
    return table;
}

void ZUMIViewController::loadView()
{
    auto self = this->self<ZUMIViewController>();
    // On iOS 7 and later the view starts without the status bar's height, for example 480 − 20 =
    // 460. On earlier systems it starts at 480.
    const double height = kScreenHeight - (isIOS7OrLater() ? statusBarHeight() : 0);
    auto view = std::make_shared<UIView>(CGRect { 0, 0, 320, height });
    view->setBackgroundColor(UIColor::colorWithRed(0.93, 0.93, 0.91, 1));
    view->setAutoresizingMask(UIViewAutoresizingFlexibleHeight);

    _viewBg = std::make_shared<UIImageView>(UIImage::imageNamed("main_bg"));
    _viewBg->setFrame(CGRect { 0, 0, 320, height });
    _viewBg->setContentMode(UIViewContentMode::ScaleToFill);
    _viewBg->setAutoresizingMask(UIViewAutoresizingFlexibleHeight);
    view->addSubview(_viewBg);

    // The pager fills everything above the tab bar. For example 460 − 44 = 416.
    const double contentHeight = height - kTabHeight;
    _viewContent = std::make_shared<ContentScrollView>(CGRect { 0, 0, 320, contentHeight });
    _viewContent->setShowsHorizontalScrollIndicator(false);
    _viewContent->setShowsVerticalScrollIndicator(false);
    _viewContent->setBounces(false);
    // Keeps a gesture on one axis at a time, so a vertical scroll in a column does not also page
    // sideways.
    _viewContent->setDirectionalLockEnabled(true);
    // Rows time their own holds from the moment the finger lands; a delayed
    // touch would make every hold 0.15 s longer.
    _viewContent->setDelaysContentTouches(false);
    _viewContent->setDelegate(weakSelf<ZUMIViewController>());
    _viewContent->setAutoresizingMask(UIViewAutoresizingFlexibleHeight);
    view->addSubview(_viewContent);

    // The columns begin under the 44-point header and fill the rest, for example 416 − 44 = 372.
    // Today sits at x 160 and Unsolved at x 320, each 160 wide, and the header button spans both
    // from x 160 to 480.
    const double columnHeight = contentHeight - kHeaderHeight;
    _tableViewToday = makeTaskTable(CGRect { 160, kHeaderHeight, 160, columnHeight });
    _tableViewUnsolved = makeTaskTable(CGRect { 320, kHeaderHeight, 160, columnHeight });
    _viewContent->addSubview(_tableViewToday);
    _viewContent->addSubview(_tableViewUnsolved);

    _btnTop = UIButton::buttonWithType(UIButtonType::Custom);
    _btnTop->setFrame(CGRect { 160, 0, 320, kHeaderHeight });
    _btnTop->addTarget(self, &ZUMIViewController::onTouchTop, UIControlEventTouchUpInside);
    _viewContent->addSubview(_btnTop);

    _btn_firstPopup1 = imageButton(CGPoint { 170, kHeaderHeight + 4 }, "t1_first_popup_swipe");
    _btn_firstPopup1->addTarget(self, &ZUMIViewController::onTouchSwipeGuide, UIControlEventTouchUpInside);
    _viewContent->addSubview(_btn_firstPopup1);
    _btn_firstPopup2 = imageButton(CGPoint { 170, 0 }, "t1_first_popup_task");
    CGRect guide2 = _btn_firstPopup2->frame();
    // The task guide sits 6 points above the pager's bottom. Its flexible top margin keeps it
    // there when the height changes.
    guide2.origin.y = contentHeight - guide2.size.height - 6;
    _btn_firstPopup2->setFrame(guide2);
    _btn_firstPopup2->setAutoresizingMask(UIViewAutoresizingFlexibleTopMargin);
    _btn_firstPopup2->addTarget(self, &ZUMIViewController::onTouchTaskGuide, UIControlEventTouchUpInside);
    _viewContent->addSubview(_btn_firstPopup2);

    _viewTab = std::make_shared<UIScrollView>(CGRect { 0, contentHeight, 320, kTabHeight });
    _viewTab->setShowsHorizontalScrollIndicator(false);
    _viewTab->setAutoresizingMask(UIViewAutoresizingFlexibleTopMargin);
    _ivTabbar = std::make_shared<UIImageView>(CGRect { 0, 0, kTabContentWidth, kTabHeight });
    _ivTabbar->setContentMode(UIViewContentMode::ScaleToFill);
    _viewTab->addSubview(_ivTabbar);
    struct TabButton {
        const char* image;
        void (ZUMIViewController::*action)(NSObject*);
    };
    const TabButton tabButtons[] = {
        { "t1_tab_text", &ZUMIViewController::onTextTODO },
        { "t1_tab_voice", &ZUMIViewController::onRecordTODO },
        { "t1_tab_photo", &ZUMIViewController::onImageTODO },
        { "t1_tab_setting", &ZUMIViewController::onSetting },
    };
    double x = 0;
    // Each image button is centred in its 103.5-point slot. A 60-point-wide image in the first
    // slot lands at x 21.75, the second at 125.25, and so on.
    const double slot = kTabContentWidth / 4;
    for (const auto& tab : tabButtons) {
        auto button = imageButton(CGPoint { 0, 0 }, tab.image);
        CGRect frame = button->frame();
        frame.origin = CGPoint { x + (slot - frame.size.width) / 2, (kTabHeight - frame.size.height) / 2 };
        button->setFrame(frame);
        button->addTarget(self, tab.action, UIControlEventTouchUpInside);
        _viewTab->addSubview(button);
        x += slot;
    }
    view->addSubview(_viewTab);

    _viewSearchBar = std::make_shared<UIView>(CGRect { 0, 0, 320, kHeaderHeight });
    auto searchBg = std::make_shared<UIImageView>(UIImage::imageNamed("t1_search_bar_bg"));
    searchBg->setFrame(_viewSearchBar->bounds());
    _viewSearchBar->addSubview(searchBg);
    _btnSearch = UIButton::buttonWithType(UIButtonType::Custom);
    _btnSearch->setFrame(CGRect { 10, 7, 300, 30 });
    _btnSearch->setBackgroundImage(UIImage::imageNamed("t1_tap_to_search_btn"), UIControlStateNormal);
    _btnSearch->setBackgroundImage(UIImage::imageNamed("t1_tap_to_search_btn_over"), UIControlStateHighlighted);
    _btnSearch->setTitleColor(UIColor::colorWithRed(242 / 255.0, 242 / 255.0, 240 / 255.0, 1), UIControlStateNormal);
    _btnSearch->addTarget(self, &ZUMIViewController::onTapToSearch, UIControlEventTouchUpInside);
    _viewSearchBar->addSubview(_btnSearch);
    view->addSubview(_viewSearchBar);

    // Off screen: it only carries the keyboard that brings the search bar up.
    _tfSearchDummy = std::make_shared<UITextField>(CGRect { -100, -100, 10, 10 });
    _tfSearchDummy->setHidden(true);
    view->addSubview(_tfSearchDummy);

    setView(view);
}

void ZUMIViewController::viewDidLoad()
{
    UIViewController::viewDidLoad();
    auto self = this->self<ZUMIViewController>();
    // The context stays null when no object manager was set, and both drawers below then receive
    // that null.
    _managedObjectContext = _coreObjectMgr ? _coreObjectMgr->managedObjectContext() : nullptr;

    const double statusHeight = statusBarHeight();
    CGRect frame = view()->frame();
    // Unlike loadView, this takes off the status bar height on every system.
    view()->setFrame(CGRect { 0, 0, frame.size.width, kScreenHeight - statusHeight });

    CGRect contentFrame = _viewContent->frame();
    contentFrame.origin.y = 0;
    _viewContent->setFrame(contentFrame);
    // Two pages wide horizontally. Vertically it is only as tall as the visible area, so the pager
    // never scrolls up or down.
    _viewContent->setContentSize(CGSize { 640, kContentHeight - statusHeight });
    _viewTab->setContentSize(CGSize { kTabContentWidth, kTabHeight });
    // Opens on the columns page rather than on the list drawer at offset 0.
    _viewContent->setContentOffset(CGPoint { kPageWidth, 0 });
    // Parks the search bar hidden just below the header (centre y 66). Selecting a search list
    // slides it up to centre y 22, over the header.
    _viewSearchBar->setCenter(CGPoint { 160, 66 });
    _viewSearchBar->setAlpha(0);

    initTaskList();

    // Opening on a list fetched the columns; without one they are fetched here.
    NSError error;
    // Short-circuit order: if the Today fetch fails, the Unsolved fetch is not tried, and the
    // error text reported is the failing fetch's.
    if (!columnsFetched()
        && (!fetchedResultsController()->performFetch(&error)
            || !unsolvedFetchedResultsController()->performFetch(&error)))
        fatalStoreError("the task columns cannot be fetched: " + error.localizedDescription());

    _historyController = std::make_shared<HistoryTableViewController>();
    _historyController->setMainScreen(std::weak_ptr<HistoryMainScreen>(self));
    _historyController->setManagedObjectContext(_managedObjectContext);
    // Placed right of the Unsolved column at zero size. viewWillAppear gives it its 160-point
    // width and height.
    _historyController->view()->setFrame(CGRect { 480, kHistoryTop, 0, 0 });
    // Placed in the stack above the Unsolved table, so it draws over that column where the two
    // overlap.
    _viewContent->insertSubviewAboveSubview(_historyController->view(), _tableViewUnsolved.get());
    _listController = std::make_shared<ListTableViewController>();
    _listController->setDelegate(std::weak_ptr<ListTableViewControllerDelegate>(self));
    _listController->setManagedObjectContext(_managedObjectContext);
    // The list drawer is a child controller, added with the usual pairing of
    // addChildViewController and didMoveToParentViewController. The history drawer only lends its
    // view.
    addChildViewController(_listController);
    _listController->view()->setFrame(CGRectZero);
    _viewContent->addSubview(_listController->view());
    _listController->didMoveToParentViewController(this);

    updateGuideWithAnimated(false);
    // The view is now loaded, so this controller's own observer applies the theme's header and tab
    // bar images.
    NSNotificationCenter::defaultCenter().postNotificationName(kUpdateNavBarChangedNotification);

    std::weak_ptr<ZUMIViewController> weak = self;
    // Repeats every 60 seconds. The block holds the controller weakly, so the timer does not keep
    // the screen alive, and firing after it is gone does nothing.
    _timerUpdate = NSTimer::scheduledTimerWithTimeInterval(60.0, true, [weak](NSTimer& timer) {
        if (auto strong = weak.lock())
            strong->updateTimerFireMethod(&timer);
    });
    // The first pass runs one second after start-up.
    performSelectorAfterDelay("updateTimerFireMethod:", 1.0, [weak] {
        if (auto strong = weak.lock())
            strong->updateTimerFireMethod(strong->_timerUpdate.get());
    });
}

void ZUMIViewController::viewWillAppear(bool animated)
{
    UIViewController::viewWillAppear(animated);
    // Each drawer keeps its origin and is stretched to the pager's bottom. With a content height
    // of 416, the history drawer at y 43 gets 373 and the list drawer at y 0 gets 416.
    const double contentHeight = _viewContent->bounds().size.height;
    for (const std::shared_ptr<UIViewController>& drawer :
        { std::static_pointer_cast<UIViewController>(_historyController),
            std::static_pointer_cast<UIViewController>(_listController) }) {
        if (!drawer)
            continue;
        CGRect frame = drawer->view()->frame();
        drawer->view()->setFrame(CGRect { frame.origin, CGSize { 160, contentHeight - frame.origin.y } });
    }
}

void ZUMIViewController::viewDidAppear(bool animated)
{
    UIViewController::viewDidAppear(animated);
    // The screen is first responder while shown and resigns before it goes. The resign happens
    // before the base call.
    becomeFirstResponder();
}

void ZUMIViewController::viewWillDisappear(bool animated)
{
    resignFirstResponder();
    UIViewController::viewWillDisappear(animated);
}

void ZUMIViewController::viewDidLayoutSubviews()
{
    // On iOS 7 and later the view is moved below the status bar and shortened by its height. Under
    // a 480-high superview with a 20-point bar it becomes y 20, height 460.
    if (!isIOS7OrLater())
        return;
    auto superview = view()->superview();
    if (!superview)
        return;
    const double statusHeight = statusBarHeight();
    CGRect frame = view()->frame();
    view()->setFrame(CGRect { frame.origin.x, statusHeight, frame.size.width,
        superview->bounds().size.height - statusHeight });
}

void ZUMIViewController::viewDidUnload()
{
    // Drops both fetched results controllers, the history drawer and the timer. The timer is
    // invalidated before release so it stops firing.
    _fetchedResultsController.reset();
    _unsolvedFetchedResultsController.reset();
    _historyController.reset();
    if (_timerUpdate)
        _timerUpdate->invalidate();
    _timerUpdate.reset();
    UIViewController::viewDidUnload();
}

// ---- Settings notifications --------------------------------------------------

void ZUMIViewController::onStatusBarChangedNotification(const NSNotification&)
{
    // The handlers that touch views return early until loadView has built them.
    if (!isViewLoaded())
        return;
    auto window = UIApplication::sharedApplication()->keyWindow();
    if (!window)
        return;
    CGRect frame = view()->frame();
    // The view takes the window height less the status bar. The pager's content height is matched
    // to its new frame, so it still pages only sideways.
    frame.size.height = window->frame().size.height - statusBarHeight();
    view()->setFrame(frame);
    CGSize size = _viewContent->contentSize();
    _viewContent->setContentSize(CGSize { size.width, _viewContent->frame().size.height });
}

void ZUMIViewController::onUpdateNavBarChangedNotification(const NSNotification&)
{
    if (!isViewLoaded())
        return;
    const auto& table = themeTable();
    auto name = ConfigureInfo::shareAppConfigureInfo()->themeName();
    // With no theme name, or a name the table lacks, the images fall back to the "Default" theme.
    auto found = name ? table.find(*name) : table.end();
    const ThemeImages& theme = found != table.end() ? found->second : table.at("Default");
    auto top = UIImage::imageNamed(theme.top);
    // The same image for both states, so the header shows no highlight when pressed.
    _btnTop->setImage(top, UIControlStateNormal);
    _btnTop->setImage(top, UIControlStateHighlighted);
    _ivTabbar->setImage(UIImage::imageNamed(theme.tabbar));
}

void ZUMIViewController::updateUI(const NSNotification&)
{
    // Refreshes the list drawer, both task columns and the history drawer. Only the Today table is
    // checked, because loadView builds the two tables together.
    if (_listController)
        _listController->updateWithTaskList(nullptr);
    if (_tableViewToday) {
        _tableViewToday->reloadData();
        _tableViewUnsolved->reloadData();
    }
    if (_historyController)
        _historyController->update();
}

void ZUMIViewController::keyboardDidShow(const NSNotification&)
{
    // The keyboard came up for the hidden placeholder field. Focus now moves to the real search
    // field in the bar attached above the keyboard.
    if (_tfSearch)
        _tfSearch->becomeFirstResponder();
}

// ---- Search ------------------------------------------------------------------------

void ZUMIViewController::onTapToSearch(NSObject*)
{
    auto self = this->self<ZUMIViewController>();
    auto bar = std::make_shared<UIView>(CGRect { 0, 0, 320, 44 });
    auto barImage = std::make_shared<UIImageView>(UIImage::imageNamed("t1_tab_bar_search"));
    barImage->setFrame(CGRect { 0, 0, 320, 44 });
    bar->addSubview(barImage);

    // The previous field's change observer is removed before the field is replaced, so its edits
    // are no longer delivered. The flag records whether one is registered.
    if (_tfSearch && _observingSearchField)
        NSNotificationCenter::defaultCenter().removeObserver(this, UITextFieldTextDidChangeNotification, _tfSearch.get());
    _tfSearch = std::make_shared<UITextField>(CGRect { 10, 9, 260, 28 });
    _tfSearch->setTextColor(UIColor::colorWithRed(242 / 255.0, 242 / 255.0, 240 / 255.0, 1));
    _tfSearch->setDelegate(weakSelf<ZUMIViewController>());
    // A reopened search starts with the keyword from the last search.
    _tfSearch->setText(_searchKeyword.value_or(""));
    _tfSearch->setAutocapitalizationType(ConfigureInfo::shareAppConfigureInfo()->isAllCaps()
            ? UITextAutocapitalizationType::AllCharacters
            : UITextAutocapitalizationType::Sentences);
    _tfSearch->setFont(Util::fontForTaskWithSize(21));
    bar->addSubview(_tfSearch);
    std::weak_ptr<ZUMIViewController> weak = self;
    NSNotificationCenter::defaultCenter().addObserver(this, UITextFieldTextDidChangeNotification, _tfSearch.get(),
        [weak](const NSNotification& n) {
            if (auto strong = weak.lock())
                strong->UITextFieldTextDidChange(n);
        });
    _observingSearchField = true;

    auto close = imageButton(CGPoint { 270, 0 }, "t1_search_keyboard_down");
    close->addTarget(self, &ZUMIViewController::onSearchResign, UIControlEventTouchUpInside);
    bar->addSubview(close);

    _tfSearchDummy->setInputAccessoryView(bar);
    // Making the hidden field first responder brings up the keyboard with the bar attached.
    // keyboardDidShow then hands focus to the real field.
    _tfSearchDummy->becomeFirstResponder();

    CGPoint offset = _viewContent->contentOffset();
    // Pages back to the columns if the pager rests elsewhere, so the results are in view.
    if (offset.x != kPageWidth)
        _viewContent->setContentOffset(CGPoint { kPageWidth, offset.y }, true);
}

void ZUMIViewController::UITextFieldTextDidChange(const NSNotification&)
{
    if (!_tfSearch)
        return;
    // Each edit stores the trimmed keyword and refills the columns for the current list.
    _searchKeyword = NSStringByTrimmingWhitespace(_tfSearch->text());
    updateList(_currentTaskList);
}

void ZUMIViewController::resignSearchBar()
{
    // Does nothing unless the current list is a search list, so the keyword and the button stay as
    // they were on other lists.
    if (!isSearchList(_currentTaskList))
        return;
    _searchKeyword = NSStringByTrimmingWhitespace(_tfSearch ? _tfSearch->text() : std::string());
    _btnSearch->titleLabel()->setFont(Util::fontForTaskWithSize(21));
    // The button shows the keyword as its title. A non-empty keyword removes the tap-to-search
    // background images, and an empty one puts them back.
    _btnSearch->setTitle(*_searchKeyword, UIControlStateNormal);
    const bool empty = _searchKeyword->empty();
    _btnSearch->setBackgroundImage(empty ? UIImage::imageNamed("t1_tap_to_search_btn") : nullptr, UIControlStateNormal);
    _btnSearch->setBackgroundImage(
        empty ? UIImage::imageNamed("t1_tap_to_search_btn_over") : nullptr, UIControlStateHighlighted);
    if (_tfSearch)
        NSNotificationCenter::defaultCenter().removeObserver(this, UITextFieldTextDidChangeNotification, _tfSearch.get());
    _observingSearchField = false;
    if (_tfSearch)
        _tfSearch->resignFirstResponder();
    _tfSearchDummy->resignFirstResponder();
}

void ZUMIViewController::onSearchResign(NSObject*)
{
    resignSearchBar();
}

bool ZUMIViewController::textFieldShouldReturn(UITextField*)
{
    resignSearchBar();
    return true;
}

// ---- Paging and guides ------------------------------------------------------

double ZUMIViewController::pagingTarget(double offsetX, double velocityX)
{
    // The stop is the page boundary in the fling's direction. At 1.3 pages, a positive velocity
    // targets page 2, a negative one page 1, and zero rounds to page 1.
    double page = offsetX / kPageWidth;
    if (velocityX > 0)
        page = std::ceil(page);
    else if (velocityX < 0)
        page = std::floor(page);
    else
        page = std::round(page);
    return page * kPageWidth;
}

double ZUMIViewController::guideAlpha(double offsetX)
{
    // t rises from 0 at offset 0 to 1 at one page, then falls back to 0 at two pages. An
    // ease-in-out curve follows: t 0.25 gives 0.125, t 0.75 gives 0.875, and t 1 gives 1.
    double t = offsetX <= kPageWidth ? offsetX / kPageWidth : 1 - (offsetX - kPageWidth) / kPageWidth;
    t = std::clamp(t, 0.0, 1.0);
    double u = 2 * t;
    if (u < 1)
        return 0.5 * u * u;
    return -0.5 * ((u - 1) * (u - 3) - 1);
}

void ZUMIViewController::scrollViewWillEndDragging(UIScrollView* scrollView, CGPoint velocity, CGPoint* target)
{
    if (!scrollView || !target)
        return;
    // Only the horizontal stop changes; the vertical target is left as the scroll view chose it.
    target->x = pagingTarget(scrollView->contentOffset().x, velocity.x);
}

void ZUMIViewController::scrollViewDidScroll(UIScrollView* scrollView)
{
    // The tables report their scrolling here too, since the screen is their delegate. Only the
    // pager drives the guides.
    if (!scrollView || scrollView != _viewContent.get())
        return;
    const double alpha = guideAlpha(scrollView->contentOffset().x);
    auto info = ConfigureInfo::shareAppConfigureInfo();
    // A guide already dismissed is left at the alpha 0 that updateGuideWithAnimated gave it.
    if (!info->isTopSwipeGuide())
        _btn_firstPopup1->setAlpha(alpha);
    if (!info->isBotomSwipeGuide())
        _btn_firstPopup2->setAlpha(alpha);
}

void ZUMIViewController::updateGuideWithAnimated(bool animated)
{
    if (!isViewLoaded())
        return;
    auto info = ConfigureInfo::shareAppConfigureInfo();
    // A dismissed guide goes to alpha 0 and one not yet dismissed to 1.
    const double top = info->isTopSwipeGuide() ? 0 : 1;
    const double bottom = info->isBotomSwipeGuide() ? 0 : 1;
    auto guide1 = _btn_firstPopup1;
    auto guide2 = _btn_firstPopup2;
    // The buttons are captured by value, so the animation block holds its own references to them.
    auto apply = [guide1, guide2, top, bottom] {
        guide1->setAlpha(top);
        guide2->setAlpha(bottom);
    };
    if (animated)
        UIView::animateWithDuration(1.0, 0, UIViewAnimationOptionCurveLinear, apply, nullptr);
    else
        apply();
}

void ZUMIViewController::onTouchSwipeGuide(NSObject*)
{
    auto info = ConfigureInfo::shareAppConfigureInfo();
    // Saved at once, so the dismissed guide stays hidden on later launches.
    info->setIsTopSwipeGuide(true);
    info->save();
    updateGuideWithAnimated(true);
}

void ZUMIViewController::onTouchTaskGuide(NSObject* sender)
{
    // Touching the task guide also starts a new text task, except while a search list is showing.
    if (!isSearchList(_currentTaskList))
        onTextTODO(sender);
    auto info = ConfigureInfo::shareAppConfigureInfo();
    info->setIsBotomSwipeGuide(true);
    info->save();
    updateGuideWithAnimated(true);
}

// ---- Lists ------------------------------------------------------------------------

void ZUMIViewController::onListTableViewControllerSelectTaskList(
    ListTableViewController*, const std::shared_ptr<NSManagedObject>& taskList, bool scroll)
{
    if (!taskList)
        return;
    // Choosing the current list again with scroll only brings the pager back to the columns page,
    // without touching the search bar or the fetch.
    if (scroll && _currentTaskList && taskList->objectID() == _currentTaskList->objectID()) {
        _viewContent->setContentOffset(CGPoint { kPageWidth, 0 }, true);
        return;
    }
    auto bar = _viewSearchBar;
    // A search list shows the bar and slides it up over the header. Any other list clears the
    // field, ends a search in progress, then fades the bar out while it slides back down to y 66.
    if (isSearchList(taskList)) {
        bar->setAlpha(1);
        UIView::animateWithDuration(0.25, [bar] { bar->setCenter(CGPoint { 160, 22 }); });
    } else {
        if (_tfSearch)
            _tfSearch->setText("");
        resignSearchBar();
        bar->setAlpha(1);
        UIView::animateWithDuration(0.25, [bar] {
            bar->setAlpha(0);
            bar->setCenter(CGPoint { 160, 66 });
        });
    }
    // The list the columns hold already (the list column's first selection
    // at launch, or its arrow coming to rest on the same list): they follow
    // their records, so they are not fetched again.
    const bool current = _currentTaskList && taskList->objectID() == _currentTaskList->objectID();
    if (current && columnsFetched())
        return;
    updateList(taskList);
}

bool ZUMIViewController::columnsFetched() const
{
    // False when either controller is missing or has no sections yet.
    return _fetchedResultsController && !_fetchedResultsController->sections().empty()
        && _unsolvedFetchedResultsController && !_unsolvedFetchedResultsController->sections().empty();
}

// ---- Entry points --------------------------------------------------------------

void ZUMIViewController::onTouchTop(NSObject* sender)
{
    // A tap on the header closes any open swipe panel, first in the columns and then in the
    // history drawer.
    awakeGesture(sender);
    if (_historyController)
        _historyController->awakeGesture();
}

void ZUMIViewController::onImageTODO(NSObject* sender)
{
    onTouchTop(sender);
    auto picker = std::make_shared<AddMoreViewController>();
    picker->setDelegate(weakSelf<ZUMIViewController>());
    // The picker is shown as an action popup with a 0.25-second animation.
    setActionPopup(*picker, true);
    setAnimationDuration(*picker, 0.25);
    showViewController(*this, picker, true, nullptr);
}

void ZUMIViewController::onSetting(NSObject* sender)
{
    onTouchTop(sender);
    // The settings screen opens only through the route. Without one, the tap just closes open
    // panels.
    if (routes().settings)
        routes().settings(*this);
}

void ZUMIViewController::selectedImageWithTaskCell(TaskTableViewCell*, const std::shared_ptr<NSManagedObject>& task)
{
    // Any search is ended before the popup opens. A null task stops after that.
    resignSearchBar();
    if (!task)
        return;
    auto popup = std::make_shared<ImagePlayerViewController>();
    popup->setTask(task);
    popup->setDelegate(weakSelf<ZUMIViewController>());
    setAnimationDuration(*popup, 0.2);
    setActionPopup(*popup, true);
    showViewController(*this, popup, true, nullptr);
}

void ZUMIViewController::selectedRecordWithTaskCell(TaskTableViewCell*, const std::shared_ptr<NSManagedObject>& task)
{
    resignSearchBar();
    auto player = std::make_shared<VoicePlayerViewController>();
    player->setTask(task);
    setAnimationDuration(*player, 0.2);
    setActionPopup(*player, true);
    showViewController(*this, player, true, nullptr);
}

void ZUMIViewController::selectedLocationWithTaskCell(TaskTableViewCell*, const std::shared_ptr<NSManagedObject>& task)
{
    if (!task || !_coreObjectMgr)
        return;
    // Looks up the map record by the guid stored on the task. If no record is found, no place
    // picker opens.
    auto mapData = _coreObjectMgr->entityWithGuid(task->stringValue(TaskKey::map).value_or(""), Entity::MapData);
    if (mapData)
        presentPlacePicker(task, mapData, true);
}

void ZUMIViewController::selectedDrawingWithTaskCell(TaskTableViewCell*, const std::shared_ptr<NSManagedObject>& task)
{
    if (!task || !_coreObjectMgr)
        return;
    // The drawing editor opens only when the task's drawing record exists.
    auto record = _coreObjectMgr->entityWithGuid(task->stringValue(TaskKey::drawing).value_or(""), Entity::TaskData);
    if (!record)
        return;
    auto editor = std::make_shared<AddDrawingViewController>();
    editor->setTask(task);
    editor->setTaskData(record);
    editor->setDelegate(weakSelf<ZUMIViewController>());
    presentViewController(editor, true, nullptr);
}

bool ZUMIViewController::shouldOpenPanelTaskCell(TaskTableViewCell*)
{
    // Any offset above 0 counts, so panels also open while the history drawer is showing.
    return _viewContent && _viewContent->contentOffset().x > 0;
}

void ZUMIViewController::playEffectSound(const std::string& name, double volume)
{
    // With sound effects turned off in the settings, nothing plays and no player is created.
    if (!ConfigureInfo::shareAppConfigureInfo()->enableSoundEffects())
        return;
    if (!_effectSounds)
        _effectSounds = routes().effectSounds ? routes().effectSounds() : std::make_shared<SpeakerEffectSounds>();
    _effectSounds->playEffectSound(name, volume);
}
