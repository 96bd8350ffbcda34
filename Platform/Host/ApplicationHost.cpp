/*
 * Drives the shared UIApplication through launch, its life-cycle states, input, screenshots and
 * URL checks. The life-cycle methods check _launched, _terminated and the current state, and they
 * chain: terminate goes through enterBackground, and enterBackground goes through resignActive, so
 * each delegate call and notification comes once and in order. Touch, scroll and keyboard calls go
 * straight to the application or the first responder without these checks. The URL checks are
 * static, and the handler set at construction opens a URL only when it is openable.
 */
#include "Platform/Host/ApplicationHost.h"

#include "Platform/Foundation/NSBundle.h"
#include "Platform/Foundation/NSNotificationCenter.h"
#include "Platform/Foundation/NSURLComponents.h"
#include "Platform/UIKit/UIKeyInput.h"
#include "Platform/UIKit/UIPasteboard.h"
#include "Platform/UIKit/UIRenderer.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

ApplicationHost::ApplicationHost()
{
    UIApplication::resetSharedApplication();
    _application = UIApplication::sharedApplication();
    _application->setApplicationState(UIApplicationState::Inactive);
    // With `open` false the handler only answers whether the URL could be opened; both cases pass
    // isOpenableURL first.
    _application->setURLHandler([this](const std::string& url, bool open) {
        if (!isOpenableURL(url))
            return false;
        return open ? openURL(url) : true;
    });
}

ApplicationHost::~ApplicationHost()
{
    // The handler captures `this`, so it is cleared before the host goes and the shared
    // application keeps nothing that points at it.
    _application->setURLHandler(nullptr);
    UIApplication::resetSharedApplication();
}

void ApplicationHost::post(const char* name)
{
    NSNotificationCenter::defaultCenter().postNotificationName(name, _application);
}

bool ApplicationHost::launch(std::shared_ptr<UIApplicationDelegate> delegate, const NSDictionaryOptions& options)
{
    if (_launched)
        return false;
    // This is set before the delegate runs, so a second launch, even one called from inside the
    // delegate's launch, returns false.
    _launched = true;
    _application->setDelegate(delegate);
    _application->setApplicationState(UIApplicationState::Inactive);
    bool result = true;
    if (delegate)
        result = delegate->applicationDidFinishLaunchingWithOptions(_application.get(), options);
    post(UIApplicationDidFinishLaunchingNotification);
    // The application becomes active even when the delegate's launch returned false.
    becomeActive();
    return result;
}

void ApplicationHost::becomeActive()
{
    if (!_launched || _terminated || _application->applicationState() != UIApplicationState::Inactive)
        return;
    // Delivery is taken back from the agent before the state reads active, which reverses the
    // hand-off in resignActive.
    _application->takeLocalNotificationDelivery();
    _application->setApplicationState(UIApplicationState::Active);
    if (auto delegate = _application->delegate())
        delegate->applicationDidBecomeActive(_application.get());
    post(UIApplicationDidBecomeActiveNotification);
}

void ApplicationHost::resignActive()
{
    if (!_launched || _terminated || _application->applicationState() != UIApplicationState::Active)
        return;
    if (auto delegate = _application->delegate())
        delegate->applicationWillResignActive(_application.get());
    post(UIApplicationWillResignActiveNotification);
    // The state changes only after the delegate and observers are told, so they still see Active.
    _application->setApplicationState(UIApplicationState::Inactive);
    // What the resignation scheduled is on disk now; the notification agent
    // delivers until the application is active again.
    if (_application->handOffLocalNotificationDelivery())
        notificationDeliveryHandedOff();
}

void ApplicationHost::enterBackground()
{
    if (!_launched || _terminated || _application->applicationState() == UIApplicationState::Background)
        return;
    // From Active this resigns first; from Inactive, resignActive returns at once and only the
    // background steps run.
    resignActive();
    _application->setApplicationState(UIApplicationState::Background);
    if (auto delegate = _application->delegate())
        delegate->applicationDidEnterBackground(_application.get());
    post(UIApplicationDidEnterBackgroundNotification);
}

void ApplicationHost::enterForeground()
{
    if (!_launched || _terminated || _application->applicationState() != UIApplicationState::Background)
        return;
    if (auto delegate = _application->delegate())
        delegate->applicationWillEnterForeground(_application.get());
    post(UIApplicationWillEnterForegroundNotification);
    // This stops at Inactive, so becomeActive must follow for the application to become active.
    _application->setApplicationState(UIApplicationState::Inactive);
}

void ApplicationHost::terminate()
{
    if (!_launched || _terminated)
        return;
    // As when the user leaves the application on a phone: what entering the
    // background saves and schedules is not lost with the window.
    enterBackground();
    // This is set after enterBackground, because enterBackground returns at once when _terminated
    // is true.
    _terminated = true;
    if (auto delegate = _application->delegate())
        delegate->applicationWillTerminate(_application.get());
    post(UIApplicationWillTerminateNotification);
}

UIApplication::TouchID ApplicationHost::touchDown(CGPoint point) { return _application->touchBegan(point); }

void ApplicationHost::touchMove(UIApplication::TouchID touch, CGPoint point) { _application->touchMoved(touch, point); }

void ApplicationHost::touchUp(UIApplication::TouchID touch, CGPoint point) { _application->touchEnded(touch, point); }

void ApplicationHost::touchCancel(UIApplication::TouchID touch) { _application->touchCancelled(touch); }

bool ApplicationHost::scrollWheel(CGPoint point, CGPoint delta) { return _application->scrollWheel(point, delta); }

// Unlike the touch and scroll calls, Escape is ignored before launch and after termination.
bool ApplicationHost::performEscape() { return _launched && !_terminated && _application->performEscape(); }

bool ApplicationHost::insertText(const std::string& text)
{
    // insertText and deleteBackward need only key input; forward delete, caret moves and
    // composition need a text-input responder.
    auto input = UIKeyInputFirstResponder();
    if (!input)
        return false;
    input->insertText(text);
    return true;
}

bool ApplicationHost::deleteBackward()
{
    auto input = UIKeyInputFirstResponder();
    if (!input)
        return false;
    input->deleteBackward();
    return true;
}

bool ApplicationHost::deleteForward()
{
    auto input = UITextInputFirstResponder();
    if (!input)
        return false;
    input->deleteForward();
    return true;
}

bool ApplicationHost::moveCaret(UITextCaretMove move, bool extendSelection)
{
    auto input = UITextInputFirstResponder();
    if (!input)
        return false;
    input->moveCaret(move, extendSelection);
    return true;
}

bool ApplicationHost::setMarkedText(const std::string& text, size_t caret)
{
    auto input = UITextInputFirstResponder();
    if (!input)
        return false;
    input->setMarkedText(text, caret);
    return true;
}

bool ApplicationHost::isComposing() const
{
    auto input = UITextInputFirstResponder();
    return input && !input->markedText().empty();
}

std::optional<CGRect> ApplicationHost::caretRectOnScreen() const
{
    auto input = UITextInputFirstResponder();
    return input ? input->caretRectOnScreen() : std::nullopt;
}

bool ApplicationHost::performEditAction(EditAction action)
{
    auto responder = UIResponder::currentFirstResponder();
    // A responder without the standard edit actions gives false, which leaves the command to the
    // caller.
    auto* actions = dynamic_cast<UIResponderStandardEditActions*>(responder.get());
    if (!actions)
        return false;
    switch (action) {
    case EditAction::SelectAll:
        // Every edit action is sent with a null sender.
        actions->selectAll(nullptr);
        break;
    case EditAction::Copy:
        actions->copy(nullptr);
        break;
    case EditAction::Cut:
        actions->cut(nullptr);
        break;
    case EditAction::Paste:
        actions->paste(nullptr);
        break;
    }
    return true;
}

std::shared_ptr<Bitmap> ApplicationHost::renderScreen(double scale) const { return UIRenderScreen(scale); }

bool ApplicationHost::saveScreenshot(const std::string& path, double scale) const
{
    auto bitmap = renderScreen(scale);
    if (!bitmap)
        return false;
    std::error_code ec;
    auto folder = std::filesystem::path(path).parent_path();
    if (!folder.empty())
        std::filesystem::create_directories(folder, ec);
    return bitmap->writePNG(path);
}

namespace {

std::string lowercase(std::string text)
{
    // Each byte goes through unsigned char so that tolower never gets a negative value.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

} // namespace

bool ApplicationHost::isOpenableURL(const std::string& url)
{
    auto colon = url.find(':');
    // There must be at least one character after the colon: "https:" is refused, while "mailto:a"
    // passes.
    if (colon == std::string::npos || colon + 1 >= url.size())
        return false;
    std::string scheme = lowercase(url.substr(0, colon));
    if (scheme != "http" && scheme != "https" && scheme != "mailto")
        return false;
    // Nothing a command line or a terminal could take for something else.
    return std::none_of(url.begin(), url.end(), [](unsigned char c) { return c < 0x20 || c == 0x7F; });
}

bool ApplicationHost::isApplicationURL(const std::string& url)
{
    // Only ASCII: a browser or the desktop hands URLs over percent-encoded.
    if (url.size() > kMaxApplicationURLLength
        || std::any_of(url.begin(), url.end(), [](unsigned char c) { return c > 0x7E; }))
        return false;
    // Spaces and control characters are refused with the rest.
    auto parts = NSURLComponents::componentsWithString(url);
    // Refuses a URL with nothing after its scheme and colon; for "app:", the scheme's 3 + 1 >= 4.
    if (!parts || parts->scheme().size() + 1 >= url.size())
        return false;
    const auto& schemes = NSBundle::mainBundle().urlSchemes();
    // Both the registered scheme and the URL's scheme are lowercased, so case never decides the
    // match.
    return std::any_of(schemes.begin(), schemes.end(),
        [&](const std::string& registered) { return lowercase(registered) == lowercase(parts->scheme()); });
}

bool ApplicationHost::openApplicationURL(const std::string& url)
{
    if (!_launched || _terminated || !isApplicationURL(url))
        return false;
    auto delegate = _application->delegate();
    // The result is false when there is no delegate; the source application is passed as an empty
    // string.
    return delegate && delegate->applicationOpenURL(_application.get(), url, "");
}
