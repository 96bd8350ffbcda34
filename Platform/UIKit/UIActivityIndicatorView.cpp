/*
 * Draws a ring of kSpokes spokes whose brightness depends only on the time since startAnimating,
 * read from the main run loop's clock. startAnimating records the start time and schedules a
 * repeating timer that only marks the view for redrawing. drawContent asks leadingSpoke which
 * spoke is brightest and fades the rest by their distance behind it. stopAnimating cancels the
 * timer and, if hidesWhenStopped is set, hides the view.
 */
#include "Platform/UIKit/UIActivityIndicatorView.h"

#include "Platform/Foundation/NSRunLoop.h"
#include "Platform/Render/RenderContext.h"

#include <cmath>

UIActivityIndicatorView::UIActivityIndicatorView(UIActivityIndicatorViewStyle style)
    : UIView(CGRectMake(0, 0, sideForStyle(style), sideForStyle(style)))
    , _style(style)
{
    // The indicator starts stopped and, because hidesWhenStopped defaults to true, hidden; it
    // never takes touches.
    setUserInteractionEnabled(false);
    setHidden(true);
}

UIActivityIndicatorView::UIActivityIndicatorView(CGRect frame)
    : UIView(frame)
    , _style(UIActivityIndicatorViewStyle::White)
{
    setUserInteractionEnabled(false);
    setHidden(true);
}

UIActivityIndicatorView::~UIActivityIndicatorView()
{
    // The timer is invalidated so it stops firing once the view is gone.
    if (_timer)
        _timer->invalidate();
}

double UIActivityIndicatorView::sideForStyle(UIActivityIndicatorViewStyle style)
{
    return style == UIActivityIndicatorViewStyle::WhiteLarge ? 37 : 20;
}

void UIActivityIndicatorView::setColor(std::optional<UIColor> color)
{
    _color = color;
    setNeedsDisplay();
}

void UIActivityIndicatorView::setHidesWhenStopped(bool hides)
{
    _hidesWhenStopped = hides;
    // While animating, the view stays visible; the setting only shows on the next stop.
    if (!_animating)
        setHidden(hides);
}

void UIActivityIndicatorView::startAnimating()
{
    if (_animating)
        return;
    _animating = true;
    _startTime = NSRunLoop::mainRunLoop().now();
    setHidden(false);
    // The picture depends on the clock alone; the timer only asks for a new
    // frame each time the leading spoke moves on.
    std::weak_ptr<UIView> weak = weakSelf<UIView>();
    // With a 1-second turn and 12 spokes, the timer fires every 1/12 second. It captures only a
    // weak reference, so it does not keep the view alive.
    _timer = NSTimer::scheduledTimerWithTimeInterval(kTurnDuration / kSpokes, true, [weak](NSTimer&) {
        if (auto view = weak.lock())
            view->setNeedsDisplay();
    });
    setNeedsDisplay();
}

void UIActivityIndicatorView::stopAnimating()
{
    if (!_animating)
        return;
    _animating = false;
    if (_timer)
        _timer->invalidate();
    _timer.reset();
    if (_hidesWhenStopped)
        setHidden(true);
    setNeedsDisplay();
}

int UIActivityIndicatorView::leadingSpoke() const
{
    if (!_animating)
        return 0;
    // Example: 0.5 seconds after start, turns is 0.5 and step is 6, so spoke 6 leads. The double
    // modulo keeps the result within 0 to 11 even if step is negative.
    double turns = (NSRunLoop::mainRunLoop().now() - _startTime) / kTurnDuration;
    // A little slack so a clock standing exactly on a step counts as past it.
    long step = long(std::floor(turns * kSpokes + 1e-9));
    return int(((step % kSpokes) + kSpokes) % kSpokes);
}

CGSize UIActivityIndicatorView::sizeThatFits(CGSize) const
{
    double side = sideForStyle(_style);
    return { side, side };
}

void UIActivityIndicatorView::drawContent(RenderContext& context, CGRect bounds)
{
    UIColor color = _color.value_or(
        _style == UIActivityIndicatorViewStyle::Gray ? UIColor::grayColor() : UIColor::whiteColor());
    double side = std::min(bounds.size.width, bounds.size.height);
    CGPoint centre { CGRectGetMidX(bounds), CGRectGetMidY(bounds) };
    // For a 20-point side, the outer radius is 9, the inner radius 5 and the stroke width 1.8.
    double outer = side / 2 - side * 0.05;
    double inner = side * 0.25;
    StrokeStyle stroke;
    stroke.width = side * 0.09;
    stroke.cap = CGLineCap::Round;
    int lead = leadingSpoke();
    for (int i = 0; i < kSpokes; ++i) {
        // Angle 0 gives dx 0 and dy -1, so spoke 0 runs along negative y and spoke 3 along
        // positive x.
        double angle = 2 * M_PI * i / kSpokes;
        double dx = std::sin(angle), dy = -std::cos(angle);
        // The leading spoke is brightest; the ones behind it fade out.
        int behind = ((lead - i) % kSpokes + kSpokes) % kSpokes;
        // Alpha falls from 1 for the leading spoke to 0.25 for the spoke eleven steps behind it; a
        // stopped indicator draws every spoke at 0.5.
        double alpha = _animating ? 1.0 - 0.75 * behind / (kSpokes - 1) : 0.5;
        context.strokeLine({ centre.x + dx * inner, centre.y + dy * inner },
            { centre.x + dx * outer, centre.y + dy * outer }, color.colorWithAlphaComponent(color.alpha * alpha),
            stroke);
    }
}
