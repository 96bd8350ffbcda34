// The desktop program: the application's delegate in a real window.

#include "Classes/Core/CoreObjectMgr.h"
#include "Classes/ZUMIAppDelegate.h"
#include "Platform/Foundation/OwnerOnly.h"
#include "Platform/Host/DesktopApplication.h"

int main(int argc, char** argv)
{
    // Before anything is opened: the person's files are theirs alone.
    restrictNewFilesToOwner();
    // The window simply vanishes when a store error ends the program: the
    // desktop shows the reason first.
    setFatalStoreErrorPresenter([](const std::string& reason) {
        showFatalErrorMessage("ZUMI", "The task store cannot be used, so ZUMI has to close.\n\n" + reason);
    });
    return runDesktopApplication(argc, argv, [] { return ZUMIAppDelegate::make(); });
}
