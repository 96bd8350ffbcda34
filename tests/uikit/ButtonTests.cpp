/*
 * Checks UIButton: which title, colour and images it shows for each mix of highlighted, selected
 * and enabled, how touches highlight it and which control events they send, where layout puts the
 * image and title within the insets, and how a highlighted background is drawn. EventLog attaches
 * targets that record an event name for each of touch down, up inside and up outside. Each case
 * sets the state through the button's setters, then reads the current values back both from the
 * button's accessors and from its titleLabel and imageView.
 */
#include "UIKitTestSupport.h"
#include "ControlsTestSupport.h"

#include "Platform/Render/Bitmap.h"
#include "Platform/Render/RenderContext.h"
#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UIFont.h"
#include "Platform/UIKit/UIImage.h"
#include "Platform/UIKit/UIImageView.h"
#include "Platform/UIKit/UILabel.h"
#include "support/UIKitTestAccess.h"

namespace {

class ButtonTest : public UIKitTest { };

// Records the control events a button sends.
class EventLog : public NSObject {
public:
    std::vector<std::string> events;
    // Adds one target per event kind; the name is copied into each closure, so each event logs its
    // own name.
    void attach(UIButton& button)
    {
        const std::pair<UIControlEvents, const char*> kinds[] = {
            { UIControlEventTouchDown, "down" },
            { UIControlEventTouchUpInside, "up-inside" },
            { UIControlEventTouchUpOutside, "up-outside" },
        };
        for (auto [event, name] : kinds) {
            std::string label = name;
            button.addTarget(
                weakSelf(), [this, label](NSObject&, UIControl*, UIEvent*) { events.push_back(label); }, event);
        }
    }
};

TEST_F(ButtonTest, StatesWithoutAValueOfTheirOwnShowTheNormalOne)
{
    auto normalImage = solidImage(CGSizeMake(4, 4), { 255, 0, 0, 255 });
    auto highlightedImage = solidImage(CGSizeMake(4, 4), { 0, 255, 0, 255 });
    auto selectedImage = solidImage(CGSizeMake(4, 4), { 0, 0, 255, 255 });
    auto button = UIButton::buttonWithType(UIButtonType::Custom);
    button->setTitle("N", UIControlStateNormal);
    button->setTitle("H", UIControlStateHighlighted);
    button->setTitle("S", UIControlStateSelected);
    button->setTitle("D", UIControlStateDisabled);
    button->setTitleColor(UIColor::redColor(), UIControlStateNormal);
    button->setTitleColor(UIColor::greenColor(), UIControlStateHighlighted);
    button->setImage(normalImage, UIControlStateNormal);
    button->setImage(highlightedImage, UIControlStateHighlighted);
    button->setBackgroundImage(selectedImage, UIControlStateSelected);

    struct Case {
        bool highlighted, selected, enabled;
        const char* title;
        UIColor colour;
        std::shared_ptr<UIImage> image;
        std::shared_ptr<UIImage> background;
    };
    // Each row sets enabled, then selected, then highlighted on the same button, and gives the
    // title, colour and images expected. Selected has only its own title and background, so its
    // colour and image fall back to normal.
    const Case cases[] = {
        { false, false, true, "N", UIColor::redColor(), normalImage, nullptr },
        { true, false, true, "H", UIColor::greenColor(), highlightedImage, nullptr },
        { false, true, true, "S", UIColor::redColor(), normalImage, selectedImage },
        // A combined state without a value of its own falls back to normal,
        // not to one of its parts.
        { true, true, true, "N", UIColor::redColor(), normalImage, nullptr },
        { false, false, false, "D", UIColor::redColor(), normalImage, nullptr },
        { false, true, false, "N", UIColor::redColor(), normalImage, nullptr },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "highlighted " << c.highlighted << " selected " << c.selected
                                        << " enabled " << c.enabled);
        button->setEnabled(c.enabled);
        button->setSelected(c.selected);
        button->setHighlighted(c.highlighted);
        EXPECT_EQ(button->currentTitle(), c.title);
        EXPECT_EQ(button->currentTitleColor(), c.colour);
        EXPECT_EQ(button->currentImage(), c.image);
        EXPECT_EQ(button->currentBackgroundImage(), c.background);
        EXPECT_EQ(button->titleLabel()->text(), c.title) << "the label follows the state";
        EXPECT_EQ(button->titleLabel()->textColor(), c.colour);
        EXPECT_EQ(button->imageView()->image(), c.image);
    }

    // Removing a state's value brings the fallback back; "" is a value.
    button->setEnabled(true);
    button->setSelected(false);
    button->setHighlighted(true);
    // std::nullopt removes the highlighted title, while an empty string is kept as the highlighted
    // title and hides the label.
    button->setTitle(std::nullopt, UIControlStateHighlighted);
    EXPECT_EQ(button->currentTitle(), "N");
    button->setTitle("", UIControlStateHighlighted);
    EXPECT_EQ(button->currentTitle(), "");
    EXPECT_TRUE(button->titleLabel()->isHidden()) << "an empty title hides the label";
}

TEST_F(ButtonTest, TypeDefaultsForTitleColoursAndNoShadow)
{
    auto custom = UIButton::buttonWithType(UIButtonType::Custom);
    auto system = UIButton::buttonWithType(UIButtonType::System);
    EXPECT_EQ(custom->buttonType(), UIButtonType::Custom);
    EXPECT_EQ(custom->titleColorForState(UIControlStateNormal), UIColor::whiteColor());
    EXPECT_NE(system->titleColorForState(UIControlStateNormal), UIColor::whiteColor());
    EXPECT_FALSE(custom->titleShadowColorForState(UIControlStateNormal));
    system->setTitleColor(UIColor::blackColor(), UIControlStateNormal);
    // A state without its own title colour shows the normal one, here the black that was just set.
    EXPECT_EQ(system->titleColorForState(UIControlStateHighlighted), UIColor::blackColor());
}

TEST_F(ButtonTest, HighlightsWhileTouchedInsideAndSendsUpInsideOrOutside)
{
    struct Case {
        const char* name;
        CGPoint moveTo;
        bool highlightedAfterMove;
        std::vector<std::string> events;
    };
    // The button spans (100, 100)–(200, 144); a finger may stray 70 points.
    const Case cases[] = {
        { "stays inside", CGPointMake(180, 130), true, { "down", "up-inside" } },
        { "strays within the slop", CGPointMake(250, 130), true, { "down", "up-inside" } },
        { "drags far outside", CGPointMake(300, 300), false, { "down", "up-outside" } },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto window = makeWindow();
        auto button = UIButton::buttonWithType(UIButtonType::Custom);
        button->setFrame(CGRectMake(100, 100, 100, 44));
        window->addSubview(button);
        auto log = std::make_shared<EventLog>();
        log->attach(*button);
        auto& app = *UIApplication::sharedApplication();

        auto touch = app.touchBegan(CGPointMake(150, 122));
        EXPECT_TRUE(button->isHighlighted());
        loop().advance(0.05);
        app.touchMoved(touch, c.moveTo);
        EXPECT_EQ(button->isHighlighted(), c.highlightedAfterMove);
        app.touchEnded(touch, c.moveTo);
        EXPECT_FALSE(button->isHighlighted());
        EXPECT_EQ(log->events, c.events);
        // Hiding the window keeps it from taking the next case's touch.
        window->setHidden(true);
    }
}

TEST_F(ButtonTest, DisabledButtonsSendNothing)
{
    auto window = makeWindow();
    auto button = UIButton::buttonWithType(UIButtonType::Custom);
    button->setFrame(CGRectMake(0, 0, 100, 44));
    window->addSubview(button);
    auto log = std::make_shared<EventLog>();
    log->attach(*button);
    button->setEnabled(false);
    auto& app = *UIApplication::sharedApplication();
    auto touch = app.touchBegan(CGPointMake(50, 22));
    // A disabled button is not highlighted on touch down, and none of its targets is called.
    EXPECT_FALSE(button->isHighlighted());
    app.touchEnded(touch, CGPointMake(50, 22));
    EXPECT_TRUE(log->events.empty());
}

TEST_F(ButtonTest, LaysOutImageAndTitleSideBySideWithinTheInsets)
{
    auto button = UIButton::buttonWithType(UIButtonType::Custom);
    button->setFrame(CGRectMake(0, 0, 200, 50));
    button->setImage(solidImage(CGSizeMake(20, 10), { 255, 0, 0, 255 }), UIControlStateNormal);
    button->setTitle("Title", UIControlStateNormal);
    button->layoutIfNeeded();
    CGSize title = button->titleLabel()->sizeThatFits(CGSizeZero);
    CGRect imageFrame = button->imageView()->frame();
    CGRect titleFrame = button->titleLabel()->frame();
    // Image and title sit side by side as one block centred in the 200-point width; the 10-point
    // image is centred in the 50-point height, at y = (50 - 10) / 2 = 20.
    double total = 20 + title.width;
    EXPECT_NEAR(imageFrame.origin.x, std::round((200 - total) / 2), 1e-9);
    EXPECT_EQ(imageFrame.size, CGSizeMake(20, 10));
    EXPECT_NEAR(imageFrame.origin.y, 20, 1e-9);
    EXPECT_NEAR(titleFrame.origin.x, CGRectGetMaxX(imageFrame), 1e-9);
    EXPECT_NEAR(CGRectGetMidY(titleFrame), 25, 0.5);

    // The fitting size is the combined width and the taller of the image and the title.
    EXPECT_EQ(button->sizeThatFits(CGSizeZero), CGSizeMake(total, std::max(10.0, title.height)));

    struct Case {
        UIControlContentHorizontalAlignment alignment;
        UIEdgeInsets content, titleInsets;
        double imageX;
    };
    // Left alignment with a left content inset of 10 puts the image at 10. Right alignment with a
    // right inset of 10 ends the block at 190, so the image starts at 190 - total. A title inset
    // of 6 moves only the title, to 0 + 20 + 6.
    const Case cases[] = {
        { UIControlContentHorizontalAlignment::Left, UIEdgeInsetsMake(0, 10, 0, 0), {}, 10 },
        { UIControlContentHorizontalAlignment::Right, UIEdgeInsetsMake(0, 0, 0, 10), {}, 190 - total },
        { UIControlContentHorizontalAlignment::Left, {}, UIEdgeInsetsMake(0, 6, 0, 0), 0 },
    };
    for (auto& c : cases) {
        button->setContentHorizontalAlignment(c.alignment);
        button->setContentEdgeInsets(c.content);
        button->setTitleEdgeInsets(c.titleInsets);
        button->layoutIfNeeded();
        EXPECT_NEAR(button->imageView()->frame().origin.x, c.imageX, 1e-9);
        EXPECT_NEAR(button->titleLabel()->frame().origin.x, c.imageX + 20 + c.titleInsets.left, 1e-9);
    }
}

TEST_F(ButtonTest, ALongTitleGetsTheContentWidthAndItsLabelShrinksIntoIt)
{
    // As the alert buttons set theirs up.
    auto button = UIButton::buttonWithType(UIButtonType::Custom);
    button->setFrame(CGRectMake(0, 0, 120, 44));
    button->setTitle("A very long button title that cannot fit", UIControlStateNormal);
    auto label = button->titleLabel();
    label->setFont(UIFont::systemFontOfSize(15));
    label->setAdjustsFontSizeToFitWidth(true);
    label->setMinimumScaleFactor(0.1);
    label->setTextAlignment(NSTextAlignmentCenter);
    button->layoutIfNeeded();
    // The too-long title is given the button's whole 120-point width from x 0, and its font
    // shrinks below 15 points to fit.
    EXPECT_NEAR(label->frame().origin.x, 0, 1e-9);
    EXPECT_NEAR(label->frame().size.width, 120, 1e-9);
    EXPECT_LT(UILabelTestAccess::textFitForWidth(*label, 120).font->pointSize(), 15);
}

TEST_F(ButtonTest, BackgroundWithoutAHighlightedImageDarkensWhileHighlighted)
{
    auto grey = solidImage(CGSizeMake(10, 10), { 200, 200, 200, 255 });
    auto blue = solidImage(CGSizeMake(10, 10), { 0, 0, 255, 255 });
    auto button = UIButton::buttonWithType(UIButtonType::Custom);
    button->setFrame(CGRectMake(0, 0, 40, 20));
    button->setBackgroundImage(grey, UIControlStateNormal);
    auto pixel = [&] {
        // Draws the whole button into a 40 by 20 bitmap at scale 1 and reads its middle pixel.
        auto bitmap = Bitmap::createWithPointSize(CGSizeMake(40, 20), 1);
        RenderContext context(*bitmap);
        button->renderInContext(context);
        return bitmap->pixelAt(20, 10);
    };
    EXPECT_EQ(pixel().red, 200);
    button->setHighlighted(true);
    BitmapPixel darker = pixel();
    // With no highlighted background of its own, the normal grey is darkened from 200 to below 170
    // while staying opaque.
    EXPECT_LT(darker.red, 170);
    EXPECT_EQ(darker.alpha, 255);
    button->setBackgroundImage(blue, UIControlStateHighlighted);
    EXPECT_EQ(pixel(), (BitmapPixel { 0, 0, 255, 255 })) << "its own highlighted image is drawn as it is";
    button->setAdjustsImageWhenHighlighted(false);
    button->setBackgroundImage(nullptr, UIControlStateHighlighted);
    // With adjustsImageWhenHighlighted off and the highlighted image removed, the normal grey is
    // drawn unchanged.
    EXPECT_EQ(pixel().red, 200);
}

} // namespace
