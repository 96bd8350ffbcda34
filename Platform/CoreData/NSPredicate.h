#pragma once

#include "Platform/CoreData/NSAttributeValue.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

class NSManagedObject;

// Comparison modifiers: [c] case-insensitive, [d] diacritic-insensitive.
enum NSComparisonPredicateOptions : unsigned {
    NSCaseInsensitivePredicateOption = 1,
    NSDiacriticInsensitivePredicateOption = 2,
};

enum class NSPredicateOperatorType {
    EqualTo,
    NotEqualTo,
    LessThan,
    LessThanOrEqualTo,
    GreaterThan,
    GreaterThanOrEqualTo,
    Contains,
};

// A filter on records: comparisons of one attribute with a constant,
// combined with AND, OR and NOT. The same tree is evaluated in memory and
// turned into SQL by the store, where constants are always bound
// parameters.
class NSPredicate {
public:
    enum class Kind { True, False, Comparison, And, Or, Not };
    struct Node {
        Kind kind = Kind::True;
        // Comparison
        std::string key;
        NSPredicateOperatorType op = NSPredicateOperatorType::EqualTo;
        NSAttributeValue value;
        unsigned options = 0;
        // And, Or, Not
        std::vector<std::shared_ptr<const Node>> subpredicates;
    };

    // Parses the platform's format syntax: key paths, %K, %@, %d, %i, %ld,
    // %lld, %f, quoted strings, numbers, nil, YES/NO, the comparison
    // operators == = != <> < <= > >= CONTAINS with [c], [d] or [cd],
    // AND/&&, OR/||, NOT/!, parentheses, TRUEPREDICATE and FALSEPREDICATE.
    // A malformed format or a missing argument throws std::invalid_argument,
    // as the platform raises an exception for it.
    template <class... Args>
    static NSPredicate predicateWithFormat(const std::string& format, Args&&... args)
    {
        return predicateWithFormatArguments(format, { NSAttributeValue(std::forward<Args>(args))... });
    }
    static NSPredicate predicateWithFormatArguments(const std::string& format,
        const std::vector<NSAttributeValue>& arguments);

    static NSPredicate comparison(std::string key, NSPredicateOperatorType op, NSAttributeValue value,
        unsigned options = 0);
    static NSPredicate andPredicateWithSubpredicates(const std::vector<NSPredicate>& predicates);
    static NSPredicate notPredicateWithSubpredicate(const NSPredicate& predicate);

    bool evaluateWithObject(const NSManagedObject& object) const;
    std::string predicateFormat() const;
    const Node& root() const { return *_root; }

private:
    explicit NSPredicate(std::shared_ptr<const Node> root) : _root(std::move(root)) {}
    std::shared_ptr<const Node> _root;
};

// The form a string takes before it is compared under the given options:
// case-folded and/or stripped of combining marks. Shared by the in-memory
// evaluation and the store's SQL function so both match alike.
std::string NSPredicateFoldString(std::string_view text, unsigned options);

// In-memory comparison of an attribute's value with a predicate constant.
bool NSPredicateCompare(const NSAttributeValue& value, NSPredicateOperatorType op, const NSAttributeValue& constant,
    unsigned options);
