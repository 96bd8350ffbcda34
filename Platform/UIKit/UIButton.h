#pragma once

#include "Platform/UIKit/UIControl.h"

#include <map>
#include <memory>
#include <optional>
#include <string>

class UIImage;
class UIImageView;
class UILabel;

// Custom buttons draw only what they are given; system (rounded-rect)
// buttons are drawn as plain buttons too, with a tinted title.
enum class UIButtonType {
    Custom,
    RoundedRect,
    DetailDisclosure,
    InfoLight,
    InfoDark,
    ContactAdd,
    System = RoundedRect,
};

// A control that shows a title, an image and a background image chosen by
// its state (normal, highlighted, selected, disabled). A state without a
// value of its own shows the normal state's value; a combined state such as
// selected + highlighted does too, unless it was given a value itself.
class UIButton : public UIControl {
public:
    static std::shared_ptr<UIButton> buttonWithType(UIButtonType type);
    explicit UIButton(CGRect frame = CGRectZero, UIButtonType type = UIButtonType::Custom);

    UIButtonType buttonType() const { return _buttonType; }

    // Values per state; an empty optional or nullptr removes the state's own
    // value. The getters answer with the normal state's value where the
    // state has none.
    void setTitle(std::optional<std::string> title, unsigned state);
    void setTitleColor(std::optional<UIColor> color, unsigned state);
    void setTitleShadowColor(std::optional<UIColor> color, unsigned state);
    void setImage(std::shared_ptr<UIImage> image, unsigned state);
    void setBackgroundImage(std::shared_ptr<UIImage> image, unsigned state);
    std::optional<std::string> titleForState(unsigned state) const;
    std::optional<UIColor> titleColorForState(unsigned state) const;
    std::optional<UIColor> titleShadowColorForState(unsigned state) const;
    std::shared_ptr<UIImage> imageForState(unsigned state) const;
    std::shared_ptr<UIImage> backgroundImageForState(unsigned state) const;

    // What the button shows in its state now.
    std::optional<std::string> currentTitle() const { return titleForState(state()); }
    std::optional<UIColor> currentTitleColor() const { return titleColorForState(state()); }
    std::shared_ptr<UIImage> currentImage() const { return imageForState(state()); }
    std::shared_ptr<UIImage> currentBackgroundImage() const { return backgroundImageForState(state()); }

    // The label and image view the button lays out (made on first use). The
    // label's font, shadow offset, shrinking and line break mode are set on
    // it directly; its text and colours follow the state.
    std::shared_ptr<UILabel> titleLabel();
    std::shared_ptr<UIImageView> imageView();

    void setContentEdgeInsets(UIEdgeInsets insets);
    void setTitleEdgeInsets(UIEdgeInsets insets);

    // Images without a highlighted (disabled) value of their own are drawn
    // darker while highlighted (paler while disabled).
    void setAdjustsImageWhenHighlighted(bool v);

    // Layout, overridable as on the platform.
    virtual CGRect backgroundRectForBounds(CGRect bounds) const;
    virtual CGRect contentRectForBounds(CGRect bounds) const;
    virtual CGRect titleRectForContentRect(CGRect contentRect) const;
    virtual CGRect imageRectForContentRect(CGRect contentRect) const;

    CGSize sizeThatFits(CGSize size) const override;
    void layoutSubviews() override;
    void drawContent(RenderContext& context, CGRect bounds) override;

protected:
    void stateDidChange() override;

private:
    std::optional<UIColor> currentTitleShadowColor() const { return titleShadowColorForState(state()); }

    template <class T>
    struct StateTable {
        std::map<unsigned, T> values;
        // The state's own value, else the normal state's, else nullptr.
        const T* lookup(unsigned state) const;
        bool hasOwn(unsigned state) const { return values.count(state) != 0; }
        void set(unsigned state, std::optional<T> value);
    };
    // Where the image and the title stand in the content rectangle.
    struct ContentLayout {
        CGRect image;
        CGRect title;
    };
    ContentLayout layoutContent(CGRect contentRect) const;
    CGSize titleSize() const;
    // Updates the label and image view from the current state.
    void updateContent();
    enum class ImageLook { Plain, Darkened, Faded };
    ImageLook imageLook(bool ownValueForState) const;
    static void drawImage(RenderContext& context, const UIImage& image, CGRect rect, ImageLook look);
    friend class UIButtonImageView;

    UIButtonType _buttonType;
    StateTable<std::string> _titles;
    StateTable<UIColor> _titleColors;
    StateTable<UIColor> _titleShadowColors;
    StateTable<std::shared_ptr<UIImage>> _images;
    StateTable<std::shared_ptr<UIImage>> _backgroundImages;
    std::shared_ptr<UILabel> _titleLabel;
    std::shared_ptr<UIImageView> _imageView;
    UIEdgeInsets _contentEdgeInsets;
    UIEdgeInsets _titleEdgeInsets;
    UIEdgeInsets _imageEdgeInsets;
    bool _adjustsImageWhenHighlighted = true;
    bool _adjustsImageWhenDisabled = true;
};
