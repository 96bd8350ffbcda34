/*
 * Draws a horizontal dial: a bar image, a knob image on top, and the current level's name on the
 * knob, with the level's optional image beside it. Touches are turned into a rate from 0 at the
 * far left to 1 at the far right. drawing() works out every rectangle from the bounds, the image
 * sizes and _rate, and drawRect paints that plan, so both share one layout. With a level table,
 * positionOfRate and levelOfRate map the rate onto level numbers; without one, the rate itself is
 * reported and shown as a number. The touch handlers feed trackTouch, which stores the rate,
 * redraws and tells the delegate.
 */
#include "Classes/Editors/AddDueView.h"

#include "Platform/UIKit/NSStringDrawing.h"
#include "Platform/UIKit/UIFont.h"
#include "Platform/UIKit/UIGraphics.h"
#include "Platform/UIKit/UIImage.h"
#include "Platform/UIKit/UITouch.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// Gap between the level's image and its name on the knob.
constexpr CGFloat kImageGap = 5;
// The name of a level without an image sits this far below the knob's top.
constexpr CGFloat kNameTop = 14;

CGSize imageSize(const char* name)
{
    // A missing image gives a zero size. A missing knob image therefore makes knobWidth 0, and a
    // missing bar lays out as an empty rect at the centre.
    auto image = UIImage::imageNamed(name);
    return image ? image->size() : CGSizeZero;
}

// A name without an image: one line centred on the knob, cut at the knob's
// edges rather than wrapped.
TextStyle nameStyle(const UIFont& font, CGSize box)
{
    return textStyleForFont(font, box.width, NSLineBreakByClipping, NSTextAlignmentCenter, 1, box.height);
}

} // namespace

// Delegates to the framed constructor with a zero frame, so both constructors set the clear
// background.
AddDueView::AddDueView() : AddDueView(CGRectZero) { }

AddDueView::AddDueView(CGRect frame) : UIView(frame)
{
    setBackgroundColor(UIColor::clearColor());
}

CGFloat AddDueView::knobWidth()
{
    return imageSize(kKnobImage).width;
}

float AddDueView::positionOfRate(float rate) const
{
    if (_rateLevel.empty())
        return rate;
    // With n levels the rate is spread over 0...n−1: five levels and rate 0.6 give position 2.4.
    return rate * float(_rateLevel.size() - 1);
}

float AddDueView::levelOfRate(float rate) const
{
    if (_rateLevel.empty())
        return rate;
    // Rounds that position: 2.4 gives level 2, and 2.5 gives level 3.
    return std::round(positionOfRate(rate));
}

void AddDueView::updateWithRate(float level)
{
    // Without levels the argument is stored as the rate just as it is. With n levels it becomes
    // level / (n − 1), clamped to 0...1: with five levels, level 3 gives 0.75 and level 6 gives 1.
    if (_rateLevel.empty())
        _rate = level;
    else
        _rate = std::clamp(level / float(_rateLevel.size() - 1), 0.0f, 1.0f);
    setNeedsDisplay();
}

void AddDueView::trackTouch(const UITouchSet& touches, TouchPhase phase)
{
    if (touches.empty())
        return;
    // Keeps a reference to the view while the delegate is called below.
    auto keepAlive = self<AddDueView>();
    const float x = float(touches.front()->locationInView(this).x);
    const float width = float(bounds().size.width);
    const float knob = float(knobWidth());

    const float previousPosition = positionOfRate(_rate);
    // The knob's centre follows the finger, so half its width is taken off at each end. For width
    // 300, knob 40 and x 170 this gives (170 − 20) / 260 ≈ 0.577; five levels turn that into
    // position 2.31 and level 2.
    float rate = (x - knob / 2) / (width - knob);
    // A dial no wider than its knob divides by zero: the knob stands at the end.
    rate = std::isnan(rate) ? 1.0f : std::clamp(rate, 0.0f, 1.0f);
    _rate = rate;
    setNeedsDisplay();

    const float level = levelOfRate(rate);
    // Only the first touch reports a begin, and it may also report a change below.
    if (phase == TouchPhase::Began)
        if (auto delegate = this->delegate())
            delegate->OnAddDueViewBeginTouch(this, true, level);
    // Compared with the old position as it stood, not with its level: a knob
    // left between two levels reports its level again on the next touch.
    if (level != previousPosition)
        if (auto delegate = this->delegate())
            delegate->OnAddDueViewChangedRate(this, level);
}

void AddDueView::touchesBegan(const UITouchSet& touches, UIEvent*)
{
    trackTouch(touches, TouchPhase::Began);
}

void AddDueView::touchesMoved(const UITouchSet& touches, UIEvent*)
{
    trackTouch(touches, TouchPhase::Moved);
}

void AddDueView::touchesEnded(const UITouchSet&, UIEvent*)
{
    auto keepAlive = self<AddDueView>();
    if (auto delegate = this->delegate())
        delegate->OnAddDueViewEndTouch(this, true, positionOfRate(_rate));
}

AddDueView::Drawing AddDueView::drawing() const
{
    const CGSize size = bounds().size;
    const CGSize bar = imageSize(kBarImage);
    const CGSize knob = imageSize(kKnobImage);

    Drawing d;
    d.bar = CGRectMake((size.width - bar.width) / 2, (size.height - bar.height) / 2, bar.width, bar.height);
    // The knob's left edge travels over the width the knob leaves free: width 300, knob 40 and
    // rate 0.5 put it at x 130.
    d.knob = CGRectMake((size.width - knob.width) * _rate, (size.height - knob.height) / 2, knob.width, knob.height);

    std::optional<std::string> image;
    if (_rateLevel.empty()) {
        char text[64];
        // Without levels the rate is shown with six decimals, as "%f" gives, for example 0.500000.
        std::snprintf(text, sizeof text, "%f", double(_rate));
        d.text = text;
    } else {
        // The level is a whole number within the table: the rate is kept in 0...1.
        const auto index = std::min(size_t(std::max(levelOfRate(_rate), 0.0f)), _rateLevel.size() - 1);
        d.text = _rateLevel[index].name;
        image = _rateLevel[index].image;
    }

    if (image) {
        const CGSize picture = imageSize(image->c_str());
        auto font = UIFont::fontWithName(kFontName, kFontSize);
        const CGSize name = sizeWithFont(d.text, font, knob);
        // Image, gap and name are centred together on the knob. A knob 80 wide with an image 20
        // wide and a name 50 wide leaves 80 − 75 = 5, so the image starts 2.5 in.
        const CGFloat imageX = d.knob.origin.x + (knob.width - (picture.width + kImageGap + name.width)) / 2;
        d.image = image;
        d.imageRect = CGRectMake(imageX, (size.height - picture.height) / 2, picture.width, picture.height);
        // The name sits one point below the vertical centre.
        d.textRect = CGRectMake(imageX + picture.width + kImageGap, (size.height - name.height) / 2 + 1, name.width,
            name.height);
        d.centred = false;
        d.textLine = d.textRect;
    } else {
        // A name without an image is boxed at the knob's size, kNameTop below its top. textLine
        // and textClip come from the same TextLayout and style that drawRect uses, so they
        // describe what is drawn.
        d.textRect = CGRectMake(d.knob.origin.x, d.knob.origin.y + kNameTop, knob.width, knob.height);
        d.centred = true;
        if (auto font = UIFont::fontWithName(kFontName, kFontSize)) {
            const TextLayout line(d.text, nameStyle(*font, d.textRect.size));
            d.textLine = CGRectOffset(line.shownRect(), d.textRect.origin.x, d.textRect.origin.y);
            if (auto clip = line.clipRect())
                d.textClip = CGRectOffset(*clip, d.textRect.origin.x, d.textRect.origin.y);
        }
    }
    return d;
}

void AddDueView::drawRect(CGRect)
{
    // Without a current context nothing is drawn.
    RenderContext* context = UIGraphicsGetCurrentContext();
    if (!context)
        return;
    const Drawing d = drawing();
    // Bar first, then knob, then image and text, so the text lies over the knob.
    if (auto bar = UIImage::imageNamed(kBarImage))
        bar->drawAtPoint(*context, d.bar.origin);
    if (auto knob = UIImage::imageNamed(kKnobImage))
        knob->drawAtPoint(*context, d.knob.origin);

    auto font = UIFont::fontWithName(kFontName, kFontSize);
    NSStringDrawingOptions options;
    options.color = textColor();
    if (d.image) {
        if (auto picture = UIImage::imageNamed(*d.image))
            picture->drawAtPoint(*context, d.imageRect.origin);
        // A name beside an image is drawn word-wrapped and left-aligned in its rect, not through
        // TextLayout.
        drawInRect(d.text, *context, d.textRect, font.get(), NSLineBreakByWordWrapping, NSTextAlignmentLeft, options);
    } else if (font) {
        const TextLayout line(d.text, nameStyle(*font, d.textRect.size));
        context->drawText(line, d.textRect.origin, options.color, options.shadow);
    }
}
