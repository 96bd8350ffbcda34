#pragma once

#include "Platform/UIKit/UIWindow.h"

#include <memory>

class UIImage;

// The one window above the whole application while an alert, an action
// sheet or a progress message is up. It sits at the status-bar level, dims
// what lies behind it, is the key window while it holds anything and hands
// the key window back once it is empty. The views it holds are its
// subviews, oldest first; only the newest takes touches.
class BlockBackground : public UIWindow {
    struct Token { };

public:
    // The one overlay window, made on first use and never freed.
    static std::shared_ptr<BlockBackground> sharedInstance();

    // Shows the overlay if it was hidden (at alpha 0: the caller fades it in)
    // and adds `view` on top; a view already held only re-orients the window.
    void addToMainWindow(const std::shared_ptr<UIView>& view);
    // Takes `view` out; once nothing is left, hides the overlay and makes the
    // window that was key before it key again.
    void removeView(const std::shared_ptr<UIView>& view);
    // Inside a dismissal animation: fades the dimming out when the view being
    // dismissed is the only one left.
    void reduceAlphaIfEmpty();
    // Turns the window to the status-bar orientation.
    void setRotation();

    bool vignetteBackground() const { return _vignetteBackground; }
    void setVignetteBackground(bool v);
    std::shared_ptr<UIImage> backgroundImage() const { return _backgroundImage; }
    void setBackgroundImage(std::shared_ptr<UIImage> image) { _backgroundImage = std::move(image); }

    std::shared_ptr<UIWindow> previousKeyWindow() const { return _previousKeyWindow; }

    void drawRect(CGRect rect) override;
    bool overridesDrawRect() const override { return _vignetteBackground && !_backgroundImage; }

    // Starts over: empties and hides the overlay, when there is one, without
    // giving the key window back, so that nothing shown before is left on it.
    static void resetShared();

    explicit BlockBackground(Token);
    ~BlockBackground() override;

private:
    std::shared_ptr<UIWindow> _previousKeyWindow;
    bool _vignetteBackground = false;
    std::shared_ptr<UIImage> _backgroundImage;
};
