/*
 * Builds and drives one history row. The views are built only once the cell is held by a shared
 * pointer, because buildViews gives self<> to each button and swipe recognizer. update fills the
 * date, text and icon from a task. A swipe sets the mode and slides one mask to uncover its
 * button; awakeGesture covers that button again and clears the mode. A button tap covers first,
 * then tells the delegate.
 */
#include "Classes/MainScreen/HistoryTableViewCell.h"

#include "Classes/Core/Util.h"
#include "Classes/Core/ZUMIModel.h"
#include "Classes/MainScreen/TaskTableViewCell.h"
#include "Platform/Foundation/NSDateFormatter.h"
#include "Platform/UIKit/CAAnimation.h"
#include "Platform/UIKit/CALayer.h"
#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UIFont.h"
#include "Platform/UIKit/UIImage.h"
#include "Platform/UIKit/UIImageView.h"
#include "Platform/UIKit/UILabel.h"
#include "Platform/UIKit/UISwipeGestureRecognizer.h"

namespace {

// Label layout: both labels start 7 points in, the date 5 points down and the text 30 points down.
constexpr double kTextX = 7;
constexpr double kDateY = 5;
constexpr double kContentY = 30;
constexpr double kDateFontSize = -4;
constexpr double kContentFontSize = 0;
// Keys under which the uncovering slides are added to each mask.
constexpr const char* kRestoreShowKey = "restoreShow";
constexpr const char* kDeleteShowKey = "deleteShow";

} // namespace

// Use this rather than the constructor, which leaves every subview null.
std::shared_ptr<HistoryTableViewCell> HistoryTableViewCell::initWithStyle(
    UITableViewCellStyle style, std::optional<std::string> reuseIdentifier)
{
    auto cell = std::make_shared<HistoryTableViewCell>(style, std::move(reuseIdentifier));
    cell->buildViews();
    return cell;
}

HistoryTableViewCell::HistoryTableViewCell(UITableViewCellStyle style, std::optional<std::string> reuseIdentifier)
    : UITableViewCell(style, std::move(reuseIdentifier))
{
}

HistoryTableViewCell::~HistoryTableViewCell() = default;

const char* HistoryTableViewCell::attachmentIconName(const NSManagedObject& task)
{
    // Each attachment kind has its own icon; None gives nullptr, which update takes as no icon.
    switch (TaskTableViewCell::typeOfTask(task)) {
    case AttachmentKind::Photo:
        return "history_photo";
    case AttachmentKind::Voice:
        return "history_recording";
    case AttachmentKind::Place:
        return "history_location";
    case AttachmentKind::Drawing:
        return "history_drawing";
    case AttachmentKind::None:
        break;
    }
    return nullptr;
}

void HistoryTableViewCell::buildViews()
{
    setSelectionStyle(UITableViewCellSelectionStyle::None);
    setBackgroundColor(UIColor::clearColor());
    auto content = contentView();
    content->setBackgroundColor(UIColor::clearColor());

    _lbDate = std::make_shared<UILabel>(CGRectMake(kTextX, kDateY, kTextWidth, 20));
    _lbDate->setFont(Util::fontForTaskCompletedWithSize(kDateFontSize));
    _lbDate->setTextColor(UIColor::colorWithRed(115 / 255.0, 115 / 255.0, 112 / 255.0, 1));
    _lbDate->setBackgroundColor(UIColor::clearColor());
    _lbDate->setAutoresizingMask(UIViewAutoresizingNone);
    content->addSubview(_lbDate);

    // Zero-sized until update sizes it to the text it gets.
    _lbContent = std::make_shared<UILabel>(CGRectMake(kTextX, kContentY, 0, 0));
    _lbContent->setFont(Util::fontForTaskCompletedWithSize(kContentFontSize));
    _lbContent->setLineBreakMode(NSLineBreakByCharWrapping);
    // Up to 99 lines, broken at any character, so a long word splits mid-word.
    _lbContent->setNumberOfLines(99);
    _lbContent->setTextColor(UIColor::colorWithRed(45 / 255.0, 45 / 255.0, 45 / 255.0, 1));
    _lbContent->setBackgroundColor(UIColor::clearColor());
    _lbContent->setAutoresizingMask(UIViewAutoresizingNone);
    content->addSubview(_lbContent);

    // The photo icon is only a start; update sets the right one or hides the view.
    _iv_aux = std::make_shared<UIImageView>(UIImage::imageNamed("history_photo"));
    _iv_aux->setHidden(true);
    content->addSubview(_iv_aux);

    // The delete button's mask lies just right of it, the restore button's
    // just left.
    _btnDelete = maskedButton("history_delete_btn", "history_delete_btn_over", +1,
        &HistoryTableViewCell::onDelete, kDeleteLabel);
    _btnRestore = maskedButton("history_restore_btn", "history_restore_btn_over", -1,
        &HistoryTableViewCell::onRestore, kRestoreLabel);

    // Both recognizers report to this cell and sit on the content view, so a swipe over the
    // content view counts.
    auto swipe = [&](unsigned direction, void (HistoryTableViewCell::*action)(UIGestureRecognizer*)) {
        auto recognizer = std::make_shared<UISwipeGestureRecognizer>();
        recognizer->setDirection(direction);
        recognizer->addTarget(self<HistoryTableViewCell>(), action);
        content->addGestureRecognizer(recognizer);
    };
    swipe(UISwipeGestureRecognizerDirectionLeft, &HistoryTableViewCell::handleLeftSwipeGesture);
    swipe(UISwipeGestureRecognizerDirectionRight, &HistoryTableViewCell::handleRightSwipeGesture);
}

// The button starts hidden at x 0, vertically centred, and stays centred as the row's height
// changes. maskSide +1 puts the mask one button-width to its right, and -1 puts it one width to
// its left.
std::shared_ptr<UIButton> HistoryTableViewCell::maskedButton(const char* image, const char* imageOver, double maskSide,
    void (HistoryTableViewCell::*action)(NSObject*), const char* label)
{
    auto content = contentView();
    auto button = UIButton::buttonWithType(UIButtonType::Custom);
    auto normal = UIImage::imageNamed(image);
    button->setImage(normal, UIControlStateNormal);
    button->setImage(UIImage::imageNamed(imageOver), UIControlStateHighlighted);
    // Without its image, the button is 148 by 44.
    const CGSize size = normal ? normal->size() : CGSizeMake(kTextWidth, 44);
    button->setFrame(CGRectMake(0, (content->bounds().size.height - size.height) / 2, size.width, size.height));
    button->setAutoresizingMask(UIViewAutoresizingFlexibleTopMargin | UIViewAutoresizingFlexibleBottomMargin);
    button->setHidden(true);
    button->setAccessibilityLabel(std::string(label));
    button->addTarget(self<HistoryTableViewCell>(), action, UIControlEventTouchUpInside);

    // A mask beside the button lets nothing of it show; sliding the mask
    // over the button uncovers it.
    auto mask = CALayer::layer();
    mask->setBackgroundColor(UIColor::blackColor());
    // For a 160-pt button, the delete mask spans 160 to 320 with its centre at 240, and the
    // restore mask spans -160 to 0 with its centre at -80; these are the two rest positions.
    mask->setFrame(CGRectMake(maskSide * size.width, 0, size.width, size.height));
    button->layer()->setMask(mask);
    content->addSubview(button);
    return button;
}

void HistoryTableViewCell::update(const std::shared_ptr<NSManagedObject>& task)
{
    if (!task)
        return;
    _task = task;

    auto dateFont = Util::fontForTaskCompletedWithSize(kDateFontSize);
    std::string date;
    if (auto time = task->dateValue(TaskKey::time)) {
        NSDateFormatter formatter;
        formatter.setDateFormat("dd-MM-yyyy");
        date = formatter.stringFromDate(*time);
    }
    _lbDate->setText(date);
    _lbDate->setFont(dateFont);
    // Centre x of the icon: a 62-pt wide date gives 62 + 7 + 10 = 79.
    const double iconX = Util::sizeTextCell(date, dateFont, unsigned(kTextWidth)).width + kTextX + 10;

    auto contentFont = Util::fontForTaskCompletedWithSize(kContentFontSize);
    auto text = task->stringValue(TaskKey::content);
    _lbContent->setText(text.value_or(""));
    _lbContent->setFont(contentFont);
    const CGSize textSize = Util::sizeTextCell(text, contentFont, unsigned(kTextWidth));
    // Sized to what Util measures for the text within the 148-pt column.
    _lbContent->setFrame(CGRectMake(kTextX, kContentY, textSize.width, textSize.height));

    if (const char* icon = attachmentIconName(*task)) {
        auto image = UIImage::imageNamed(icon);
        _iv_aux->setImage(image);
        const CGSize size = image ? image->size() : CGSizeZero;
        _iv_aux->setFrame(CGRectMake(0, 0, size.width, size.height));
        // The photo and drawing icons sit a point lower than the others.
        const bool lower = TaskTableViewCell::typeOfTask(*task) == AttachmentKind::Photo
            || TaskTableViewCell::typeOfTask(*task) == AttachmentKind::Drawing;
        // Centre y of 14 or 15, near the middle of the date label, which spans 5 to 25.
        _iv_aux->setCenter(CGPointMake(iconX, lower ? 15 : 14));
        _iv_aux->setHidden(false);
    } else {
        _iv_aux->setHidden(true);
    }

    // update leaves the mode as it is, so a reused cell still in a mode keeps that button out.
    _btnDelete->setHidden(_mode != ModeDelete);
    _btnRestore->setHidden(_mode != ModeRestore);
}

// Slides the mask along x, linearly over 0.2 s, from the given start by the given distance. The
// finished slide stays on the layer, filled forwards, and that is what holds the mask over the
// button, since the mask's own position never moves.
void HistoryTableViewCell::uncover(UIButton& button, double from, double by, const char* key)
{
    button.setHidden(false);
    CALayer* mask = button.layer()->mask().get();
    if (!mask)
        return;
    // Drops any earlier slide first, so the new one begins from its own start value.
    mask->removeAllAnimations();
    auto slide = CABasicAnimation::animationWithKeyPath("position.x");
    slide->setFromValue(CAValue(from));
    slide->setByValue(CAValue(by));
    slide->setDuration(kMaskDuration);
    slide->setTimingFunction(CAMediaTimingFunction::functionWithName(kCAMediaTimingFunctionLinear));
    slide->setRepeatCount(0);
    slide->setRemovedOnCompletion(false);
    slide->setFillMode(kCAFillModeForwards);
    mask->addAnimation(slide, key);
}

void HistoryTableViewCell::handleLeftSwipeGesture(UIGestureRecognizer*)
{
    // A swipe counts only in no mode; while a button is out, either swipe is ignored until
    // awakeGesture runs.
    if (_mode != ModeNone)
        return;
    _mode = ModeRestore;
    // For a 160-pt button the mask goes from 240 to 80, right over the button, so restore shows
    // from the right.
    uncover(*_btnRestore, kDeleteMaskRestX, -_btnRestore->frame().size.width, kRestoreShowKey);
}

void HistoryTableViewCell::handleRightSwipeGesture(UIGestureRecognizer*)
{
    if (_mode != ModeNone)
        return;
    _mode = ModeDelete;
    // Mirror of the left swipe: the mask goes from -80 to 80, so delete shows from the left.
    uncover(*_btnDelete, kRestoreMaskRestX, _btnDelete->frame().size.width, kDeleteShowKey);
}

// Removing the held slide returns a mask to its rest position beside the button; the delete mask's
// position is also set to its rest x, 240.
void HistoryTableViewCell::awakeGesture()
{
    if (_mode == ModeDelete) {
        _btnDelete->setHidden(true);
        if (auto mask = _btnDelete->layer()->mask()) {
            mask->removeAllAnimations();
            CGPoint position = mask->position();
            position.x = kDeleteMaskRestX;
            mask->setPosition(position);
        }
    } else if (_mode == ModeRestore) {
        _btnRestore->setHidden(true);
        if (auto mask = _btnRestore->layer()->mask())
            mask->removeAllAnimations();
    }
    _mode = ModeNone;
}

void HistoryTableViewCell::onRestore(NSObject*)
{
    // Holds the cell through the delegate call, in case the table lets go of it there.
    auto keepAlive = self<HistoryTableViewCell>();
    // Covered first, so the delegate finds the row back in no mode.
    awakeGesture();
    if (auto d = delegate())
        d->historyTableViewCellDidRestoreTask(this, _task);
}

void HistoryTableViewCell::onDelete(NSObject*)
{
    auto keepAlive = self<HistoryTableViewCell>();
    awakeGesture();
    if (auto d = delegate())
        d->historyTableViewCellDidDeleteTask(this, _task);
}
