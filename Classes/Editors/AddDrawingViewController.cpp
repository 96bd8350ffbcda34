/*
 * Builds the finger-drawing editor in code: a background image, a canvas above a 115-point
 * toolbar, four pen buttons with an arrow over the current one, and close, undo and done along the
 * top. The kPens table ties each pen type to its arrow x, stroke colour, image, label and action;
 * button layout, arrow movement and the canvas pen all read it. viewDidLoad selects the black pen
 * and loads any stored picture from the TaskData record. Done captures the canvas as a JPEG into
 * that record and reports an update when a picture was stored before, or otherwise hands the task
 * on to the text editor; Close reports a cancel.
 */
#include "Classes/Editors/AddDrawingViewController.h"

#include "Classes/Core/ScreenKit.h"
#include "Classes/Core/Util.h"
#include "Classes/Core/ZUMIModel.h"
#include "Classes/Editors/CaptureHandOff.h"
#include "Classes/Editors/DrawingCanvasView.h"
#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UIImage.h"
#include "Platform/UIKit/UIImageView.h"
#include "Platform/UIKit/UIScreen.h"

namespace {

// 1.0 asks for the least JPEG compression.
constexpr double kJPEGQuality = 1.0;
constexpr double kPenButtonSize = 56;
constexpr double kPenButtonTop = 40;
constexpr double kArrowTop = 22;
constexpr double kButtonSize = 44;
constexpr double kButtonInset = 6;
// Points per step of pen-type difference that the arrow passes its target before settling.
constexpr double kOvershoot = 5;

// One pen button: arrowX is both the button's centre and the arrow's resting centre, and action is
// the handler the button sends.
struct Pen {
    int type;
    double arrowX;
    UIColor color;
    const char* image;
    const char* label;
    void (AddDrawingViewController::*action)(NSObject*);
};

// kPens[1] must stay the black pen: the arrow's first position reads it. The eraser's clear colour
// never reaches the canvas, which gets setEraser instead.
const Pen kPens[] = {
    { AddDrawingViewController::PenEraser, 57, UIColor::clearColor(), "drawing_pen_eraser", "Eraser",
        &AddDrawingViewController::onEraser },
    { AddDrawingViewController::PenBlack, 147, UIColor::colorWithRed(59 / 255.0, 59 / 255.0, 57 / 255.0, 1),
        "drawing_pen_black", "Black pen", &AddDrawingViewController::onBlackColor },
    { AddDrawingViewController::PenRed, 217, UIColor::colorWithRed(219 / 255.0, 92 / 255.0, 52 / 255.0, 1),
        "drawing_pen_red", "Red pen", &AddDrawingViewController::onRedColor },
    { AddDrawingViewController::PenGreen, 287, UIColor::colorWithRed(120 / 255.0, 186 / 255.0, 134 / 255.0, 1),
        "drawing_pen_green", "Green pen", &AddDrawingViewController::onGreenColor },
};

// Linear scan; PenNone and any unlisted value give null.
const Pen* penOfType(int type)
{
    for (const auto& pen : kPens) {
        if (pen.type == type)
            return &pen;
    }
    return nullptr;
}

} // namespace

std::optional<double> AddDrawingViewController::arrowXForPen(int penType)
{
    const Pen* pen = penOfType(penType);
    return pen ? std::optional(pen->arrowX) : std::nullopt;
}

void AddDrawingViewController::loadView()
{
    auto root = std::make_shared<UIView>(UIScreen::mainScreen()->applicationFrame());
    root->setBackgroundColor(UIColor::blackColor());
    const CGRect bounds = root->bounds();
    auto me = self<AddDrawingViewController>();

    _iv_bg = std::make_shared<UIImageView>(bounds);
    _iv_bg->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    root->addSubview(_iv_bg);

    // The canvas fills everything above the toolbar.
    _canvasView = std::make_shared<DrawingCanvasView>(
        CGRectMake(0, 0, bounds.size.width, bounds.size.height - kToolbarHeight));
    // The paper: what the eraser uncovers and what the stored picture shows
    // where nothing is drawn.
    _canvasView->setBackgroundColor(UIColor::colorWithRed(0.957, 0.945, 0.91, 1));
    _canvasView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    _canvasView->setAccessibilityLabel("Drawing");
    root->addSubview(_canvasView);

    auto toolbar = std::make_shared<UIView>(
        CGRectMake(0, bounds.size.height - kToolbarHeight, bounds.size.width, kToolbarHeight));
    toolbar->setBackgroundColor(UIColor::clearColor());
    toolbar->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleTopMargin);
    root->addSubview(toolbar);
    for (const auto& pen : kPens) {
        // Centres each button on its arrow x: the red pen at 217 puts its left edge at 189.
        auto button = ScreenKit::imageButton(
            CGRectMake(pen.arrowX - kPenButtonSize / 2, kPenButtonTop, kPenButtonSize, kPenButtonSize), pen.image,
            pen.label);
        button->addTarget(me, pen.action, UIControlEventTouchUpInside);
        toolbar->addSubview(button);
    }
    _iv_penArrow = std::make_shared<UIImageView>(UIImage::imageNamed("drawing_pen_arrow"));
    CGRect arrow = _iv_penArrow->frame();
    // Starts over the black pen, the same pen viewDidLoad selects.
    arrow.origin = CGPointMake(kPens[1].arrowX - arrow.size.width / 2, kArrowTop);
    _iv_penArrow->setFrame(arrow);
    toolbar->addSubview(_iv_penArrow);

    auto close = ScreenKit::imageButton(
        CGRectMake(kButtonInset, kButtonInset, kButtonSize, kButtonSize), "drawing_close", "Close");
    close->addTarget(me, &AddDrawingViewController::onClose, UIControlEventTouchUpInside);
    root->addSubview(close);
    auto undo = ScreenKit::imageButton(
        CGRectMake((bounds.size.width - kButtonSize) / 2, kButtonInset, kButtonSize, kButtonSize), "drawing_undo",
        "Undo");
    // Both side margins flex, so undo stays centred when the width changes.
    undo->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleRightMargin);
    undo->addTarget(me, &AddDrawingViewController::onUndo, UIControlEventTouchUpInside);
    root->addSubview(undo);
    auto done = ScreenKit::imageButton(
        CGRectMake(bounds.size.width - kButtonSize - kButtonInset, kButtonInset, kButtonSize, kButtonSize),
        "drawing_done", "Done");
    done->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin);
    done->addTarget(me, &AddDrawingViewController::onDone, UIControlEventTouchUpInside);
    root->addSubview(done);

    setView(root);
}

void AddDrawingViewController::viewDidLoad()
{
    UIViewController::viewDidLoad();
    if (auto background = UIImage::imageNamed("drawing_bg"))
        _iv_bg->setImage(background->resizableImageWithCapInsets(UIEdgeInsetsMake(0, 0, kToolbarHeight, 0)));
    // Unanimated, so the arrow is in place and the pen set before the first stroke.
    updateWithStokePen(PenBlack, false);
    // A missing record or empty data leaves the canvas blank.
    auto data = _taskData ? _taskData->dataValue(TaskDataKey::data) : std::nullopt;
    if (data && !data->empty()) {
        // Bytes that are not a picture leave the canvas empty.
        if (auto image = UIImage::imageWithData(*data))
            _canvasView->setImage(image);
    }
}

void AddDrawingViewController::viewDidLayoutSubviews()
{
    UIViewController::viewDidLayoutSubviews();
    ScreenKit::layOutBelowStatusBar(*view());
}

void AddDrawingViewController::applyPenToCanvas(int penType)
{
    const Pen* pen = penOfType(penType);
    if (!pen)
        return;
    if (pen->type == PenEraser)
        _canvasView->setEraser();
    else
        _canvasView->setPen(pen->color);
}

// Records the new type first, even one with no pen, which then neither moves the arrow nor changes
// the pen. Animated, the arrow overshoots by 5 points per step and returns, 0.3 s each way: black
// (2) to green (4) travels to 297, then back to 287.
void AddDrawingViewController::updateWithStokePen(int penType, bool animated)
{
    const int oldType = _drawingPenType;
    _drawingPenType = penType;
    const auto x = arrowXForPen(penType);
    if (!x)
        return;
    auto arrow = _iv_penArrow;
    if (!animated) {
        CGPoint centre = arrow->center();
        arrow->setCenter(CGPointMake(*x, centre.y));
        applyPenToCanvas(penType);
        return;
    }
    const auto options = UIViewAnimationOptions(UIViewAnimationOptionBeginFromCurrentState | UIViewAnimationOptionCurveEaseOut);
    const double overshoot = *x + (penType - oldType) * kOvershoot;
    // Held weakly so a dismissed controller is not kept alive by its animation; the arrow view is
    // captured strongly.
    std::weak_ptr<AddDrawingViewController> weak = weakSelf<AddDrawingViewController>();
    UIView::animateWithDuration(kArrowMoveDuration, 0, options,
        [arrow, overshoot] { arrow->setCenter(CGPointMake(overshoot, arrow->center().y)); },
        [weak, arrow, x = *x, penType, options](bool) {
            // The pen changes as the arrow turns back: strokes during the
            // overshoot still draw with the previous pen.
            if (auto me = weak.lock())
                me->applyPenToCanvas(penType);
            UIView::animateWithDuration(kArrowMoveDuration, 0, options,
                [arrow, x] { arrow->setCenter(CGPointMake(x, arrow->center().y)); }, nullptr);
        });
}

void AddDrawingViewController::onEraser(NSObject*) { updateWithStokePen(PenEraser, true); }
void AddDrawingViewController::onBlackColor(NSObject*) { updateWithStokePen(PenBlack, true); }
void AddDrawingViewController::onRedColor(NSObject*) { updateWithStokePen(PenRed, true); }
void AddDrawingViewController::onGreenColor(NSObject*) { updateWithStokePen(PenGreen, true); }
void AddDrawingViewController::onUndo(NSObject*) { _canvasView->undo(); }

void AddDrawingViewController::onDone(NSObject*)
{
    // Keeps the controller alive while the delegate call and the dismissal run.
    auto keepAlive = self<AddDrawingViewController>();
    const auto jpeg = UIImageJPEGRepresentation(Util::captureView(_canvasView), kJPEGQuality);
    // Whether the record held a picture before Done decides between an update and a new task.
    const auto before = _taskData ? _taskData->dataValue(TaskDataKey::data) : std::nullopt;
    const bool held = before && !before->empty();
    // Without a TaskData record the JPEG is stored nowhere, and the task is still handed to the
    // text editor.
    if (_taskData) {
        _taskData->setValue(TaskDataKey::data, jpeg);
        _taskData->setValue(TaskDataKey::hashstring, Util::md5FromData(jpeg));
    }
    if (held) {
        // A drawing that cannot be stored stays on the canvas.
        if (auto delegate = _delegate.lock(); delegate && !delegate->updateTaskWithController(this, _task))
            return;
        dismissViewControllerAnimated(true, nullptr);
        return;
    }
    handOffToTextEditor(*this, _delegate, _task);
}

void AddDrawingViewController::onClose(NSObject*)
{
    auto keepAlive = self<AddDrawingViewController>();
    // The cancel is reported before dismissing; the TaskData record is not touched.
    if (auto delegate = _delegate.lock())
        delegate->cancelTaskWithController(this, _task);
    dismissViewControllerAnimated(true, nullptr);
}
