#pragma once

#include "Platform/UIKit/UINavigationBar.h"
#include "Platform/UIKit/UIView.h"

#include <memory>
#include <optional>
#include <string>

class UIButton;
class UILabel;

// The bar across the top of a composer: "Cancel" on the left, the title in
// the middle, "Send" on the right. Its style and tint may be set before the
// composer is shown, as callers do with a navigation controller's bar.
class MFComposeNavigationBar : public UIView {
public:
    static constexpr CGFloat kHeight = 44;

    explicit MFComposeNavigationBar(CGRect frame);

    UIBarStyle barStyle() const { return _barStyle; }
    void setBarStyle(UIBarStyle style);
    // Unset: the style's own colour.
    const std::optional<UIColor>& tintColor() const { return _tintColor; }
    void setTintColor(std::optional<UIColor> color);

    void setTitle(const std::string& title);
    const std::shared_ptr<UILabel>& titleLabel() const { return _titleLabel; }
    const std::shared_ptr<UIButton>& cancelButton() const { return _cancelButton; }
    const std::shared_ptr<UIButton>& sendButton() const { return _sendButton; }

    void layoutSubviews() override;
    void drawContent(RenderContext& context, CGRect bounds) override;

private:
    // The colour bar buttons other than "Send" are drawn in.
    UIColor barColor() const;

    UIBarStyle _barStyle = UIBarStyleDefault;
    std::optional<UIColor> _tintColor;
    std::shared_ptr<UILabel> _titleLabel;
    std::shared_ptr<UIButton> _cancelButton;
    std::shared_ptr<UIButton> _sendButton;
};
