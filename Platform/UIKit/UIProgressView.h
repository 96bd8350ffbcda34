#pragma once

#include "Platform/UIKit/UIView.h"

#include <memory>
#include <optional>

class UIImage;

enum class UIProgressViewStyle { Default, Bar };

// A horizontal bar filled from the left in proportion to a progress from 0
// to 1. The filled part is a subview, so an animated change moves it with
// the view animations.
class UIProgressView : public UIView {
public:
    static constexpr double kAnimationDuration = 0.25;

    explicit UIProgressView(UIProgressViewStyle style = UIProgressViewStyle::Default);
    explicit UIProgressView(CGRect frame);

    // Values outside 0...1 are clamped.
    float progress() const { return _progress; }
    void setProgress(float progress) { setProgress(progress, false); }
    void setProgress(float progress, bool animated);

    CGSize sizeThatFits(CGSize size) const override;
    void layoutSubviews() override;
    void drawContent(RenderContext& context, CGRect bounds) override;

private:
    friend class UIProgressViewTestAccess;
    // The filled part, in this view's coordinates (model values).
    CGRect filledRect() const;

    UIProgressViewStyle progressViewStyle() const { return _style; }
    const std::optional<UIColor>& progressTintColor() const { return _progressTintColor; }
    const std::shared_ptr<UIImage>& progressImage() const { return _progressImage; }

    class Fill;
    void setUp();
    CGRect fillFrameFor(float progress) const;

    UIProgressViewStyle _style = UIProgressViewStyle::Default;
    float _progress = 0;
    std::optional<UIColor> _progressTintColor;
    std::optional<UIColor> _trackTintColor;
    std::shared_ptr<UIImage> _progressImage;
    std::shared_ptr<UIImage> _trackImage;
    std::shared_ptr<UIView> _fill;
};
