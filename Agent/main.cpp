// The notification agent: delivers the application's reminders while its
// window is closed or not active.

#include "Agent/NotificationAgent.h"
#include "Platform/Foundation/OwnerOnly.h"

int main(int argc, char** argv)
{
    // Before anything is opened: the schedule and what it hands over hold
    // the person's texts.
    restrictNewFilesToOwner();
    return runNotificationAgent(argc, argv);
}
