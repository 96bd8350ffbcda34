#include "Agent/NotificationAgent.h"

#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/NSBundle.h"
#include "Platform/Foundation/NSPathUtilities.h"
#include "Platform/Foundation/TerminalText.h"

#include <glib-unix.h>
#include <gio/gio.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

#include <unistd.h>

const char* const kNotificationAgentUsage
    = "usage: zumi-agent [--home DIR] [--app PROGRAM] [--now SECONDS] [--version] [--help]\n"
      "Delivers ZUMI's reminders through the desktop's notifications while its window is closed or\n"
      "not active; opening one opens ZUMI on it. While the Today badge is on and above zero, it keeps\n"
      "the count on the launcher.\n"
      "  --home DIR      the application's data (default: $XDG_DATA_HOME/zumi, or ~/.local/share/zumi)\n"
      "  --app PROGRAM   the application to open (default: zumi beside this program, else on PATH)\n"
      "  --now SECONDS   deliver what is due at this moment (seconds since 1970), then exit\n"
      "  --version       print the version and exit\n"
      "  -h, --help      print this help and exit\n";

namespace {

// The desktop's own sound for an incoming message, from the freedesktop
// sound-naming rules, stands for the platform's default sound.
constexpr const char* kDefaultSoundName = "message-new-instant";
// The service answered nothing or refused: try again after this long.
constexpr double kRetrySeconds = 30;
// The active application delivers what is due; it rewrites the schedule
// within a moment, and the agent looks again.
constexpr double kApplicationDeliversSeconds = 1;
// Longest sleep between looks at the clock (a suspended machine wakes up
// late; the clock may have been set).
constexpr double kLongestSleep = 60;

std::optional<NSDate> earliest(const LocalNotificationSchedule& schedule)
{
    std::optional<NSDate> first;
    for (const auto& entry : schedule.notifications)
        if (!first || entry.next < *first)
            first = entry.next;
    return first;
}

} // namespace

std::optional<NotificationAgentOptions> parseNotificationAgentArguments(
    int argc, const char* const* argv, NSError* error)
{
    NotificationAgentOptions options;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        auto value = [&](const char* name) -> std::optional<std::string> {
            if (i + 1 >= argc || !*argv[i + 1]) {
                setError(error, ZUMIErrorDomain, ZUMIArgumentError, std::string(name) + " needs a value");
                return std::nullopt;
            }
            return std::string(argv[++i]);
        };
        if (arg == "-h" || arg == "--help") {
            options.help = true;
        } else if (arg == "--version") {
            options.version = true;
        } else if (arg == "--home" || arg == "--app" || arg == "--now") {
            auto v = value(arg.c_str());
            if (!v)
                return std::nullopt;
            if (arg == "--home") {
                options.home = *v;
            } else if (arg == "--app") {
                options.app = *v;
            } else {
                char* end = nullptr;
                errno = 0;
                double seconds = std::strtod(v->c_str(), &end);
                if (errno || end == v->c_str() || *end || !std::isfinite(seconds)) {
                    setError(error, ZUMIErrorDomain, ZUMIArgumentError, "--now needs seconds since 1970");
                    return std::nullopt;
                }
                options.now = seconds;
            }
        } else {
            setError(error, ZUMIErrorDomain, ZUMIArgumentError, "unknown argument '" + printableText(arg) + "'");
            return std::nullopt;
        }
    }
    if (options.home.empty())
        options.home = NSHomeDirectory();
    if (options.app.empty())
        options.app = siblingProgramPath("zumi");
    return options;
}

NotificationAgent::NotificationAgent(NotificationAgentOptions options, DesktopBus& bus)
    : _options(std::move(options))
    , _bus(bus)
    , _file(LocalNotificationScheduleFile::folderForHome(_options.home))
{
    _bus.setActionHandler([this](std::uint32_t id, const std::string& action) { open(id, action); });
    _bus.setClosedHandler([this](std::uint32_t id) {
        if (_delivered.erase(id) && _openableChanged)
            _openableChanged();
    });
    // A restarted launcher shows the count again only once it is sent again.
    _bus.setLauncherAppearedHandler([this] {
        if (_publishedBadge)
            publishBadge(true);
    });
}

NotificationAgent::Pass NotificationAgent::deliverDue(NSDate now)
{
    Pass pass;
    // A look without the lock first: most passes find nothing due, and the
    // active application holds the lock for as long as it is active.
    auto peek = _file.read();
    if (!peek.damage) {
        _badge = peek.schedule.badge;
        pass.next = earliest(peek.schedule);
        if (!pass.next || *pass.next > now)
            return pass;
    }
    // The due notifications are taken out of the schedule under the lock
    // and delivered after it is released: the lock is never held across a
    // call on the bus, which may take seconds, while the window waits for it.
    std::vector<ScheduledLocalNotification> due;
    {
        auto lock = LocalNotificationLock::tryAcquire(_file.folder(), LocalNotificationLock::kDelivery);
        if (!lock) {
            pass.applicationDelivers = true;
            return pass;
        }
        auto read = _file.read();
        bool changed = putBack(read.schedule);
        if (read.damage) {
            logMessage(LogLevel::Warning,
                "the scheduled notifications are damaged (%s); they are set aside and a new schedule starts",
                read.damage->c_str());
            _file.setDamagedFileAside();
            changed = true;
        }
        auto& schedule = read.schedule;
        std::stable_sort(schedule.notifications.begin(), schedule.notifications.end(),
            [](const auto& a, const auto& b) { return a.next < b.next; });
        for (auto it = schedule.notifications.begin(); it != schedule.notifications.end();) {
            if (it->next > now) {
                ++it;
                continue;
            }
            due.push_back(*it);
            changed = true;
            if (it->fields.applicationIconBadgeNumber != 0)
                schedule.badge = it->fields.applicationIconBadgeNumber;
            // A repeat missed while nothing delivered (the machine was off)
            // is delivered once, not once for every time it was missed.
            auto next
                = it->fields.repeatInterval ? it->fields.nextFireDateAfter(std::max(it->next, now)) : std::nullopt;
            if (next) {
                it->next = *next;
                ++it;
            } else {
                it = schedule.notifications.erase(it);
            }
        }
        if (changed)
            write(schedule);
        _badge = schedule.badge;
        pass.next = earliest(schedule);
    }
    for (auto it = due.begin(); it != due.end(); ++it) {
        if (!deliver(it->fields)) {
            // What the service did not take goes back for the next pass.
            pass.serviceFailed = true;
            _undelivered.insert(_undelivered.end(), it, due.end());
            break;
        }
        ++pass.delivered;
    }
    if (!_undelivered.empty()) {
        if (auto lock = LocalNotificationLock::tryAcquire(_file.folder(), LocalNotificationLock::kDelivery)) {
            auto read = _file.read();
            if (!read.damage && putBack(read.schedule))
                write(read.schedule);
        }
    }
    return pass;
}

bool NotificationAgent::putBack(LocalNotificationSchedule& schedule)
{
    if (_undelivered.empty())
        return false;
    for (auto& entry : _undelivered) {
        // A repeating one is still there, moved on to its next date: it goes
        // back to the date it was missed at.
        auto kept = std::find_if(schedule.notifications.begin(), schedule.notifications.end(),
            [&](const ScheduledLocalNotification& other) { return other.fields == entry.fields; });
        if (entry.fields.repeatInterval && kept != schedule.notifications.end())
            kept->next = std::min(kept->next, entry.next);
        else
            schedule.notifications.push_back(std::move(entry));
    }
    _undelivered.clear();
    return true;
}

void NotificationAgent::write(const LocalNotificationSchedule& schedule)
{
    NSError error;
    if (!_file.write(schedule, &error))
        logMessage(LogLevel::Error, "cannot write the schedule: %s", error.description.c_str());
}

bool NotificationAgent::deliver(const LocalNotificationFields& fields)
{
    if (!_markup) {
        auto capabilities = _bus.notificationCapabilities();
        if (!capabilities.empty())
            _markup = capabilities.count("body-markup") != 0;
    }
    DesktopBus::Notification notification;
    notification.appName = kAppName;
    notification.appIcon = kAppIcon;
    notification.summary = kAppName;
    std::string body = fields.alertBody.value_or("");
    if (_markup.value_or(false)) {
        // The service reads markup in the body: the user's text is text.
        gchar* escaped = g_markup_escape_text(body.c_str(), gssize(body.size()));
        body = escaped;
        g_free(escaped);
    }
    notification.body = body;
    notification.actions = { { "default", fields.alertAction.value_or("") } };
    notification.hints["desktop-entry"] = kDesktopEntry;
    if (fields.soundName) {
        if (*fields.soundName == kLocalNotificationDefaultSoundName)
            notification.hints["sound-name"] = kDefaultSoundName;
        else if (auto path = NSBundle::mainBundle().pathForResource(*fields.soundName, ""))
            notification.hints["sound-file"] = *path;
    }
    NSError error;
    auto id = _bus.notify(notification, &error);
    if (!id) {
        // The notification service's own words.
        logMessage(LogLevel::Error, "%s", printableText(error.description).c_str());
        return false;
    }
    _delivered[*id] = fields.toJSON().dump();
    return true;
}

void NotificationAgent::open(std::uint32_t id, const std::string&)
{
    auto found = _delivered.find(id);
    if (found == _delivered.end())
        return;
    std::string payload = std::move(found->second);
    _delivered.erase(found);
    // The payload is the user's text, which no command line shows: the
    // application is handed only the name of a private file that holds it.
    NSError failure;
    auto name = OpenedLocalNotification::write(_file.folder(), payload, &failure);
    if (!name) {
        logMessage(LogLevel::Error, "cannot open %s: %s", _options.app.c_str(), failure.description.c_str());
    } else {
        const gchar* argv[] = { _options.app.c_str(), "--home", _options.home.c_str(), "--notification-file",
            name->c_str(), nullptr };
        GError* error = nullptr;
        if (!g_spawn_async(nullptr, const_cast<gchar**>(argv), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr,
                &error)) {
            logMessage(LogLevel::Error, "cannot open %s: %s", _options.app.c_str(), error->message);
            g_error_free(error);
            OpenedLocalNotification::discard(_file.folder(), *name);
        }
    }
    if (_openableChanged)
        _openableChanged();
}

void NotificationAgent::publishBadge(bool again)
{
    if (_publishedBadge == _badge && !again)
        return;
    _publishedBadge = _badge;
    _bus.setLauncherCount(kLauncherURI, _badge);
}

namespace {

// The agent's life on the real clock: a pass whenever something is due or
// the schedule changed, until nothing is scheduled, no delivered
// notification can still be opened and there is no badge to hold on the
// launcher.
class AgentLoop {
public:
    AgentLoop(NotificationAgent& agent, const std::string& folder)
        : _agent(agent)
        , _loop(g_main_loop_new(nullptr, FALSE))
    {
        GFile* dir = g_file_new_for_path(folder.c_str());
        _monitor = g_file_monitor_directory(dir, G_FILE_MONITOR_NONE, nullptr, nullptr);
        g_object_unref(dir);
        if (_monitor)
            g_signal_connect(_monitor, "changed", G_CALLBACK(+[](GFileMonitor*, GFile* file, GFile*,
                                                                    GFileMonitorEvent, gpointer data) {
                // Lock files and the writers' temporary files change nothing.
                gchar* name = g_file_get_basename(file);
                bool schedule = name && std::strcmp(name, "schedule.json") == 0;
                g_free(name);
                if (schedule)
                    static_cast<AgentLoop*>(data)->plan();
            }),
                this);
        _agent.setOpenableChangeHandler([this] { plan(); });
        g_unix_signal_add(SIGTERM, &AgentLoop::stop, _loop);
        g_unix_signal_add(SIGINT, &AgentLoop::stop, _loop);
    }
    ~AgentLoop()
    {
        _agent.setOpenableChangeHandler(nullptr);
        if (_timer)
            g_source_remove(_timer);
        if (_monitor)
            g_object_unref(_monitor);
        g_main_loop_unref(_loop);
    }

    void run()
    {
        plan();
        if (!_done)
            g_main_loop_run(_loop);
    }

    // A pass now, then the next one planned.
    void plan()
    {
        if (_timer)
            g_source_remove(std::exchange(_timer, 0));
        NSDate now = NSDate::date();
        auto pass = _agent.deliverDue(now);
        _agent.publishBadge();
        double wait = kLongestSleep;
        if (pass.applicationDelivers)
            wait = kApplicationDeliversSeconds;
        else if (pass.serviceFailed)
            wait = kRetrySeconds;
        else if (pass.next)
            wait = std::clamp(pass.next->timeIntervalSinceDate(now), 0.0, kLongestSleep);
        else if (_agent.openableCount() == 0 && !_agent.holdsBadge()) {
            _done = true;
            g_main_loop_quit(_loop);
            return;
        }
        _timer = g_timeout_add(guint(std::ceil(wait * 1000)), &AgentLoop::wake, this);
    }

private:
    static gboolean wake(gpointer data)
    {
        auto* self = static_cast<AgentLoop*>(data);
        self->_timer = 0;
        self->plan();
        return G_SOURCE_REMOVE;
    }
    static gboolean stop(gpointer loop)
    {
        g_main_loop_quit(static_cast<GMainLoop*>(loop));
        return G_SOURCE_CONTINUE;
    }

    NotificationAgent& _agent;
    GMainLoop* _loop;
    GFileMonitor* _monitor = nullptr;
    guint _timer = 0;
    bool _done = false;
};

} // namespace

int runNotificationAgent(int argc, const char* const* argv)
{
    setLogProgramName("zumi-agent");
    NSError error;
    auto options = parseNotificationAgentArguments(argc, argv, &error);
    if (!options) {
        logMessage(LogLevel::Error, "%s", error.description.c_str());
        std::fputs(kNotificationAgentUsage, stderr);
        return 2;
    }
    if (options->help) {
        std::fputs(kNotificationAgentUsage, stdout);
        return 0;
    }
    if (options->version) {
        const NSBundle& bundle = NSBundle::mainBundle();
        auto line = bundle.versionLine("zumi-agent");
        if (!line) {
            logMessage(LogLevel::Error, "no version in %s/Info.plist", bundle.resourcePath().c_str());
            return 1;
        }
        std::printf("%s\n", line->c_str());
        return 0;
    }
    std::string folder = LocalNotificationScheduleFile::folderForHome(options->home);
    auto bus = DesktopBus::connectSessionBus(&error);
    if (!bus) {
        logMessage(LogLevel::Warning, "%s; reminders reach the user only in ZUMI's window", error.description.c_str());
        return 1;
    }
    if (options->now) {
        NotificationAgent agent(*options, *bus);
        auto pass = agent.deliverDue(NSDate::dateWithTimeIntervalSince1970(*options->now));
        agent.publishBadge();
        if (pass.applicationDelivers)
            logMessage(LogLevel::Note, "the application is active and delivers itself");
        return pass.serviceFailed ? 1 : 0;
    }
    // One agent for each home; a second one has nothing to do.
    auto running = LocalNotificationLock::tryAcquire(folder, LocalNotificationLock::kAgent);
    if (!running)
        return 0;
    NotificationAgent agent(*options, *bus);
    AgentLoop loop(agent, folder);
    loop.run();
    return 0;
}
