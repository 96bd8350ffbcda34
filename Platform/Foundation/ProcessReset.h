#pragma once

// Puts process-wide state (a shared instance, a memo, a setting of a
// platform stand-in) back as a new process finds it. Each such state
// registers its reset once, at namespace scope in the file that makes it:
//     const ProcessReset sharedSettings(&Settings::resetShared);
// so none can be forgotten. The tests put every registered state back
// around each test (with the run loop's own reset); the program never does.
class ProcessReset {
public:
    explicit ProcessReset(void (*reset)());

    // Runs every registered reset, in the order they were registered.
    static void resetAll();
};
