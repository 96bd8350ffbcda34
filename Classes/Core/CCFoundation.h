#pragma once

#include "Platform/Foundation/NSObject.h"

#include <any>
#include <string>

// Extra values any object can carry by string key, kept in one dictionary
// attached to the object (and released with it). The lists column uses it to
// let each list button carry the index path of its row.

// The value stored under `key`, or an empty std::any when the object never
// stored anything or nothing under that key. Never creates the dictionary.
std::any associativeObjectForKey(const NSObject& object, const std::string& key);

// Stores `value` under `key`, replacing an earlier one; the object's
// dictionary is created on the first store.
void setAssociativeObject(NSObject& object, std::any value, const std::string& key);

// Whether the object has its dictionary yet (for tests of the lazy creation).
bool hasAssociativeDictionary(const NSObject& object);
