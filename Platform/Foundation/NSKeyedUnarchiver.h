#pragma once

#include "Platform/Foundation/NSCoding.h"
#include "Platform/Foundation/NSData.h"
#include "Platform/Foundation/NSDate.h"
#include "Platform/Foundation/NSError.h"
#include "Platform/Foundation/NSFileManager.h"
#include "Platform/Foundation/NSObject.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Reads keyed archives, binary or XML. Archives come from files, so nothing
// in them is trusted: a malformed archive (not a property list, another
// archiver, a reference past the objects, a reference loop, a value of the
// wrong type) makes the read fail with an NSError, never crash or throw.
class NSKeyedUnarchiver {
public:
    // nullptr when the bytes are not a keyed archive with a root object.
    static std::unique_ptr<NSKeyedUnarchiver> unarchiverForReadingData(const NSData& data, NSError* error = nullptr);

    // The root object as a T (see NSCoding), or nullptr when the archive is
    // malformed, its root is of another class, or any of T's reads failed.
    template <class T>
    static std::shared_ptr<T> unarchiveObjectWithData(const NSData& data, NSError* error = nullptr)
    {
        auto coder = unarchiverForReadingData(data, error);
        if (!coder)
            return nullptr;
        if (coder->rootClassName() != T::kClassName) {
            setError(error, NSCocoaErrorDomain, NSCoderReadCorruptError,
                "the archive holds a " + coder->rootClassName() + ", not a " + T::kClassName);
            return nullptr;
        }
        auto object = T::initWithCoder(*coder);
        if (coder->failed()) {
            if (error)
                *error = *coder->_error;
            return nullptr;
        }
        return object;
    }
    template <class T>
    static std::shared_ptr<T> unarchiveObjectWithFile(const std::string& path, NSError* error = nullptr)
    {
        auto data = NSFileManager::defaultManager().contentsAtPath(path);
        if (!data) {
            setError(error, NSCocoaErrorDomain, NSFileNoSuchFileError, path + ": cannot be read");
            return nullptr;
        }
        return unarchiveObjectWithData<T>(*data, error);
    }

    // A class that nested objects can be read as: its name, and how an
    // instance reads itself from the coder (whose keys are then the
    // object's own).
    struct Class {
        std::string name;
        std::function<std::shared_ptr<NSObject>(NSKeyedUnarchiver&)> initWithCoder;
    };
    // T provides kClassName and a static initWithCoder (see NSCoding).
    template <class T>
    static Class classOf()
    {
        return { T::kClassName, [](NSKeyedUnarchiver& coder) -> std::shared_ptr<NSObject> { return T::initWithCoder(coder); } };
    }
    // Objects archived as `archivedName` are read as `readAs` from now on,
    // whatever class the reader expects of them.
    void setClassForClassName(Class readAs, const std::string& archivedName);

    // The object the root refers to under the key, as a T: read by the class
    // its archived class name is mapped to, else by T when it was archived
    // as a T. nullptr for a missing key or "$null"; nullptr, failing the
    // whole read, for an object of another class, one that refers back to
    // an object it is part of, or one whose own reads failed. An object
    // referred to twice is read once and shared.
    template <class T>
    std::shared_ptr<T> decodeObjectOfClassForKey(const std::string& key)
    {
        auto object = decodeObjectForKey(key, classOf<T>());
        auto typed = std::dynamic_pointer_cast<T>(object);
        if (object && !typed)
            fail(key, std::string("the object read is not a ") + T::kClassName);
        return failed() ? nullptr : typed;
    }
    // The root object the same way, the class mapping applied to it too.
    template <class T>
    std::shared_ptr<T> decodeRootObjectOfClass()
    {
        auto object = decodeObject(_root, kRootKey, classOf<T>());
        auto typed = std::dynamic_pointer_cast<T>(object);
        if (object && !typed)
            fail(kRootKey, std::string("the object read is not a ") + T::kClassName);
        return failed() ? nullptr : typed;
    }

    // Reads of the root object's keys. A missing key reads as 0, NO or
    // nullopt; so does a "$null" object. A value of the wrong type reads the
    // same and marks the whole read as failed.
    bool containsValueForKey(const std::string& key) const;
    std::int32_t decodeInt32ForKey(const std::string& key);
    bool decodeBoolForKey(const std::string& key);
    // Integers read as doubles too.
    double decodeDoubleForKey(const std::string& key);
    // T is std::string, NSDate or NSBoolDictionary.
    template <class T>
    std::optional<T> decodeObjectForKey(const std::string& key);

    bool failed() const { return _error.has_value(); }
    const std::optional<NSError>& error() const { return _error; }

private:
    friend class NSKeyedUnarchiverTestAccess;
    // The class the archive names for its root object.
    const std::string& rootClassName() const { return _rootClassName; }

    static constexpr const char* kRootKey = "root";
    NSKeyedUnarchiver() = default;
    std::shared_ptr<NSObject> decodeObjectForKey(const std::string& key, const Class& expected);
    std::shared_ptr<NSObject> decodeObject(void* object, const std::string& key, const Class& expected);
    void* valueForKey(const std::string& key) const;
    // The object a reference names, or nullptr ("$null", or a bad reference,
    // which also fails the read).
    void* objectFor(void* reference, const std::string& key);
    void* objectForKey(const std::string& key);
    // The "$classname" of an archived object's class, or "" when it has none.
    std::string classNameOf(void* object) const;
    void fail(const std::string& key, const std::string& problem);

    std::shared_ptr<void> _archive;
    void* _objects = nullptr;
    void* _root = nullptr;
    // The object whose keys are read now, and the objects being read, the
    // outermost first.
    void* _current = nullptr;
    std::vector<void*> _decoding;
    std::map<std::string, Class> _classes;
    std::map<void*, std::shared_ptr<NSObject>> _decoded;
    std::string _rootClassName;
    std::optional<NSError> _error;
};

template <>
std::optional<std::string> NSKeyedUnarchiver::decodeObjectForKey<std::string>(const std::string& key);
template <>
std::optional<NSDate> NSKeyedUnarchiver::decodeObjectForKey<NSDate>(const std::string& key);
template <>
std::optional<NSBoolDictionary> NSKeyedUnarchiver::decodeObjectForKey<NSBoolDictionary>(const std::string& key);
