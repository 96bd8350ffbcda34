/*
 * Names one attribute and a direction for ordering fetched records.
 */
#pragma once

#include <string>

struct NSSortDescriptor {
    std::string key;
    bool ascending = true;

    static NSSortDescriptor sortDescriptorWithKey(std::string key, bool ascending)
    {
        return NSSortDescriptor { std::move(key), ascending };
    }
};
