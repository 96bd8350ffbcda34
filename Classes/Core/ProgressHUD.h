#pragma once

#include "Platform/UIKit/UIView.h"

#include <memory>
#include <optional>
#include <string>

class UIActivityIndicatorView;
class UILabel;

enum class ProgressHUDMode {
    // A spinning wheel above the texts.
    Indeterminate,
    // The texts alone.
    Text,
};

// A progress message: a dark rounded panel in the middle of the view it is
// added to, holding a spinner, a main text and a detail text. It covers its
// superview and takes the touches meant for what lies beneath.
class ProgressHUD : public UIView {
    struct Token { };

public:
    // A HUD covering `frame`, still transparent until show().
    static std::shared_ptr<ProgressHUD> HUDWithFrame(CGRect frame);
    ProgressHUD(Token, CGRect frame);

    // The newest HUD among the view's subviews, or nullptr.
    static std::shared_ptr<ProgressHUD> HUDForView(const UIView& view);
    // Hides that HUD; false when there is none.
    static bool hideHUDForView(const UIView& view, bool animated);

    // Fades the panel in over kFadeDuration (or appears at once).
    void show(bool animated);

    ProgressHUDMode mode() const { return _mode; }
    void setMode(ProgressHUDMode mode);
    std::optional<std::string> labelText() const;
    void setLabelText(std::optional<std::string> text);
    std::optional<std::string> detailsLabelText() const;
    void setDetailsLabelText(std::optional<std::string> text);

    const std::shared_ptr<UILabel>& label() const { return _label; }
    const std::shared_ptr<UIActivityIndicatorView>& indicator() const { return _indicator; }

    static constexpr double kFadeDuration = 0.3;

    void layoutSubviews() override;
    void drawContent(RenderContext& context, CGRect bounds) override;

private:
    // Fades it out and then takes it off its superview.
    void hide(bool animated);

    ProgressHUDMode _mode = ProgressHUDMode::Indeterminate;
    std::shared_ptr<UIActivityIndicatorView> _indicator;
    std::shared_ptr<UILabel> _label;
    std::shared_ptr<UILabel> _detailsLabel;
    CGRect _panel;
};
