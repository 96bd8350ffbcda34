#pragma once

#include <string>

// Why a request of the cloud-storage client failed. `code` is the HTTP
// status of the service's reply (404 when the path does not exist, 409 for
// another refusal of the path, 401 when the account's authorisation is gone,
// 500, ...); a request that got no usable reply carries a negative code, the
// platform's NSURLError... value (NSURLErrorNetworkConnectionLost,
// NSURLErrorCannotParseResponse, NSURLErrorCannotOpenFile, ...).
struct DBError {
    int code = 0;
    std::string message;
};
