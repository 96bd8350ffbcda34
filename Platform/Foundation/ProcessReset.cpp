#include "Platform/Foundation/ProcessReset.h"

#include <vector>

namespace {

// Filled while the program's static objects are made, before main.
std::vector<void (*)()>& registeredResets()
{
    static auto* resets = new std::vector<void (*)()>;
    return *resets;
}

} // namespace

ProcessReset::ProcessReset(void (*reset)()) { registeredResets().push_back(reset); }

void ProcessReset::resetAll()
{
    for (auto reset : registeredResets())
        reset();
}
