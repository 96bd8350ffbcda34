#pragma once

#include <map>
#include <string>
#include <vector>

class NSKeyedArchiver;

// A mutable dictionary of NSNumber booleans, the one collection the
// application archives.
using NSBoolDictionary = std::map<std::string, bool>;

// An object that writes itself into a keyed archive. Reading goes the other
// way round: a class T that can be read back provides
//     static constexpr const char* kClassName;
//     static std::shared_ptr<T> initWithCoder(NSKeyedUnarchiver& coder);
// and NSKeyedUnarchiver::unarchiveObjectWithData<T> calls it.
class NSCoding {
public:
    virtual ~NSCoding() = default;
    // The archive's "$classes" of the object: its class first, then its
    // superclasses up to NSObject.
    virtual std::vector<std::string> classHierarchyForCoder() const = 0;
    virtual void encodeWithCoder(NSKeyedArchiver& coder) const = 0;
};
