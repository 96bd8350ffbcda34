#pragma once

#include "Platform/Foundation/NSCoding.h"
#include "Platform/Foundation/NSKeyedArchiver.h"
#include "Platform/Foundation/NSKeyedUnarchiver.h"
#include "Platform/UIKit/UIView.h"

#include <map>
#include <memory>
#include <optional>
#include <string>

class UIBarButtonItem;
class UIButton;
class UIImage;
class UIImageView;
class UILabel;

enum class UIBarMetrics : long { Default = 0, LandscapePhone = 1 };
enum UIBarStyle { UIBarStyleDefault = 0, UIBarStyleBlack = 1, UIBarStyleBlackTranslucent = 2 };

// What a controller shows in the navigation bar while it is on top: a
// title (or a view in its place) and the bar button items on either side.
class UINavigationItem : public NSObject {
public:
    const std::optional<std::string>& title() const { return _title; }
    void setTitle(std::optional<std::string> title);
    const std::shared_ptr<UIView>& titleView() const { return _titleView; }
    const std::shared_ptr<UIBarButtonItem>& leftBarButtonItem() const { return _leftBarButtonItem; }
    void setLeftBarButtonItem(std::shared_ptr<UIBarButtonItem> item);
    const std::shared_ptr<UIBarButtonItem>& rightBarButtonItem() const { return _rightBarButtonItem; }
    void setRightBarButtonItem(std::shared_ptr<UIBarButtonItem> item);
    bool hidesBackButton() const { return _hidesBackButton; }

    // Told by a bar that shows the item, so that a change redraws it.
    void setChangeHandler(std::function<void()> handler) { _changed = std::move(handler); }

private:
    void changed();

    std::optional<std::string> _title;
    std::shared_ptr<UIView> _titleView;
    std::shared_ptr<UIBarButtonItem> _leftBarButtonItem;
    std::shared_ptr<UIBarButtonItem> _rightBarButtonItem;
    bool _hidesBackButton = false;
    std::function<void()> _changed;
};

// The bar at the top of a navigation controller: its background (an image
// per bar metrics, else the tint colour), the top item's title in the
// middle and its bar button items at the sides. Without a left item and
// below the first controller it shows a back button that calls the back
// handler the navigation controller installs. It archives its frame, bar
// style and tint colour; its images and items are not archived.
class UINavigationBar : public UIView, public NSCoding {
public:
    static constexpr double kHeight = 44;
    static constexpr const char* kClassName = "UINavigationBar";

    explicit UINavigationBar(CGRect frame = CGRect { 0, 0, 320, kHeight });
    ~UINavigationBar() override;

    const std::optional<UIColor>& tintColor() const { return _tintColor; }
    void setTintColor(std::optional<UIColor> color);
    UIBarStyle barStyle() const { return _barStyle; }
    void setBarStyle(UIBarStyle style);

    virtual void setBackgroundImage(std::shared_ptr<UIImage> image, UIBarMetrics metrics);
    virtual std::shared_ptr<UIImage> backgroundImageForBarMetrics(UIBarMetrics metrics) const;

    // The item shown and whether a back button belongs to it (there is a
    // controller beneath).
    void showItem(std::shared_ptr<UINavigationItem> item, bool hasBackItem);
    void setBackHandler(std::function<void()> handler) { _backHandler = std::move(handler); }

    // The views standing for the items now (for tests and the renderer).
    const std::shared_ptr<UILabel>& titleLabel() const { return _titleLabel; }
    const std::shared_ptr<UIView>& leftView() const { return _leftView; }

    void layoutSubviews() override;
    void drawContent(RenderContext& context, CGRect bounds) override;

    std::vector<std::string> classHierarchyForCoder() const override
    {
        return { kClassName, "UIView", "UIResponder", "NSObject" };
    }
    void encodeWithCoder(NSKeyedArchiver& coder) const override;
    static std::shared_ptr<UINavigationBar> initWithCoder(NSKeyedUnarchiver& coder);

protected:
    // Reads what encodeWithCoder wrote into this bar.
    void decodeWithCoder(NSKeyedUnarchiver& coder);
    // A new bar of class Bar read from the coder: a subclass's initWithCoder.
    template <class Bar>
    static std::shared_ptr<Bar> decodedBar(NSKeyedUnarchiver& coder)
    {
        auto bar = std::make_shared<Bar>();
        bar->decodeWithCoder(coder);
        return bar;
    }

    // The image view that shows the background image, lowest of the
    // bar's subviews.
    const std::shared_ptr<UIImageView>& backgroundView() const { return _backgroundView; }

private:
    static constexpr double kItemMargin = 5;

    void rebuildItemViews();
    std::shared_ptr<UIView> viewForItem(const std::shared_ptr<UIBarButtonItem>& item);

    std::optional<UIColor> _tintColor;
    UIBarStyle _barStyle = UIBarStyleDefault;
    std::map<long, std::shared_ptr<UIImage>> _backgroundImages;
    std::shared_ptr<UIImageView> _backgroundView;
    std::shared_ptr<UILabel> _titleLabel;
    std::shared_ptr<UIView> _leftView;
    std::shared_ptr<UIView> _rightView;
    std::shared_ptr<UIView> _titleView;
    std::shared_ptr<UINavigationItem> _topItem;
    bool _hasBackItem = false;
    std::function<void()> _backHandler;
};
