/*
 * Tests a text field on a window built by the fixture. The field's delegate logs each begin and
 * end question and records every edit it is offered. Observers record each keyboard show and hide
 * notification (name, frames, duration, time) and each text-change notification. Tests drive the
 * field through first-responder changes, keys typed one at a time into whoever is first responder,
 * simulated touches, and run-loop advances that let the keyboard slide finish. Keyboard
 * notifications and delegate calls land in one shared log, so tests can check the order in which
 * they happen.
 */
#include "UIKitTestSupport.h"

#include "Platform/Foundation/NSNotificationCenter.h"
#include "Platform/Foundation/NSString.h"
#include "Platform/Render/Bitmap.h"
#include "Platform/UIKit/UIKeyboard.h"
#include "Platform/UIKit/UIRenderer.h"
#include "Platform/UIKit/UITextField.h"
#include "support/UIKitTestAccess.h"

#include <algorithm>
#include <any>
#include <string>
#include <vector>

namespace {

// Logs what a field's delegate is asked and told, and can refuse.
class RecordingDelegate : public UITextFieldDelegate {
public:
    // When this is null, note records nothing. The fixture points it at its own log, so delegate
    // calls and keyboard notification names land in one sequence in the order they happen.
    std::vector<std::string>* log = nullptr;
    // Returned as the answers to the should-begin, should-end and should-clear questions; tests
    // set one to false to make the field refuse that step.
    bool allowBegin = true, allowEnd = true, allowClear = true;
    // Refuse edits that would make the text longer than this (UTF-16 units).
    size_t maxLength = 1000;
    // Every range and replacement the field offers, recorded before the decision, so refused edits
    // appear here too.
    std::vector<std::pair<NSRange, std::string>> changes;
    // Counts textFieldShouldReturn calls; the answer is always true.
    int returns = 0;

    // The comma operator logs first and then returns the flag, so a refusal is still logged.
    bool textFieldShouldBeginEditing(UITextField*) override { return note("shouldBegin"), allowBegin; }
    void textFieldDidBeginEditing(UITextField*) override { note("didBegin"); }
    bool textFieldShouldEndEditing(UITextField*) override { return note("shouldEnd"), allowEnd; }
    void textFieldDidEndEditing(UITextField*) override { note("didEnd"); }
    // This question is not logged, so the log holds only begin and end steps.
    bool textFieldShouldClear(UITextField*) override { return allowClear; }
    bool textFieldShouldReturn(UITextField*) override { return ++returns, true; }
    // Builds the text the edit would produce and refuses when that text can't be built or is too
    // long. With maxLength 4 and text "a😀" (3 units), inserting "😀" at {3,0} would make 5 units,
    // so it is refused.
    bool textFieldShouldChangeCharactersInRange(UITextField* field, NSRange range, const std::string& s) override
    {
        changes.emplace_back(range, s);
        // Gives nullopt for a range that splits a character or runs past the end, which makes the
        // result false.
        auto result = NSStringByReplacingCharactersInRange(field->text(), range, s);
        return result && NSStringLength(*result) <= maxLength;
    }

private:
    void note(const char* what)
    {
        if (log)
            log->push_back(what);
    }
};

// One observed keyboard notification. `at` is the delivery time measured from kTestStartTime.
struct KeyboardEvent {
    std::string name;
    CGRect begin, end;
    double duration;
    double at;
};

class TextFieldTest : public UIKitTest {
public:
    // The log pointer is set before setDelegate, so no delegate call goes unrecorded. Every
    // observer is registered under `this`, so TearDown can drop them all with one call.
    void SetUp() override
    {
        UIKitTest::SetUp();
        window = makeWindow();
        field = std::make_shared<UITextField>(CGRectMake(10, 100, 300, 30));
        window->addSubview(field);
        delegate = std::make_shared<RecordingDelegate>();
        delegate->log = &log;
        field->setDelegate(delegate);
        for (const char* name : { UIKeyboardWillShowNotification, UIKeyboardDidShowNotification,
                 UIKeyboardWillHideNotification, UIKeyboardDidHideNotification }) {
            // Each keyboard notification is dereferenced for both frames and the duration, so the
            // lambda expects all three in the user info. The name also goes into log, after any
            // delegate calls that came before it.
            NSNotificationCenter::defaultCenter().addObserver(this, name, nullptr, [this](const NSNotification& n) {
                keyboardEvents.push_back({ n.name, *n.value<CGRect>(UIKeyboardFrameBeginUserInfoKey),
                    *n.value<CGRect>(UIKeyboardFrameEndUserInfoKey),
                    *n.value<double>(UIKeyboardAnimationDurationUserInfoKey), now() - kTestStartTime });
                log.push_back(n.name);
            });
        }
        // Keeps the posting object's address, so tests can check that the field posted it and
        // count how many times.
        NSNotificationCenter::defaultCenter().addObserver(this, UITextFieldTextDidChangeNotification, nullptr,
            [this](const NSNotification& n) { changedFields.push_back(n.object.get()); });
    }
    void TearDown() override
    {
        // Removes every observer owned by this fixture, including ones a test adds itself, before
        // the base class tears the application down.
        NSNotificationCenter::defaultCenter().removeObserver(this);
        UIKitTest::TearDown();
    }

    static UIApplication& app() { return *UIApplication::sharedApplication(); }

    // Types as the hosts do: one key at a time into the first responder.
    static void type(const std::string& text)
    {
        for (size_t i = 0; i < text.size();) {
            size_t n = 1;
            while (i + n < text.size() && (static_cast<unsigned char>(text[i + n]) & 0xC0) == 0x80)
                ++n;
            if (auto input = UIKeyInputFirstResponder())
                input->insertText(text.substr(i, n));
            i += n;
        }
    }

    // The notification names in arrival order, for order checks that ignore frames.
    std::vector<std::string> names() const
    {
        std::vector<std::string> out;
        for (auto& e : keyboardEvents)
            out.push_back(e.name);
        return out;
    }

    std::shared_ptr<UIWindow> window;
    std::shared_ptr<UITextField> field;
    std::shared_ptr<RecordingDelegate> delegate;
    std::vector<std::string> log;
    std::vector<KeyboardEvent> keyboardEvents;
    // Only compared, never dereferenced.
    std::vector<const NSObject*> changedFields;
};

// A character outside the Basic Multilingual Plane counts as a surrogate pair (2 units). A
// combining mark counts as its own unit. Replacing at location == length with length 0 appends.
TEST(NSStringUTF16, LengthsRangesAndCharactersCountInUTF16Units)
{
    EXPECT_EQ(NSStringLength(""), 0u);
    EXPECT_EQ(NSStringLength("abc"), 3u);
    EXPECT_EQ(NSStringLength("할일"), 2u);
    EXPECT_EQ(NSStringLength("😀"), 2u);
    EXPECT_EQ(NSStringLength("e\xCC\x81"), 2u); // e + combining acute
    EXPECT_EQ(NSStringLength("a\xFF" "b"), 3u); // a stray byte counts as one

    EXPECT_EQ(NSStringByReplacingCharactersInRange("a😀b", NSMakeRange(1, 2), "x"), "axb");
    EXPECT_EQ(NSStringByReplacingCharactersInRange("ab", NSMakeRange(2, 0), "c"), "abc");
    EXPECT_EQ(NSStringByReplacingCharactersInRange("a😀b", NSMakeRange(1, 1), ""), std::nullopt) << "half an emoji";
    EXPECT_EQ(NSStringByReplacingCharactersInRange("ab", NSMakeRange(1, 5), ""), std::nullopt) << "past the end";

    // An index inside a composed sequence gives the whole sequence. In "a😀", index 2 is the
    // emoji's second half, so the result is {1,2}. An index at the end gives {NSNotFound, 0}.
    struct {
        const char* text;
        size_t index;
        NSRange expected;
    } cases[] = {
        { "ab", 1, { 1, 1 } },
        { "a😀", 2, { 1, 2 } },
        { "ae\xCC\x81", 2, { 1, 2 } },
        { "x🇰🇷", 4, { 1, 4 } }, // a flag is two regional indicators
        { "ab", 2, { NSNotFound, 0 } },
    };
    for (auto& c : cases)
        EXPECT_EQ(NSStringRangeOfComposedCharacterSequenceAtIndex(c.text, c.index), c.expected) << c.text;
}

// Sentence mode capitalises after a terminator followed by whitespace, and at the start even after
// leading spaces. That is why "ok?yes!  go" gives "Ok?yes!  Go": "y" follows "?" directly.
// All-characters mode uppercases accented letters and leaves Hangul and digits as they are.
TEST_F(TextFieldTest, TypingAppliesTheKeyboardsCapitalisation)
{
    struct {
        UITextAutocapitalizationType type;
        const char* typed;
        const char* expected;
    } cases[] = {
        { UITextAutocapitalizationType::None, "buy milk. call mom", "buy milk. call mom" },
        { UITextAutocapitalizationType::Words, "buy milk. call mom", "Buy Milk. Call Mom" },
        { UITextAutocapitalizationType::Sentences, "buy milk. call mom", "Buy milk. Call mom" },
        { UITextAutocapitalizationType::Sentences, "ok?yes!  go", "Ok?yes!  Go" },
        { UITextAutocapitalizationType::Sentences, "  lead", "  Lead" },
        { UITextAutocapitalizationType::AllCharacters, "buy milk. été", "BUY MILK. ÉTÉ" },
        { UITextAutocapitalizationType::AllCharacters, "우유 2l", "우유 2L" },
    };
    // The field becomes first responder once. setText then resets the text between cases, and
    // type() reaches the field because it stays first responder throughout.
    ASSERT_TRUE(field->becomeFirstResponder());
    for (auto& c : cases) {
        field->setText("");
        field->setAutocapitalizationType(c.type);
        type(c.typed);
        EXPECT_EQ(field->text(), c.expected) << c.typed;
    }
    // A whole string at once (an input method's commit) is capitalised as typed.
    field->setText("");
    field->setAutocapitalizationType(UITextAutocapitalizationType::Words);
    // A string inserted in one call is capitalised word by word, just as if it had been typed key
    // by key.
    field->insertText("new york");
    EXPECT_EQ(field->text(), "New York");
}

TEST_F(TextFieldTest, DelegateSeesUTF16RangesAndCanRefuseAnEdit)
{
    // Traced: "a" {0,0} gives 1 unit and "😀" {1,0} gives 3, both applied. The second "😀" {3,0}
    // would give 5, so it is refused. "b" {3,0} gives 4, applied. The first backspace takes "b"
    // {3,1}. The second takes the whole emoji {1,2}. That is six offers, five of them applied.
    delegate->maxLength = 4;
    ASSERT_TRUE(field->becomeFirstResponder());
    // Turned off so the typed "a" stays lowercase. Otherwise the first letter would be
    // capitalised, as the return-key test shows with "Ab".
    field->setAutocapitalizationType(UITextAutocapitalizationType::None);
    int editingChanged = 0;
    auto target = std::make_shared<NSObject>();
    // The EditingChanged control event is a second channel, alongside the text-change
    // notification, for counting applied edits.
    field->addTarget(target, [&](NSObject&, UIControl*, UIEvent*) { ++editingChanged; }, UIControlEventEditingChanged);

    type("a😀");
    type("😀"); // would make 5 units: refused whole
    type("b");
    EXPECT_EQ(field->text(), "a😀b");
    field->deleteBackward();
    field->deleteBackward();
    EXPECT_EQ(field->text(), "a");

    std::vector<std::pair<NSRange, std::string>> expected {
        { { 0, 0 }, "a" },
        { { 1, 0 }, "😀" },
        { { 3, 0 }, "😀" },
        { { 3, 0 }, "b" },
        { { 3, 1 }, "" },
        { { 1, 2 }, "" },
    };
    EXPECT_EQ(delegate->changes, expected);
    // Every applied edit, and only those, is announced once each way.
    EXPECT_EQ(editingChanged, 5);
    EXPECT_EQ(changedFields, std::vector<const NSObject*>(5, field.get()));

    // Deleting from an empty field asks nobody and announces nothing.
    field->deleteBackward();
    field->deleteBackward();
    EXPECT_EQ(delegate->changes.size(), 7u);
    EXPECT_EQ(changedFields.size(), 6u);
}

// Only setText is silent here; a clear done through the button posts the change notification like
// a typed edit.
TEST_F(TextFieldTest, TextSetFromCodeIsNotAnnouncedButTheClearButtonIs)
{
    field->setText("groceries");
    EXPECT_TRUE(changedFields.empty());

    field->setClearButtonMode(UITextFieldViewMode::WhileEditing);
    // In WhileEditing mode the button stays hidden until the field is editing, even though it
    // already holds text.
    EXPECT_FALSE(UITextFieldTestAccess::isClearButtonShown(*field));
    ASSERT_TRUE(field->becomeFirstResponder());
    EXPECT_TRUE(UITextFieldTestAccess::isClearButtonShown(*field));
    delegate->allowClear = false;
    // A clear goes through the delegate's should-clear answer first; the refusal leaves the text
    // untouched.
    UITextFieldTestAccess::clearText(*field);
    EXPECT_EQ(field->text(), "groceries");
    delegate->allowClear = true;

    // A tap on the clear button.
    CGRect clear = field->convertRectToView(field->clearButtonRectForBounds(field->bounds()), nullptr);
    auto touch = app().touchBegan(CGPointMake(CGRectGetMidX(clear), CGRectGetMidY(clear)));
    app().touchEnded(touch, CGPointMake(CGRectGetMidX(clear), CGRectGetMidY(clear)));
    EXPECT_EQ(field->text(), "");
    // The only announcement in this test comes from the tap; setText posted none.
    EXPECT_EQ(changedFields.size(), 1u);
    EXPECT_FALSE(UITextFieldTestAccess::isClearButtonShown(*field)) << "nothing left to clear";
}

// Becoming first responder runs shouldBegin and didBegin and posts will-show right away. Did-show
// waits for the 0.25 s slide, and the frames move from just below a 480-tall screen to 480 − 216 =
// 264.
TEST_F(TextFieldTest, KeyboardComesUpAndGoesDownWithFramesAndOrder)
{
    ASSERT_TRUE(field->becomeFirstResponder());
    EXPECT_TRUE(field->isEditing());
    auto keyboard = UIKeyboard::sharedKeyboard();
    EXPECT_TRUE(keyboard->isVisible());
    EXPECT_EQ(log, (std::vector<std::string> { "shouldBegin", "didBegin", UIKeyboardWillShowNotification }));

    // At 0.2 s the slide is still under way; the extra 0.05 s reaches the 0.25 s duration.
    loop().advance(0.2);
    EXPECT_EQ(keyboardEvents.size(), 1u) << "did-show waits for the slide";
    loop().advance(0.05);
    ASSERT_EQ(keyboardEvents.size(), 2u);
    for (auto& e : keyboardEvents) {
        EXPECT_RECT_NEAR(e.begin, 0, 480, 320, 216);
        EXPECT_RECT_NEAR(e.end, 0, 264, 320, 216);
        EXPECT_DOUBLE_EQ(e.duration, 0.25);
    }
    // Did-show arrives 0.2 + 0.05 = 0.25 s after the test started, matching the duration the
    // notification carries.
    EXPECT_NEAR(keyboardEvents[1].at, 0.25, 1e-6);
    EXPECT_RECT_NEAR(keyboard->window()->frame(), 0, 264, 320, 216);
    EXPECT_FALSE(keyboard->window()->isHidden());
    EXPECT_FALSE(keyboard->window()->isKeyWindow()) << "the application's window keeps the key status";

    log.clear();
    // Resigning mirrors showing: shouldEnd, didEnd and will-hide happen at once, and did-hide
    // comes after one more slide, with the frames reversed.
    ASSERT_TRUE(field->resignFirstResponder());
    EXPECT_FALSE(field->isEditing());
    EXPECT_EQ(log, (std::vector<std::string> { "shouldEnd", "didEnd", UIKeyboardWillHideNotification }));
    loop().advance(0.25);
    ASSERT_EQ(keyboardEvents.size(), 4u);
    EXPECT_EQ(keyboardEvents[3].name, UIKeyboardDidHideNotification);
    EXPECT_RECT_NEAR(keyboardEvents[3].begin, 0, 264, 320, 216);
    EXPECT_RECT_NEAR(keyboardEvents[3].end, 0, 480, 320, 216);
    EXPECT_TRUE(keyboard->window()->isHidden());
}

// endEditing(false) asks the delegate and fails when it refuses. endEditing(true) ends editing
// regardless and takes the keyboard down.
TEST_F(TextFieldTest, DelegateRefusalsAndForcedEndEditing)
{
    delegate->allowBegin = false;
    EXPECT_FALSE(field->becomeFirstResponder());
    EXPECT_FALSE(field->isFirstResponder());
    EXPECT_TRUE(keyboardEvents.empty());

    delegate->allowBegin = true;
    delegate->allowEnd = false;
    ASSERT_TRUE(field->becomeFirstResponder());
    EXPECT_FALSE(field->resignFirstResponder());
    EXPECT_FALSE(window->endEditing(false));
    EXPECT_TRUE(field->isFirstResponder());

    EXPECT_TRUE(window->endEditing(true));
    EXPECT_FALSE(field->isFirstResponder());
    EXPECT_FALSE(UIKeyboard::sharedKeyboard()->isVisible());

    // A field leaving its window gives up the keyboard whatever its delegate says.
    ASSERT_TRUE(field->becomeFirstResponder());
    // Removal from the window resigns the field without a should-end question, even with allowEnd
    // still false.
    field->removeFromSuperview();
    EXPECT_FALSE(field->isFirstResponder());
    EXPECT_FALSE(UIKeyboard::sharedKeyboard()->isVisible());
    EXPECT_FALSE(field->becomeFirstResponder()) << "outside a window";
}

// Only the first field's slide is awaited; the clear leaves just the events caused by the switch.
TEST_F(TextFieldTest, MovingBetweenFieldsKeepsTheKeyboardUp)
{
    auto other = std::make_shared<UITextField>(CGRectMake(10, 150, 300, 30));
    window->addSubview(other);
    ASSERT_TRUE(field->becomeFirstResponder());
    loop().advance(0.25);
    keyboardEvents.clear();

    ASSERT_TRUE(other->becomeFirstResponder());
    EXPECT_FALSE(field->isEditing());
    // Both show notifications arrive at once with no wait, because the keyboard is already in
    // place, and no hide is posted.
    EXPECT_EQ(names(), (std::vector<std::string> { UIKeyboardWillShowNotification, UIKeyboardDidShowNotification }));
    loop().advance(1);
    EXPECT_EQ(keyboardEvents.size(), 2u) << "nothing went down";
    EXPECT_TRUE(UIKeyboard::sharedKeyboard()->isVisible());
}

// Counts the touches it is handed.
class TouchCountingView : public UIView {
public:
    using UIView::UIView;
    // Separate counters show whether a touch was started on the view or cancelled.
    int began = 0, cancelled = 0;
    void touchesBegan(const UITouchSet&, UIEvent*) override { ++began; }
    void touchesCancelled(const UITouchSet&, UIEvent*) override { ++cancelled; }
};

// A modal window in front of everything takes the input alone: the touch
// and the keyboard beneath let go of it at once (without asking the field's
// delegate, which would refuse), nothing beneath is touched or made key,
// even where the modal window does not reach, the keyboard types into the
// modal window from in front of it, and the last request made beneath is
// granted once it hides.
TEST_F(TextFieldTest, AModalWindowAloneTakesTouchesKeysAndTheKeyboard)
{
    // Covers the bottom 100 points, below the modal window's 240-point frame, so later touches
    // here hit no part of the modal window.
    auto beneath = std::make_shared<TouchCountingView>(CGRectMake(0, 380, 320, 100));
    window->addSubview(beneath);
    auto other = std::make_shared<UITextField>(CGRectMake(10, 150, 300, 30));
    window->addSubview(other);
    // A refusing delegate shows that the modal window's takeover never asks shouldEnd.
    delegate->allowEnd = false;
    ASSERT_TRUE(field->becomeFirstResponder());
    // A touch left in progress on the view beneath, so the modal window has something to cancel.
    const auto held = app().touchBegan({ 160, 400 });
    ASSERT_EQ(beneath->began, 1);
    log.clear();

    auto modal = std::make_shared<UIWindow>(CGRectMake(0, 0, 320, 240));
    modal->setWindowLevel(UIWindowLevelAlert);
    modal->setModal(true);
    // Showing a modal window cancels the touch beneath and resigns the field without asking its
    // delegate. It also records the field as the first-responder request to grant later.
    modal->makeKeyAndVisible();
    EXPECT_EQ(app().modalWindow(), modal);
    EXPECT_TRUE(app().isBeneathModalWindow(window.get()));
    EXPECT_FALSE(app().isBeneathModalWindow(modal.get()));
    EXPECT_EQ(beneath->cancelled, 1) << "the touch in progress beneath ends";
    EXPECT_FALSE(field->isFirstResponder());
    EXPECT_EQ(std::count(log.begin(), log.end(), "shouldEnd"), 0) << "let go without being asked";
    EXPECT_EQ(std::count(log.begin(), log.end(), "didEnd"), 1);
    EXPECT_EQ(UIApplicationTestAccess::deferredFirstResponder(app()), field);

    app().touchEnded(held, { 160, 400 });
    // touchBegan gives zero here while the view's count stays at 1, and non-zero later once the
    // view receives the touch.
    EXPECT_EQ(app().touchBegan({ 160, 400 }), 0u) << "nothing beneath, though the modal window is not there";
    EXPECT_EQ(beneath->began, 1);
    // Asking for key status beneath is ignored while the modal window is up.
    window->makeKeyWindow();
    EXPECT_EQ(app().keyWindow(), modal);
    // The request fails, but it replaces the one recorded earlier: only the latest request beneath
    // is kept.
    EXPECT_FALSE(other->becomeFirstResponder()) << "waits for the modal window";
    EXPECT_EQ(UIApplicationTestAccess::deferredFirstResponder(app()), other);

    auto modalField = std::make_shared<UITextField>(CGRectMake(10, 10, 300, 30));
    modal->addSubview(modalField);
    ASSERT_TRUE(modalField->becomeFirstResponder());
    auto keyboard = UIKeyboard::sharedKeyboard()->window();
    ASSERT_TRUE(keyboard);
    // The keyboard window is raised above the modal window's level, so it is not beneath it and
    // keeps taking keys.
    EXPECT_GT(keyboard->windowLevel(), modal->windowLevel());
    EXPECT_FALSE(app().isBeneathModalWindow(keyboard.get()));
    type("42");
    EXPECT_EQ(modalField->text(), "42");
    EXPECT_EQ(other->text(), "");

    // Hiding the modal window grants the recorded request and returns key status to the window
    // beneath. The keyboard drops back to its own level, and touches reach the view again.
    modal->setHidden(true);
    EXPECT_FALSE(app().modalWindow());
    EXPECT_TRUE(other->isFirstResponder()) << "the last request beneath is granted";
    EXPECT_FALSE(UIApplicationTestAccess::deferredFirstResponder(app()));
    EXPECT_EQ(app().keyWindow(), window);
    EXPECT_EQ(keyboard->windowLevel(), UIKeyboard::kWindowLevel);
    type("7");
    EXPECT_EQ(other->text(), "7");
    EXPECT_NE(app().touchBegan({ 160, 400 }), 0u);
    EXPECT_EQ(beneath->began, 2);
}

// The keyboard's frame grows by the bar's height while it is attached, and the bar is removed once
// the keyboard is down.
TEST_F(TextFieldTest, FieldInsideTheAccessoryBarTakesOverTheTyping)
{
    // A hidden field raises the keyboard with a bar holding the real field;
    // once the keyboard is up, the real field takes the typing.
    auto dummy = std::make_shared<UITextField>(CGRectMake(0, 0, 1, 1));
    dummy->setHidden(true);
    window->addSubview(dummy);
    auto bar = std::make_shared<UIView>(CGRectMake(0, 0, 320, 44));
    auto search = std::make_shared<UITextField>(CGRectMake(10, 9, 260, 28));
    search->setAutocapitalizationType(UITextAutocapitalizationType::AllCharacters);
    bar->addSubview(search);
    dummy->setInputAccessoryView(bar);
    // Owned by `this`, so TearDown removes it. On did-show it moves focus to the field inside the
    // bar.
    NSNotificationCenter::defaultCenter().addObserver(this, UIKeyboardDidShowNotification, nullptr,
        [&](const NSNotification&) { search->becomeFirstResponder(); });

    ASSERT_TRUE(dummy->becomeFirstResponder());
    auto keyboard = UIKeyboard::sharedKeyboard();
    // The bar goes into the keyboard's window as soon as showing starts, before the slide ends.
    EXPECT_EQ(bar->window(), keyboard->window());
    loop().advance(0.25);
    EXPECT_TRUE(search->isFirstResponder());
    EXPECT_EQ(keyboard->accessoryView(), bar);
    // 216 for the keys plus 44 for the bar makes 260; 480 − 260 = 220.
    EXPECT_RECT_NEAR(keyboard->frame(), 0, 220, 320, 260);
    EXPECT_RECT_NEAR(keyboardEvents.back().end, 0, 220, 320, 260);
    // Converted to its window's coordinates, the bar sits at the top of the keyboard window.
    EXPECT_RECT_NEAR(bar->convertRectToView(bar->bounds(), nullptr), 0, 0, 320, 44);
    type("milk");
    EXPECT_EQ(search->text(), "MILK");
    EXPECT_EQ(dummy->text(), "");

    // The inner field resigns first, then the hidden field, which takes the keyboard down.
    ASSERT_TRUE(search->resignFirstResponder());
    ASSERT_TRUE(dummy->resignFirstResponder());
    loop().advance(0.25);
    EXPECT_EQ(keyboardEvents.back().name, UIKeyboardDidHideNotification);
    EXPECT_RECT_NEAR(keyboardEvents.back().begin, 0, 220, 320, 260);
    EXPECT_EQ(bar->superview(), nullptr) << "the bar leaves with the keyboard";
    EXPECT_EQ(keyboard->accessoryView(), nullptr);
}

// A return key inserts nothing: it asks textFieldShouldReturn, and the field resigns only when an
// EditingDidEndOnExit target is registered. The default capitalisation makes "ab" into "Ab".
TEST_F(TextFieldTest, ReturnKeyAsksTheDelegateAndInsertsNothing)
{
    ASSERT_TRUE(field->becomeFirstResponder());
    type("ab\n");
    EXPECT_EQ(field->text(), "Ab");
    EXPECT_EQ(delegate->returns, 1);
    EXPECT_TRUE(field->isFirstResponder()) << "no did-end-on-exit target";

    auto target = std::make_shared<NSObject>();
    int exits = 0;
    field->addTarget(target, [&](NSObject&, UIControl*, UIEvent*) { ++exits; }, UIControlEventEditingDidEndOnExit);
    type("\n");
    EXPECT_EQ(exits, 1);
    EXPECT_FALSE(field->isFirstResponder());
}

// The tap at (100,115) falls inside the field's frame (10,100,300,30). No caret exists until
// editing begins.
TEST_F(TextFieldTest, TapStartsEditingAndTheFieldDrawsItsTextAndCaret)
{
    field->setBorderStyle(UITextBorderStyle::RoundedRect);
    field->setPlaceholder(std::string("Search"));
    EXPECT_FALSE(field->caretRect());
    auto touch = app().touchBegan(CGPointMake(100, 115));
    app().touchEnded(touch, CGPointMake(100, 115));
    ASSERT_TRUE(field->isFirstResponder());
    auto emptyCaret = field->caretRect();
    ASSERT_TRUE(emptyCaret);
    EXPECT_NEAR(emptyCaret->origin.x, 7, 1e-6) << "at the start of the text rect";

    type("milk and bread");
    auto caret = field->caretRect();
    ASSERT_TRUE(caret);
    // Fourteen characters move the caret more than 40 points to the right.
    EXPECT_GT(caret->origin.x, emptyCaret->origin.x + 40);
    // A text wider than the field scrolls: the caret stays inside.
    type(std::string(80, 'x'));
    caret = field->caretRect();
    // After 80 more characters the caret's right edge stays within the text rect.
    EXPECT_LE(CGRectGetMaxX(*caret), CGRectGetMaxX(field->textRectForBounds(field->bounds())) + 1e-6);

    // The keyboard's slide finishes before the screen is rendered.
    loop().advance(0.25);
    window->setBackgroundColor(UIColor::whiteColor());
    // True when the area holds any opaque pixel whose three colour channels are all below 80.
    auto darkInk = [](const Bitmap& screen, CGRect area) {
        for (int y = int(area.origin.y); y < int(CGRectGetMaxY(area)); ++y)
            for (int x = int(area.origin.x); x < int(CGRectGetMaxX(area)); ++x) {
                auto p = screen.pixelAt(x, y);
                if (p.red < 80 && p.green < 80 && p.blue < 80 && p.alpha == 255)
                    return true;
            }
        return false;
    };
    // A strip inside the field's frame on screen (x 10–310, y 100–130).
    CGRect textArea = CGRectMake(20, 105, 270, 20);
    auto typed = UIRenderScreen(1);
    ASSERT_TRUE(typed);
    EXPECT_TRUE(darkInk(*typed, textArea));
    // The keyboard's panel covers the bottom of the screen.
    auto panel = typed->pixelAt(2, 300);
    EXPECT_NEAR(panel.red, 209, 2);
    EXPECT_NEAR(panel.blue, 219, 2);

    field->setText("");
    EXPECT_FALSE(darkInk(*UIRenderScreen(1), textArea)) << "the placeholder is drawn light";
}

} // namespace
