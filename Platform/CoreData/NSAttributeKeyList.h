#pragma once

#include <deque>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

class NSEntityDescription;

// A fixed list of attribute names that a caller copies or reads together
// many times (a record moved between entities). Each entity it meets is
// resolved once to the attributes' indices; the list lives as long as its
// callers use it, usually for the whole run.
class NSAttributeKeyList {
public:
    NSAttributeKeyList(std::initializer_list<const char*> names);

    const std::vector<std::string>& names() const { return _names; }
    // For each name in order, its index in entity.properties(); a name the
    // entity lacks throws std::invalid_argument, as a read by name would.
    const std::vector<int>& indicesIn(const NSEntityDescription& entity) const;

private:
    std::vector<std::string> _names;
    // Few entities meet one list: a short list beats a hash map. A deque,
    // so the indices handed out stay where they are as others are added.
    mutable std::deque<std::pair<const NSEntityDescription*, std::vector<int>>> _resolved;
};
