// The cloud-storage service's JSON replies: file and folder metadata (also
// as the download's result header and inside a deletion's reply) and the
// errors of refused requests.

#include "FuzzTarget.h"

#include "Platform/Cloud/DBRestClient.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string body = fuzz::text(data, size);
    if (auto metadata = DBMetadataFromReply(body))
        DBLowercasePath(metadata->path);
    for (int status : { 400, 401, 409, 429, 500 })
        DBErrorFromReply(status, body);
    return 0;
}
