/*
 * Gives any object a string-keyed map of std::any values. The map is held through a shared_ptr in
 * the object's single associated-object slot, keyed by the address of kAssociativeDictionaryKey.
 */
#include "Classes/Core/CCFoundation.h"

#include <map>
#include <memory>

namespace {

using AssociativeDictionary = std::map<std::string, std::any>;

// One process-wide key: the address of this object.
const char kAssociativeDictionaryKey = 0;

// When the slot is empty or holds a value of another type, the pointer form of any_cast yields
// null, and the object reads as having no dictionary.
std::shared_ptr<AssociativeDictionary> dictionaryOf(const NSObject& object)
{
    std::any held = object.associatedObject(&kAssociativeDictionaryKey);
    auto* dictionary = std::any_cast<std::shared_ptr<AssociativeDictionary>>(&held);
    return dictionary ? *dictionary : nullptr;
}

} // namespace

std::any associativeObjectForKey(const NSObject& object, const std::string& key)
{
    auto dictionary = dictionaryOf(object);
    if (!dictionary)
        return {};
    auto it = dictionary->find(key);
    return it == dictionary->end() ? std::any() : it->second;
}

// The map is shared through the pointer, so writing into the copy returned by dictionaryOf updates
// the attached one without storing it again.
void setAssociativeObject(NSObject& object, std::any value, const std::string& key)
{
    auto dictionary = dictionaryOf(object);
    if (!dictionary) {
        dictionary = std::make_shared<AssociativeDictionary>();
        object.setAssociatedObject(&kAssociativeDictionaryKey, dictionary);
    }
    (*dictionary)[key] = std::move(value);
}

bool hasAssociativeDictionary(const NSObject& object) { return dictionaryOf(object) != nullptr; }
