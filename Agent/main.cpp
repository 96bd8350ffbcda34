// The notification agent: delivers the application's reminders while its
// window is closed or not active.

#include "Agent/NotificationAgent.h"

int main(int argc, char** argv) { return runNotificationAgent(argc, argv); }
