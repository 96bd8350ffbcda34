#include "Platform/Host/DesktopApplication.h"

#include "Platform/Foundation/BackgroundTasks.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/NSBundle.h"
#include "Platform/Foundation/OwnerOnly.h"
#include "Platform/Foundation/TerminalText.h"
#include "Platform/Foundation/NSPathUtilities.h"
#include "Platform/Foundation/NSRunLoop.h"
#include "Platform/Host/DesktopHost.h"
#include "Platform/Host/SingleInstance.h"
#include "Platform/NotificationSchedule/LocalNotificationSchedule.h"
#include "Platform/UIKit/UIApplication.h"

#include <cstdio>
#include <cstring>
#include <filesystem>

namespace {

// A reminder the user opened travels to a running window among the URLs,
// marked by what no URL begins with (a URL begins with its scheme).
const std::string kNotificationHandOff = "--notification=";

bool isNotificationHandOff(const std::string& item) { return item.rfind(kNotificationHandOff, 0) == 0; }

// What the application keeps in its home folder (the store and settings,
// temporary files, secrets and the notification schedule, mails handed to
// the mail program). Only these: a home pointed at a folder that holds other
// things leaves those as they are.
constexpr const char* kHomeContents[] = { "Documents", "tmp", "Library", "Outbox" };

// Closes to others what an earlier version left open: the home folder, what
// the application keeps in it, and its cache.
void restrictApplicationFilesToOwner()
{
    const std::string home = NSHomeDirectory();
    restrictToOwner(home, OwnerOnlyScope::ItemOnly);
    for (const char* name : kHomeContents)
        restrictToOwner(stringByAppendingPathComponent(home, name), OwnerOnlyScope::WithContents);
    restrictToOwner(applicationCacheDirectory(), OwnerOnlyScope::WithContents);
}

} // namespace

const char* const kDesktopUsage = "usage: zumi [--home DIR] [--notification-file NAME] [--version] [--help] [URL]\n"
                                  "  --home DIR                keep the application's data in DIR\n"
                                  "                            (default: $XDG_DATA_HOME/zumi, or ~/.local/share/zumi)\n"
                                  "  --notification-file NAME  open on a delivered reminder (zumi-agent passes it)\n"
                                  "  --version                 print the application's version and exit\n"
                                  "  -h, --help                print this help and exit\n"
                                  "  URL                       open a URL of the application's own schemes (a login\n"
                                  "                            coming back from the browser)\n"
                                  "When ZUMI already runs with the same home, the URL or the reminder is handed\n"
                                  "to that window.\n";

std::optional<DesktopOptions> parseDesktopArguments(int argc, const char* const* argv, NSError* error)
{
    DesktopOptions options;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "-h" || arg == "--help") {
            options.help = true;
        } else if (arg == "--version") {
            options.version = true;
        } else if (arg == "--home" || arg.rfind("--home=", 0) == 0) {
            std::string value;
            if (arg == "--home") {
                if (i + 1 >= argc) {
                    setError(error, ZUMIErrorDomain, ZUMIArgumentError, "--home needs a folder");
                    return std::nullopt;
                }
                value = argv[++i];
            } else {
                value = arg.substr(std::strlen("--home="));
            }
            if (value.empty()) {
                setError(error, ZUMIErrorDomain, ZUMIArgumentError, "--home needs a folder");
                return std::nullopt;
            }
            options.home = value;
        } else if (arg == "--notification" || arg == "--notification-file") {
            if (i + 1 >= argc) {
                setError(error, ZUMIErrorDomain, ZUMIArgumentError, arg + " needs the notification");
                return std::nullopt;
            }
            (arg == "--notification" ? options.notification : options.notificationFile) = argv[++i];
        } else if (!arg.empty() && arg.front() != '-' && !options.url) {
            options.url = arg;
        } else {
            setError(error, ZUMIErrorDomain, ZUMIArgumentError, "unknown argument '" + printableText(arg) + "'");
            return std::nullopt;
        }
    }
    return options;
}

int runDesktopApplication(
    int argc, const char* const* argv, const std::function<std::shared_ptr<UIApplicationDelegate>()>& makeDelegate)
{
    NSRunLoop::mainRunLoop(); // this thread is the main thread
    NSError error;
    auto options = parseDesktopArguments(argc, argv, &error);
    if (!options) {
        logMessage(LogLevel::Error, "%s", error.description.c_str());
        std::fputs(kDesktopUsage, stderr);
        return 2;
    }
    if (options->help) {
        std::fputs(kDesktopUsage, stdout);
        return 0;
    }
    if (options->version) {
        const NSBundle& bundle = NSBundle::mainBundle();
        auto line = bundle.versionLine(bundle.objectForInfoDictionaryKey("CFBundleName").value_or("zumi"));
        if (!line) {
            logMessage(LogLevel::Error, "no version in %s/Info.plist", bundle.resourcePath().c_str());
            return 1;
        }
        std::printf("%s\n", line->c_str());
        return 0;
    }
    if (options->home) {
        std::error_code ec;
        auto home = std::filesystem::absolute(*options->home, ec);
        if (!ec)
            std::filesystem::create_directories(home, ec);
        if (ec || !std::filesystem::is_directory(home)) {
            logMessage(LogLevel::Error, "cannot use %s as the home folder: %s", printableText(*options->home).c_str(),
                ec ? ec.message().c_str() : "not a folder");
            return 1;
        }
        NSSetHomeDirectory(home.lexically_normal().string());
    }
    restrictApplicationFilesToOwner();
    if (options->notificationFile) {
        // Taken (and removed) at once, whether this instance goes on or
        // hands it to the running one.
        NSError failure;
        options->notification = OpenedLocalNotification::take(
            LocalNotificationScheduleFile::folderForHome(NSHomeDirectory()), *options->notificationFile, &failure);
        if (!options->notification)
            logMessage(LogLevel::Error, "--notification-file: %s", failure.description.c_str());
    }
    if (options->url && !ApplicationHost::isApplicationURL(*options->url)) {
        logMessage(LogLevel::Error, "refusing '%s': not a URL of a scheme this application registers",
            printableText(*options->url).c_str());
        return 2;
    }

    DesktopHost host;
    // One window for each home: a second start hands its URL to the first
    // and ends.
    std::vector<std::string> urls;
    if (options->url)
        urls.push_back(*options->url);
    if (options->notification)
        urls.push_back(kNotificationHandOff + *options->notification);
    std::unique_ptr<SingleInstance::Listener> listener;
    NSError folderError;
    auto folder = SingleInstance::socketFolder(&folderError);
    if (!folder) {
        logMessage(LogLevel::Warning, "%s; running without handing over to a running window",
            folderError.description.c_str());
    } else {
        SingleInstance::Listener::Options listening;
        listening.acceptsURL = [](const std::string& item) {
            // A reminder is checked where it is opened, on the main thread.
            return isNotificationHandOff(item) || ApplicationHost::isApplicationURL(item);
        };
        listening.onMessage = [&host](const std::vector<std::string>& handed) {
            host.raiseWindow();
            for (const auto& item : handed) {
                if (isNotificationHandOff(item))
                    host.openNotificationArgument(item.substr(kNotificationHandOff.size()));
                else
                    host.openApplicationURL(item);
            }
        };
        auto claim = SingleInstance::claim(SingleInstance::socketPath(*folder, NSHomeDirectory()), urls, listening);
        switch (claim.outcome) {
        case SingleInstance::Claim::Outcome::HandedOver:
            return 0;
        case SingleInstance::Claim::Outcome::Refused:
            logMessage(LogLevel::Error, "ZUMI already runs with this home, but %s", claim.error.c_str());
            return 1;
        case SingleInstance::Claim::Outcome::Unavailable:
            logMessage(LogLevel::Warning, "%s; running without handing over to a running window",
                claim.error.c_str());
            break;
        case SingleInstance::Claim::Outcome::Listening:
            listener = std::move(claim.listener);
            break;
        }
    }

    if (!host.open()) {
        logMessage(LogLevel::Error, "%s", host.error().c_str());
        return 1;
    }
    host.application().keepScheduledLocalNotificationsInFolder(
        LocalNotificationScheduleFile::folderForHome(NSHomeDirectory()));
    NSDictionaryOptions launchOptions;
    if (options->notification) {
        if (auto notification = DesktopHost::launchNotification(*options->notification))
            launchOptions[UIApplicationLaunchOptionsLocalNotificationKey] = notification;
    }
    host.launch(makeDelegate ? makeDelegate() : nullptr, launchOptions);
    // As a phone opens the URL it was started with: after the launch, on the
    // main queue.
    for (const auto& url : urls)
        if (!isNotificationHandOff(url))
            dispatch_async(dispatch_get_main_queue(), [&host, url] { host.openApplicationURL(url); });
    int status = host.run();
    listener.reset();
    // Work still running off the main thread (a copy of the store, a memo's
    // export) ends before the program does. A child program waited for (the
    // browser, the mail program) may run on for as long as its user keeps it:
    // that wait is given up after a short while.
    BackgroundTasks::drain(2);
    return status;
}
