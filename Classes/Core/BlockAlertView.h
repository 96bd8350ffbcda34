#pragma once

#include "Platform/Foundation/NSObject.h"
#include "Platform/Render/CGGeometry.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class UIButton;
class UIFont;
class UIImage;
class UIView;

// What the alert and the action sheet share: a view on the overlay window
// and one entry per button (its block, title and colour name), the n-th
// button tagged n. Each keeps itself alive from the moment it is shown until
// its dismissal ends.
class BlockOverlayContent : public NSObject {
public:
    using Block = std::function<void()>;

    const std::shared_ptr<UIView>& view() const { return _view; }
    size_t buttonCount() const { return _blocks.size(); }

    virtual void dismissWithClickedButtonIndex(long buttonIndex, bool animated) = 0;
    // The action of every button: dismisses with its tag - 1, animated.
    void buttonClicked(NSObject* sender);
    // Escape while shown: presses the cancel-like button as a tap would.
    // Whether there was one to press.
    bool performEscape();

    // A button of the alert kit with its title and the images of its colour
    // ("alert-<color>-button.png" or "action-<color>-button.png" and the
    // "-highlighted" twin), white title, shrinking to fit.
    enum class ButtonKind { Alert, ActionSheet };
    static std::shared_ptr<UIButton> buttonWithTitle(
        const std::string& title, ButtonKind kind, const std::string& color, const std::shared_ptr<UIFont>& font);

protected:
    struct Entry {
        Block block;
        std::string title;
        std::string color;
        // Set as the cancel button.
        bool cancel = false;
    };
    // The view the content is drawn in: it answers Escape for the content
    // while shown.
    static std::shared_ptr<UIView> makeContentView();
    // Runs the entry's block when the index names an entry that has one.
    void runBlockAtIndex(long buttonIndex);
    // Takes the view off the overlay window and lets go of itself.
    void removeFromOverlay();
    // Keeps the content alive while shown; its view answers Escape from now.
    void retainWhileShown();

    std::shared_ptr<UIView> _view;
    std::vector<Entry> _blocks;
    double _height = 0;

private:
    // The cancel-like button, which Escape presses: the one set as the cancel
    // button, else the one button that only closes (runs no block) when
    // there is exactly one such; nullopt when there is none.
    std::optional<long> escapeButtonIndex() const;

    std::shared_ptr<BlockOverlayContent> _retainedWhileShown;
};

// The application's one modal alert: a title, a message and coloured
// buttons, each with the block that runs when it is tapped, drawn from the
// application's own images on the overlay window. Callers add the buttons
// in the order they are to appear and call show(); the alert keeps itself
// alive until its dismissal ends.
class BlockAlertView : public BlockOverlayContent {
    struct Token { };

public:
    static constexpr const char* kAlertViewFinishedAnimationsNotification = "AlertViewFinishedAnimations";

    static std::shared_ptr<BlockAlertView> alertWithTitle(
        std::optional<std::string> title, std::optional<std::string> message);
    static std::shared_ptr<BlockAlertView> initWithTitle(
        std::optional<std::string> title, std::optional<std::string> message);

    BlockAlertView(Token, std::optional<std::string> title, std::optional<std::string> message);
    ~BlockAlertView() override;

    // Appends a button whose images are "alert-<color>-button.png" and its
    // "-highlighted" twin.
    void addButtonWithTitle(const std::string& title, const std::string& color, Block block);
    void addButtonWithTitle(const std::string& title, Block block);
    void setCancelButtonWithTitle(const std::string& title, Block block);
    void setDestructiveButtonWithTitle(const std::string& title, Block block);
    void setGreenButtonWithTitle(const std::string& title, Block block);
    void setYellowButtonWithTitle(const std::string& title, Block block);

    void show();
    // Runs the entry's block (an index outside the entries runs none), then
    // takes the alert away.
    void dismissWithClickedButtonIndex(long buttonIndex, bool animated) override;
    // Lays the title and message out for the status-bar orientation; a shown
    // alert is laid out and shown again.
    void setupDisplay();
    void addComponents(CGRect frame);

    bool vignetteBackground() const { return _vignetteBackground; }
    void setVignetteBackground(bool v) { _vignetteBackground = v; }
    std::shared_ptr<UIImage> backgroundImage() const { return _backgroundImage; }
    void setBackgroundImage(std::shared_ptr<UIImage> image) { _backgroundImage = std::move(image); }

    // The fonts the alert sets its texts in.
    static constexpr const char* kTitleFontName = "Futura-Medium";
    static constexpr double kTitleFontSize = 21;
    static constexpr const char* kMessageFontName = "Helvetica";
    static constexpr double kMessageFontSize = 15;
    static constexpr const char* kButtonFontName = "Futura-Medium";
    static constexpr double kButtonFontSize = 15;

private:
    void startObservingOrientation();

    std::optional<std::string> _title;
    std::optional<std::string> _message;
    bool _shown = false;
    bool _cancelBounce = false;
    bool _vignetteBackground = false;
    std::shared_ptr<UIImage> _backgroundImage;
};
