// The desktop program: the application's delegate in a real window.

#include "Classes/ZUMIAppDelegate.h"
#include "Platform/Host/DesktopHost.h"

int main(int argc, char** argv)
{
    return runDesktopApplication(argc, argv, [] { return ZUMIAppDelegate::make(); });
}
