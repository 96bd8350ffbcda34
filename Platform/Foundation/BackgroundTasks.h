#pragma once

#include <cstddef>
#include <functional>

// Work that runs off the main thread: the copy of the store a backup
// uploads, the export of a voice memo, the wait for a child process, a block
// sent to a global dispatch queue. Each task runs on a thread of its own that
// is always joined, never detached: the program drains the tasks before it
// exits and the tests drain them after each test, so no task outlives what it
// works on or reaches into the next test. A task hands its result to the main
// thread through the main queue; it never touches the screens itself.
namespace BackgroundTasks {

// Starts `task` on a thread of its own.
void start(std::function<void()> task);

// Waits up to `seconds` (real time) for every task started so far to end and
// joins their threads. False when some are still running after that: they
// keep running and a later drain joins them.
bool drain(double seconds);

// How many tasks are running now.
std::size_t running();

} // namespace BackgroundTasks
