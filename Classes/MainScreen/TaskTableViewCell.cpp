/*
 * Draws one task as a card and turns its swipes and buttons into delegate reports. buildViews
 * assembles the card once: a background image, a rounded clipping mask holding the content view
 * with the clipped text label and attachment button, and indicator images laid on the cell itself.
 * update fills these from a task and keeps that task, which every later handler reads. A swipe
 * slides a panel of buttons over the card through openPanel. Each button either changes the task's
 * priority itself or reports to the delegate through report, and most then close their panel with
 * closePanel.
 */
#include "Classes/MainScreen/TaskTableViewCell.h"

#include "Classes/Core/ResourceMgr.h"
#include "Classes/Core/Util.h"
#include "Classes/MainScreen/FixedLabel.h"
#include "Platform/UIKit/NSStringDrawing.h"
#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UIFont.h"
#include "Platform/UIKit/UIImage.h"
#include "Platform/UIKit/UIImageView.h"
#include "Platform/UIKit/UISwipeGestureRecognizer.h"

#include <array>

namespace {

// An unset value and an empty string both count as empty.
bool isNonEmpty(const NSManagedObject& task, const char* key)
{
    auto value = task.stringValue(key);
    return value && !value->empty();
}

// AttachmentKind::None has no icon and yields an empty name; update asks only for the other kinds.
const char* attachmentIcon(AttachmentKind kind)
{
    switch (kind) {
    case AttachmentKind::Photo:
        return "t1_task_icon_photo";
    case AttachmentKind::Voice:
        return "t1_task_icon_voice";
    case AttachmentKind::Place:
        return "t1_task_icon_location";
    case AttachmentKind::Drawing:
        return "t1_task_icon_drawing";
    case AttachmentKind::None:
        break;
    }
    return "";
}

std::shared_ptr<UIImage> rowImage(const std::string& name)
{
    return ResourceMgr::shareInstance()->imageNamed(name);
}

void moveX(UIView& view, double dx)
{
    CGRect frame = view.frame();
    frame.origin.x += dx;
    view.setFrame(frame);
}

} // namespace

// buildViews hands self<TaskTableViewCell>() to the attachment button and both swipe recognizers,
// and it runs only after make_shared owns the cell; the constructor alone builds no views.
std::shared_ptr<TaskTableViewCell> TaskTableViewCell::initWithStyle(
    UITableViewCellStyle style, std::optional<std::string> reuseIdentifier)
{
    auto cell = std::make_shared<TaskTableViewCell>(style, std::move(reuseIdentifier));
    cell->buildViews();
    return cell;
}

TaskTableViewCell::TaskTableViewCell(UITableViewCellStyle style, std::optional<std::string> reuseIdentifier)
    : UITableViewCell(style, std::move(reuseIdentifier))
{
}

TaskTableViewCell::~TaskTableViewCell() = default;

// The rounded, clipping layer between the background and the content: anything slid inside it,
// such as the swipe panels, shows only within its 12-point corners.
std::shared_ptr<UIView> TaskTableViewCell::viewMask(CGRect frame)
{
    auto mask = std::make_shared<UIView>(frame);
    mask->setBackgroundColor(UIColor::clearColor());
    mask->layer()->setCornerRadius(12);
    mask->setClipsToBounds(true);
    mask->setContentMode(UIViewContentMode::ScaleToFill);
    mask->setAutoresizingMask(UIViewAutoresizingFlexibleHeight);
    mask->setAutoresizesSubviews(true);
    mask->setUserInteractionEnabled(true);
    return mask;
}

void TaskTableViewCell::buildViews()
{
    setSelectionStyle(UITableViewCellSelectionStyle::None);
    setBackgroundColor(UIColor::clearColor());
    setUserInteractionEnabled(true);
    _mode = ModeNone;
    CGRect b = bounds();

    // The card sits 5 points in from the cell's left edge and 6 from its top, and is 10 points
    // shorter than the cell; its flexible height lets it follow the row's height.
    _ivBg = std::make_shared<UIImageView>(CGRectMake(b.origin.x + 5, b.origin.y + 6, kCardWidth, b.size.height - 10));
    _ivBg->setImage(rowImage("t1_task_default"));
    _ivBg->setAutoresizingMask(UIViewAutoresizingFlexibleHeight);
    _ivBg->setAutoresizesSubviews(true);
    _ivBg->setContentMode(UIViewContentMode::ScaleToFill);
    _ivBg->setUserInteractionEnabled(true);
    addSubview(_ivBg);

    _viewMask = viewMask(_ivBg->bounds());
    _ivBg->addSubview(_viewMask);

    _viewContent = std::make_shared<UIView>(_viewMask->bounds());
    _viewContent->setBackgroundColor(UIColor::clearColor());
    _viewContent->setAutoresizingMask(UIViewAutoresizingFlexibleHeight);
    _viewContent->setAutoresizesSubviews(true);
    _viewMask->addSubview(_viewContent);

    _viewTextClip = std::make_shared<UIView>();
    _viewTextClip->setBackgroundColor(UIColor::clearColor());
    _viewTextClip->setClipsToBounds(true);
    _viewTextClip->setAutoresizingMask(UIViewAutoresizingFlexibleHeight);
    // The clip does not resize the label when its own height changes; update sets the label's
    // frame to the measured text.
    _viewTextClip->setAutoresizesSubviews(false);
    _viewContent->addSubview(_viewTextClip);

    _viewText = std::make_shared<FixedLabel>();
    _viewText->setText(std::string());
    _viewText->setTextColor(UIColor::colorWithRed(59.0 / 255, 59.0 / 255, 59.0 / 255, 1));
    _viewText->setBackgroundColor(UIColor::clearColor());
    _viewText->setFont(Util::fontForTaskWithSize(0));
    _viewTextClip->addSubview(_viewText);

    _btnFunction = UIButton::buttonWithType(UIButtonType::Custom);
    _btnFunction->setFrame(CGRectZero);
    _btnFunction->setAutoresizingMask(UIViewAutoresizingNone);
    _btnFunction->setAccessibilityLabel(kAttachmentLabel);
    _btnFunction->addTarget(self<TaskTableViewCell>(), &TaskTableViewCell::doFunction, UIControlEventTouchUpInside);
    _viewContent->addSubview(_btnFunction);

    // Indicators go on the cell, not into the mask, so the rounded clipping never cuts them and
    // content sliding inside the mask leaves them in place.
    auto indicator = [this](const char* name, CGPoint origin) {
        auto view = std::make_shared<UIImageView>(UIImage::imageNamed(name));
        CGRect frame = view->frame();
        frame.origin = origin;
        view->setFrame(frame);
        view->setAutoresizingMask(UIViewAutoresizingNone);
        view->setUserInteractionEnabled(false);
        addSubview(view);
        return view;
    };
    _ivNoteIndicator = indicator("t1_task_note_indicator", CGPointMake(110, 0.5));
    _ivReminderImage = indicator("t1_task_reminder_indicator", CGPointMake(142.5, 7.5));

    // Centred 2 points above the cell's bottom; the flexible top margin keeps it there as the
    // row's height changes. It starts hidden, and update decides.
    _ivStretchDn = std::make_shared<UIImageView>(UIImage::imageNamed("t1_task_stretch_arrow_down"));
    _ivStretchDn->setCenter(CGPointMake(80, b.size.height - 2));
    _ivStretchDn->setAutoresizingMask(UIViewAutoresizingFlexibleTopMargin);
    _ivStretchDn->setHidden(true);
    addSubview(_ivStretchDn);

    // Each direction opens its own panel: a left swipe calls openPanel(ModeLeft), a right one
    // openPanel(ModeRight).
    auto swipe = [this](unsigned direction, void (TaskTableViewCell::*action)(UIGestureRecognizer*)) {
        auto recognizer = std::make_shared<UISwipeGestureRecognizer>();
        recognizer->setDirection(direction);
        recognizer->addTarget(self<TaskTableViewCell>(), action);
        addGestureRecognizer(recognizer);
    };
    swipe(UISwipeGestureRecognizerDirectionLeft, &TaskTableViewCell::handleLeftSwipeGesture);
    swipe(UISwipeGestureRecognizerDirectionRight, &TaskTableViewCell::handleRightSwipeGesture);
}

// The first non-empty attachment wins, in the order image, sound, map, drawing. A task with both a
// photo and a recording counts as Photo, and doFunction reports only that one.
AttachmentKind TaskTableViewCell::typeOfTask(const NSManagedObject& task)
{
    if (isNonEmpty(task, TaskKey::image))
        return AttachmentKind::Photo;
    if (isNonEmpty(task, TaskKey::sound))
        return AttachmentKind::Voice;
    if (isNonEmpty(task, TaskKey::map))
        return AttachmentKind::Place;
    if (isNonEmpty(task, TaskKey::drawing))
        return AttachmentKind::Drawing;
    return AttachmentKind::None;
}

AttachmentKind TaskTableViewCell::type() const { return _task ? typeOfTask(*_task) : AttachmentKind::None; }

// A Today task with a zero or unset due value is locked; tasks of other entities never are.
bool TaskTableViewCell::isLockedTask(const NSManagedObject& task)
{
    return task.isEntity(Entity::TodayTask) && task.intValue(TaskKey::due).value_or(0) == 0;
}

void TaskTableViewCell::updateTaskBg(bool locked)
{
    static const std::array<const char*, 3> plain = { "t1_task_default", "t1_task_default_yellow", "t1_task_default_red" };
    static const std::array<const char*, 3> lockedNames = { "t1_task_locked", "t1_task_locked_yellow", "t1_task_locked_red" };
    std::int64_t priority = _task ? _task->intValue(TaskKey::priority).value_or(0) : 0;
    // Priorities are 0, 1 and 2 everywhere; a stored value outside them (a
    // damaged or foreign store) shows as no priority instead of reading past
    // the table.
    if (priority < 0 || priority > 2)
        priority = 0;
    // Locked and plain cards use separate image tables, each indexed by priority: a locked card
    // with priority 2 shows t1_task_locked_red.
    _ivBg->setImage(rowImage((locked ? lockedNames : plain)[priority]));
}

bool TaskTableViewCell::spansSeveralLines(const std::optional<std::string>& text, double height, unsigned width) const
{
    // One line or less, or an unset text, never spans several lines.
    if (!(_lineCount > 1) || !text)
        return false;
    // lineCount measures against a line of plain letters; a line holding a
    // taller glyph (a colour emoji) counts as more than one without being
    // more than one. Only a text taller than its own first line is.
    CGSize firstLine = sizeWithFont(*text, _viewText->font(), CGSizeMake(width, 480), NSLineBreakByCharWrapping, 1);
    return height > firstLine.height;
}

void TaskTableViewCell::update(const std::shared_ptr<NSManagedObject>& task)
{
    // A null task leaves the cell showing what it showed before.
    if (!task)
        return;
    _task = task;
    bool expanded = task->boolValue(TaskKey::expanded).value_or(false);
    const AttachmentKind kind = type();

    updateTaskBg(isLockedTask(*task));

    auto font = Util::fontForTaskWithSize(0);
    if (font != _viewText->font())
        _viewText->setFont(font);

    CGRect contentBounds = _viewContent->bounds();
    // The text leaves 24 points of the content width free, or 40 when an attachment button takes
    // the right edge.
    double width = contentBounds.size.width - (kind != AttachmentKind::None ? 40 : 24);
    double height = contentBounds.size.height;
    unsigned measureWidth = width > 0 ? static_cast<unsigned>(width) : 0;

    auto content = task->stringValue(TaskKey::content);
    _viewText->setText(content);
    CGSize textSize = Util::sizeTextCell(content, _viewText->font(), measureWidth);
    CGSize lineSize = Util::sizeTextCell(std::string("linecount"), _viewText->font(), measureWidth);
    _lineCount = lineSize.height > 0 ? textSize.height / lineSize.height : 0;
    _viewText->setFrame(CGRectMake(0, 0, textSize.width, textSize.height));

    // Collapsed, the label draws its first line only: the clip below cuts at
    // the line's edge, and the next line's accents rise above it.
    _viewText->setNumberOfLines(expanded ? 0 : 1);
    // Expanded, the clip is as tall as all lines together; collapsed, one line. The clip is
    // centred vertically at x 12: content 60 high with a clip of 18 starts at y 21.
    double clipHeight = expanded ? lineSize.height * _lineCount : lineSize.height;
    _viewTextClip->setFrame(CGRectMake(12, (height - clipHeight) / 2, width, clipHeight));

    if (kind != AttachmentKind::None) {
        const std::string icon = attachmentIcon(kind);
        auto image = UIImage::imageNamed(icon);
        _btnFunction->setImage(image, UIControlStateNormal);
        _btnFunction->setImage(UIImage::imageNamed(icon + "_over"), UIControlStateHighlighted);
        CGSize imageSize = image ? image->size() : CGSizeZero;
        // The button sits at the content's top right corner: a photo icon 1.5 points in from the
        // right and 1 down, other icons 3.5 and 1.5. Content 150 wide and a photo icon 30 wide put
        // the button at x 118.5.
        double k = kind == AttachmentKind::Photo ? 1.5 : 3.5;
        double m = kind == AttachmentKind::Photo ? 1 : 1.5;
        _btnFunction->setFrame(CGRectMake(contentBounds.origin.x + contentBounds.size.width - imageSize.width - k,
            contentBounds.origin.y + m, imageSize.width, imageSize.height));
        _btnFunction->setHidden(false);
    } else {
        _btnFunction->setHidden(true);
    }

    // The note indicator shows for a non-empty note, the reminder indicator for a true reminder
    // flag.
    _ivNoteIndicator->setHidden(!isNonEmpty(*task, TaskKey::note));
    _ivReminderImage->setHidden(!task->boolValue(TaskKey::reminder).value_or(false));
    // The down arrow marks a collapsed row whose text runs past its first line; an expanded row
    // already shows all of it.
    _ivStretchDn->setHidden(expanded || !spansSeveralLines(content, textSize.height, measureWidth));
}

// Each panel button uses the images t1_inside_task_<name> and its _over variant, is centred
// vertically in a panel panelHeight high, and starts fully transparent until openPanel passes it
// to Util::animation.
std::shared_ptr<UIButton> TaskTableViewCell::panelButton(const std::string& name, long tag, double x,
    double panelHeight, void (TaskTableViewCell::*action)(NSObject*), const char* label)
{
    auto button = UIButton::buttonWithType(UIButtonType::Custom);
    auto image = UIImage::imageNamed("t1_inside_task_" + name);
    button->setImage(image, UIControlStateNormal);
    button->setImage(UIImage::imageNamed("t1_inside_task_" + name + "_over"), UIControlStateHighlighted);
    CGSize size = image ? image->size() : CGSizeZero;
    button->setFrame(CGRectMake(x, (panelHeight - size.height) / 2, size.width, size.height));
    button->setTag(tag);
    button->setAlpha(0);
    button->setAccessibilityLabel(label);
    button->addTarget(self<TaskTableViewCell>(), action, UIControlEventTouchUpInside);
    return button;
}

void TaskTableViewCell::openPanel(Mode mode)
{
    auto delegate = _delegate.lock();
    // Nothing opens without a delegate, when the delegate declines, or while either panel is
    // already open, so at most one panel is open at a time.
    if (!delegate || !delegate->shouldOpenPanelTaskCell(this) || _mode != ModeNone)
        return;
    bool left = mode == ModeLeft;
    auto& imageView = left ? _ivLeftSwipe : _ivRightSwipe;
    auto& buttonLayer = left ? _viewLeftBg : _viewRightBg;
    CGSize maskSize = _viewMask->bounds().size;

    // closePanel drops a side's panel views and buttons, so opening after a close builds them
    // afresh.
    if (!buttonLayer) {
        double w = maskSize.width, h = maskSize.height;
        // The dark backdrop starts one mask width outside the card, ready to slide in: to the
        // right for the left panel (x = w), to the left for the right panel (x = -w).
        imageView = std::make_shared<UIImageView>(CGRectMake(left ? w : -w, 0, w, h));
        imageView->setImage(rowImage("t1_task_inside_black"));
        imageView->setContentMode(UIViewContentMode::ScaleToFill);
        imageView->setAutoresizingMask(UIViewAutoresizingFlexibleHeight);
        imageView->setAutoresizesSubviews(true);
        imageView->setUserInteractionEnabled(true);
        _viewMask->addSubview(imageView);

        buttonLayer = std::make_shared<UIView>(_viewMask->bounds());
        buttonLayer->setBackgroundColor(UIColor::clearColor());
        buttonLayer->setContentMode(UIViewContentMode::Center);
        buttonLayer->setAutoresizingMask(UIViewAutoresizingFlexibleTopMargin | UIViewAutoresizingFlexibleBottomMargin);
        buttonLayer->setAutoresizesSubviews(false);
        buttonLayer->setHidden(true);
        _viewMask->insertSubviewAboveSubview(buttonLayer, imageView.get());

        auto add = [&](const char* name, long tag, double x, void (TaskTableViewCell::*action)(NSObject*),
                       const char* label) {
            auto button = panelButton(name, tag, x, h, action, label);
            buttonLayer->addSubview(button);
            return button;
        };
        if (left) {
            auto gotoday = add("gotoday", kTagGoToday, 6, &TaskTableViewCell::onBackToToday, kGoTodayLabel);
            // Go-to-today and lock share x 6; only one of them shows, chosen below by the task's
            // entity.
            auto lock = add("lock", kTagLock, 6, &TaskTableViewCell::onTaskLock, kLockLabel);
            auto reminder = add("reminder", kTagReminder, 52.5, &TaskTableViewCell::onReminder, kReminderLabel);
            auto del = add("delete", kTagDelete, 99, &TaskTableViewCell::onDelete, kDeleteLabel);
            _buttonsLeftSwipeToday = { lock, reminder, del };
            _buttonsLeftSwipeUnsolved = { gotoday, lock, reminder, del };
        } else {
            auto yellow = add("yellow", kTagYellow, 6, &TaskTableViewCell::onYellowPriority, kYellowLabel);
            auto red = add("red", kTagRed, 52.5, &TaskTableViewCell::onRedPriority, kRedLabel);
            auto done = add("done", kTagDone, 99, &TaskTableViewCell::onDone, kDoneLabel);
            _buttonsRightSwipe = { yellow, red, done };
        }
    }

    // A Today task shows lock, reminder and delete; any other task shows go-to-today in place of
    // lock.
    if (left) {
        auto gotoday = _buttonsLeftSwipeUnsolved[0];
        auto lock = _buttonsLeftSwipeUnsolved[1];
        bool today = _task && _task->isEntity(Entity::TodayTask);
        gotoday->setHidden(today);
        lock->setHidden(!today);
        _buttonsLeftSwipe = today ? _buttonsLeftSwipeToday : _buttonsLeftSwipeUnsolved;
    }
    const Buttons& buttons = left ? _buttonsLeftSwipe : _buttonsRightSwipe;

    _mode = mode;
    buttonLayer->setHidden(false);
    // Hidden while a panel is open; closePanel shows it again from the task's reminder flag.
    _ivReminderImage->setHidden(true);
    for (auto& button : buttons)
        button->setAlpha(0);

    auto content = _viewContent;
    auto panel = imageView;
    // Left: the content slides out to the left by its width while the backdrop moves from x = w to
    // 0. Right: the content slides right and the backdrop moves from -w to 0. The lambda holds its
    // own references to both views.
    double direction = left ? -1 : 1;
    UIView::animateWithDuration(
        kSlideDuration, 0, UIViewAnimationOptionCurveLinear | UIViewAnimationOptionAllowUserInteraction,
        [content, panel, direction] {
            moveX(*content, direction * content->frame().size.width);
            moveX(*panel, direction * panel->frame().size.width);
        },
        nullptr);

    // The delays are single precision, as the buttons' timing was tuned.
    float delay = left ? 0.16f : 0.04f;
    // The delays fall for a left panel and rise for a right one, so the button nearest the side
    // the panel enters from starts first: left 0.16, 0.12, 0.08 (and 0.04 for a fourth button),
    // right 0.04, 0.08, 0.12.
    for (auto& button : buttons) {
        Util::animation(button, delay);
        delay += left ? -0.04f : 0.04f;
    }
}

// Only the side that is open closes; asking to close the other side returns false and changes
// nothing.
bool TaskTableViewCell::closePanel(Mode mode)
{
    if (_mode != mode)
        return false;
    bool left = mode == ModeLeft;
    _mode = ModeNone;
    _ivReminderImage->setHidden(!(_task && _task->boolValue(TaskKey::reminder).value_or(false)));

    // The content jumps back by its width at once, opposite to how openPanel moved it.
    // Util::moveShiftAnimation then gets the cell with an offset of 5 for the left side or -5 for
    // the right.
    UIView::performWithoutAnimation([&] { moveX(*_viewContent, (left ? 1 : -1) * _viewContent->frame().size.width); });
    Util::moveShiftAnimation(self<TaskTableViewCell>(), left ? 5 : -5);

    // The panel's views leave the mask and every button list of that side is emptied, so the next
    // openPanel builds them anew.
    auto& imageView = left ? _ivLeftSwipe : _ivRightSwipe;
    auto& buttonLayer = left ? _viewLeftBg : _viewRightBg;
    if (imageView)
        imageView->removeFromSuperview();
    if (buttonLayer)
        buttonLayer->removeFromSuperview();
    imageView = nullptr;
    buttonLayer = nullptr;
    if (left) {
        _buttonsLeftSwipeToday.clear();
        _buttonsLeftSwipeUnsolved.clear();
        _buttonsLeftSwipe.clear();
    } else {
        _buttonsRightSwipe.clear();
    }
    return true;
}

bool TaskTableViewCell::awakeLeftSwipeGesture() { return closePanel(ModeLeft); }
bool TaskTableViewCell::awakeRightSwipeGesture() { return closePanel(ModeRight); }

// Each side is asked on its own line so neither call is skipped; since at most one panel is open,
// true means that one was closed.
bool TaskTableViewCell::awakeGesture()
{
    bool left = awakeLeftSwipeGesture();
    bool right = awakeRightSwipeGesture();
    return left || right;
}

void TaskTableViewCell::handleLeftSwipeGesture(UIGestureRecognizer*) { openPanel(ModeLeft); }
void TaskTableViewCell::handleRightSwipeGesture(UIGestureRecognizer*) { openPanel(ModeRight); }

// Runs a delegate call with the cell kept alive and a local copy of the task, so the call still
// has both even if the delegate releases the cell or gives it another task meanwhile. Without a
// delegate nothing is called.
template <class Call>
void TaskTableViewCell::report(Call call)
{
    auto keepAlive = self<TaskTableViewCell>();
    auto delegate = _delegate.lock();
    if (!delegate)
        return;
    auto task = _task;
    call(*delegate, task);
}

void TaskTableViewCell::onYellowPriority(NSObject*)
{
    // Yellow toggles: priority 1 becomes 0, and 0 or 2 becomes 1. The cell stores the new value
    // itself before the delegate hears of it, and the right panel closes afterwards.
    if (_task)
        _task->setValue(TaskKey::priority, _task->intValue(TaskKey::priority).value_or(0) == 1 ? 0 : 1);
    report([this](TaskTableViewCellDelegate& d, const auto&) { d.updateTaskCell(this); });
    awakeRightSwipeGesture();
}

void TaskTableViewCell::onRedPriority(NSObject*)
{
    // Red toggles likewise: 2 becomes 0, and 0 or 1 becomes 2.
    if (_task)
        _task->setValue(TaskKey::priority, _task->intValue(TaskKey::priority).value_or(0) == 2 ? 0 : 2);
    report([this](TaskTableViewCellDelegate& d, const auto&) { d.updateTaskCell(this); });
    awakeRightSwipeGesture();
}

void TaskTableViewCell::onDone(NSObject*)
{
    report([this](TaskTableViewCellDelegate& d, const auto& task) { d.doneTaskCell(this, task); });
    awakeRightSwipeGesture();
}

void TaskTableViewCell::onBackToToday(NSObject*)
{
    report([this](TaskTableViewCellDelegate& d, const auto& task) { d.backToTodayTaskCell(this, task); });
    awakeLeftSwipeGesture();
}

void TaskTableViewCell::onTaskLock(NSObject*)
{
    if (!_task || !_task->isEntity(Entity::TodayTask))
        return;
    // lock is true when the task is not locked now (its due value is set), so the tap asks to lock
    // it. The card shows the new state at once, but the cell writes no due value; it passes the
    // flag to the delegate.
    bool lock = _task->intValue(TaskKey::due).value_or(0) != 0;
    updateTaskBg(lock);
    report([this, lock](TaskTableViewCellDelegate& d, const auto& task) { d.taskLockTaskCell(this, task, lock); });
    awakeLeftSwipeGesture();
}

void TaskTableViewCell::onReminder(NSObject*)
{
    report([this](TaskTableViewCellDelegate& d, const auto& task) { d.reminderTaskCell(this, task); });
    awakeLeftSwipeGesture();
}

void TaskTableViewCell::onDelete(NSObject*)
{
    report([this](TaskTableViewCellDelegate& d, const auto& task) { d.deleteTaskCell(this, task); });
}

// The tap is reported as the kind typeOfTask chooses, so only the first attachment in its order is
// opened from here.
void TaskTableViewCell::doFunction(NSObject*)
{
    switch (type()) {
    case AttachmentKind::Photo:
        report([this](TaskTableViewCellDelegate& d, const auto& task) { d.selectedImageWithTaskCell(this, task); });
        break;
    case AttachmentKind::Voice:
        report([this](TaskTableViewCellDelegate& d, const auto& task) { d.selectedRecordWithTaskCell(this, task); });
        break;
    case AttachmentKind::Place:
        report([this](TaskTableViewCellDelegate& d, const auto& task) { d.selectedLocationWithTaskCell(this, task); });
        break;
    case AttachmentKind::Drawing:
        report([this](TaskTableViewCellDelegate& d, const auto& task) { d.selectedDrawingWithTaskCell(this, task); });
        break;
    case AttachmentKind::None:
        break;
    }
}

// Press feedback: over 0.15 seconds the content turns grey and the cell grows by 3 percent, then
// the completion snaps both back without animating.
void TaskTableViewCell::setEditAnimation()
{
    auto self = this->self<TaskTableViewCell>();
    UIView::animateWithDuration(
        0.15, 0, UIViewAnimationOptionCurveEaseOut | UIViewAnimationOptionBeginFromCurrentState,
        [self] {
            self->_viewContent->setBackgroundColor(UIColor::colorWithRed(192.0 / 255, 192.0 / 255, 192.0 / 255, 1));
            self->setTransform(CGAffineTransformMakeScale(1.03, 1.03));
        },
        [self](bool) {
            self->_viewContent->setBackgroundColor(UIColor::clearColor());
            self->setTransform(CGAffineTransformIdentity);
        });
}

// Flashes the card. In 0.15 seconds the content and indicators fade out over a white mask while
// the cell grows 3 percent, then in 0.6 seconds everything returns. The captured shared pointer
// keeps the cell alive until both animations end.
void TaskTableViewCell::setUpdateAnimation()
{
    auto self = this->self<TaskTableViewCell>();
    auto setFaded = [self](bool faded) {
        double alpha = faded ? 0 : 1;
        self->_viewContent->setAlpha(alpha);
        self->_ivNoteIndicator->setAlpha(alpha);
        self->_ivReminderImage->setAlpha(alpha);
        self->_ivStretchDn->setAlpha(alpha);
        self->_viewMask->setBackgroundColor(faded ? UIColor::whiteColor() : UIColor::clearColor());
        self->setTransform(faded ? CGAffineTransformMakeScale(1.03, 1.03) : CGAffineTransformIdentity);
    };
    UIView::animateWithDuration(
        0.15, 0,
        UIViewAnimationOptionCurveEaseIn | UIViewAnimationOptionAllowUserInteraction
            | UIViewAnimationOptionBeginFromCurrentState,
        [setFaded] { setFaded(true); },
        [setFaded](bool) {
            UIView::animateWithDuration(0.6, 0,
                UIViewAnimationOptionCurveEaseOut | UIViewAnimationOptionAllowUserInteraction
                    | UIViewAnimationOptionBeginFromCurrentState,
                [setFaded] { setFaded(false); }, nullptr);
        });
}
