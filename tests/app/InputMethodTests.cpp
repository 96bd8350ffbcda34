#include "AddTextEditorTestSupport.h"

#include "Platform/Foundation/NSString.h"
#include "Platform/UIKit/UITextView.h"

namespace {

// The editor's 120-unit limit rules on committed text only: a composition
// shows in full while it is composed, and its commit is refused whole when
// it would pass the limit.
TEST_F(AddTextEditorTest, TheLimitCountsOnlyCommittedTextOfAnInputMethod)
{
    open(newTask(), false);
    auto text = editor->tv_text();
    ASSERT_TRUE(text->isFirstResponder());
    driver.paste(std::string(118, 'a'));
    const std::string threeSyllables = "\xED\x95\x9C\xEA\xB5\xAD\xEC\x96\xB4"; // 한국어
    driver.compose(threeSyllables);
    EXPECT_EQ(text->markedText(), threeSyllables);
    EXPECT_EQ(NSStringLength(text->text()), 118u);
    driver.commit(threeSyllables);
    EXPECT_EQ(text->text(), std::string(118, 'a')) << "121 units: refused whole";
    EXPECT_EQ(text->markedText(), "");
    driver.compose("\xED\x95\x9C\xEA\xB5\xAD");
    driver.commit("\xED\x95\x9C\xEA\xB5\xAD");
    EXPECT_EQ(text->text(), std::string(118, 'a') + "\xED\x95\x9C\xEA\xB5\xAD");
}

} // namespace
