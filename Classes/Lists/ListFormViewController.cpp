/*
 * Builds the form that the new-list and rename screens share and turns its taps into one name and
 * one list kind. The kind is never stored: selectedKindIndex derives it from the arrow's cell,
 * _indexArrow, plus the whole 80-pt cells the strip is scrolled. Tapping a kind lets ListSlotMove
 * choose a strip offset and an arrow step, and the scroll-view callbacks snap the strip to whole
 * cells. Confirm and close go to the subclass's confirm and close. Each keyboard show resizes the
 * root to the room above the keyboard, and ListFormRootView lets a keyboard request made while
 * loading wait until the view is in a window.
 */
#include "Classes/Lists/ListFormViewController.h"

#include "Classes/Core/ConfigureInfo.h"
#include "Classes/Core/ScreenKit.h"
#include "Classes/Core/Util.h"
#include "Classes/Lists/ListSlotMove.h"
#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UIFont.h"
#include "Platform/UIKit/UIImage.h"
#include "Platform/UIKit/UIImageView.h"
#include "Platform/UIKit/UIKeyboard.h"
#include "Platform/UIKit/UITextField.h"


namespace {

// viewDidLoad stretches this with kBackgroundBottomCap as its bottom inset, so on the 244-pt form
// only the top 69 pt of the art stretches.
constexpr const char* kBackgroundImage = "add_list_bg";
// The art of the background's lower part (the strip's well, the arrow's
// track and the button bar) keeps its size; only the part above stretches.
constexpr double kBackgroundBottomCap = 175;

// The strip: half a gap before the first kind and after the last, a whole
// gap between two, so that kind k starts at k cells + the half gap.
constexpr double kStripMargin = 7.5;
// A 65-pt button plus the 15-pt gap fills one 80-pt cell, so kind 2 starts at 7.5 + 2 × 80 =
// 167.5.
constexpr double kStripGap = 15;
// Kind buttons sit 3 pt below the strip's top.
constexpr double kStripButtonY = 3;

// The form is drawn for the room left between the status bar and the
// keyboard (480 - 20 - 216); everything below the name field keeps its
// distance to the bottom edge, like the background's fixed part.
constexpr double kFormWidth = 320;
constexpr double kFormHeight = 244;
// The field sits 14 pt inside its 296-pt well on each side, at the same height.
const CGRect kFieldWellFrame = CGRectMake(12, 12, 296, 48);
const CGRect kFieldFrame = CGRectMake(26, 12, 268, 48);
// The strip spans y 76 to 147 with the arrow just under it at 149; close and confirm fill y 182 to
// 228, 16 pt above the form's bottom and 12 pt apart.
const CGRect kStripFrame = CGRectMake(0, 76, 320, 71);
constexpr double kArrowY = 149;
const CGRect kCloseFrame = CGRectMake(16, 182, 138, 46);
const CGRect kConfirmFrame = CGRectMake(166, 182, 138, 46);

constexpr const char* kFieldFontName = "Futura-Medium";
constexpr double kFieldFontSize = 22;

// Duration of the arrow's slide between cells.
constexpr double kArrowDuration = 0.25;

using ScreenKit::ButtonPicture;
using ScreenKit::imageButton;
using ScreenKit::isIOS7OrLater;
using ScreenKit::statusBarHeight;

} // namespace

// The screen's root view: tells the screen when it has entered a window.
class ListFormRootView : public UIView {
public:
    using UIView::UIView;
    // Removal from a window is ignored; on entering one, the screen retries a keyboard request
    // that failed while loading.
    void didMoveToWindow() override
    {
        if (!window())
            return;
        if (auto* form = dynamic_cast<ListFormViewController*>(viewController()))
            form->viewDidMoveToWindow();
    }
};

ListFormViewController::ListFormViewController()
{
    // The block holds a raw this; it acts only if weak_from_this() can be locked, and keeps that
    // reference while keyboardWillShow runs.
    NSNotificationCenter::defaultCenter().addObserver(this, UIKeyboardWillShowNotification, nullptr,
        [this](const NSNotification& notification) {
            auto keep = weak_from_this().lock();
            if (keep)
                keyboardWillShow(notification);
        });
}

// Drops the keyboard observation registered under this, whose block would otherwise reach a
// destroyed object.
ListFormViewController::~ListFormViewController() { NSNotificationCenter::defaultCenter().removeObserver(this); }

void ListFormViewController::loadView()
{
    // ListFormRootView reports entering a window, which the delayed keyboard request needs.
    auto root = std::make_shared<ListFormRootView>(CGRectMake(0, 0, kFormWidth, kFormHeight));
    root->setBackgroundColor(UIColor::colorWithRed(0.13, 0.14, 0.16, 1));

    // The background follows the root's size as the keyboard resizes it.
    _iv_bg = std::make_shared<UIImageView>(root->bounds());
    _iv_bg->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    root->addSubview(_iv_bg);

    _iv_field = std::make_shared<UIImageView>(kFieldWellFrame);
    _iv_field->setImage(UIImage::imageNamed("add_list_field"));
    root->addSubview(_iv_field);

    _tf_name = std::make_shared<UITextField>(kFieldFrame);
    _tf_name->setFont(UIFont::fontWithName(kFieldFontName, kFieldFontSize));
    _tf_name->setTextColor(UIColor::colorWithRed(248 / 255.0, 247 / 255.0, 240 / 255.0, 1));
    _tf_name->setBackgroundColor(UIColor::clearColor());
    _tf_name->setAccessibilityLabel(std::string("Name"));
    root->addSubview(_tf_name);

    // A flexible top margin keeps the strip, and likewise the arrow and buttons, at a fixed
    // distance from the bottom, while the field stays at the top.
    _sv_list = std::make_shared<UIScrollView>(kStripFrame);
    _sv_list->setShowsHorizontalScrollIndicator(false);
    _sv_list->setShowsVerticalScrollIndicator(false);
    _sv_list->setBackgroundColor(UIColor::clearColor());
    _sv_list->setAutoresizingMask(UIViewAutoresizingFlexibleTopMargin);
    // The strip's delegate is this controller, held weakly, so drag ends and scroll-animation ends
    // reach the snapping below.
    _sv_list->setDelegate(weakSelf<ListFormViewController>());
    root->addSubview(_sv_list);

    auto arrow = UIImage::imageNamed("add_list_arrow");
    // A missing arrow image falls back to a 28 × 14 frame.
    const CGSize arrowSize = arrow ? arrow->size() : CGSizeMake(28, 14);
    // Arrow x is _indexArrow × 80 + 26: in cell 0 a 28-pt arrow at x 26 centres at 40, the middle
    // of a 65-pt button starting at 7.5.
    _iv_arrow = std::make_shared<UIImageView>(
        CGRectMake(_indexArrow * kCellWidth + kArrowX, kArrowY, arrowSize.width, arrowSize.height));
    _iv_arrow->setImage(arrow);
    _iv_arrow->setAutoresizingMask(UIViewAutoresizingFlexibleTopMargin);
    root->addSubview(_iv_arrow);

    _btn_close = imageButton(kCloseFrame, "add_list_close", std::string("Close"), ButtonPicture::Background);
    _btn_close->setAutoresizingMask(UIViewAutoresizingFlexibleTopMargin);
    _btn_close->addTarget(self<ListFormViewController>(), &ListFormViewController::onClose, UIControlEventTouchUpInside);
    root->addSubview(_btn_close);

    _btn_confirm = imageButton(kConfirmFrame, "add_list_confirm", std::string("Confirm"), ButtonPicture::Background);
    _btn_confirm->setAutoresizingMask(UIViewAutoresizingFlexibleTopMargin);
    _btn_confirm->addTarget(self<ListFormViewController>(), &ListFormViewController::onConfirm,
        UIControlEventTouchUpInside);
    root->addSubview(_btn_confirm);

    setView(root);
}

void ListFormViewController::viewDidLoad()
{
    UIViewController::viewDidLoad();

    // Without the background image the view shows the root's dark colour.
    if (auto background = UIImage::imageNamed(kBackgroundImage))
        _iv_bg->setImage(background->resizableImageWithCapInsets(UIEdgeInsetsMake(0, 0, kBackgroundBottomCap, 0)));

    // Capitalises every letter when the app's configuration asks for all caps, otherwise the first
    // letter of each sentence.
    _tf_name->setAutocapitalizationType(ConfigureInfo::shareAppConfigureInfo()->isAllCaps()
            ? UITextAutocapitalizationType::AllCharacters
            : UITextAutocapitalizationType::Sentences);

    // fillStrip must run first, because presetForm may read the kind buttons.
    fillStrip();
    presetForm();

    // A refusal here, before the view has a window, is retried by viewDidMoveToWindow.
    if (!_tf_name->becomeFirstResponder())
        _wantsKeyboardInWindow = true;
}

void ListFormViewController::fillStrip()
{
    const auto kinds = Util::taskListArray();
    double x = kStripMargin;
    for (size_t k = 0; k < kinds.size(); ++k) {
        auto normal = UIImage::imageNamed(kinds[k].image[0]);
        // Each button's size comes from its normal image; a missing image gives a zero-size button
        // that still takes its gap.
        const CGSize size = normal ? normal->size() : CGSizeZero;
        auto button = UIButton::buttonWithType(UIButtonType::Custom);
        button->setFrame(CGRectMake(x, kStripButtonY, size.width, size.height));
        button->setImage(normal, UIControlStateNormal);
        button->setImage(UIImage::imageNamed(kinds[k].image[1]), UIControlStateHighlighted);
        // The tag is the kind's row, which onSelectList hands to ListSlotMove.
        button->setTag(long(k));
        button->setAccessibilityLabel(kinds[k].type);
        button->addTarget(self<ListFormViewController>(), &ListFormViewController::onSelectList,
            UIControlEventTouchUpInside);
        _sv_list->addSubview(button);
        _kindButtons.push_back(button);
        // Advances by the width plus the gap, or plus the closing half gap after the last: three
        // 65-pt kinds start at 7.5, 87.5 and 167.5 and end the content at 240.
        x += size.width + (k + 1 < kinds.size() ? kStripGap : kStripMargin);
    }
    _sv_list->setContentSize(CGSizeMake(x, _sv_list->frame().size.height));
}

void ListFormViewController::viewDidMoveToWindow()
{
    if (!_wantsKeyboardInWindow)
        return;
    // Cleared first so the request is made only once, on the first window entry after a failed
    // try.
    _wantsKeyboardInWindow = false;
    _tf_name->becomeFirstResponder();
}

void ListFormViewController::viewWillLayoutSubviews()
{
    // From iOS 7 on, the root is moved below the status bar; before that nothing changes.
    if (!isIOS7OrLater())
        return;
    auto root = view();
    CGRect frame = root->frame();
    frame.origin.y = statusBarHeight();
    root->setFrame(frame);
}

void ListFormViewController::keyboardWillShow(const NSNotification& notification)
{
    // Any text input's keyboard: the screen only follows it while shown.
    if (!isViewLoaded())
        return;
    auto root = view();
    auto superview = root->superview();
    const CGRect* keyboardFrame = notification.value<CGRect>(UIKeyboardFrameEndUserInfoKey);
    // Nothing changes when the root has no superview or the notification carries no end frame.
    if (!superview || !keyboardFrame)
        return;
    CGRect frame = root->frame();
    // The superview's height less the status bar and the keyboard: 480 - 20 - 216 gives the 244 pt
    // the form is drawn for.
    frame.size.height = superview->bounds().size.height - statusBarHeight() - keyboardFrame->size.height;
    root->setFrame(frame);
}

void ListFormViewController::onClose(NSObject* sender)
{
    // Held through close, which a subclass passes to a delegate that may dismiss this screen.
    auto keep = self<ListFormViewController>();
    close();
}

long ListFormViewController::selectedKindIndex() const
{
    // A strip not yet loaded counts as unscrolled.
    const double offset = _sv_list ? _sv_list->contentOffset().x : 0;
    // Truncation counts only whole cells scrolled: arrow at cell 1 with offset 165 gives 1 + 2 =
    // kind 3, and a bounce offset above -80 counts as 0.
    return _indexArrow + long(std::trunc(offset / kCellWidth));
}

void ListFormViewController::onConfirm(NSObject* sender)
{
    auto keep = self<ListFormViewController>();
    // The same table fillStrip used, so the index matches the strip's rows.
    const auto kinds = Util::taskListArray();
    const long index = selectedKindIndex();
    // An index outside the table, as with an empty table, confirms nothing.
    if (index < 0 || index >= long(kinds.size()))
        return;
    // Without the field an empty name is sent.
    confirm(_tf_name ? _tf_name->text() : std::string(), kinds[size_t(index)].type);
}

void ListFormViewController::onSelectList(NSObject* sender)
{
    // Only a view sender carries a kind row in its tag; any other sender, or a strip not yet
    // loaded, is ignored.
    auto* button = dynamic_cast<UIView*>(sender);
    if (!button || !_sv_list)
        return;
    const CGPoint offset = _sv_list->contentOffset();
    const double x = offset.x;
    // ListSlotMove is given the tapped row, the scroll offset, the arrow's cell, the content and
    // visible widths and the cell width, and returns an optional offset and an arrow step in
    // cells.
    const auto move = ListSlotMove::toward(button->tag(), x, _indexArrow, _sv_list->contentSize().width,
        _sv_list->frame().size.width, kCellWidth);
    if (move.offset)
        _sv_list->setContentOffset(CGPointMake(*move.offset, offset.y), true);
    const long step = move.arrowStep;
    if (step != 0) {
        _indexArrow += step;
        auto arrow = _iv_arrow;
        // The arrow's target is fixed before animating; the block captures only the arrow view and
        // that x, and user interaction stays allowed so taps keep working mid-slide.
        const double arrowX = _indexArrow * kCellWidth + kArrowX;
        UIView::animateWithDuration(kArrowDuration, 0,
            UIViewAnimationOptionCurveEaseOut | UIViewAnimationOptionAllowUserInteraction,
            [arrow, arrowX] {
                CGRect frame = arrow->frame();
                frame.origin.x = arrowX;
                arrow->setFrame(frame);
            },
            nullptr);
    }
}

void ListFormViewController::scrollViewWillEndDragging(UIScrollView* scrollView, CGPoint velocity,
    CGPoint* targetContentOffset)
{
    // Only the kind strip is snapped, and only when a target offset is supplied.
    if (scrollView != _sv_list.get() || !targetContentOffset)
        return;
    // Rest with the half gap before a kind at the left edge, so the strip
    // stays in whole cells under the arrow.
    Util::snapToNextButton(*scrollView, targetContentOffset, kStripMargin);
}

void ListFormViewController::scrollViewDidEndScrollingAnimation(UIScrollView* scrollView)
{
    if (scrollView != _sv_list.get())
        return;
    const CGPoint offset = scrollView->contentOffset();
    // Rounds down to a whole cell, so an offset of 170 becomes 160; the follow-up animation ends
    // on a multiple of 80, so this check stops it from repeating.
    const double snapped = std::trunc(offset.x / kCellWidth) * kCellWidth;
    if (snapped != offset.x)
        scrollView->setContentOffset(CGPointMake(snapped, offset.y), true);
}
