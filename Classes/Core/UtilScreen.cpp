/*
 * Screen helpers for task rows and editors: short UIView animations, a snap for a strip of
 * buttons, memoized text measurement, row heights derived from a task's expanded flag and
 * attachments, the configured task font, view capture into an image, bar button items, and one
 * progress HUD on the shared overlay. fontForTaskWithSize supplies the font that sizeTextCell
 * measures with, and contentHeight and getHeight build row heights on both. The font table,
 * resolved names and measured sizes share one process-wide memo, which resetTaskFontMemos empties;
 * the process reset also puts back the default screen-scale provider.
 */
#include "Classes/Core/Util.h"

#include "Classes/Core/BlockBackground.h"
#include "Classes/Core/ConfigureInfo.h"
#include "Classes/Core/ProgressHUD.h"
#include "Classes/Core/TaskFonts.h"
#include "Classes/Core/ZUMIModel.h"
#include "Platform/Foundation/NSBundle.h"
#include "Platform/Foundation/NSRunLoop.h"
#include "Platform/Foundation/ProcessReset.h"
#include "Platform/UIKit/NSStringDrawing.h"
#include "Platform/UIKit/UIBarButtonItem.h"
#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UIFont.h"
#include "Platform/UIKit/UIGraphics.h"
#include "Platform/UIKit/UIImage.h"
#include "Platform/UIKit/UIScreen.h"
#include "Platform/UIKit/UIView.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <unordered_map>

namespace {

// When the process state is reset, the memos are emptied and the scale provider returns to asking
// the main screen.
const ProcessReset screenMemos([] {
    Util::resetTaskFontMemos();
    Util::setMainScreenScaleProvider(nullptr);
});


// The task font is asked for by every row, every row height and every
// editor field, so the font table is read once per process and each
// configured name is resolved once.
// A measured text, by what decides its size.
struct TextMeasureKey {
    std::string text;
    FontSpec font;
    // The wrap width in points; the same text wraps into different heights at different widths.
    unsigned width = 0;
    bool operator==(const TextMeasureKey&) const = default;
};

// Mixes the hashes of text, family, point size and width with a factor of 31, so keys that compare
// equal always hash equal.
struct TextMeasureKeyHash {
    std::size_t operator()(const TextMeasureKey& key) const noexcept
    {
        std::size_t hash = std::hash<std::string>()(key.text);
        hash = hash * 31 + std::hash<std::string>()(key.font.family);
        hash = hash * 31 + std::hash<double>()(key.font.pointSize);
        return hash * 31 + key.width;
    }
};

struct TaskFontMemos {
    // Empty until the first fontForTaskWithSize call reads the supported-font table.
    std::optional<std::vector<FontTableRow>> fonts;
    // The configured font name, or "" when none is set, mapped to the font name actually used.
    std::map<std::string, std::string> resolved;
    // Every row shown measures its text and a reference line; rows come
    // back into view and show again after each change to their column, so
    // text layout is done once per text, font and width.
    std::unordered_map<TextMeasureKey, CGSize, TextMeasureKeyHash> measured;
};

// Enough for the rows of a few screens in every font and width; the memo
// starts over when it fills rather than tracking which entry is oldest.
constexpr std::size_t kMeasuredTextLimit = 4096;

TaskFontMemos& taskFontMemos()
{
    static TaskFontMemos memos;
    return memos;
}

// Asks the main screen by default; setMainScreenScaleProvider can replace it so captureView can be
// driven without a screen.
std::function<double()>& mainScreenScaleProvider()
{
    static std::function<double()> provider = [] { return UIScreen::mainScreen()->scale(); };
    return provider;
}

// False for nullopt and for "" alike.
bool hasText(const std::optional<std::string>& value) { return value && !value->empty(); }

} // namespace

// Fades the view in over 0.2 s after the delay, then pulses it to 107% and back in two 0.05 s
// steps. Each step starts in the previous step's completion, so they run in order, and the
// captured pointer keeps the view alive until the last step.
void Util::animation(const std::shared_ptr<UIView>& view, double delay)
{
    if (!view)
        return;
    UIView::animateWithDuration(
        0.2, delay, UIViewAnimationOptionCurveEaseInOut, [view] { view->setAlpha(1.0); },
        [view](bool) {
            UIView::animateWithDuration(
                0.05, 0, UIViewAnimationOptionCurveEaseOut,
                [view] { view->setTransform(CGAffineTransformMakeScale(1.07, 1.07)); },
                [view](bool) {
                    UIView::animateWithDuration(0.05, 0, UIViewAnimationOptionCurveEaseIn,
                        [view] { view->setTransform(CGAffineTransformIdentity); }, nullptr);
                });
        });
}

// Walks the subviews in order and moves the offset to the first button lying past it, less the
// margin. Example: buttons at x 0, 80 and 160, target 90, margin 10 gives 150. When no button lies
// past the target, the offset stays as it was.
void Util::snapToNextButton(const UIView& strip, CGPoint* targetContentOffset, double margin)
{
    if (!targetContentOffset)
        return;
    for (const auto& subview : strip.subviews()) {
        if (!dynamic_cast<UIButton*>(subview.get()))
            continue;
        const double buttonX = subview->frame().origin.x;
        if (buttonX > targetContentOffset->x) {
            targetContentOffset->x = buttonX - margin;
            return;
        }
    }
}

// Pushes the view by shift points and back, 0.1 s each way; touches stay enabled throughout. A
// negative shift moves it left first.
void Util::moveShiftAnimation(const std::shared_ptr<UIView>& view, double shift)
{
    if (!view)
        return;
    auto moveBy = [view](double dx) {
        CGRect f = view->frame();
        f.origin.x += dx;
        view->setFrame(f);
    };
    UIView::animateWithDuration(
        0.1, 0, UIViewAnimationOptionAllowUserInteraction, [moveBy, shift] { moveBy(shift); },
        [moveBy, shift](bool) {
            UIView::animateWithDuration(0.1, 0,
                UIViewAnimationOptionCurveLinear | UIViewAnimationOptionAllowUserInteraction,
                [moveBy, shift] { moveBy(-shift); }, nullptr);
        });
}

// Measures with character wrapping, at most 480 points high. Missing text sizes to zero. A null
// font is measured each time without the memo. The memo is emptied whole once it holds 4096
// entries, before the new size is added.
CGSize Util::sizeTextCell(const std::optional<std::string>& text, const std::shared_ptr<UIFont>& font, unsigned width)
{
    if (!text)
        return CGSizeMake(0, 0);
    if (!font)
        return sizeWithFont(*text, font, CGSizeMake(width, 480), NSLineBreakByCharWrapping);
    auto& measured = taskFontMemos().measured;
    TextMeasureKey key { *text, font->spec(), width };
    if (auto found = measured.find(key); found != measured.end())
        return found->second;
    CGSize size = sizeWithFont(*text, font, CGSizeMake(width, 480), NSLineBreakByCharWrapping);
    if (measured.size() >= kMeasuredTextLimit)
        measured.clear();
    measured.emplace(std::move(key), size);
    return size;
}

// Height is the measured text plus 24, and never less than 44; a null task gets 44. The wrap width
// is 150 less the margin, so a margin of 24 leaves 126 points.
double Util::contentHeight(const std::shared_ptr<NSManagedObject>& task, double margin)
{
    if (!task)
        return 44;
    // A collapsed row is one line high whatever its text.
    std::optional<std::string> text = task->boolValue(TaskKey::expanded).value_or(false)
        ? task->stringValue(TaskKey::content)
        : std::optional<std::string>("linecount");
    // Size 0 asks for half the configured font size.
    CGSize size = sizeTextCell(text, fontForTaskWithSize(0), unsigned(150 - margin));
    return std::max(size.height + 24, 44.0);
}

// A non-empty image, sound, map or drawing field raises the margin from 24 to 40, narrowing the
// text to 110 points.
double Util::getHeight(const std::shared_ptr<NSManagedObject>& task)
{
    if (!task)
        return 44;
    bool attachment = false;
    for (const char* key : { TaskKey::image, TaskKey::sound, TaskKey::map, TaskKey::drawing }) {
        if (hasText(task->stringValue(key))) {
            attachment = true;
            break;
        }
    }
    return contentHeight(task, attachment ? 40 : 24);
}

// The configured name is matched against the table once per name, and the result is kept. The
// first row that matches wins; with no match the scan ends on the last row, and that font is used.
std::shared_ptr<UIFont> Util::fontForTaskWithSize(double size)
{
    TaskFontMemos& memos = taskFontMemos();
    if (!memos.fonts)
        memos.fonts = TaskFonts::supportedFonts();

    auto info = ConfigureInfo::shareAppConfigureInfo();
    const std::string key = info->fontName().value_or("");
    std::string fontName;
    if (auto found = memos.resolved.find(key); found != memos.resolved.end()) {
        fontName = found->second;
    } else {
        // A name no longer offered (or none yet) falls to the last font.
        for (const auto& row : *memos.fonts) {
            fontName = row.font;
            if (row.font == key)
                break;
        }
        memos.resolved.emplace(key, fontName);
    }

    // A positive size is used as given; otherwise the configured size plus size is halved.
    // Configured 28 with size 0 gives 14; with size -2 it gives 13.
    double pointSize = size > 0 ? size : (double(info->fontSize()) + size) * 0.5;
    return UIFont::fontWithName(fontName, pointSize);
}

std::shared_ptr<UIFont> Util::fontForTaskCompletedWithSize(double size) { return fontForTaskWithSize(size); }

// A fresh memo drops the font table, the resolved names and the measured sizes; the next call
// reads the table again.
void Util::resetTaskFontMemos() { taskFontMemos() = {}; }

// Renders at 2x when the provider reports a scale above 1.5 (3x screens included) and at 1x
// otherwise. A null view gives no image; without a drawing context the image is taken undrawn.
std::shared_ptr<UIImage> Util::captureView(const std::shared_ptr<UIView>& view)
{
    if (!view)
        return nullptr;
    double scale = mainScreenScaleProvider()() > 1.5 ? 2.0 : 1.0;
    UIGraphicsBeginImageContextWithOptions(view->bounds().size, false, scale);
    RenderContext* context = UIGraphicsGetCurrentContext();
    if (context)
        view->renderInContext(*context);
    auto image = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    return image;
}

// A null provider restores the default that asks the main screen.
void Util::setMainScreenScaleProvider(std::function<double()> provider)
{
    if (provider)
        mainScreenScaleProvider() = std::move(provider);
    else
        mainScreenScaleProvider() = [] { return UIScreen::mainScreen()->scale(); };
}

// A custom button as large as the normal image (zero-sized when there is none) shows imgOver while
// touched and sends the action on touch up inside.
std::shared_ptr<UIBarButtonItem> Util::buttonItemWithTarget(std::weak_ptr<NSObject> target, UIControl::Action action,
    const std::shared_ptr<UIImage>& img, const std::shared_ptr<UIImage>& imgOver)
{
    auto button = UIButton::buttonWithType(UIButtonType::Custom);
    CGSize size = img ? img->size() : CGSizeMake(0, 0);
    button->setFrame(CGRectMake(0, 0, size.width, size.height));
    button->setImage(img, UIControlStateNormal);
    button->setImage(imgOver, UIControlStateHighlighted);
    button->addTarget(std::move(target), std::move(action), UIControlEventTouchUpInside);
    return UIBarButtonItem::itemWithCustomView(button);
}

std::shared_ptr<UIBarButtonItem> Util::backButtonItemWithTarget(std::weak_ptr<NSObject> target, UIControl::Action action)
{
    // Picks the iOS 7 image set when the floored Foundation version is newer than iOS 6.1's.
    const bool ios7 = std::floor(NSFoundationVersionNumber) > NSFoundationVersionNumber_iOS_6_1;
    return buttonItemWithTarget(std::move(target), std::move(action),
        UIImage::imageNamed(ios7 ? "t1_setting_ios7_back_btn" : "t1_setting_back_btn"),
        UIImage::imageNamed(ios7 ? "t1_setting_ios7_back_btn_over" : "t1_setting_back_btn_over"));
}

// Only one HUD at a time: when the overlay already holds one, the call shows nothing and leaves
// its text unchanged, though the vignette is already off. Delay 0 presents at once; otherwise
// presenting waits delay seconds on the main queue.
void Util::showHUDWithText(const std::string& text, double delay)
{
    auto overlay = BlockBackground::sharedInstance();
    overlay->setVignetteBackground(false);
    if (ProgressHUD::HUDForView(*overlay))
        return;

    auto present = [overlay, text] {
        auto hud = ProgressHUD::HUDWithFrame(overlay->bounds());
        overlay->addToMainWindow(hud);
        // The overlay comes up at alpha 0 when it was hidden; a message
        // shown later must be seen as much as one shown at once.
        overlay->setAlpha(1.0);
        hud->show(true);
        hud->setDetailsLabelText(text);
    };
    if (delay == 0) {
        present();
        return;
    }
    dispatch_after(dispatch_time(DISPATCH_TIME_NOW, std::int64_t(delay * NSEC_PER_SEC)), dispatch_get_main_queue(),
        present);
}

// Does nothing when no HUD is up. With text, the HUD switches to text only and shows it as
// details. Delay 0 removes it at once; otherwise it waits delay seconds, then fades the overlay
// for another delay seconds and removes it, so delay 1 takes the HUD away about 2 s later.
void Util::hideHUDWithText(const std::optional<std::string>& text, double delay)
{
    auto overlay = BlockBackground::sharedInstance();
    auto hud = ProgressHUD::HUDForView(*overlay);
    if (!hud)
        return;
    if (text) {
        hud->setMode(ProgressHUDMode::Text);
        hud->setLabelText("");
        hud->setDetailsLabelText(*text);
    }
    auto takeAway = [overlay, hud] {
        overlay->removeView(hud);
        ProgressHUD::hideHUDForView(*overlay, true);
    };
    if (delay == 0) {
        takeAway();
        return;
    }
    dispatch_after(dispatch_time(DISPATCH_TIME_NOW, std::int64_t(delay * NSEC_PER_SEC)), dispatch_get_main_queue(),
        [overlay, takeAway, delay] {
            UIView::animateWithDuration(
                delay, [overlay] { overlay->reduceAlphaIfEmpty(); }, [takeAway](bool) { takeAway(); });
        });
}
