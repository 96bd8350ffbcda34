#include "support/LocalMapService.h"
#include "support/TestEnvironment.h"

namespace {

// The application's own singletons register their resets where they are
// made; what the tests add is a map without the desktop's position source.
const ProcessReset mapServices(&resetMapServices);

} // namespace
