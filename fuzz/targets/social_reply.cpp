// The social network's replies: the friendship lookup and creation (JSON)
// the follow page reads its check marks from, a refused post's reasons, and
// the form-encoded token replies of the sign-in.

#include "FuzzTarget.h"

#include "Classes/Settings/FollowTheTeamViewController.h"
#include "Platform/Foundation/NSURLComponents.h"
#include "Platform/Social/SLComposeViewController.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string body = fuzz::text(data, size);
    FollowTheTeamViewController::followStatesOf(body);
    FollowTheTeamViewController::followChangeOf(body);
    SLComposeViewController::errorMessageOfReply(body);
    auto fields = NSURLComponents::queryItems(body);
    for (const char* name : { "oauth_token", "oauth_token_secret", "screen_name", "user_id" })
        NSURLComponents::valueForItem(fields, name);
    return 0;
}
