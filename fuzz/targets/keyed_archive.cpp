// The settings reader: Documents/configureInfo.plist, a keyed archive of
// the settings object, as the person's files (or a restored copy) hold it.

#include "FuzzTarget.h"

#include "Classes/Core/ConfigureInfo.h"
#include "Platform/Foundation/NSKeyedArchiver.h"
#include "Platform/Foundation/NSKeyedUnarchiver.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    NSData bytes(data, data + size);
    NSError error;
    if (auto info = NSKeyedUnarchiver::unarchiveObjectWithData<ConfigureInfo>(bytes, &error)) {
        // Written back as the application does after reading it.
        NSKeyedArchiver::archivedDataWithRootObject(*info);
    }
    return 0;
}
