// The cloud-storage service's JSON replies: file and folder metadata (also
// as the download's result header and inside a deletion's reply), the
// errors of refused requests, and the token service's grants.

#include "FuzzTarget.h"

#include "Platform/Cloud/DBRestClient.h"
#include "Platform/Cloud/DBSession.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string body = fuzz::text(data, size);
    if (auto metadata = DBMetadataFromReply(body))
        DBLowercasePath(metadata->path);
    for (int status : { 400, 401, 409, 429, 500 })
        DBErrorFromReply(status, body);
    DBSession::tokensFromReply(body, std::nullopt, 0);
    DBSession::tokensFromReply(body, DBSession::Tokens { "access", "refresh", "dbid:1", 1 }, 1e9);
    return 0;
}
