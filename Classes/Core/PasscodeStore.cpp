#include "Classes/Core/PasscodeStore.h"

#include "Platform/Security/Keychain.h"

namespace PasscodeStore {

Reading read()
{
    NSError error;
    auto value = Keychain::passwordForService(kService, kAccount, &error);
    if (value)
        return value->empty() ? Reading {} : Reading { State::On, *value };
    if (error.code == Keychain::kItemNotFound)
        return {};
    return { State::Unreadable, {} };
}

bool store(const std::string& passcode) { return Keychain::setPassword(passcode, kService, kAccount); }

} // namespace PasscodeStore
