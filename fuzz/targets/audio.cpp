// Voice memos as they arrive with a restored backup or a shared store:
// whatever the audio decoder accepts (CAF, M4A, ...), decoded whole.

#include "FuzzTarget.h"

#include "Platform/AVFoundation/AudioCodec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    NSError error;
    AudioCodec::decode(data, size, &error);
    return 0;
}
