#pragma once

#include "Platform/UIKit/UIView.h"

#include <memory>
#include <vector>

class UIImage;

// Shows one image, placed in its bounds by the view's content mode. Image
// views ignore touches unless told otherwise.
class UIImageView : public UIView {
public:
    explicit UIImageView(CGRect frame = CGRectZero);
    // Sized to the image, at the origin.
    explicit UIImageView(std::shared_ptr<UIImage> image);

    const std::shared_ptr<UIImage>& image() const { return _image; }
    void setImage(std::shared_ptr<UIImage> image);
    const std::shared_ptr<UIImage>& highlightedImage() const { return _highlightedImage; }
    void setHighlightedImage(std::shared_ptr<UIImage> image);
    bool isHighlighted() const { return _highlighted; }
    void setHighlighted(bool highlighted);
    // What is drawn now: the highlighted image while highlighted (when there
    // is one), else the image.
    std::shared_ptr<UIImage> displayedImage() const;

    // Where an image of `imageSize` lands in `bounds` under `mode`.
    static CGRect imageRectForContentMode(CGRect bounds, CGSize imageSize, UIViewContentMode mode);

    // The image's size; the bounds' size without an image.
    CGSize sizeThatFits(CGSize size) const override;
    void drawContent(RenderContext& context, CGRect bounds) override;

private:
    std::shared_ptr<UIImage> _image;
    std::shared_ptr<UIImage> _highlightedImage;
    bool _highlighted = false;
};
