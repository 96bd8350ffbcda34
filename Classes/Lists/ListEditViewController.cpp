/*
 * Builds a full-screen edit overlay whose right half holds a panel of up and down buttons and
 * whose bottom holds a bar of rename, delete and done buttons, each over its own black backdrop.
 * On first appearance the panel slides in from the right, the bar rises from the bottom and the
 * backdrops fade to half. Every button only reports to the weakly held delegate, and close plays
 * the reverse animation, reporting before and after. Holding up or down drives one shared timer in
 * _timerPress: press schedules a step, each step reports and schedules the next one sooner, and
 * release takes the pending step at once and cancels the rest.
 */
#include "Classes/Lists/ListEditViewController.h"

#include "Classes/Core/ScreenKit.h"
#include "Classes/Core/ZUMIModel.h"
#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UIImage.h"
#include "Platform/UIKit/UIImageView.h"

#include <algorithm>

namespace {

constexpr double kWidth = 320;
constexpr double kHeight = 460;
// The bar takes the bottom 60 pt of the 460-pt view, leaving a 400-pt panel above it.
constexpr double kBarHeight = 60;
constexpr double kPanelWidth = 160;
// Three 96-pt bar buttons leave (320 - 288) / 4 = 8 pt for each of the four gaps, putting the
// buttons at x = 8, 112 and 216.
constexpr double kBarButtonWidth = 96;
constexpr double kBarButtonHeight = 44;
// Two 88-pt move buttons with a 24-pt gap make a 200-pt block, centred in the 160 by 400 panel at
// x = 36, y = 100.
constexpr double kMoveButtonSize = 88;
constexpr double kMoveButtonGap = 24;
// Alpha the backdrops reach after sliding in; close fades them back to 0.
constexpr double kDimmedAlpha = 0.5;

// Adds a separate picture for the disabled state, which rename and delete show when viewDidAppear
// disables them.
std::shared_ptr<UIButton> barButton(CGRect frame, const std::string& image, const std::string& label)
{
    auto button = ScreenKit::imageButton(frame, image, label);
    button->setImage(UIImage::imageNamed(image + "_disabled"), UIControlStateDisabled);
    return button;
}

} // namespace

// Stops a repeat step still scheduled when the controller is destroyed.
ListEditViewController::~ListEditViewController()
{
    if (_timerPress)
        _timerPress->invalidate();
}

void ListEditViewController::loadView()
{
    // The backdrops are added before the panel and bar so they sit underneath; the animations fade
    // the backdrops while moving the panel and bar over them.
    auto root = std::make_shared<UIView>(CGRectMake(0, 0, kWidth, kHeight));
    root->setBackgroundColor(UIColor::clearColor());
    auto me = self<ListEditViewController>();
    const double panelHeight = kHeight - kBarHeight;

    // Covers only the right half, x 160 to 320, and grows with the root's height.
    _view_bg = std::make_shared<UIView>(CGRectMake(kPanelX, 0, kPanelWidth, panelHeight));
    _view_bg->setBackgroundColor(UIColor::blackColor());
    _view_bg->setAutoresizingMask(UIViewAutoresizingFlexibleHeight);
    root->addSubview(_view_bg);
    // A flexible top margin keeps the bar backdrop pinned to the bottom edge when the root's
    // height changes; _view_bar below does the same.
    _view_bar_bg = std::make_shared<UIView>(CGRectMake(0, panelHeight, kWidth, kBarHeight));
    _view_bar_bg->setBackgroundColor(UIColor::blackColor());
    _view_bar_bg->setAutoresizingMask(UIViewAutoresizingFlexibleTopMargin);
    root->addSubview(_view_bar_bg);

    _view_content = std::make_shared<UIView>(CGRectMake(kPanelX, 0, kPanelWidth, panelHeight));
    _view_content->setBackgroundColor(UIColor::clearColor());
    _view_content->setAutoresizingMask(UIViewAutoresizingFlexibleHeight);
    auto panel = std::make_shared<UIImageView>(UIImage::imageNamed("list_edit_panel_bg"));
    panel->setFrame(_view_content->bounds());
    panel->setContentMode(UIViewContentMode::ScaleToFill);
    panel->setAutoresizingMask(UIViewAutoresizingFlexibleHeight);
    _view_content->addSubview(panel);
    // The move buttons stand one above the other in the middle of the panel.
    auto moves = std::make_shared<UIView>(CGRectMake((kPanelWidth - kMoveButtonSize) / 2,
        (panelHeight - 2 * kMoveButtonSize - kMoveButtonGap) / 2, kMoveButtonSize, 2 * kMoveButtonSize + kMoveButtonGap));
    // Flexible top and bottom margins keep the button block centred if the panel's height changes.
    moves->setAutoresizingMask(UIViewAutoresizingFlexibleTopMargin | UIViewAutoresizingFlexibleBottomMargin);
    _btn_up = ScreenKit::imageButton(CGRectMake(0, 0, kMoveButtonSize, kMoveButtonSize), "list_edit_up", "Up");
    _btn_down = ScreenKit::imageButton(
        CGRectMake(0, kMoveButtonSize + kMoveButtonGap, kMoveButtonSize, kMoveButtonSize), "list_edit_down", "Down");
    // Pressing starts the repeat; lifting the finger anywhere, or losing the
    // touch, stops it.
    const auto releases = UIControlEventTouchUpInside | UIControlEventTouchUpOutside | UIControlEventTouchCancel;
    _btn_up->addTarget(me, &ListEditViewController::onUp, UIControlEventTouchDown);
    _btn_up->addTarget(me, &ListEditViewController::onUpStop, releases);
    _btn_down->addTarget(me, &ListEditViewController::onDown, UIControlEventTouchDown);
    _btn_down->addTarget(me, &ListEditViewController::onDownStop, releases);
    moves->addSubview(_btn_up);
    moves->addSubview(_btn_down);
    _view_content->addSubview(moves);
    root->addSubview(_view_content);

    _view_bar = std::make_shared<UIView>(CGRectMake(0, panelHeight, kWidth, kBarHeight));
    _view_bar->setAutoresizingMask(UIViewAutoresizingFlexibleTopMargin);
    auto barBg = std::make_shared<UIImageView>(UIImage::imageNamed("list_edit_bar_bg"));
    barBg->setFrame(_view_bar->bounds());
    _view_bar->addSubview(barBg);
    const double top = (kBarHeight - kBarButtonHeight) / 2;
    const double gap = (kWidth - 3 * kBarButtonWidth) / 4;
    _btn_rename = barButton(CGRectMake(gap, top, kBarButtonWidth, kBarButtonHeight), "list_edit_rename", "Rename");
    _btn_delete = barButton(
        CGRectMake(2 * gap + kBarButtonWidth, top, kBarButtonWidth, kBarButtonHeight), "list_edit_delete", "Delete");
    _btn_done = barButton(
        CGRectMake(3 * gap + 2 * kBarButtonWidth, top, kBarButtonWidth, kBarButtonHeight), "list_edit_done", "Done");
    // Bar buttons act only on a touch lifted inside, so sliding a finger off one cancels it,
    // unlike the move buttons, which act on touch down.
    _btn_rename->addTarget(me, &ListEditViewController::onRename, UIControlEventTouchUpInside);
    _btn_delete->addTarget(me, &ListEditViewController::onDelete, UIControlEventTouchUpInside);
    _btn_done->addTarget(me, &ListEditViewController::onDone, UIControlEventTouchUpInside);
    _view_bar->addSubview(_btn_rename);
    _view_bar->addSubview(_btn_delete);
    _view_bar->addSubview(_btn_done);
    root->addSubview(_view_bar);

    setView(root);
}

void ListEditViewController::viewDidAppear(bool animated)
{
    UIViewController::viewDidAppear(animated);
    // Only the first appearance slides in: the rename screen shown over the
    // bar and closed again must find it where it was.
    if (_isAnimatedComplete)
        return;
    // bottom is the root's lower edge in its superview; the bar is parked there, just out of view,
    // and rises by its own height, e.g. from y 460 to 400 for a 460-pt root.
    const double bottom = CGRectGetMaxY(view()->frame());
    _view_bg->setAlpha(0);
    _view_bar_bg->setAlpha(0);
    // Start positions: the panel waits at x 320, just off the right edge, and both backdrops are
    // invisible.
    CGRect content = _view_content->frame();
    content.origin.x = 320;
    _view_content->setFrame(content);
    CGRect bar = _view_bar->frame();
    bar.origin.y = bottom;
    _view_bar->setFrame(bar);

    auto me = self<ListEditViewController>();
    // Both blocks capture me strongly, so the controller lives until the animation ends;
    // _isAnimatedComplete is set only in the completion, once the slide has finished.
    UIView::animateWithDuration(kAnimationDuration, 0, UIViewAnimationOptionCurveEaseOut,
        [me, bottom] {
            me->_view_bg->setAlpha(kDimmedAlpha);
            me->_view_bar_bg->setAlpha(kDimmedAlpha);
            CGRect content = me->_view_content->frame();
            content.origin.x = kPanelX;
            me->_view_content->setFrame(content);
            CGRect bar = me->_view_bar->frame();
            bar.origin.y = bottom - bar.size.height;
            me->_view_bar->setFrame(bar);
        },
        [me](bool) { me->_isAnimatedComplete = true; });

    // Reached only on the first appearance, so the flags are read once; with no task list or no
    // stored value, the button stays disabled.
    _btn_rename->setEnabled(_taskList && _taskList->boolValue(TaskListKey::canrename).value_or(false));
    _btn_delete->setEnabled(_taskList && _taskList->boolValue(TaskListKey::candelete).value_or(false));
}

// Plays the slide-in in reverse with the same 0.25 s ease-out. The will-done report is sent inside
// the animation block, so view changes the delegate makes there animate along with the slide; the
// did-done report comes from the completion, after the bar is out of view.
void ListEditViewController::close()
{
    auto me = self<ListEditViewController>();
    const double bottom = CGRectGetMaxY(view()->frame());
    UIView::animateWithDuration(kAnimationDuration, 0, UIViewAnimationOptionCurveEaseOut,
        [me, bottom] {
            if (auto d = me->delegate())
                d->onListEditViewControllerWillDone(me.get(), true);
            CGRect content = me->_view_content->frame();
            content.origin.x = 320;
            me->_view_content->setFrame(content);
            CGRect bar = me->_view_bar->frame();
            bar.origin.y = bottom;
            me->_view_bar->setFrame(bar);
            me->_view_bg->setAlpha(0);
            me->_view_bar_bg->setAlpha(0);
        },
        [me](bool) {
            if (auto d = me->delegate())
                d->onListEditViewControllerDidDone(me.get(), true);
        });
}

void ListEditViewController::onDone(NSObject*) { close(); }

// keepAlive holds the controller through the delegate call, which may drop the delegate's own
// reference to it; onDelete does the same.
void ListEditViewController::onRename(NSObject*)
{
    auto keepAlive = self<ListEditViewController>();
    if (auto d = delegate())
        d->onListEditViewControllerRenameList(this, true);
}

void ListEditViewController::onDelete(NSObject*)
{
    auto keepAlive = self<ListEditViewController>();
    if (auto d = delegate())
        d->onListEditViewControllerDeleteList(this, true);
}

// Each move button reports on touch down and stops on any release; both feed the one timer below.
void ListEditViewController::onUp(NSObject*) { press(Direction::Up); }
void ListEditViewController::onDown(NSObject*) { press(Direction::Down); }
void ListEditViewController::onUpStop(NSObject*) { release(); }
void ListEditViewController::onDownStop(NSObject*) { release(); }

void ListEditViewController::press(Direction direction)
{
    // Up and down share the one pending step: a second button pressed while
    // the first is held does nothing.
    if (_timerPress)
        return;
    // The first step waits 5 tenths, half a second, so a tap lifted sooner still moves once
    // through release.
    scheduleStep(direction, kFirstStepTenths);
}

void ListEditViewController::release()
{
    // Either button's release ends whatever step is pending, even one the other button started;
    // with nothing pending it does nothing.
    if (!_timerPress)
        return;
    // Firing runs targetMethod, which calls the delegate, so the controller is held through it.
    auto keepAlive = self<ListEditViewController>();
    // The pending step is taken at once, so a tap moves exactly one step;
    // taking it schedules the next, which is dropped.
    auto pending = _timerPress;
    // pending keeps the fired timer alive, because targetMethod resets _timerPress while it runs.
    pending->fire();
    // _timerPress now holds the next step targetMethod just scheduled; it is stopped and dropped
    // so the repeat ends.
    if (_timerPress)
        _timerPress->invalidate();
    _timerPress.reset();
}

void ListEditViewController::scheduleStep(Direction direction, int tenths)
{
    // Delays are kept in whole tenths of a second so that the steps fall
    // exactly on 0.5, 0.9, 1.2, ... rather than drifting by rounding.
    std::weak_ptr<ListEditViewController> weak = self<ListEditViewController>();
    // The timer is one-shot and its block holds only a weak reference, so a pending step never
    // keeps the controller alive; 5 tenths becomes a 0.5 s delay.
    _timerPress = NSTimer::scheduledTimerWithTimeInterval(tenths / 10.0, false, [weak, direction, tenths](NSTimer&) {
        if (auto me = weak.lock())
            me->targetMethod(direction, tenths);
    });
}

void ListEditViewController::targetMethod(Direction direction, int tenths)
{
    // Held through the delegate call; _timerPress is cleared first so no step counts as pending
    // while the delegate moves the list.
    auto keepAlive = self<ListEditViewController>();
    _timerPress.reset();
    if (auto d = delegate()) {
        if (direction == Direction::Up)
            d->onListEditViewControllerMoveUp(this, true);
        else
            d->onListEditViewControllerMoveDown(this, true);
    }
    // Each step shortens the next delay by a tenth, floored at one: 5, 4, 3, 2, 1, 1, ... tenths,
    // so from 1.5 s on a held button steps every 0.1 s in the same direction.
    scheduleStep(direction, std::max(1, tenths - 1));
}
