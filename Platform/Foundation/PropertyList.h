#pragma once

// The one place libplist is wrapped. Property lists come in as bytes from
// files the user can touch, so every read here is checked: a bad list is an
// error value, never a crash.

#include "Platform/Foundation/NSData.h"
#include "Platform/Foundation/NSError.h"
#include "Platform/Foundation/NSPropertyList.h"

#include <plist/plist.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace plistio {

struct NodeDeleter {
    void operator()(plist_t node) const { plist_free(node); }
};
// An owned root node.
using Node = std::unique_ptr<void, NodeDeleter>;

// Binary or XML, told apart by the bytes. Larger inputs than any settings or
// info file could be are refused before parsing.
Node parse(const NSData& bytes, NSError* error);
std::optional<NSData> serialize(plist_t root, NSPropertyListFormat format);

// Typed reads of a node that may be null or of another type.
std::optional<std::string> stringValue(plist_t node);
std::optional<std::uint64_t> integerValue(plist_t node);
std::optional<bool> boolValue(plist_t node);
std::optional<double> realValue(plist_t node);
// A keyed-archive reference: a UID node, or the {"CF$UID": n} dictionary
// that XML archives spell it as.
std::optional<std::uint64_t> uidValue(plist_t node);

inline bool isType(plist_t node, plist_type type)
{
    return node && plist_get_node_type(node) == type;
}

// Visits the node and everything inside it, without recursion, until
// `visit` answers false (then false). The tree of a parsed list is bounded
// in depth and size by parse.
bool visitAll(plist_t root, const std::function<bool(plist_t)>& visit);

} // namespace plistio
