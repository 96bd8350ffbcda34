/*
 * Reads keyed archives by walking the libplist tree. unarchiverForReadingData checks the top-level
 * layout and finds the root. The decode methods then read keys from _current, the dictionary of
 * the object being read. decodeObject points _current at a nested object, pushes it on _decoding
 * and calls its reader's initWithCoder, whose decode calls then read that object's keys. Every
 * problem goes through fail, which keeps only the first error. Once it has failed, object reads
 * return nullptr, and objects read successfully are cached in _decoded by their node.
 */
#include "Platform/Foundation/NSKeyedUnarchiver.h"

#include "Platform/Foundation/KeyedArchiveFormat.h"
#include "Platform/Foundation/PropertyList.h"

#include <algorithm>
#include <climits>

namespace {

using namespace keyedarchive;

bool isDictionaryClass(const std::string& name)
{
    return name == "NSDictionary" || name == "NSMutableDictionary";
}

} // namespace

std::unique_ptr<NSKeyedUnarchiver> NSKeyedUnarchiver::unarchiverForReadingData(const NSData& data, NSError* error)
{
    // Each check below returns through this, so the error says which part of the layout was wrong.
    auto corrupt = [&](const std::string& problem) {
        setError(error, NSCocoaErrorDomain, NSCoderReadCorruptError, "not a keyed archive: " + problem);
        return nullptr;
    };
    plistio::Node root = plistio::parse(data, error);
    if (!root)
        return corrupt("not a property list");
    plist_t archive = root.get();
    if (!plistio::isType(archive, PLIST_DICT))
        return corrupt("the property list is not a dictionary");
    if (plistio::stringValue(plist_dict_get_item(archive, kArchiverKey)) != kArchiver)
        return corrupt("\"$archiver\" is not NSKeyedArchiver");
    if (!plistio::integerValue(plist_dict_get_item(archive, kVersionKey)))
        return corrupt("\"$version\" is missing");
    plist_t objects = plist_dict_get_item(archive, kObjects);
    // At least two entries are needed: "$null" at 0 and something the root can refer to.
    if (!plistio::isType(objects, PLIST_ARRAY) || plist_array_get_size(objects) < 2
        || plistio::stringValue(plist_array_get_item(objects, 0)) != kNull)
        return corrupt("\"$objects\" does not start with \"$null\"");
    plist_t top = plist_dict_get_item(archive, kTop);
    auto rootIndex = plistio::isType(top, PLIST_DICT) ? plistio::uidValue(plist_dict_get_item(top, kRoot)) : std::nullopt;
    // UID 0 is "$null", so a root of 0 or one past the array's end names no object.
    if (!rootIndex || *rootIndex == 0 || *rootIndex >= plist_array_get_size(objects))
        return corrupt("\"$top\" has no root reference");

    std::unique_ptr<NSKeyedUnarchiver> coder(new NSKeyedUnarchiver);
    coder->_objects = objects;
    coder->_root = plist_array_get_item(objects, std::uint32_t(*rootIndex));
    coder->_current = coder->_root;
    coder->_rootClassName = coder->classNameOf(coder->_root);
    if (coder->_rootClassName.empty())
        return corrupt("the root object has no class");
    // The parsed tree moves into a shared_ptr with plistio's deleter. _objects, _root and _current
    // all point into it, so they stay valid as long as the coder lives.
    coder->_archive = std::shared_ptr<void>(root.release(), plistio::NodeDeleter());
    return coder;
}

void NSKeyedUnarchiver::fail(const std::string& key, const std::string& problem)
{
    // Later failures, often caused by the first, do not replace the first error.
    if (!_error)
        _error = NSError{NSCocoaErrorDomain, NSCoderReadCorruptError, "keyed archive, key \"" + key + "\": " + problem};
}

void* NSKeyedUnarchiver::valueForKey(const std::string& key) const
{
    // Keys go through the same escapedKey the archiver applies, so callers look them up by their
    // plain names.
    return plist_dict_get_item(_current, escapedKey(key).c_str());
}

bool NSKeyedUnarchiver::containsValueForKey(const std::string& key) const
{
    return valueForKey(key) != nullptr;
}

void* NSKeyedUnarchiver::objectFor(void* reference, const std::string& key)
{
    auto index = plistio::uidValue(reference);
    if (!index) {
        fail(key, "not an object reference");
        return nullptr;
    }
    if (*index >= plist_array_get_size(_objects)) {
        fail(key, "reference past the archived objects");
        return nullptr;
    }
    // Index 0 is "$null": nil, not an error.
    if (*index == 0)
        return nullptr;
    plist_t object = plist_array_get_item(_objects, std::uint32_t(*index));
    // An object that refers back to the root, or to an object it is part
    // of, would send the reader round in circles.
    if (object == _root || std::find(_decoding.begin(), _decoding.end(), object) != _decoding.end()) {
        fail(key, "reference loop back to an object being read");
        return nullptr;
    }
    return object;
}

void* NSKeyedUnarchiver::objectForKey(const std::string& key)
{
    plist_t value = valueForKey(key);
    return value ? objectFor(value, key) : nullptr;
}

std::string NSKeyedUnarchiver::classNameOf(void* object) const
{
    if (!plistio::isType(object, PLIST_DICT))
        return "";
    auto index = plistio::uidValue(plist_dict_get_item(object, kClass));
    // The class reference must be a real entry: not "$null", inside the array, not the object
    // itself, and a dictionary whose "$classname" is a string.
    if (!index || *index == 0 || *index >= plist_array_get_size(_objects))
        return "";
    plist_t description = plist_array_get_item(_objects, std::uint32_t(*index));
    if (description == object || !plistio::isType(description, PLIST_DICT))
        return "";
    return plistio::stringValue(plist_dict_get_item(description, kClassName)).value_or("");
}

std::int32_t NSKeyedUnarchiver::decodeInt32ForKey(const std::string& key)
{
    plist_t value = valueForKey(key);
    if (!value)
        return 0;
    auto number = plistio::integerValue(value);
    if (!number) {
        fail(key, "not an integer");
        return 0;
    }
    // Reinterpreting the stored 64-bit value as signed brings 0xFFFFFFFFFFFFFFFF back to -1.
    // 4294967296 stays positive and fails the range check.
    auto signedValue = static_cast<std::int64_t>(*number);
    if (signedValue < INT32_MIN || signedValue > INT32_MAX) {
        fail(key, "integer out of the 32-bit range");
        return 0;
    }
    return static_cast<std::int32_t>(signedValue);
}

bool NSKeyedUnarchiver::decodeBoolForKey(const std::string& key)
{
    plist_t value = valueForKey(key);
    if (!value)
        return false;
    if (auto flag = plistio::boolValue(value))
        return *flag;
    // Some writers store booleans as the integers 0 and 1.
    if (auto number = plistio::integerValue(value))
        return *number != 0;
    fail(key, "not a boolean");
    return false;
}

double NSKeyedUnarchiver::decodeDoubleForKey(const std::string& key)
{
    plist_t value = valueForKey(key);
    if (!value)
        return 0;
    if (auto number = plistio::realValue(value))
        return *number;
    if (auto number = plistio::integerValue(value))
        return double(static_cast<std::int64_t>(*number));
    fail(key, "not a number");
    return 0;
}

void NSKeyedUnarchiver::setClassForClassName(Class readAs, const std::string& archivedName)
{
    _classes[archivedName] = std::move(readAs);
}

std::shared_ptr<NSObject> NSKeyedUnarchiver::decodeObjectForKey(const std::string& key, const Class& expected)
{
    plist_t object = objectForKey(key);
    return object ? decodeObject(object, key, expected) : nullptr;
}

// Takes a node that is already resolved. The root comes here directly, since objectFor would
// reject it as a loop.
std::shared_ptr<NSObject> NSKeyedUnarchiver::decodeObject(void* object, const std::string& key, const Class& expected)
{
    // After any failure nothing more is read, so one bad value stops the rest of the object graph.
    if (failed())
        return nullptr;
    // A node read before returns the same shared instance, so an object referred to twice becomes
    // one object.
    if (auto found = _decoded.find(object); found != _decoded.end())
        return found->second;
    std::string className = classNameOf(object);
    auto mapped = _classes.find(className);
    const Class* reader = mapped != _classes.end() ? &mapped->second : nullptr;
    // A registered mapping wins over the expected class. Without one, the archived class name must
    // equal the expected name exactly.
    if (!reader && className == expected.name)
        reader = &expected;
    if (!reader) {
        fail(key, "an object of class \"" + className + "\", not a " + expected.name);
        return nullptr;
    }
    // _current and _decoding are restored after initWithCoder so the caller goes on reading its
    // own keys.
    void* outer = _current;
    _current = object;
    _decoding.push_back(object);
    auto result = reader->initWithCoder(*this);
    _decoding.pop_back();
    _current = outer;
    // Failed reads are never cached. A nullptr from initWithCoder gives no object even though no
    // error is set.
    if (failed() || !result)
        return nullptr;
    _decoded[object] = result;
    return result;
}

template <>
std::optional<std::string> NSKeyedUnarchiver::decodeObjectForKey<std::string>(const std::string& key)
{
    plist_t object = objectForKey(key);
    if (!object)
        return std::nullopt;
    // A plain string entry.
    if (auto text = plistio::stringValue(object))
        return text;
    // A mutable string is archived as an object of its own.
    std::string className = classNameOf(object);
    if (className == "NSString" || className == "NSMutableString")
        if (auto text = plistio::stringValue(plist_dict_get_item(object, kString)))
            return text;
    fail(key, "not a string");
    return std::nullopt;
}

template <>
std::optional<NSDate> NSKeyedUnarchiver::decodeObjectForKey<NSDate>(const std::string& key)
{
    plist_t object = objectForKey(key);
    if (!object)
        return std::nullopt;
    if (classNameOf(object) == "NSDate") {
        plist_t time = plist_dict_get_item(object, kTime);
        // The time may be stored as a real or as an integer number of seconds.
        if (auto seconds = plistio::realValue(time))
            return NSDate(*seconds);
        if (auto seconds = plistio::integerValue(time))
            return NSDate(double(static_cast<std::int64_t>(*seconds)));
    }
    fail(key, "not a date");
    return std::nullopt;
}

template <>
std::optional<NSBoolDictionary> NSKeyedUnarchiver::decodeObjectForKey<NSBoolDictionary>(const std::string& key)
{
    plist_t object = objectForKey(key);
    if (!object)
        return std::nullopt;
    plist_t keys = plist_dict_get_item(object, kKeys);
    plist_t objects = plist_dict_get_item(object, kObjectsOfDictionary);
    // Both arrays must be the same length because key i pairs with value i.
    if (!isDictionaryClass(classNameOf(object)) || !plistio::isType(keys, PLIST_ARRAY)
        || !plistio::isType(objects, PLIST_ARRAY) || plist_array_get_size(keys) != plist_array_get_size(objects)) {
        fail(key, "not a dictionary");
        return std::nullopt;
    }
    NSBoolDictionary result;
    for (std::uint32_t i = 0; i < plist_array_get_size(keys); ++i) {
        // Entries are resolved through objectFor, so a bad reference or a loop fails the read.
        plist_t entryKey = objectFor(plist_array_get_item(keys, i), key);
        plist_t entryValue = objectFor(plist_array_get_item(objects, i), key);
        auto name = plistio::stringValue(entryKey);
        std::optional<bool> flag = plistio::boolValue(entryValue);
        if (!flag)
            if (auto number = plistio::integerValue(entryValue))
                flag = *number != 0;
        if (!name || !flag) {
            fail(key, "an entry is not a string key with a boolean value");
            return std::nullopt;
        }
        // A key that appears twice keeps its last value.
        result[*name] = *flag;
    }
    return result;
}
