/*
 * Keeps three offscreen layers of the view's size: the picture being drawn, a snapshot taken at
 * each touch-down, and the picture an undo set aside. Touches stroke segments into the picture
 * layer and drawRect copies it to the screen. layoutSubviews makes or resizes the layers, draws
 * any pending image in and reapplies the pen's blend mode, so the layers exist only after the
 * first layout.
 */
#include "Classes/Editors/DrawingCanvasView.h"

#include "Platform/UIKit/UIEvent.h"
#include "Platform/UIKit/UIGraphics.h"
#include "Platform/UIKit/UIImage.h"
#include "Platform/UIKit/UITouch.h"

#include <cmath>

DrawingCanvasView::DrawingCanvasView(CGRect frame)
    : UIView(frame)
{
}

void DrawingCanvasView::setImage(std::shared_ptr<UIImage> image)
{
    _image = std::move(image);
    setNeedsLayout();
}

void DrawingCanvasView::layoutSubviews()
{
    UIView::layoutSubviews();
    const CGSize size = bounds().size;
    // Compared against the truncated bounds: a 320.5-point width matches a 320-wide layer, so the
    // layers are not rebuilt at every layout.
    const bool sized = _drawLayer && _drawLayer->size().width == std::trunc(size.width)
        && _drawLayer->size().height == std::trunc(size.height);
    if (!sized) {
        // A change of size (a window resized, the status bar shown or hidden)
        // keeps the picture and both undo pictures where they stood: new
        // layers take the old ones at their top-left corner.
        auto rebuild = [size](std::shared_ptr<CGLayer>& layer) {
            // If the new layer cannot be made, the old one is replaced by null.
            auto fresh = CGLayer::createWithSize(size);
            if (fresh && layer)
                fresh->drawLayerAtPoint(*layer, CGPointZero);
            layer = std::move(fresh);
        };
        rebuild(_drawLayer);
        rebuild(_drawLayerUndo);
        rebuild(_drawLayerRedo);
        setNeedsDisplay();
    }
    if (_image && _drawLayer) {
        drawWithLayer(*_drawLayer, _image);
        // Dropped once drawn, so the image enters the picture a single time.
        _image.reset();
    }
    // Each rebuilt layer gets the current pen's or eraser's blend mode here.
    applyPen();
}

void DrawingCanvasView::drawWithLayer(CGLayer& layer, const std::shared_ptr<UIImage>& image)
{
    if (!image)
        return;
    RenderContext& context = layer.context();
    // Our layers run top-down like the views, so the picture needs no flip
    // to stand upright.
    context.save();
    context.setBlendMode(CGBlendMode::Normal);
    image->drawInRect(context, bounds());
    context.restore();
    setNeedsDisplay();
}

void DrawingCanvasView::drawRect(CGRect)
{
    RenderContext* context = UIGraphicsGetCurrentContext();
    if (!context || !_drawLayer)
        return;
    context->save();
    // No smoothing: layer and view share one pixel per point, so the bitmap is copied one to one.
    context->setInterpolationQuality(CGInterpolationQuality::None);
    context->drawBitmap(_drawLayer->bitmap(), CGRectMake(0, 0, _drawLayer->size().width, _drawLayer->size().height));
    context->restore();
}

void DrawingCanvasView::setPen(const UIColor& color)
{
    _colorPen = color;
    _eraser = false;
    applyPen();
}

void DrawingCanvasView::setEraser()
{
    _eraser = true;
    applyPen();
}

void DrawingCanvasView::applyPen()
{
    if (_drawLayer)
        _drawLayer->context().setBlendMode(_eraser ? CGBlendMode::Copy : CGBlendMode::Normal);
}

void DrawingCanvasView::clear()
{
    if (_drawLayer)
        _drawLayer->clear();
    setNeedsDisplay();
}

void DrawingCanvasView::replace(CGLayer& target, const CGLayer& source)
{
    target.clear();
    target.drawLayerAtPoint(source, CGPointZero);
}

void DrawingCanvasView::undo()
{
    // Before the first stroke there is no snapshot to go back to.
    if (!_edit || !_drawLayer)
        return;
    // When _undo is true, the current picture moves to redo and the snapshot comes back; when
    // false, the restored picture moves back to the undo layer and redo returns. Two undos in a
    // row give the picture after the stroke again.
    if (_undo) {
        replace(*_drawLayerRedo, *_drawLayer);
        replace(*_drawLayer, *_drawLayerUndo);
    } else {
        replace(*_drawLayerUndo, *_drawLayer);
        replace(*_drawLayer, *_drawLayerRedo);
    }
    _undo = !_undo;
    setNeedsDisplay();
}

void DrawingCanvasView::touchesBegan(const UITouchSet& touches, UIEvent* event)
{
    const auto& all = event ? event->allTouches() : touches;
    if (all.empty())
        return;
    _beginPt = all.front()->locationInView(this);
    // Each touch-down takes a new snapshot, so undo reaches back one stroke only.
    if (_drawLayer)
        replace(*_drawLayerUndo, *_drawLayer);
    _undo = true;
    _edit = true;
}

void DrawingCanvasView::touchesMoved(const UITouchSet& touches, UIEvent* event)
{
    const auto& all = event ? event->allTouches() : touches;
    if (all.empty() || !_drawLayer)
        return;
    const CGPoint location = all.front()->locationInView(this);
    RenderContext& context = _drawLayer->context();
    context.setShouldAntialias(true);
    const StrokeStyle style { _eraser ? kEraserWidth : kPenWidth, CGLineCap::Round };
    context.strokeLine(_beginPt, location, _eraser ? UIColor::clearColor() : _colorPen, style);
    _beginPt = location;

    const NSDate now = NSDate::date();
    // The first move only starts the clock; the screen catches up once kRedisplayInterval (about
    // 1/30 s) has passed, and touchesEnded redisplays whatever is left.
    if (!_dateOld)
        _dateOld = now;
    if (now.timeIntervalSinceDate(*_dateOld) > kRedisplayInterval) {
        setNeedsDisplay();
        _dateOld = now;
    }
}

void DrawingCanvasView::touchesEnded(const UITouchSet&, UIEvent*) { setNeedsDisplay(); }

void DrawingCanvasView::touchesCancelled(const UITouchSet& touches, UIEvent* event)
{
    UIView::touchesCancelled(touches, event);
}
