/*
 * Tests a text view on a window built by the fixture, with a delegate that caps the text at a
 * UTF-16 length and logs its begin, end and change calls. The fixture records the name of every
 * keyboard and text-view notification in order. Tests type through the first responder, paste
 * through the general pasteboard, and advance the run loop past the keyboard's animation. They
 * check the offered ranges, refusals of whole edits, capitalisation, keyboard order, scrolling to
 * the caret, and a pasteboard backed by a replaceable store.
 */
#include "UIKitTestSupport.h"

#include "Platform/Foundation/NSNotificationCenter.h"
#include "Platform/Foundation/NSString.h"
#include "Platform/UIKit/UIKeyboard.h"
#include "Platform/UIKit/UIPasteboard.h"
#include "Platform/UIKit/UITextField.h"
#include "Platform/UIKit/UITextView.h"

#include <string>
#include <vector>

namespace {

// A text limit as editors write it: an edit is allowed exactly when the text
// it makes is at most `limit` UTF-16 units long.
class LimitingDelegate : public UITextViewDelegate {
public:
    // The cap in UTF-16 units; a test lowers it to 1 to force refusals.
    size_t limit = 120;
    bool allowBegin = true, allowEnd = true;
    // Each offered range and replacement, recorded before the decision.
    std::vector<std::pair<NSRange, std::string>> asked;
    std::vector<std::string> log;

    bool textViewShouldBeginEditing(UITextView*) override { return log.push_back("shouldBegin"), allowBegin; }
    void textViewDidBeginEditing(UITextView*) override { log.push_back("didBegin"); }
    bool textViewShouldEndEditing(UITextView*) override { return log.push_back("shouldEnd"), allowEnd; }
    void textViewDidEndEditing(UITextView*) override { log.push_back("didEnd"); }
    void textViewDidChange(UITextView*) override { log.push_back("didChange"); }
    bool textViewShouldChangeTextInRange(UITextView* view, NSRange range, const std::string& text) override
    {
        asked.emplace_back(range, text);
        // A range that starts past the end of the current text is approved without building the
        // result.
        if (NSStringLength(view->text()) < range.location)
            return true;
        auto result = NSStringByReplacingCharactersInRange(view->text(), range, text);
        // Approves only when the replacement can be built and stays within the limit. With limit
        // 120 and 119 units, a one-unit key gives 120 and is approved, while an emoji gives 121
        // and is refused.
        return result && NSStringLength(*result) <= limit;
    }
};

class TextViewTest : public UIKitTest {
public:
    void SetUp() override
    {
        UIKitTest::SetUp();
        window = makeWindow();
        textView = std::make_shared<UITextView>(CGRectMake(10, 40, 300, 120));
        window->addSubview(textView);
        delegate = std::make_shared<LimitingDelegate>();
        textView->setDelegate(delegate);
        // Every observer is registered under `this`, so TearDown removes them all with one call.
        for (const char* name : { UIKeyboardWillShowNotification, UIKeyboardDidShowNotification,
                 UIKeyboardWillHideNotification, UIKeyboardDidHideNotification,
                 UITextViewTextDidBeginEditingNotification, UITextViewTextDidChangeNotification,
                 UITextViewTextDidEndEditingNotification })
            NSNotificationCenter::defaultCenter().addObserver(
                this, name, nullptr, [this](const NSNotification& n) { posted.push_back(n.name); });
    }
    void TearDown() override
    {
        NSNotificationCenter::defaultCenter().removeObserver(this);
        UIKitTest::TearDown();
    }

    // One key at a time into the first responder, as the hosts type.
    static void type(const std::string& text)
    {
        // Each piece the enumeration yields goes to the current first responder as one key. A
        // piece is dropped when nothing is first responder.
        NSStringEnumerateCharacters(text, [](std::string_view key) {
            if (auto input = UIKeyInputFirstResponder())
                input->insertText(std::string(key));
        });
    }

    std::shared_ptr<UIWindow> window;
    std::shared_ptr<UITextView> textView;
    std::shared_ptr<LimitingDelegate> delegate;
    std::vector<std::string> posted;
};

// In sentence mode a new line also starts a sentence, so "\nand" becomes "\nAnd". The return key
// inserts a newline into the text view.
TEST_F(TextViewTest, TypingAppliesEachCapitalisationModeAndReturnMakesANewLine)
{
    struct Case {
        UITextAutocapitalizationType type;
        std::string typed, expected;
    };
    const Case cases[] = {
        { UITextAutocapitalizationType::AllCharacters, "buy milk. now", "BUY MILK. NOW" },
        { UITextAutocapitalizationType::Sentences, "buy milk. then eggs\nand tea", "Buy milk. Then eggs\nAnd tea" },
        { UITextAutocapitalizationType::Words, "call mom", "Call Mom" },
        { UITextAutocapitalizationType::None, "buy milk", "buy milk" },
    };
    for (const auto& c : cases) {
        textView->setText("");
        textView->setAutocapitalizationType(c.type);
        // Called on every case; the view is already first responder from the second case on.
        ASSERT_TRUE(textView->becomeFirstResponder());
        type(c.typed);
        EXPECT_EQ(textView->text(), c.expected) << c.typed;
    }
}

TEST_F(TextViewTest, LimitOf120UnitsAcceptsUpToTheLimitAndRefusesWholeEdits)
{
    struct Case {
        const char* what;
        std::string start;
        enum { Type, Paste, Backspace } action;
        std::string input;
        std::string expected;
    };
    // Lengths on either side of the 120 limit.
    const std::string a119(119, 'a'), a120(120, 'a'), a100(100, 'a');
    const Case cases[] = {
        { "keystroke reaching 120", a119, Case::Type, "b", a119 + "b" },
        { "keystroke making 121", a120, Case::Type, "b", a120 },
        { "emoji counts 2: 119 + 2 refused", a119, Case::Type, "😀", a119 },
        { "emoji counts 2: 118 + 2 accepted", std::string(118, 'a'), Case::Type, "😀", std::string(118, 'a') + "😀" },
        { "paste reaching 120", a100, Case::Paste, std::string(20, 'p'), a100 + std::string(20, 'p') },
        { "paste making 121 refused whole, not cut", a100, Case::Paste, std::string(21, 'p'), a100 },
        { "delete at the limit", a120, Case::Backspace, "", a119 },
        { "delete takes a whole emoji", "ab😀", Case::Backspace, "", "ab" },
        { "delete takes a base with its accent", "caf" "e\xCC\x81", Case::Backspace, "", "caf" },
    };
    textView->setAutocapitalizationType(UITextAutocapitalizationType::None);
    ASSERT_TRUE(textView->becomeFirstResponder());
    for (const auto& c : cases) {
        // Text set from code is not offered to the delegate, so the record is cleared only
        // afterwards.
        textView->setText(c.start);
        delegate->asked.clear();
        switch (c.action) {
        case Case::Type:
            type(c.input);
            break;
        case Case::Paste:
            UIPasteboard::generalPasteboard()->setString(c.input);
            textView->paste(nullptr);
            break;
        case Case::Backspace:
            textView->deleteBackward();
            break;
        }
        EXPECT_EQ(textView->text(), c.expected) << c.what;
        // Each action, a 20- or 21-character paste included, is offered as one edit, so a paste
        // over the limit is refused whole rather than cut.
        ASSERT_EQ(delegate->asked.size(), 1u) << c.what << ": one edit offered whole";
    }
}

TEST_F(TextViewTest, DelegateSeesUTF16RangesAndChangesAreAnnouncedOnlyWhenMade)
{
    // "a😀" is 3 units. "b" is offered at {3,0}. The first backspace offers {3,1}, and the second
    // takes the whole emoji at {1,2}, leaving "a" with the caret at 1.
    ASSERT_TRUE(textView->becomeFirstResponder());
    textView->setAutocapitalizationType(UITextAutocapitalizationType::None);
    textView->setText("a😀");
    posted.clear();
    delegate->log.clear();
    type("b");
    textView->deleteBackward();
    textView->deleteBackward();
    ASSERT_EQ(delegate->asked.size(), 3u);
    EXPECT_EQ(delegate->asked[0], std::make_pair(NSMakeRange(3, 0), std::string("b")));
    EXPECT_EQ(delegate->asked[1], std::make_pair(NSMakeRange(3, 1), std::string()));
    EXPECT_EQ(delegate->asked[2], std::make_pair(NSMakeRange(1, 2), std::string()));
    EXPECT_EQ(textView->text(), "a");
    EXPECT_EQ(textView->selectedRange(), NSMakeRange(1, 0));
    // Each applied edit brings one didChange call and one notification.
    EXPECT_EQ(delegate->log, (std::vector<std::string> { "didChange", "didChange", "didChange" }));
    EXPECT_EQ(std::count(posted.begin(), posted.end(), UITextViewTextDidChangeNotification), 3);

    // Refused: nothing changes and nothing is announced.
    delegate->limit = 1;
    posted.clear();
    type("c");
    EXPECT_EQ(textView->text(), "a");
    EXPECT_TRUE(posted.empty());
    // From code: not offered, not announced.
    textView->setText("set");
    EXPECT_TRUE(posted.empty());
    // Nothing on the pasteboard pastes nothing.
    UIPasteboard::generalPasteboard()->setString("");
    textView->paste(nullptr);
    EXPECT_EQ(textView->text(), "set");
}

// The begin notification comes before will-show. endEditing(false) respects the delegate's
// refusal, and endEditing(true) ends editing anyway, posting end, will-hide and did-hide in that
// order.
TEST_F(TextViewTest, KeyboardFollowsEditingAndEndEditingForcesPastARefusal)
{
    ASSERT_TRUE(textView->becomeFirstResponder());
    EXPECT_TRUE(textView->isEditing());
    EXPECT_TRUE(UIKeyboard::sharedKeyboard()->isVisible());
    loop().advance(UIKeyboard::kAnimationDuration);
    EXPECT_EQ(posted, (std::vector<std::string> { UITextViewTextDidBeginEditingNotification,
                          UIKeyboardWillShowNotification, UIKeyboardDidShowNotification }));
    EXPECT_EQ(delegate->log, (std::vector<std::string> { "shouldBegin", "didBegin" }));

    delegate->allowEnd = false;
    EXPECT_FALSE(window->endEditing(false));
    EXPECT_TRUE(textView->isFirstResponder());
    posted.clear();
    EXPECT_TRUE(window->endEditing(true));
    EXPECT_FALSE(textView->isFirstResponder());
    EXPECT_FALSE(textView->isEditing());
    loop().advance(UIKeyboard::kAnimationDuration);
    EXPECT_EQ(posted, (std::vector<std::string> { UITextViewTextDidEndEditingNotification,
                          UIKeyboardWillHideNotification, UIKeyboardDidHideNotification }));

    // Refused begin, a view that is not editable, typing while not editing.
    delegate->allowBegin = false;
    EXPECT_FALSE(textView->becomeFirstResponder());
    delegate->allowBegin = true;
    textView->setEditable(false);
    EXPECT_FALSE(textView->becomeFirstResponder());
    textView->insertText("x");
    EXPECT_EQ(textView->text(), "");
}

// No will-hide is posted and the keyboard stays up, even after a full animation period.
TEST_F(TextViewTest, FocusMovingToAFieldKeepsTheKeyboardUp)
{
    auto field = std::make_shared<UITextField>(CGRectMake(10, 200, 300, 30));
    window->addSubview(field);
    ASSERT_TRUE(textView->becomeFirstResponder());
    loop().advance(UIKeyboard::kAnimationDuration);
    posted.clear();
    ASSERT_TRUE(field->becomeFirstResponder());
    loop().advance(UIKeyboard::kAnimationDuration);
    EXPECT_FALSE(textView->isEditing());
    EXPECT_EQ(std::count(posted.begin(), posted.end(), UIKeyboardWillHideNotification), 0);
    EXPECT_TRUE(UIKeyboard::sharedKeyboard()->isVisible());
}

// The tap at (100,60) falls inside the view's frame (10,40,300,120). The first caret sits at the
// line-fragment padding.
TEST_F(TextViewTest, TapStartsEditingAndTheContentGrowsAndScrollsToTheCaret)
{
    auto& app = *UIApplication::sharedApplication();
    auto touch = app.touchBegan(CGPointMake(100, 60));
    app.touchEnded(touch, CGPointMake(100, 60));
    ASSERT_TRUE(textView->isFirstResponder());
    auto firstCaret = textView->caretRect();
    ASSERT_TRUE(firstCaret);
    EXPECT_NEAR(firstCaret->origin.x, UITextView::kLineFragmentPadding, 1e-6);
    CGFloat oneLine = textView->contentSize().height;

    textView->setAutocapitalizationType(UITextAutocapitalizationType::None);
    // Long words wrap to the width; return keys add lines.
    type("the quick brown fox jumps over the lazy dog and keeps running far away");
    EXPECT_GT(textView->contentSize().height, oneLine + 10) << "wrapped onto a second line";
    // Text wraps to the view's 300-point width, so the content grows only in height.
    EXPECT_EQ(textView->contentSize().width, 300);
    for (int i = 0; i < 8; ++i)
        type("\nline");
    EXPECT_EQ(std::count(textView->text().begin(), textView->text().end(), '\n'), 8);
    // Eight more lines push the content past the view's 120-point height.
    EXPECT_GT(textView->contentSize().height, 120);
    auto caret = textView->caretRect();
    ASSERT_TRUE(caret);
    CGPoint offset = textView->contentOffset();
    // The view has scrolled so the caret lies between offset.y and offset.y + 120.
    EXPECT_GT(offset.y, 0) << "scrolled to follow the caret";
    EXPECT_GE(caret->origin.y, offset.y);
    EXPECT_LE(CGRectGetMaxY(*caret), offset.y + 120 + 1e-6);

    // A new line after the text puts the caret at the start of the line below.
    type("\n");
    auto below = textView->caretRect();
    EXPECT_NEAR(below->origin.x, UITextView::kLineFragmentPadding, 1e-6);
    EXPECT_GT(below->origin.y, caret->origin.y);
}

// Writes go through the store, and reads that are not valid UTF-8 come back empty. With no store,
// the pasteboard keeps its text in memory. The reset before and after gives the test a fresh
// shared application and leaves one for later tests.
TEST(UIPasteboard, TextFromOutsideThatIsNotUTF8ReadsAsNothing)
{
    UIApplication::resetSharedApplication();
    class Store : public UIPasteboardStore {
    public:
        std::optional<std::string> text;
        std::optional<std::string> read() override { return text; }
        // The fake store keeps whatever string it is given, so the test can plant raw bytes to be
        // read back.
        void write(const std::string& t) override { text = t; }
    };
    auto store = std::make_shared<Store>();
    UIPasteboard::setSystemStore(store);
    auto pasteboard = UIPasteboard::generalPasteboard();
    pasteboard->setString("할 일 😀");
    EXPECT_EQ(store->text, "할 일 😀");
    EXPECT_EQ(pasteboard->string(), "할 일 😀");
    for (std::string bad : { std::string("\xFF"), std::string("ab\xC3"), std::string("\xED\xA0\x80"),
             std::string("\xC0\xAF") }) {
        store->text = bad;
        EXPECT_FALSE(pasteboard->string());
    }
    UIPasteboard::setSystemStore(nullptr);
    pasteboard->setString("kept in memory");
    EXPECT_EQ(pasteboard->string(), "kept in memory");
    UIApplication::resetSharedApplication();
}

} // namespace
