/*
 * Archives a navigation controller with the keyed archiver and decodes it again, once as archived
 * and once with the archived navigation bar class name mapped to a local bar subclass. Each time,
 * the decoded bar must be a new object of the expected class, and its tint, style and frame,
 * together with the controller's hidden-bar flag, must survive. A controller whose bar was never
 * asked for is then round-tripped with the mapping on, and it must come back with a plain,
 * untinted, shown bar.
 */
#include "Platform/Foundation/NSKeyedArchiver.h"
#include "Platform/Foundation/NSKeyedUnarchiver.h"
#include "Platform/UIKit/UINavigationController.h"

#include <gtest/gtest.h>

namespace {

// A bar class of the reader's own, as an application maps the platform's to.
class MarkedBar : public UINavigationBar {
public:
    static constexpr const char* kClassName = "MarkedBar";
    static std::shared_ptr<MarkedBar> initWithCoder(NSKeyedUnarchiver& coder) { return decodedBar<MarkedBar>(coder); }
};

// Returns null, with a failed expectation, when archiving, opening the unarchiver or decoding
// fails. On a decode failure, the unarchiver's error text, if there is any, is added to the
// failure message.
std::shared_ptr<UINavigationController> readBack(const UINavigationController& navigation, bool mapBar)
{
    auto data = NSKeyedArchiver::archivedDataWithRootObject(navigation);
    EXPECT_TRUE(data);
    if (!data)
        return nullptr;
    auto coder = NSKeyedUnarchiver::unarchiverForReadingData(*data);
    EXPECT_TRUE(coder);
    if (!coder)
        return nullptr;
    // The mapping has to be set before the root object is decoded, because the bar is created
    // during that decode. Every object archived under the platform bar's class name then decodes
    // as MarkedBar.
    if (mapBar)
        coder->setClassForClassName(NSKeyedUnarchiver::classOf<MarkedBar>(), "UINavigationBar");
    auto back = coder->decodeRootObjectOfClass<UINavigationController>();
    EXPECT_TRUE(back) << (coder->error() ? coder->error()->localizedDescription() : "");
    return back;
}

} // namespace

TEST(NavigationArchive, TheBarAndItsStateComeBackAsTheClassTheReaderMapsItTo)
{
    auto navigation = std::make_shared<UINavigationController>();
    auto bar = navigation->navigationBar();
    bar->setTintColor(UIColor::colorWithRed(0.25, 0.5, 0.75, 1));
    bar->setBarStyle(UIBarStyleBlack);
    bar->setFrame(CGRect { 0, 20, 320, 32 });
    navigation->setNavigationBarHidden(true, false);

    for (bool mapBar : { false, true }) {
        SCOPED_TRACE(mapBar ? "mapped" : "as archived");
        auto back = readBack(*navigation, mapBar);
        ASSERT_TRUE(back);
        auto backBar = back->navigationBar();
        // The decoded bar is a new object, never the one that was archived.
        EXPECT_NE(backBar, bar);
        // MarkedBar comes back exactly when the mapping was set.
        EXPECT_EQ(dynamic_cast<MarkedBar*>(backBar.get()) != nullptr, mapBar);
        EXPECT_EQ(backBar->tintColor(), UIColor::colorWithRed(0.25, 0.5, 0.75, 1));
        EXPECT_EQ(backBar->barStyle(), UIBarStyleBlack);
        EXPECT_EQ(backBar->frame(), (CGRect { 0, 20, 320, 32 }));
        EXPECT_TRUE(back->isNavigationBarHidden());
        EXPECT_TRUE(back->viewControllers().empty());
    }

    // A controller that never made its bar makes a plain one after the trip.
    auto fresh = std::make_shared<UINavigationController>();
    // The mapping is on here, yet the bar must still come back as a plain bar with default state.
    auto back = readBack(*fresh, true);
    ASSERT_TRUE(back);
    EXPECT_FALSE(dynamic_cast<MarkedBar*>(back->navigationBar().get()));
    EXPECT_FALSE(back->navigationBar()->tintColor());
    EXPECT_FALSE(back->isNavigationBarHidden());
}
