/*
 * Builds the popup menu shown when a task is held down: a body panel with five action buttons and
 * a close button, and a list panel that starts hidden behind the body and slides up above it. The
 * action buttons report a LongHoldType to the delegate, and Move toggles the list panel and
 * rebuilds its horizontal strip of lists from the store. The strip shows every list except search
 * lists and the task's own list, then an add-list entry whose button presents
 * AddListViewController. A saved new list triggers a rebuild of the strip, scrolled to its end.
 */
#include "Classes/MainScreen/TaskLongHoldViewController.h"

#include "Classes/Core/CoreObjectMgr.h"
#include "Classes/Core/ScreenKit.h"
#include "Classes/Core/Util.h"
#include "Classes/Core/ZUMIModel.h"
#include "Platform/CoreData/NSFetchRequest.h"
#include "Platform/CoreData/NSSortDescriptor.h"
#include "Platform/UIKit/NSStringDrawing.h"
#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UIFont.h"
#include "Platform/UIKit/UIImage.h"
#include "Platform/UIKit/UIImageView.h"
#include "Platform/UIKit/UILabel.h"

#include <cstdint>

namespace {

// The exported LongHoldType values are the addresses of these strings, one distinct pointer per
// kind.
const std::string kEditText = "edit";
const std::string kMoveText = "move";
const std::string kNoteText = "note";
const std::string kSmsText = "sms";
const std::string kEmailText = "email";

constexpr const char* kAddListImage = "t1_move_add_list";
constexpr const char* kAddListImageOver = "t1_move_add_list_over";

// Strip geometry.
constexpr double kStripStartX = 7.5;
constexpr double kStripButtonTop = 15;
constexpr double kStripGap = 15;
constexpr double kStripEndGap = 7.5;
constexpr double kCaptionGapBelowImage = 17;
constexpr double kCaptionHeight = 15;
constexpr double kCaptionOverhang = 5;
constexpr const char* kCaptionFontName = "Futura-CondensedMedium";
constexpr double kCaptionFontSize = 13;

// Panel geometry. The move panel is a little shorter than the body so that it
// hides entirely behind it while closed; raised by the body's height it stands
// just above the body with a small gap, and the popup is exactly tall enough
// for that raised position.
constexpr double kWidth = 320;
constexpr double kBodyHeight = 140;
constexpr double kListHeight = 120;
constexpr double kListInset = 6;
// kHeight = 140 * 1.5 + 120 / 2 = 270. The body spans 130 to 270; the closed list, centred on the
// body at 200, spans 140 to 260 and is hidden; raised by 140 it spans 0 to 120, 10 above the
// body's top.
constexpr double kHeight = kBodyHeight * 1.5 + kListHeight / 2;
constexpr double kActionTop = 8;
constexpr double kActionWidth = 64;
constexpr double kActionHeight = 76;
constexpr double kCloseTop = 90;
constexpr double kCloseHeight = 40;
constexpr double kCloseInset = 10;
// Duration of the list panel's slide in either direction.
constexpr double kMoveDuration = 0.25;

// The popup's root: only its panels take touches. The empty space above the
// body (where the move panel rises to) lets taps through to the dimming layer
// beneath, so a tap there closes the menu as it does anywhere else above it.
class LongHoldRootView : public UIView {
public:
    using UIView::UIView;
    std::shared_ptr<UIView> hitTest(CGPoint point, UIEvent* event) override
    {
        auto hit = UIView::hitTest(point, event);
        // A hit on the root itself returns nullptr so the touch passes to what lies beneath; hits
        // on subviews are kept.
        return hit.get() == this ? nullptr : hit;
    }
};

// A failed fetch reads as no records.
NSManagedObjectArray fetch(NSManagedObjectContext& context, const NSFetchRequest& request)
{
    auto result = context.executeFetchRequest(request);
    // The fetch's optional result is unwrapped, and an empty result stands for failure.
    return result ? std::move(*result) : NSManagedObjectArray {};
}

// The strip images of a list kind; none for a kind the table lacks.
std::vector<std::string> stripImagesOfType(const std::vector<TaskListKind>& kinds, const std::string& type)
{
    // The first kind of a matching type supplies the normal and highlighted images.
    for (const auto& kind : kinds)
        if (kind.type == type)
            return { kind.image[0], kind.image[1] };
    return {};
}

} // namespace

const LongHoldType kLongHoldTypeEdit = &kEditText;
const LongHoldType kLongHoldTypeMove = &kMoveText;
const LongHoldType kLongHoldTypeNote = &kNoteText;
const LongHoldType kLongHoldTypeSms = &kSmsText;
const LongHoldType kLongHoldTypeEmail = &kEmailText;

TaskLongHoldViewController::~TaskLongHoldViewController()
{
    // Removes this object as the observer registered when a new list was saved.
    NSNotificationCenter::defaultCenter().removeObserver(this);
}

void TaskLongHoldViewController::loadView()
{
    auto root = std::make_shared<LongHoldRootView>(CGRectMake(0, 0, kWidth, kHeight));
    root->setBackgroundColor(UIColor::clearColor());
    auto me = self<TaskLongHoldViewController>();

    // Added first: the closed panel lies under the body.
    _view_list = std::make_shared<UIView>(CGRectMake(kListInset, 0, kWidth - 2 * kListInset, kListHeight));
    _view_list->setBackgroundColor(UIColor::clearColor());
    auto listBackground = std::make_shared<UIImageView>(UIImage::imageNamed("t1_longhold_list_bg"));
    listBackground->setFrame(_view_list->bounds());
    _view_list->addSubview(listBackground);
    root->addSubview(_view_list);

    // The body sits at the bottom of the popup, leaving its top 130 points empty for the raised
    // list panel.
    _view_body = std::make_shared<UIView>(CGRectMake(0, kHeight - kBodyHeight, kWidth, kBodyHeight));
    _view_body->setBackgroundColor(UIColor::clearColor());
    auto bodyBackground = std::make_shared<UIImageView>(UIImage::imageNamed("t1_longhold_body_bg"));
    bodyBackground->setFrame(_view_body->bounds());
    _view_body->addSubview(bodyBackground);
    root->addSubview(_view_body);

    // The button field is a reference, so assigning it in the loop below fills the controller's
    // own button members.
    struct Action {
        std::shared_ptr<UIButton>& button;
        const char* image;
        const char* label;
        void (TaskLongHoldViewController::*method)(NSObject*);
    };
    const Action actions[] = {
        { _btn_edit, "t1_longhold_edit", "Edit", &TaskLongHoldViewController::onEdit },
        { _btn_note, "t1_longhold_note", "Note", &TaskLongHoldViewController::onNote },
        { _btn_sms, "t1_longhold_sms", "SMS", &TaskLongHoldViewController::onSMS },
        { _btn_email, "t1_longhold_email", "E-mail", &TaskLongHoldViewController::onEmail },
        { _btn_move, "t1_longhold_move", "Move", &TaskLongHoldViewController::onMove },
    };
    // Five 64-wide buttons step across from x = 0 to 320, filling the body's width exactly.
    double x = 0;
    for (const auto& action : actions) {
        action.button = ScreenKit::imageButton(
            CGRectMake(x, kActionTop, kActionWidth, kActionHeight), action.image, action.label);
        action.button->addTarget(me, action.method, UIControlEventTouchUpInside);
        _view_body->addSubview(action.button);
        x += kActionWidth;
    }
    // The close button spans the body's width less 10 on each side, 300 wide, below the action
    // row.
    _btn_hide = ScreenKit::imageButton(
        CGRectMake(kCloseInset, kCloseTop, kWidth - 2 * kCloseInset, kCloseHeight), "t1_longhold_close", "Close");
    _btn_hide->addTarget(me, &TaskLongHoldViewController::onHide, UIControlEventTouchUpInside);
    _view_body->addSubview(_btn_hide);

    setView(root);
}

void TaskLongHoldViewController::viewDidLoad()
{
    UIViewController::viewDidLoad();
    // Centring the list panel on the body is the closed position that onMove tests for.
    _view_list->setCenter(_view_body->center());
}

void TaskLongHoldViewController::reportType(LongHoldType type)
{
    // Keeps the menu alive while the delegate may close it.
    auto keepAlive = self<TaskLongHoldViewController>();
    if (auto delegate = this->delegate())
        delegate->onTaskLongHoldViewControllerType(this, type);
}

void TaskLongHoldViewController::onEdit(NSObject*) { reportType(kLongHoldTypeEdit); }
void TaskLongHoldViewController::onNote(NSObject*) { reportType(kLongHoldTypeNote); }
void TaskLongHoldViewController::onSMS(NSObject*) { reportType(kLongHoldTypeSms); }
void TaskLongHoldViewController::onEmail(NSObject*) { reportType(kLongHoldTypeEmail); }

void TaskLongHoldViewController::onHide(NSObject*)
{
    auto keepAlive = self<TaskLongHoldViewController>();
    if (auto delegate = this->delegate())
        delegate->onTaskLongHoldViewControllerClose(this, true);
}

void TaskLongHoldViewController::onMove(NSObject*)
{
    // The panel counts as closed when its centre equals the body's: a closed centre of 200 moves
    // to 60, and an open one at 60 moves back to 200.
    auto list = _view_list;
    const double shift = _view_body->frame().size.height;
    const bool closed = list->center() == _view_body->center();
    UIView::animateWithDuration(kMoveDuration, 0, UIViewAnimationOptionCurveEaseOut,
        [list, shift, closed] {
            CGPoint centre = list->center();
            centre.y += closed ? -shift : shift;
            list->setCenter(centre);
        },
        nullptr);
    // The strip is rebuilt on every toggle, whether the panel opens or closes.
    test();
}

std::vector<LongHoldListEntry> TaskLongHoldViewController::datas()
{
    // Lists come in ascending order, with search lists left out; the add entry is appended last
    // even when there is no context.
    std::vector<LongHoldListEntry> entries;
    if (_managedObjectContext) {
        NSFetchRequest request(Entity::TaskList);
        request.setSortDescriptors({ NSSortDescriptor::sortDescriptorWithKey(TaskListKey::order, true) });
        const auto kinds = Util::taskListArray();
        for (auto& list : fetch(*_managedObjectContext, request)) {
            auto type = list->stringValue(TaskListKey::type).value_or("");
            if (type == ListType::Search)
                continue;
            entries.push_back(
                { list, type, list->stringValue(TaskListKey::name).value_or(""), stripImagesOfType(kinds, type) });
        }
    }
    entries.push_back({ nullptr, kAddEntryType, "", { kAddListImage, kAddListImageOver } });
    return entries;
}

std::shared_ptr<UIScrollView> TaskLongHoldViewController::strip() const
{
    // The strip is found by its tag; nullptr when there is no list panel or the tagged view is not
    // a scroll view.
    return _view_list ? std::dynamic_pointer_cast<UIScrollView>(_view_list->viewWithTag(kStripTag)) : nullptr;
}

void TaskLongHoldViewController::test()
{
    auto me = self<TaskLongHoldViewController>();
    // Removes the previous strip so that rebuilds do not stack strips on top of each other.
    if (auto previous = _view_list->viewWithTag(kStripTag))
        previous->removeFromSuperview();

    auto scroll = std::make_shared<UIScrollView>(_view_list->bounds());
    scroll->setShowsHorizontalScrollIndicator(false);
    scroll->setShowsVerticalScrollIndicator(false);
    scroll->setTag(kStripTag);
    // The controller is the strip's delegate so that drags end snapped to a button.
    scroll->setDelegate(std::weak_ptr<UIScrollViewDelegate>(me));
    _view_list->addSubview(scroll);

    const auto entries = datas();
    // The task's list field is compared with each list's guid to skip its own list; with no task
    // or no list field nothing is skipped.
    const std::optional<std::string> ownList = _task ? _task->stringValue(TaskKey::list) : std::nullopt;
    const auto captionFont = UIFont::fontWithName(kCaptionFontName, kCaptionFontSize);
    const auto captionColour = UIColor::colorWithRed(248 / 255.0, 247 / 255.0, 240 / 255.0, 1);
    double x = kStripStartX;
    // k indexes all entries, skipped ones included, so each button's tag is its position in
    // datas().
    for (size_t k = 0; k < entries.size(); ++k) {
        const auto& entry = entries[k];
        if (entry.taskList && ownList && entry.taskList->stringValue(TaskListKey::guid) == ownList)
            continue;

        // A missing image leaves the button and its caption with zero width and height.
        auto image = entry.image.empty() ? nullptr : UIImage::imageNamed(entry.image[0]);
        auto imageOver = entry.image.size() < 2 ? nullptr : UIImage::imageNamed(entry.image[1]);
        const CGSize size = image ? image->size() : CGSizeZero;

        auto button = UIButton::buttonWithType(UIButtonType::Custom);
        button->setFrame(CGRectMake(x, kStripButtonTop, size.width, size.height));
        button->setImage(image, UIControlStateNormal);
        button->setImage(imageOver, UIControlStateHighlighted);
        button->setTag(static_cast<long>(k));
        const bool isAddEntry = entry.type == kAddEntryType;
        button->setAccessibilityLabel(isAddEntry ? std::string("Add list") : entry.name);
        button->addTarget(me,
            isAddEntry ? &TaskLongHoldViewController::onAddList : &TaskLongHoldViewController::onSelectList,
            UIControlEventTouchUpInside);
        scroll->addSubview(button);

        // The caption overhangs the image by 5 on each side; with a 50-tall image the button spans
        // 15 to 65 and the caption starts at 67.
        auto caption = std::make_shared<UILabel>(CGRectMake(x - kCaptionOverhang, size.height + kCaptionGapBelowImage,
            size.width + 2 * kCaptionOverhang, kCaptionHeight));
        caption->setBackgroundColor(UIColor::clearColor());
        caption->setTextAlignment(NSTextAlignmentCenter);
        caption->setText(entry.name);
        caption->setFont(captionFont);
        caption->setTextColor(captionColour);
        scroll->addSubview(caption);

        // With two 50-wide entries: the first sits at 7.5, x becomes 57.5 + 15 = 72.5, the second
        // sits there and x ends at 122.5 + 7.5 = 130, the content width.
        x += size.width;
        x += k + 1 < entries.size() ? kStripGap : kStripEndGap;
    }
    scroll->setContentSize(CGSizeMake(x, scroll->frame().size.height));
}

void TaskLongHoldViewController::onSelectList(NSObject* sender)
{
    auto keepAlive = self<TaskLongHoldViewController>();
    // The sender has to be a view to carry the tag that names its entry.
    auto* button = dynamic_cast<UIView*>(sender);
    if (!button)
        return;
    // The strip may be older than the store (a list deleted since), so an
    // index that no longer names a list chooses nothing.
    const auto entries = datas();
    const long index = button->tag();
    // The add entry has no list, so its tag is rejected here like an out-of-range one.
    if (index < 0 || static_cast<size_t>(index) >= entries.size() || !entries[index].taskList)
        return;
    if (auto delegate = this->delegate())
        delegate->onTaskLongHoldViewControllerMoveWithTaskList(this, entries[index].taskList);
}

void TaskLongHoldViewController::scrollViewWillEndDragging(
    UIScrollView* scrollView, CGPoint, CGPoint* targetContentOffset)
{
    // The 7.5 start offset is passed so snapping lines up with the first button's position.
    if (scrollView)
        Util::snapToNextButton(*scrollView, targetContentOffset, kStripStartX);
}

void TaskLongHoldViewController::onAddList(NSObject*)
{
    // The new screen reports back through the two AddListViewControllerDelegate methods below.
    auto controller = std::make_shared<AddListViewController>();
    controller->setDelegate(std::weak_ptr<AddListViewControllerDelegate>(self<TaskLongHoldViewController>()));
    presentViewController(controller, true, nullptr);
}

void TaskLongHoldViewController::onAddListViewControllerClose(AddListViewController*, bool)
{
    dismissViewControllerAnimated(true, nullptr);
}

void TaskLongHoldViewController::onAddListViewControllerName(AddListViewController*, const std::string& name,
    const std::string& type)
{
    auto keepAlive = self<TaskLongHoldViewController>();
    // The add screen is dismissed before anything is inserted, even when there is no context.
    dismissViewControllerAnimated(true, nullptr);
    if (!_managedObjectContext)
        return;
    // The new list goes at the end of the list order, just before the add entry in the strip.
    Util::insertTaskListAtEnd(*_managedObjectContext, name, type);

    std::weak_ptr<TaskLongHoldViewController> weak = keepAlive;
    NSError error;
    // Registers this object for the save notification; the callback holds the menu weakly and does
    // nothing once it is gone.
    const bool saved = Util::saveObservingDidSave(*_managedObjectContext, this,
        [weak](const NSNotification& notification) {
            if (auto menu = weak.lock())
                menu->addControllerContextDidSave(notification);
        },
        &error);
    if (!saved)
        fatalStoreError("The new list could not be saved: " + error.localizedDescription());
}

void TaskLongHoldViewController::addControllerContextDidSave(const NSNotification&)
{
    if (!_view_list)
        return;
    // Rebuilds the strip so the saved list appears in it.
    test();
    auto scroll = strip();
    // Scrolls to the end so the new list shows: with content 400 wide and the 308-wide panel, the
    // offset becomes 92.
    const double contentWidth = scroll->contentSize().width;
    const double boundsWidth = scroll->bounds().size.width;
    if (contentWidth > boundsWidth)
        scroll->setContentOffset(CGPointMake(contentWidth - boundsWidth, 0), false);
}
