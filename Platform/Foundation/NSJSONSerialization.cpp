/*
 * Parses bytes as JSON with exceptions off, turning a discarded result into
 * NSPropertyListReadCorruptError and nullopt.
 */
#include "Platform/Foundation/NSJSONSerialization.h"

std::optional<NSJSONValue> NSJSONSerialization::JSONObjectWithData(std::string_view data, NSError* error)
{
    NSJSONValue value = NSJSONValue::parse(data, nullptr, false);
    if (value.is_discarded()) {
        setError(error, NSCocoaErrorDomain, NSPropertyListReadCorruptError, "The data is not valid JSON");
        return std::nullopt;
    }
    return value;
}
