#pragma once

#include <string>

class NSProcessInfo {
public:
    static NSProcessInfo& processInfo();

    // A string no other call, in this process or any other, returns: a random
    // UUID followed by the process id and a per-process counter, upper-case
    // hexadecimal. Safe from any thread.
    std::string globallyUniqueString();

private:
    int processIdentifier() const;

    NSProcessInfo() = default;
};
