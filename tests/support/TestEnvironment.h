#pragma once

#include "Platform/Foundation/NSRunLoop.h"
#include "Platform/Foundation/ProcessReset.h"

// The moment every test starts at: Monday 2025-06-02 00:00:00 UTC
// (09:00 in the pinned time zone, Asia/Seoul).
constexpr NSTimeInterval kTestStartTime = 770515200.0;

// Every test runs on a manual clock that starts at kTestStartTime, with an
// empty run loop. Tests move time with NSRunLoop::mainRunLoop().advance().
void resetTestRunLoop();

// Process-wide objects (settings, store manager, overlay windows, sessions)
// register their own reset where they are made (ProcessReset); the test
// main's one listener runs every registered reset after the run loop's
// before each test, and again once the test's fixture is gone, so no test
// inherits another's singletons. State that only the tests' own support
// keeps registers the same way, in the test support.

// Runs every registered reset now, for a test that ends the application and
// starts it again in the same process.
void resetProcessSingletons();
