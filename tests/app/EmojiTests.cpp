#include "AddTextEditorTestSupport.h"
#include "TaskRowTestSupport.h"

#include "Classes/MainScreen/FixedLabel.h"
#include "Platform/Render/Bitmap.h"
#include "Platform/UIKit/UITextView.h"

#include <algorithm>
#include <functional>

namespace {

// Pixels of the screen inside a box that carry colour: an emoji drawn as a
// picture has them; the box with hex digits a font draws for a missing
// character, and a black-and-white outline emoji, have none.
int colouredPixels(TestDriver& driver, CGRect box)
{
    auto screen = driver.host().renderScreen(2);
    int count = 0;
    for (int y = int(box.origin.y * 2); y < int(CGRectGetMaxY(box) * 2); ++y)
        for (int x = int(box.origin.x * 2); x < int(CGRectGetMaxX(box) * 2); ++x) {
            BitmapPixel p = screen->pixelAt(x, y);
            int spread = std::max({ p.red, p.green, p.blue }) - std::min({ p.red, p.green, p.blue });
            count += spread > 80;
        }
    return count;
}

const char* const kEmoji[] = { "\xF0\x9F\x8E\x82" /* birthday cake */, "\xF0\x9F\x98\x80" /* grinning face */,
    "\xE2\x9D\xA4\xEF\xB8\x8F" /* red heart, emoji presentation */ };

// Each emoji in a task row, in the default task font, is drawn in colour;
// the same row without it has no more colour than its card.
TEST_F(TaskRowTest, EmojiInATaskRowAreDrawnAsPictures)
{
    auto backdrop = std::make_shared<UIView>(CGRectMake(0, 0, 320, 480));
    backdrop->setBackgroundColor(UIColor::colorWithRed(0.93, 0.92, 0.89, 1));
    window->addSubview(backdrop);
    auto plain = showRow(makeTask("TodayTask", "Party"), 10);
    double y = 10 + plain->frame().size.height;
    std::shared_ptr<TaskTableViewCell> last;
    for (const char* emoji : kEmoji) {
        SCOPED_TRACE(emoji);
        auto row = showRow(makeTask("TodayTask", std::string("Party ") + emoji), y);
        y += row->frame().size.height;
        CGRect label = TestDriver::screenFrame(*row->viewText());
        CGRect plainLabel = TestDriver::screenFrame(*plain->viewText());
        EXPECT_GT(colouredPixels(driver, label) - colouredPixels(driver, plainLabel), 40);
        last = row;
    }
    driver.saveScreenshot("task-row-emoji");
}

using EmojiEditorTest = AddTextEditorTest;

// The text editor draws typed emoji as pictures too.
TEST_F(EmojiEditorTest, EmojiTypedIntoTheEditorAreDrawnAsPictures)
{
    open(newTask(), false);
    auto text = editor->tv_text();
    ASSERT_TRUE(text->isFirstResponder());
    CGRect box = TestDriver::screenFrame(*text);
    int before = colouredPixels(driver, box);
    for (const char* emoji : kEmoji)
        driver.typeText(emoji);
    ASSERT_EQ(text->text(), std::string(kEmoji[0]) + kEmoji[1] + kEmoji[2]);
    EXPECT_GT(colouredPixels(driver, box) - before, 3 * 40);
}

} // namespace
