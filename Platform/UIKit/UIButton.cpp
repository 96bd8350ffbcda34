/*
 * Keeps titles, colours and images per control state and shows the current state's values through
 * a title label and an image view that are made only when first needed; the button itself draws
 * only its background image. Each setter, and stateDidChange, runs updateContent, which copies the
 * current values into those subviews and asks for layout and display. layoutSubviews places the
 * subviews through the overridable rect methods, which all come from layoutContent. An image with
 * no value of its own for the exact current state is drawn darkened while highlighted, or faded
 * while disabled, by drawImage.
 */
#include "Platform/UIKit/UIButton.h"

#include "Platform/Render/RenderContext.h"
#include "Platform/UIKit/UIFont.h"
#include "Platform/UIKit/UIImage.h"
#include "Platform/UIKit/UIImageView.h"
#include "Platform/UIKit/UILabel.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr CGFloat kTitleFontSize = 15;
// Alpha of the black laid over a highlighted image.
constexpr double kHighlightDarkening = 0.3;
// Alpha at which a disabled image is drawn.
constexpr double kDisabledImageAlpha = 0.5;

// Title colour of non-custom buttons, and the base of their highlighted colour.
const UIColor kSystemTint = UIColor::colorWithRed(0, 122.0 / 255, 1, 1);

} // namespace

// The button's image view: draws its image darker or paler as the button's
// state asks.
class UIButtonImageView final : public UIImageView {
public:
    using UIImageView::UIImageView;
    // Redraws only when the look actually changes.
    void setLook(UIButton::ImageLook look)
    {
        if (_look == look)
            return;
        _look = look;
        setNeedsDisplay();
    }
    void drawContent(RenderContext& context, CGRect bounds) override
    {
        if (auto picture = displayedImage())
            UIButton::drawImage(
                context, *picture, imageRectForContentMode(bounds, picture->size(), contentMode()), _look);
    }

private:
    UIButton::ImageLook _look = UIButton::ImageLook::Plain;
};

void UIButton::drawImage(RenderContext& context, const UIImage& image, CGRect rect, ImageLook look)
{
    // Faded draws the image once at reduced alpha, with no overlay.
    if (look == ImageLook::Faded) {
        image.drawInRect(context, rect, kDisabledImageAlpha);
        return;
    }
    image.drawInRect(context, rect);
    if (look != ImageLook::Darkened)
        return;
    // Black laid over exactly the pixels the image covers.
    auto mask = Bitmap::createWithPointSize(rect.size, context.scale());
    // If the mask bitmap cannot be made, the image stays drawn plainly rather than darkened.
    if (!mask)
        return;
    {
        // The mask context lives in its own scope, so it is finished with the mask before the mask
        // is used below.
        RenderContext maskContext(*mask);
        image.drawInRect(maskContext, { CGPointZero, rect.size });
    }
    context.beginTransparencyLayer(1);
    context.fillRect(rect, UIColor::blackColor().colorWithAlphaComponent(kHighlightDarkening));
    context.endTransparencyLayerWithMask(*mask, rect);
}

// Only the exact state key and then the normal key are tried. For example, highlighted + selected
// with no entry of its own gets the normal value, not the highlighted or the selected one.
template <class T>
const T* UIButton::StateTable<T>::lookup(unsigned state) const
{
    auto it = values.find(state);
    if (it == values.end())
        it = values.find(UIControlStateNormal);
    return it == values.end() ? nullptr : &it->second;
}

template <class T>
void UIButton::StateTable<T>::set(unsigned state, std::optional<T> value)
{
    // An empty optional erases the state's own entry, so lookups for that state fall back to the
    // normal value again.
    if (value)
        values[state] = std::move(*value);
    else
        values.erase(state);
}

std::shared_ptr<UIButton> UIButton::buttonWithType(UIButtonType type)
{
    return std::make_shared<UIButton>(CGRectZero, type);
}

UIButton::UIButton(CGRect frame, UIButtonType type)
    : UIControl(frame)
    , _buttonType(type)
{
}

void UIButton::setTitle(std::optional<std::string> title, unsigned state)
{
    _titles.set(state, std::move(title));
    updateContent();
}

void UIButton::setTitleColor(std::optional<UIColor> color, unsigned state)
{
    _titleColors.set(state, color);
    updateContent();
}

void UIButton::setTitleShadowColor(std::optional<UIColor> color, unsigned state)
{
    _titleShadowColors.set(state, color);
    updateContent();
}

void UIButton::setImage(std::shared_ptr<UIImage> image, unsigned state)
{
    // A null image becomes an empty optional, so passing nullptr removes the state's image instead
    // of storing a null one.
    _images.set(state, image ? std::optional(std::move(image)) : std::nullopt);
    updateContent();
}

void UIButton::setBackgroundImage(std::shared_ptr<UIImage> image, unsigned state)
{
    _backgroundImages.set(state, image ? std::optional(std::move(image)) : std::nullopt);
    updateContent();
}

std::optional<std::string> UIButton::titleForState(unsigned state) const
{
    auto title = _titles.lookup(state);
    return title ? std::optional(*title) : std::nullopt;
}

std::optional<UIColor> UIButton::titleColorForState(unsigned state) const
{
    // Colours have built-in defaults, so this method always returns a value. A custom button falls
    // back to white. Other buttons use half-transparent gray when disabled, a faint tint when
    // highlighted, and otherwise the plain tint. Disabled is checked before highlighted.
    if (auto color = _titleColors.lookup(state))
        return *color;
    if (_buttonType == UIButtonType::Custom)
        return UIColor::whiteColor();
    if (state & UIControlStateDisabled)
        return UIColor::grayColor().colorWithAlphaComponent(0.5);
    if (state & UIControlStateHighlighted)
        return kSystemTint.colorWithAlphaComponent(0.2);
    return kSystemTint;
}

std::optional<UIColor> UIButton::titleShadowColorForState(unsigned state) const
{
    auto color = _titleShadowColors.lookup(state);
    return color ? std::optional(*color) : std::nullopt;
}

std::shared_ptr<UIImage> UIButton::imageForState(unsigned state) const
{
    auto image = _images.lookup(state);
    return image ? *image : nullptr;
}

std::shared_ptr<UIImage> UIButton::backgroundImageForState(unsigned state) const
{
    auto image = _backgroundImages.lookup(state);
    return image ? *image : nullptr;
}

std::shared_ptr<UILabel> UIButton::titleLabel()
{
    // The new label starts hidden; the updateContent call then sets its text and shows it if there
    // is a title.
    if (!_titleLabel) {
        _titleLabel = std::make_shared<UILabel>();
        _titleLabel->setFont(UIFont::systemFontOfSize(kTitleFontSize));
        _titleLabel->setLineBreakMode(NSLineBreakByTruncatingMiddle);
        _titleLabel->setShadowOffset(CGSizeZero);
        _titleLabel->setHidden(true);
        addSubview(_titleLabel);
        updateContent();
    }
    return _titleLabel;
}

std::shared_ptr<UIImageView> UIButton::imageView()
{
    if (!_imageView) {
        _imageView = std::make_shared<UIButtonImageView>();
        _imageView->setContentMode(UIViewContentMode::Center);
        _imageView->setHidden(true);
        // Beneath the title, which may overlap it.
        if (_titleLabel)
            insertSubviewBelowSubview(_imageView, _titleLabel.get());
        else
            addSubview(_imageView);
        updateContent();
    }
    return _imageView;
}

void UIButton::setContentEdgeInsets(UIEdgeInsets insets)
{
    _contentEdgeInsets = insets;
    setNeedsLayout();
}

void UIButton::setTitleEdgeInsets(UIEdgeInsets insets)
{
    _titleEdgeInsets = insets;
    setNeedsLayout();
}

void UIButton::setAdjustsImageWhenHighlighted(bool v)
{
    _adjustsImageWhenHighlighted = v;
    updateContent();
}

// Given true, meaning the state has its own image, the image is drawn unchanged. Highlighted is
// checked before disabled, so a highlighted disabled button gets the darkened look.
UIButton::ImageLook UIButton::imageLook(bool ownValueForState) const
{
    if (ownValueForState)
        return ImageLook::Plain;
    if (isHighlighted() && _adjustsImageWhenHighlighted)
        return ImageLook::Darkened;
    if (!isEnabled() && _adjustsImageWhenDisabled)
        return ImageLook::Faded;
    return ImageLook::Plain;
}

void UIButton::updateContent()
{
    unsigned now = state();
    auto title = currentTitle();
    bool hasTitle = title && !title->empty();
    // Making the label runs updateContent again with the label in place; this call returns so the
    // rest is not done twice. The same applies to the image view below.
    if (hasTitle && !_titleLabel) {
        titleLabel(); // comes back here
        return;
    }
    if (_titleLabel) {
        _titleLabel->setText(title);
        _titleLabel->setTextColor(currentTitleColor().value_or(UIColor::whiteColor()));
        _titleLabel->setShadowColor(currentTitleShadowColor());
        _titleLabel->setHidden(!hasTitle);
    }
    auto image = currentImage();
    if (image && !_imageView) {
        imageView();
        return;
    }
    if (_imageView) {
        _imageView->setImage(image);
        _imageView->setHidden(!image);
        // Only the exact state's own entry counts. For example, a highlighted button with only a
        // normal image shows that image darkened, if adjustsImageWhenHighlighted is set.
        static_cast<UIButtonImageView&>(*_imageView).setLook(imageLook(_images.hasOwn(now)));
    }
    setNeedsLayout();
    setNeedsDisplay();
}

void UIButton::stateDidChange() { updateContent(); }

CGSize UIButton::titleSize() const
{
    // A missing or hidden label takes no room in layout or in sizeThatFits.
    if (!_titleLabel || _titleLabel->isHidden())
        return CGSizeZero;
    return _titleLabel->sizeThatFits(CGSizeZero);
}

CGRect UIButton::backgroundRectForBounds(CGRect bounds) const { return bounds; }

CGRect UIButton::contentRectForBounds(CGRect bounds) const
{
    return UIEdgeInsetsInsetRect(bounds, _contentEdgeInsets);
}

UIButton::ContentLayout UIButton::layoutContent(CGRect content) const
{
    auto image = currentImage();
    CGSize imageSize = image ? image->size() : CGSizeZero;
    CGSize title = titleSize();
    // The image is never wider than the content, and never wider than zero if the content width is
    // negative.
    imageSize.width = std::min(imageSize.width, std::max(content.size.width, 0.0));
    // A title that does not fit beside the image gets what is left (and a
    // title label that shrinks its text makes it fit there).
    CGFloat titleRoom = content.size.width - imageSize.width - _titleEdgeInsets.left - _titleEdgeInsets.right;
    // Example: content 100 wide, image 30, title insets 5 and 5, leaving 60 for the title. A title
    // 80 wide is cut to 60, and if the room is negative the width becomes 0.
    title.width = std::max(0.0, std::min(title.width, titleRoom));

    CGFloat total = imageSize.width + title.width;
    CGFloat x = content.origin.x;
    CGFloat titleWidth = title.width;
    switch (contentHorizontalAlignment()) {
    case UIControlContentHorizontalAlignment::Center:
        // Example: content 100 wide with an image of 20 and a title of 50 gives total 70, so x
        // moves by round(15) = 15. The image spans 15 to 35 and the title spans 35 to 85.
        x += std::round((content.size.width - total) / 2);
        break;
    case UIControlContentHorizontalAlignment::Left:
        break;
    case UIControlContentHorizontalAlignment::Right:
        x += content.size.width - total;
        break;
    case UIControlContentHorizontalAlignment::Fill:
        // Fill keeps x at the content's left edge and stretches the title over all the width
        // beside the image; this width does not subtract the title insets.
        titleWidth = std::max(0.0, content.size.width - imageSize.width);
        break;
    }
    auto placeY = [&](CGFloat height) -> std::pair<CGFloat, CGFloat> {
        switch (contentVerticalAlignment()) {
        case UIControlContentVerticalAlignment::Top:
            return { content.origin.y, height };
        case UIControlContentVerticalAlignment::Bottom:
            return { content.origin.y + content.size.height - height, height };
        case UIControlContentVerticalAlignment::Fill:
            return { content.origin.y, content.size.height };
        case UIControlContentVerticalAlignment::Center:
        default:
            // Any vertical alignment not listed above is treated as centred.
            return { content.origin.y + std::round((content.size.height - height) / 2), height };
        }
    };
    auto [imageY, imageH] = placeY(imageSize.height);
    auto [titleY, titleH] = placeY(title.height);
    ContentLayout layout;
    layout.image = CGRectMake(x, imageY, imageSize.width, imageH);
    layout.title = CGRectMake(x + imageSize.width, titleY, titleWidth, titleH);

    // Edge insets move each part as if it were placed within the content
    // rectangle inset by them.
    auto shift = [&](CGRect r, UIEdgeInsets in) {
        // Left and Top alignment move a part by the leading inset, Right and Bottom by minus the
        // trailing one, and other alignments by half the difference. Example: centred, with left
        // 10 and right 0, moves the part 5 to the right.
        CGFloat dx = 0, dy = 0;
        switch (contentHorizontalAlignment()) {
        case UIControlContentHorizontalAlignment::Left:
            dx = in.left;
            break;
        case UIControlContentHorizontalAlignment::Right:
            dx = -in.right;
            break;
        default:
            dx = (in.left - in.right) / 2;
        }
        switch (contentVerticalAlignment()) {
        case UIControlContentVerticalAlignment::Top:
            dy = in.top;
            break;
        case UIControlContentVerticalAlignment::Bottom:
            dy = -in.bottom;
            break;
        default:
            dy = (in.top - in.bottom) / 2;
        }
        return CGRectOffset(r, dx, dy);
    };
    layout.image = shift(layout.image, _imageEdgeInsets);
    layout.title = shift(layout.title, _titleEdgeInsets);
    return layout;
}

// Each call computes the whole layout again and keeps only one rectangle.
CGRect UIButton::titleRectForContentRect(CGRect contentRect) const { return layoutContent(contentRect).title; }

CGRect UIButton::imageRectForContentRect(CGRect contentRect) const { return layoutContent(contentRect).image; }

// The size passed in is ignored. The width adds the image, title and content insets; the height
// takes the taller of image and title plus the insets. The background image's size acts as a
// minimum.
CGSize UIButton::sizeThatFits(CGSize) const
{
    auto image = currentImage();
    CGSize imageSize = image ? image->size() : CGSizeZero;
    CGSize title = titleSize();
    CGSize size { imageSize.width + title.width + _contentEdgeInsets.left + _contentEdgeInsets.right,
        std::max(imageSize.height, title.height) + _contentEdgeInsets.top + _contentEdgeInsets.bottom };
    if (auto background = currentBackgroundImage()) {
        size.width = std::max(size.width, background->size().width);
        size.height = std::max(size.height, background->size().height);
    }
    return size;
}

void UIButton::layoutSubviews()
{
    UIControl::layoutSubviews();
    // Going through the virtual rect methods lets a subclass that overrides them move the
    // subviews.
    CGRect content = contentRectForBounds(bounds());
    if (_imageView)
        _imageView->setFrame(imageRectForContentRect(content));
    if (_titleLabel)
        _titleLabel->setFrame(titleRectForContentRect(content));
}

void UIButton::drawContent(RenderContext& context, CGRect bounds)
{
    // Only the background is drawn here, since the title and the image are drawn by their own
    // subviews. The background also darkens or fades unless the state has its own background
    // image.
    auto background = currentBackgroundImage();
    if (!background)
        return;
    drawImage(context, *background, backgroundRectForBounds(bounds), imageLook(_backgroundImages.hasOwn(state())));
}
