/*
 * Builds a keyed archive as a libplist tree. Every object, string, boolean in a dictionary and
 * class description is appended to one "$objects" array and referred to by its index as a UID.
 * objectReference points _current at an object's new dictionary while the object's encodeWithCoder
 * calls the encode methods, which write into it. Strings, booleans, classes and objects are looked
 * up in maps first, so a repeat yields the existing index. archivedDataWithRootObject runs this on
 * a fresh archiver and wraps the array in the top-level dictionary.
 */
#include "Platform/Foundation/NSKeyedArchiver.h"

#include "Platform/Foundation/NSFileManager.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/KeyedArchiveFormat.h"

NSKeyedArchiver::NSKeyedArchiver() : _objects(plist_new_array())
{
    // Slot 0 is "$null", so UID 0 means nil and the first real entry gets index 1.
    plist_array_append_item(_objects, plist_new_string(keyedarchive::kNull));
}

NSKeyedArchiver::~NSKeyedArchiver()
{
    plist_free(_objects);
}

std::uint64_t NSKeyedArchiver::append(void* node)
{
    plist_array_append_item(_objects, node);
    return plist_array_get_size(_objects) - 1;
}

void NSKeyedArchiver::set(const std::string& key, void* node)
{
    plist_dict_set_item(_current, keyedarchive::escapedKey(key).c_str(), node);
}

std::uint64_t NSKeyedArchiver::stringReference(const std::string& value)
{
    // An equal string encoded again, under any key or object, reuses the first entry's UID.
    auto [it, inserted] = _strings.try_emplace(value, 0);
    if (inserted)
        it->second = append(plist_new_string(value.c_str()));
    return it->second;
}

std::uint64_t NSKeyedArchiver::boolReference(bool value)
{
    auto [it, inserted] = _booleans.try_emplace(value, 0);
    if (inserted)
        it->second = append(plist_new_bool(value));
    return it->second;
}

std::uint64_t NSKeyedArchiver::classReference(const std::vector<std::string>& classes)
{
    // The map is keyed by the first, most derived name only. A later chain with the same first
    // name reuses the first description.
    auto [it, inserted] = _classes.try_emplace(classes.front(), 0);
    if (inserted) {
        plist_t description = plist_new_dict();
        plist_t chain = plist_new_array();
        for (const auto& name : classes)
            plist_array_append_item(chain, plist_new_string(name.c_str()));
        plist_dict_set_item(description, keyedarchive::kClasses, chain);
        plist_dict_set_item(description, keyedarchive::kClassName, plist_new_string(classes.front().c_str()));
        it->second = append(description);
    }
    return it->second;
}

// A negative value such as -1 is stored as 0xFFFFFFFFFFFFFFFF. The unarchiver's signed reading
// turns it back into -1.
void NSKeyedArchiver::encodeInt32ForKey(std::int32_t value, const std::string& key)
{
    // Negative values go in as 64-bit two's complement, as the platform writes them.
    set(key, plist_new_uint(static_cast<std::uint64_t>(static_cast<std::int64_t>(value))));
}

void NSKeyedArchiver::encodeBoolForKey(bool value, const std::string& key)
{
    set(key, plist_new_bool(value));
}

void NSKeyedArchiver::encodeDoubleForKey(double value, const std::string& key)
{
    set(key, plist_new_real(value));
}

std::uint64_t NSKeyedArchiver::objectReference(const NSCoding& object)
{
    // The object's address is the key, so an object met again in this archive gets its existing
    // UID instead of a second copy.
    auto found = _encoded.find(&object);
    if (found != _encoded.end())
        return found->second;
    auto classes = object.classHierarchyForCoder();
    if (classes.empty()) {
        // _failed makes archivedDataWithRootObject return nullopt. The 0 returned meanwhile is
        // "$null".
        _failed = true;
        return 0;
    }
    // The object takes its slot before its contents, as the platform
    // numbers objects in the order it starts encoding them.
    plist_t entry = plist_new_dict();
    std::uint64_t reference = append(entry);
    _encoded[&object] = reference;
    // Saving and restoring _current lets nested objectReference calls write into their own
    // dictionaries and then resume the outer one. For a root that encodes one string "a", the root
    // takes 1, "a" takes 2 and the root's class description takes 3.
    void* outer = _current;
    _current = entry;
    object.encodeWithCoder(*this);
    _current = outer;
    // The class is looked up after the contents, so a new description lands after every entry the
    // object's encoding added.
    plist_dict_set_item(entry, keyedarchive::kClass, plist_new_uid(classReference(classes)));
    return reference;
}

void NSKeyedArchiver::encodeObjectForKey(const NSCoding& object, const std::string& key)
{
    set(key, plist_new_uid(objectReference(object)));
}

void NSKeyedArchiver::encodeObjectForKey(const std::optional<std::string>& value, const std::string& key)
{
    set(key, plist_new_uid(value ? stringReference(*value) : 0));
}

void NSKeyedArchiver::encodeObjectForKey(const char* value, const std::string& key)
{
    encodeObjectForKey(value ? std::optional<std::string>(value) : std::nullopt, key);
}

void NSKeyedArchiver::encodeObjectForKey(const std::optional<NSDate>& value, const std::string& key)
{
    if (!value) {
        set(key, plist_new_uid(0));
        return;
    }
    plist_t object = plist_new_dict();
    std::uint64_t reference = append(object);
    // Dates are not deduplicated; each one gets its own entry.
    plist_dict_set_item(object, keyedarchive::kTime, plist_new_real(value->timeIntervalSinceReferenceDate()));
    plist_dict_set_item(object, keyedarchive::kClass, plist_new_uid(classReference({"NSDate", "NSObject"})));
    set(key, plist_new_uid(reference));
}

void NSKeyedArchiver::encodeObjectForKey(const std::optional<NSBoolDictionary>& value, const std::string& key)
{
    if (!value) {
        set(key, plist_new_uid(0));
        return;
    }
    // The dictionary takes its slot before its contents, as the platform
    // numbers objects in the order it starts encoding them.
    plist_t object = plist_new_dict();
    std::uint64_t reference = append(object);
    plist_t keys = plist_new_array();
    plist_t objects = plist_new_array();
    // Keys and values sit in two parallel arrays, position i of one matching position i of the
    // other. All values share the two deduplicated boolean entries.
    for (const auto& [name, flag] : *value) {
        plist_array_append_item(keys, plist_new_uid(stringReference(name)));
        plist_array_append_item(objects, plist_new_uid(boolReference(flag)));
    }
    plist_dict_set_item(object, keyedarchive::kKeys, keys);
    plist_dict_set_item(object, keyedarchive::kObjectsOfDictionary, objects);
    plist_dict_set_item(object, keyedarchive::kClass,
        plist_new_uid(classReference({"NSMutableDictionary", "NSDictionary", "NSObject"})));
    set(key, plist_new_uid(reference));
}

std::optional<NSData> NSKeyedArchiver::archivedDataWithRootObject(const NSCoding& root, NSPropertyListFormat format)
{
    NSKeyedArchiver archiver;
    std::uint64_t rootReference = archiver.objectReference(root);
    if (archiver._failed)
        return std::nullopt;

    plistio::Node archive(plist_new_dict());
    plist_t top = plist_new_dict();
    plist_dict_set_item(top, keyedarchive::kRoot, plist_new_uid(rootReference));
    plist_dict_set_item(archive.get(), keyedarchive::kVersionKey, plist_new_uint(keyedarchive::kVersion));
    plist_dict_set_item(archive.get(), keyedarchive::kArchiverKey, plist_new_string(keyedarchive::kArchiver));
    plist_dict_set_item(archive.get(), keyedarchive::kTop, top);
    plist_dict_set_item(archive.get(), keyedarchive::kObjects, archiver._objects);
    // Once set in the archive dictionary, the array belongs to that tree. The fresh array gives
    // the destructor's plist_free one of its own to free.
    archiver._objects = plist_new_array(); // now owned by the archive
    return plistio::serialize(archive.get(), format);
}

bool NSKeyedArchiver::archiveRootObject(const NSCoding& root, const std::string& path, NSError* error)
{
    auto data = archivedDataWithRootObject(root);
    if (!data) {
        setError(error, NSCocoaErrorDomain, NSFileWriteUnknownError, "the object could not be archived");
        return false;
    }
    // A failure to archive is reported as NSFileWriteUnknownError before anything is written.
    return NSFileManager::defaultManager().writeData(*data, path, true, error);
}
