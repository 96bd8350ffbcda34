#pragma once

#include "Platform/UIKit/UIView.h"

#include <memory>
#include <optional>

class NSTimer;

enum class UIActivityIndicatorViewStyle { WhiteLarge, White, Gray };

// The spinning wheel: twelve spokes whose brightness turns once a second
// while it animates, read from the run loop's clock. Hidden while stopped
// unless told otherwise.
class UIActivityIndicatorView : public UIView {
public:
    static constexpr int kSpokes = 12;
    static constexpr double kTurnDuration = 1.0;

    // Sized for the style (37 points square for the large one, 20 else).
    explicit UIActivityIndicatorView(UIActivityIndicatorViewStyle style = UIActivityIndicatorViewStyle::White);
    explicit UIActivityIndicatorView(CGRect frame);
    ~UIActivityIndicatorView() override;

    // The spokes' colour; the style's (white or grey) when unset.
    const std::optional<UIColor>& color() const { return _color; }
    void setColor(std::optional<UIColor> color);
    void setHidesWhenStopped(bool hides);

    void startAnimating();
    void stopAnimating();
    bool isAnimating() const { return _animating; }

    CGSize sizeThatFits(CGSize size) const override;
    void drawContent(RenderContext& context, CGRect bounds) override;

private:
    friend class UIActivityIndicatorViewTestAccess;
    // The brightest spoke now (0 at twelve o'clock, clockwise); 0 while
    // stopped.
    int leadingSpoke() const;

    static double sideForStyle(UIActivityIndicatorViewStyle style);

    UIActivityIndicatorViewStyle _style;
    std::optional<UIColor> _color;
    bool _hidesWhenStopped = true;
    bool _animating = false;
    double _startTime = 0;
    std::shared_ptr<NSTimer> _timer;
};
