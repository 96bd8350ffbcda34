#pragma once

#include "Platform/Foundation/NSError.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string_view>

// JSON read from bytes, as the platform's reader gives it: the value, or an
// error for bytes that are not UTF-8 JSON. The value is nlohmann's, read
// without exceptions.
using NSJSONValue = nlohmann::json;

class NSJSONSerialization {
public:
    static std::optional<NSJSONValue> JSONObjectWithData(std::string_view data, NSError* error = nullptr);
};
