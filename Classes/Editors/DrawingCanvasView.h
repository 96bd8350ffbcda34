#pragma once

#include "Platform/Foundation/NSDate.h"
#include "Platform/Render/CGLayer.h"
#include "Platform/Render/UIColor.h"
#include "Platform/UIKit/UIView.h"

#include <memory>
#include <optional>

class UIImage;

// The drawing surface: strokes go segment by segment into an offscreen layer
// of one pixel per point, which the view shows. One level of undo toggles
// between the picture before and after the last stroke.
class DrawingCanvasView : public UIView {
public:
    explicit DrawingCanvasView(CGRect frame = CGRectZero);

    // A picture to draw into the current layer at the next layout (once).
    const std::shared_ptr<UIImage>& image() const { return _image; }
    void setImage(std::shared_ptr<UIImage> image);
    const UIColor& colorPen() const { return _colorPen; }

    // The current picture, the snapshot before the last stroke and the picture
    // the last undo took away (nullptr before the first layout).
    const std::shared_ptr<CGLayer>& drawLayer() const { return _drawLayer; }
    const std::shared_ptr<CGLayer>& drawLayerUndo() const { return _drawLayerUndo; }
    const std::shared_ptr<CGLayer>& drawLayerRedo() const { return _drawLayerRedo; }

    void setPen(const UIColor& color);
    void setEraser();
    void undo();
    void clear();
    // Draws the image into the layer, stretched to the view's bounds.
    void drawWithLayer(CGLayer& layer, const std::shared_ptr<UIImage>& image);

    void layoutSubviews() override;
    void drawRect(CGRect rect) override;
    bool overridesDrawRect() const override { return true; }
    void touchesBegan(const UITouchSet& touches, UIEvent* event) override;
    void touchesMoved(const UITouchSet& touches, UIEvent* event) override;
    void touchesEnded(const UITouchSet& touches, UIEvent* event) override;
    void touchesCancelled(const UITouchSet& touches, UIEvent* event) override;

private:
    friend class DrawingCanvasViewTestAccess;
    bool isEdit() const { return _edit; }
    bool isEraser() const { return _eraser; }

    // Redisplays while a finger moves come at most this often.
    static constexpr float kRedisplayInterval = 0.0333333f;
    static constexpr double kPenWidth = 1.0;
    static constexpr double kEraserWidth = 40;

    void applyPen();
    // Puts `source` into `target` in place of what it held.
    static void replace(CGLayer& target, const CGLayer& source);

    std::shared_ptr<CGLayer> _drawLayer;
    std::shared_ptr<CGLayer> _drawLayerUndo;
    std::shared_ptr<CGLayer> _drawLayerRedo;
    bool _undo = true;
    bool _edit = false;
    bool _eraser = false;
    CGPoint _beginPt {};
    std::optional<NSDate> _dateOld;
    std::shared_ptr<UIImage> _image;
    UIColor _colorPen = UIColor::blackColor();
};
