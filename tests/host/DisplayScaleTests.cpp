#include "VirtualDisplay.h"

#include "Platform/Host/DesktopHost.h"
#include "Platform/Host/DisplayScale.h"
#include "Platform/UIKit/UIScreen.h"

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

TEST(DisplayScale, TheMostDeliberateSourceDecidesAndDenseStartsAt192Dpi)
{
    struct Case {
        std::optional<std::string> gdkScale;
        std::optional<double> xftDpi, reportedDpi;
        int expected;
    };
    const Case cases[] = {
        { std::nullopt, std::nullopt, std::nullopt, 1 },
        // The display's own figure, when nothing else speaks.
        { std::nullopt, std::nullopt, 96, 1 },
        { std::nullopt, std::nullopt, 191.9, 1 },
        { std::nullopt, std::nullopt, 192, 2 },
        { std::nullopt, std::nullopt, 0, 1 },
        // The desktop's font resolution over the display's figure.
        { std::nullopt, 192, 96, 2 },
        { std::nullopt, 96, 240, 1 },
        { std::nullopt, 288, std::nullopt, 2 },
        { std::nullopt, 0, 240, 2 },
        // GDK_SCALE over both, capped at 2; what is not a whole number of 1
        // or more says nothing.
        { "2", 96, 96, 2 },
        { "3", std::nullopt, std::nullopt, 2 },
        { "1", 192, 240, 1 },
        { "0", 192, 96, 2 },
        { "", 96, 240, 1 },
        { "2.5", 96, std::nullopt, 1 },
        { "two", std::nullopt, 192, 2 },
        { "-2", std::nullopt, std::nullopt, 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "GDK_SCALE " << c.gdkScale.value_or("unset") << ", Xft.dpi "
                                        << c.xftDpi.value_or(-1) << ", reported " << c.reportedDpi.value_or(-1));
        EXPECT_EQ(pixelsPerPointForDensity({ c.gdkScale, c.xftDpi, c.reportedDpi }), c.expected);
    }
}

TEST(DisplayScale, ReadsXftDpiFromTheResourceText)
{
    struct Case {
        const char* resources;
        std::optional<double> dpi;
    };
    const Case cases[] = {
        { "Xft.dpi:\t192\n", 192 },
        { "Xft.antialias:\t1\nXft.dpi:\t144.5\nXft.hinting:\t1\n", 144.5 },
        { "*dpi: 240\n", 240 },
        { "Xft.dpi:\t0\n", std::nullopt },
        { "Xft.dpi:\t-96\n", std::nullopt },
        { "Xft.dpi:\tlarge\n", std::nullopt },
        { "Xft.dpi:\n", std::nullopt },
        { "Xcursor.size: 48\n", std::nullopt },
        { "", std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.resources);
        EXPECT_EQ(xftDpiFromResources(c.resources), c.dpi);
    }
}

// A client of the X server that sets its resources as xrdb does (the root
// window's RESOURCE_MANAGER property). It stays connected: an X server
// resets, and forgets its resources, when its last client leaves.
class ResourceSetter {
public:
    ResourceSetter()
        : _display(XOpenDisplay(nullptr))
    {
    }
    ~ResourceSetter()
    {
        if (_display)
            XCloseDisplay(_display);
    }
    bool set(const std::string& resources)
    {
        if (!_display)
            return false;
        XChangeProperty(_display, DefaultRootWindow(_display), XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
            reinterpret_cast<const unsigned char*>(resources.data()), int(resources.size()));
        XSync(_display, False);
        return true;
    }

private:
    Display* _display;
};

// On a display with room for it, a desktop that sets fonts at 192 dpi gets
// the window at twice its points, drawn at scale 2; at 96 dpi, at its points.
TEST(DisplayScaleWindowTest, TheDesktopsXftDpiSizesTheWindow)
{
    RealDisplaySession x11("1600x1200x24");
    if (!x11.skipReason().empty())
        GTEST_SKIP() << x11.skipReason();
    ASSERT_TRUE(x11.ready()) << x11.failure();
    ScopedEnvironment noGdkScale("GDK_SCALE", nullptr);
    ResourceSetter xrdb;
    EXPECT_EQ(xftDpiOfDisplay(), std::nullopt) << "a fresh server has no resources";

    struct Case {
        const char* resources;
        int pixelsPerPoint;
    };
    for (const Case& c : { Case { "Xft.dpi:\t192\n", 2 }, Case { "Xft.dpi:\t96\n", 1 } }) {
        SCOPED_TRACE(c.resources);
        ASSERT_TRUE(xrdb.set(c.resources));
        DesktopHost host;
        ASSERT_TRUE(host.open()) << host.error();
        int w = 0, h = 0;
        SDL_GetWindowSize(host.window(), &w, &h);
        EXPECT_EQ(w, 320 * c.pixelsPerPoint);
        EXPECT_EQ(h, 480 * c.pixelsPerPoint);
        EXPECT_EQ(host.renderScale(), c.pixelsPerPoint);
        EXPECT_EQ(UIScreen::mainScreen()->scale(), c.pixelsPerPoint);
    }
    UIScreen::mainScreen()->setScale(1);
}

} // namespace
