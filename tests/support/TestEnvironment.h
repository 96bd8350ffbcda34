#pragma once

#include "Platform/Foundation/NSRunLoop.h"

// The moment every test starts at: Monday 2025-06-02 00:00:00 UTC
// (09:00 in the pinned time zone, Asia/Seoul).
constexpr NSTimeInterval kTestStartTime = 770515200.0;

// Every test runs on a manual clock that starts at kTestStartTime, with an
// empty run loop. Tests move time with NSRunLoop::mainRunLoop().advance().
void resetTestRunLoop();

// Puts process-wide objects (settings, store manager, overlay windows,
// sessions) back as a new process finds them. The test main's one listener
// runs every registered reset after the run loop's before each test, and
// again once the test's fixture is gone, so no test inherits another's
// singletons. A test program registers what its libraries hold, once, at
// namespace scope:
//     const ProcessReset appSingletons(&resetAppSingletons);
class ProcessReset {
public:
    explicit ProcessReset(void (*reset)());
};

// Runs every registered reset now, for a test that ends the application and
// starts it again in the same process.
void resetProcessSingletons();
