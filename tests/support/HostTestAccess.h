#pragma once

// What the tests read of the desktop host's objects and the program never
// asks (see FoundationTestAccess.h).

#include "Platform/Host/SingleInstance.h"

namespace SingleInstance {

class ListenerTestAccess {
public:
    static unsigned taken(const Listener& listener) { return listener.taken(); }
    static unsigned refused(const Listener& listener) { return listener.refused(); }
};

} // namespace SingleInstance
