#pragma once

#include "Platform/Foundation/NSRunLoop.h"

// The moment every test starts at: Monday 2025-06-02 00:00:00 UTC
// (09:00 in the pinned time zone, Asia/Seoul).
constexpr NSTimeInterval kTestStartTime = 770515200.0;

// Every test runs on a manual clock that starts at kTestStartTime, with an
// empty run loop. Tests move time with NSRunLoop::mainRunLoop().advance().
void resetTestRunLoop();
