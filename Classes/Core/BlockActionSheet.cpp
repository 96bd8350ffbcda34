/*
 * Builds and animates the choice sheet. The constructor measures an optional title, the add and
 * set methods queue entries in _blocks, and showInView turns each entry into a button stacked
 * below the title. It then puts the stretched panel behind them and slides the whole view up from
 * under the overlay's bottom edge. _height is the layout cursor shared by the constructor and
 * showInView, so only entries added before showInView get buttons. Dismissal runs the chosen
 * entry's block first, then slides the sheet down and removes it, which ends the self-retain
 * showInView took.
 */
#include "Classes/Core/BlockActionSheet.h"

#include "Classes/Core/BlockBackground.h"
#include "Platform/UIKit/NSStringDrawing.h"
#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UIFont.h"
#include "Platform/UIKit/UIImage.h"
#include "Platform/UIKit/UIImageView.h"
#include "Platform/UIKit/UILabel.h"

namespace {

struct SheetResources {
    std::shared_ptr<UIImage> background;
    std::shared_ptr<UIFont> titleFont;
    std::shared_ptr<UIFont> buttonFont;
};

const SheetResources& resources()
{
    // Built once on the first call and shared by every sheet; a missing panel image leaves
    // background null, and the panel stretches below a fixed 30-point top so its top edge keeps
    // its shape at any height.
    static const SheetResources shared = [] {
        SheetResources r;
        if (auto image = UIImage::imageNamed("action-sheet-panel.png"))
            r.background = image->stretchableImageWithLeftCapWidth(0, 30);
        r.titleFont = UIFont::systemFontOfSize(18);
        r.buttonFont = UIFont::boldSystemFontOfSize(20);
        return r;
    }();
    return shared;
}

constexpr double kTopMargin = 15;
constexpr double kSideMargin = 10;
constexpr double kButtonHeight = 45;
// The step from one button's top to the next: the 45-point button plus a 10-point gap.
constexpr double kButtonPitch = 55;
// How far the panel overshoots before it settles; that much of it stays
// below the screen edge.
constexpr double kBounce = 10;

} // namespace

std::shared_ptr<BlockActionSheet> BlockActionSheet::sheetWithTitle(std::optional<std::string> title)
{
    return initWithTitle(std::move(title));
}

std::shared_ptr<BlockActionSheet> BlockActionSheet::initWithTitle(std::optional<std::string> title)
{
    // Token is private, so only these factories can build a sheet, and always inside a shared_ptr.
    return std::make_shared<BlockActionSheet>(Token {}, title);
}

BlockActionSheet::BlockActionSheet(Token, const std::optional<std::string>& title)
{
    _view = makeContentView();
    _view->setFrame(BlockBackground::sharedInstance()->bounds());
    _height = kTopMargin;
    _view->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleTopMargin);
    if (title) {
        double width = _view->bounds().size.width - 2 * kSideMargin;
        // The title wraps within the width less both side margins, up to 1000 points tall; _height
        // then moves below it plus 5, so a 22-point title leaves the first button at 15 + 22 + 5 =
        // 42.
        CGSize size = sizeWithFont(*title, resources().titleFont, CGSizeMake(width, 1000), NSLineBreakByWordWrapping);
        auto label = std::make_shared<UILabel>(CGRectMake(kSideMargin, _height, width, size.height));
        label->setFont(resources().titleFont);
        label->setNumberOfLines(0);
        label->setLineBreakMode(NSLineBreakByWordWrapping);
        label->setTextColor(UIColor::whiteColor());
        label->setBackgroundColor(UIColor::clearColor());
        label->setTextAlignment(NSTextAlignmentCenter);
        label->setShadowColor(UIColor::blackColor());
        label->setShadowOffset(CGSizeMake(0, -1));
        label->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
        label->setText(*title);
        _view->addSubview(label);
        _height += size.height + 5;
    }
    _vignetteBackground = false;
}

void BlockActionSheet::addButtonWithTitle(const std::string& title, const std::string& color, Block block, long index)
{
    insertEntry({ std::move(block), title, color, false }, index);
}

void BlockActionSheet::insertEntry(Entry entry, long index)
{
    // An index inside the list inserts before that entry; any other, negative or too large,
    // appends: with two entries, 1 goes between them, while 2 and -1 both go last.
    if (index >= 0 && size_t(index) < _blocks.size())
        _blocks.insert(_blocks.begin() + index, std::move(entry));
    else
        _blocks.push_back(std::move(entry));
}

void BlockActionSheet::addButtonWithTitle(const std::string& title, Block block)
{
    addButtonWithTitle(title, "gray", std::move(block), -1);
}

void BlockActionSheet::setCancelButtonWithTitle(const std::string& title, Block block)
{
    setCancelButtonWithTitle(title, -1, std::move(block));
}

void BlockActionSheet::setDestructiveButtonWithTitle(const std::string& title, Block block)
{
    addButtonWithTitle(title, "red", std::move(block), -1);
}

void BlockActionSheet::addButtonWithTitle(const std::string& title, long index, Block block)
{
    addButtonWithTitle(title, "gray", std::move(block), index);
}

void BlockActionSheet::setCancelButtonWithTitle(const std::string& title, long index, Block block)
{
    // Only the cancel entry carries the flag that Escape looks for first; a destructive entry is
    // an ordinary red one.
    insertEntry({ std::move(block), title, "black", true }, index);
}

void BlockActionSheet::setDestructiveButtonWithTitle(const std::string& title, long index, Block block)
{
    addButtonWithTitle(title, "red", std::move(block), index);
}

void BlockActionSheet::showInView(const std::shared_ptr<UIView>&)
{
    auto keep = self<BlockActionSheet>();
    const double width = _view->bounds().size.width - 2 * kSideMargin;
    for (size_t i = 0; i < _blocks.size(); ++i) {
        auto button = buttonWithTitle(
            _blocks[i].title, ButtonKind::ActionSheet, _blocks[i].color, resources().buttonFont);
        button->setFrame(CGRectMake(kSideMargin, _height, width, kButtonHeight));
        // Tags start at 1 so that tag minus 1 is the entry's index, which buttonClicked and
        // performEscape rely on.
        button->setTag(long(i) + 1);
        button->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
        button->addTarget(std::static_pointer_cast<BlockOverlayContent>(keep), &BlockOverlayContent::buttonClicked,
            UIControlEventTouchUpInside);
        _view->addSubview(button);
        _height += kButtonPitch;
    }

    // Inserted at index 0, behind the title and buttons; it takes the current bounds and follows
    // the later height change through its flexible height.
    auto panel = std::make_shared<UIImageView>(resources().background);
    panel->setFrame(_view->bounds());
    panel->setContentMode(UIViewContentMode::ScaleToFill);
    panel->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    _view->insertSubviewAtIndex(panel, 0);

    auto overlay = BlockBackground::sharedInstance();
    overlay->setVignetteBackground(_vignetteBackground);
    overlay->addToMainWindow(_view);

    CGRect frame = _view->frame();
    // Starts just below the overlay's bottom edge with kBounce extra height: a 22-point title and
    // two buttons give _height 152 and a frame 162 tall.
    _view->setFrame(
        CGRectMake(frame.origin.x, overlay->bounds().size.height, frame.size.width, _height + kBounce));

    auto view = _view;
    const double rise = _height + kBounce;
    // Rises by the full height plus kBounce, then drops kBounce again in 0.1 s, so exactly _height
    // ends up showing and the extra 10 points stay below the edge.
    UIView::animateWithDuration(0.4, 0, UIViewAnimationOptionCurveEaseOut,
        [overlay, view, rise] {
            overlay->setAlpha(1);
            CGPoint c = view->center();
            view->setCenter(CGPointMake(c.x, c.y - rise));
        },
        [view](bool) {
            UIView::animateWithDuration(0.1, 0, UIViewAnimationOptionAllowUserInteraction,
                [view] {
                    CGPoint c = view->center();
                    view->setCenter(CGPointMake(c.x, c.y + kBounce));
                },
                nullptr);
        });

    // Keeps the sheet alive without any other owner until removeFromOverlay.
    retainWhileShown();
}

void BlockActionSheet::dismissWithClickedButtonIndex(long buttonIndex, bool animated)
{
    auto keep = self<BlockActionSheet>();
    // The block runs before the slide-out starts; an out-of-range index runs nothing but still
    // dismisses.
    runBlockAtIndex(buttonIndex);
    if (!animated || !_view) {
        removeFromOverlay();
        return;
    }
    auto view = _view;
    // Slides down by its own height and fades the overlay if nothing else is on it; keep in the
    // completion holds the sheet until removeFromOverlay runs.
    UIView::animateWithDuration(0.4, 0, UIViewAnimationOptionCurveEaseIn,
        [view] {
            CGPoint c = view->center();
            view->setCenter(CGPointMake(c.x, c.y + view->frame().size.height));
            BlockBackground::sharedInstance()->reduceAlphaIfEmpty();
        },
        [keep](bool) { keep->removeFromOverlay(); });
}
