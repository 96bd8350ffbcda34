// The notification schedule file (Library/Notifications/schedule.json),
// which the application and the agent both read, and a notification handed
// to the application as a launch argument.

#include "FuzzTarget.h"

#include "Platform/NotificationSchedule/LocalNotificationSchedule.h"
#include "Platform/UIKit/UILocalNotification.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string bytes = fuzz::text(data, size);
    LocalNotificationScheduleFile file(fuzz::scratchFolder());
    if (fuzz::writeScratchFile(file.path(), data, size)) {
        auto read = file.read();
        for (auto& scheduled : read.schedule.notifications)
            UILocalNotification::notificationWithFields(scheduled.fields);
    }
    NSError error;
    UILocalNotification::notificationWithLaunchArgument(bytes, &error);
    return 0;
}
