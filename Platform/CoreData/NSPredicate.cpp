/*
 * Builds, evaluates and prints predicate trees. A format string is read by a recursive-descent
 * Parser into immutable Nodes held through shared_ptr, with OR binding loosest, then AND, then
 * NOT, then parentheses and single comparisons; the factory functions build the same nodes without
 * parsing. evaluate walks a tree against one managed object, reading each comparison's attribute
 * and handing it to NSPredicateCompare, which callers outside this file use as well, while format
 * walks a tree back into text. Every comparison node keeps the key on the left and the constant on
 * the right, whatever order the format used.
 */
#include "Platform/CoreData/NSPredicate.h"

#include "Platform/CoreData/NSManagedObject.h"
#include "Platform/Foundation/NSString.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace {

using Node = NSPredicate::Node;
using NodePtr = std::shared_ptr<const Node>;

} // namespace

// Maps the predicate's [c] and [d] bits onto the string search flags of the same meaning and folds
// with those; any other bits in options are ignored.
std::string NSPredicateFoldString(std::string_view text, unsigned options)
{
    unsigned folding = 0;
    if (options & NSCaseInsensitivePredicateOption)
        folding |= NSCaseInsensitiveSearch;
    if (options & NSDiacriticInsensitivePredicateOption)
        folding |= NSDiacriticInsensitiveSearch;
    return NSStringByFoldingWithOptions(text, folding);
}

bool NSPredicateCompare(const NSAttributeValue& value, NSPredicateOperatorType op, const NSAttributeValue& constant,
    unsigned options)
{
    using Op = NSPredicateOperatorType;
    // A nil on either side answers only equality: nil == nil is true, nil != 5 is true, and nil <
    // 5 or nil CONTAINS "a" is false.
    if (value.isNil() || constant.isNil()) {
        bool bothNil = value.isNil() && constant.isNil();
        if (op == Op::EqualTo)
            return bothNil;
        if (op == Op::NotEqualTo)
            return !bothNil;
        return false;
    }
    // CONTAINS is a substring test on the folded texts and needs strings on both sides; any other
    // pair is false.
    if (op == Op::Contains) {
        if (!value.isString() || !constant.isString())
            return false;
        std::string needle = NSPredicateFoldString(*constant.stringPointer(), options);
        // A needle that is, or folds to, empty matches nothing, so name CONTAINS "" is false for
        // every name.
        if (needle.empty())
            return false;
        return NSPredicateFoldString(*value.stringPointer(), options).find(needle) != std::string::npos;
    }
    // Only the sign of order is used by the switch below.
    int order;
    if (value.isNumber() && constant.isNumber()) {
        order = compareAttributeValues(value, constant);
    } else if (value.isString() && constant.isString()) {
        const std::string& text = *value.stringPointer();
        const std::string& other = *constant.stringPointer();
        // Folding happens only when an option is set; with none the bytes compare as they stand,
        // so "a" < "B" is false because 'a' (97) sorts after 'B' (66).
        order = options ? NSPredicateFoldString(text, options).compare(NSPredicateFoldString(other, options))
                        : text.compare(other);
        // std::string::compare may return any negative or positive number, so it is clamped to -1,
        // 0 or 1.
        order = order < 0 ? -1 : (order > 0 ? 1 : 0);
    } else if (value.isData() && constant.isData()) {
        order = compareAttributeValues(value, constant);
    } else {
        return op == Op::NotEqualTo;
    }
    switch (op) {
    case Op::EqualTo:
        return order == 0;
    case Op::NotEqualTo:
        return order != 0;
    case Op::LessThan:
        return order < 0;
    case Op::LessThanOrEqualTo:
        return order <= 0;
    case Op::GreaterThan:
        return order > 0;
    case Op::GreaterThanOrEqualTo:
        return order >= 0;
    // CONTAINS has already returned above.
    case Op::Contains:
        break;
    }
    return false;
}

namespace {

// AND stops at its first false child and OR at its first true one, so an AND with no children is
// true and an OR with none is false.
bool evaluate(const Node& node, const NSManagedObject& object)
{
    switch (node.kind) {
    case NSPredicate::Kind::True:
        return true;
    case NSPredicate::Kind::False:
        return false;
    case NSPredicate::Kind::Comparison:
        // The attribute's stored value is read by key and compared with the node's constant under
        // its options.
        return NSPredicateCompare(object.primitiveValueForKey(node.key), node.op, node.value, node.options);
    case NSPredicate::Kind::And:
        for (auto& sub : node.subpredicates) {
            if (!evaluate(*sub, object))
                return false;
        }
        return true;
    case NSPredicate::Kind::Or:
        for (auto& sub : node.subpredicates) {
            if (evaluate(*sub, object))
                return true;
        }
        return false;
    case NSPredicate::Kind::Not:
        // at(0) throws std::out_of_range for a Not node with no child.
        return !evaluate(*node.subpredicates.at(0), object);
    }
    return false;
}

// Recursive-descent parser over the format string; arguments are taken in
// order as their placeholders are met.
class Parser {
public:
    // The format is copied but the arguments are only referenced, so the parser must not outlive
    // that vector.
    Parser(const std::string& format, const std::vector<NSAttributeValue>& arguments)
        : _text(format)
        , _arguments(arguments)
    {
    }

    // Each placeholder consumes one argument and every argument must be consumed:
    // predicateWithFormat("a == %@", 1, 2) throws.
    NodePtr parse()
    {
        NodePtr result = parseOr();
        skipSpace();
        if (_pos != _text.size())
            fail("unexpected text");
        if (_nextArgument != _arguments.size())
            fail("more arguments than placeholders");
        return result;
    }

private:
    // The message quotes the whole format and the offset parsing had reached.
    [[noreturn]] void fail(const std::string& why) const
    {
        throw std::invalid_argument("Unable to parse the format string \"" + _text + "\": " + why + " at "
            + std::to_string(_pos));
    }

    void skipSpace()
    {
        while (_pos < _text.size() && std::isspace(static_cast<unsigned char>(_text[_pos])))
            ++_pos;
    }

    // Matches a keyword (case-insensitive, whole word) or a symbol.
    bool accept(std::string_view token)
    {
        // skipSpace moves _pos even when the token then fails to match, which skips only spaces.
        skipSpace();
        if (_text.size() - _pos < token.size())
            return false;
        for (size_t i = 0; i < token.size(); ++i) {
            // Only the text is upper-cased, so callers pass keywords in upper case and "and",
            // "And" and "AND" all match "AND".
            if (std::toupper(static_cast<unsigned char>(_text[_pos + i])) != token[i])
                return false;
        }
        // A keyword must end at a word boundary: in "ORDER == 1" the letters "OR" are not taken as
        // OR because 'D' follows.
        bool word = std::isalpha(static_cast<unsigned char>(token[0]));
        if (word && _pos + token.size() < _text.size()) {
            char next = _text[_pos + token.size()];
            if (std::isalnum(static_cast<unsigned char>(next)) || next == '_')
                return false;
        }
        _pos += token.size();
        return true;
    }

    // A single part is returned bare, so "a == 1" yields one Comparison node rather than an Or
    // holding an And.
    static NodePtr combine(NSPredicate::Kind kind, std::vector<NodePtr> parts)
    {
        if (parts.size() == 1)
            return parts[0];
        auto node = std::make_shared<Node>();
        node->kind = kind;
        node->subpredicates = std::move(parts);
        return node;
    }

    // A chain is gathered into one n-ary node: "a == 1 OR b == 2 OR c == 3" gives one Or with
    // three children.
    NodePtr parseOr()
    {
        std::vector<NodePtr> parts { parseAnd() };
        while (accept("OR") || accept("||"))
            parts.push_back(parseAnd());
        return combine(NSPredicate::Kind::Or, std::move(parts));
    }

    // AND is parsed beneath OR, so "a == 1 OR b == 2 AND c == 3" groups as a == 1 OR (b == 2 AND c
    // == 3).
    NodePtr parseAnd()
    {
        std::vector<NodePtr> parts { parseNot() };
        while (accept("AND") || accept("&&"))
            parts.push_back(parseNot());
        return combine(NSPredicate::Kind::And, std::move(parts));
    }

    NodePtr parseNot()
    {
        skipSpace();
        // A '!' counts as negation only when no '=' follows, so the != operator is never read as
        // NOT.
        bool bang = _pos < _text.size() && _text[_pos] == '!' && (_pos + 1 >= _text.size() || _text[_pos + 1] != '=');
        if (accept("NOT") || (bang && accept("!"))) {
            auto node = std::make_shared<Node>();
            node->kind = NSPredicate::Kind::Not;
            // Right-recursive, so "NOT NOT a == 1" nests two Not nodes.
            node->subpredicates.push_back(parseNot());
            return node;
        }
        return parsePrimary();
    }

    NodePtr parsePrimary()
    {
        if (accept("(")) {
            // A parenthesis restarts at the loosest level, so any expression may appear inside.
            NodePtr inner = parseOr();
            if (!accept(")"))
                fail("missing )");
            return inner;
        }
        // The result is kept because accept has already consumed the keyword when it matched.
        bool truePredicate = accept("TRUEPREDICATE");
        if (truePredicate || accept("FALSEPREDICATE")) {
            auto node = std::make_shared<Node>();
            node->kind = truePredicate ? NSPredicate::Kind::True : NSPredicate::Kind::False;
            return node;
        }
        return parseComparison();
    }

    // isKey tells a key name from a constant; only key or value is filled, by which kind it is.
    struct Operand {
        bool isKey = false;
        std::string key;
        NSAttributeValue value;
    };

    // Arguments are consumed strictly left to right, in the order their placeholders appear.
    const NSAttributeValue& nextArgument()
    {
        if (_nextArgument >= _arguments.size())
            fail("missing argument");
        return _arguments[_nextArgument++];
    }

    Operand parseOperand()
    {
        skipSpace();
        if (_pos >= _text.size())
            fail("operand expected");
        char c = _text[_pos];
        if (c == '%') {
            // Placeholders match case-sensitively, unlike keywords, so "%k" is unknown; %K
            // supplies a key, the numeric ones need a number, and %@ takes any value, nil
            // included.
            static const char* const placeholders[] = { "%@", "%K", "%lld", "%ld", "%d", "%i", "%f" };
            for (const char* p : placeholders) {
                if (_text.compare(_pos, std::strlen(p), p) == 0) {
                    _pos += std::strlen(p);
                    const NSAttributeValue& argument = nextArgument();
                    if (p[1] == 'K') {
                        if (!argument.isString())
                            fail("%K needs a key name");
                        // The %K string becomes a key, not a constant: predicateWithFormat("%K ==
                        // %@", "age", 5) compares the attribute age with 5.
                        return Operand { true, *argument.string(), {} };
                    }
                    if (p[1] != '@' && !argument.isNumber())
                        fail("numeric placeholder given a non-number");
                    return Operand { false, {}, argument };
                }
            }
            fail("unknown placeholder");
        }
        if (c == '"' || c == '\'') {
            std::string literal;
            ++_pos;
            // Either quote mark opens a literal that only the same mark closes; a backslash makes
            // the next character literal, so 'it\'s' reads as it's and \n reads as n.
            while (_pos < _text.size() && _text[_pos] != c) {
                if (_text[_pos] == '\\' && _pos + 1 < _text.size())
                    ++_pos;
                literal += _text[_pos++];
            }
            if (_pos >= _text.size())
                fail("unterminated string");
            ++_pos;
            return Operand { false, {}, NSAttributeValue(literal) };
        }
        // A number starts with a digit, a sign or '.', then runs over digits, '.', 'e' and 'E'.
        if (std::isdigit(static_cast<unsigned char>(c)) || c == '-' || c == '+' || c == '.') {
            size_t start = _pos;
            ++_pos;
            bool real = c == '.';
            while (_pos < _text.size()
                && (std::isdigit(static_cast<unsigned char>(_text[_pos])) || _text[_pos] == '.' || _text[_pos] == 'e'
                    || _text[_pos] == 'E')) {
                // A leading '.' or any non-digit after the first character makes it real: "42" and
                // "-3" become integers, "2.5" and ".5" doubles.
                real = real || !std::isdigit(static_cast<unsigned char>(_text[_pos]));
                ++_pos;
            }
            std::string number = _text.substr(start, _pos - start);
            char* end = nullptr;
            if (real) {
                double d = std::strtod(number.c_str(), &end);
                // strtod must use up the whole text, so "1.2.3" fails.
                if (*end)
                    fail("bad number");
                return Operand { false, {}, NSAttributeValue(d) };
            }
            long long i = std::strtoll(number.c_str(), &end, 10);
            if (*end || number == "-" || number == "+")
                fail("bad number");
            return Operand { false, {}, NSAttributeValue(static_cast<std::int64_t>(i)) };
        }
        // accept insists on whole words, so a key such as "note" or "yesterday" is still read as a
        // key and not as NO or YES.
        if (accept("NIL") || accept("NULL"))
            return Operand { false, {}, NSAttributeValue() };
        if (accept("YES") || accept("TRUE"))
            return Operand { false, {}, NSAttributeValue(true) };
        if (accept("NO") || accept("FALSE"))
            return Operand { false, {}, NSAttributeValue(false) };
        // A bare run of letters, digits and '_' names a key.
        if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
            size_t start = _pos;
            while (_pos < _text.size()
                && (std::isalnum(static_cast<unsigned char>(_text[_pos])) || _text[_pos] == '_'))
                ++_pos;
            return Operand { true, _text.substr(start, _pos - start), {} };
        }
        fail("operand expected");
    }

    NSPredicateOperatorType parseOperator()
    {
        using Op = NSPredicateOperatorType;
        // "=" and "==" both mean equality; a following '>' or '<' turns "=>" into >= and "=<" into
        // <=.
        if (accept("==") || accept("="))
            return accept(">") ? Op::GreaterThanOrEqualTo : (accept("<") ? Op::LessThanOrEqualTo : Op::EqualTo);
        if (accept("!=") || accept("<>"))
            return Op::NotEqualTo;
        // The two-character forms are tried before '<' and '>' so the longer token wins.
        if (accept("<="))
            return Op::LessThanOrEqualTo;
        if (accept(">="))
            return Op::GreaterThanOrEqualTo;
        if (accept("<"))
            return Op::LessThan;
        if (accept(">"))
            return Op::GreaterThan;
        if (accept("CONTAINS"))
            return Op::Contains;
        fail("comparison operator expected");
    }

    // The bracket follows the operator; letters may be in any case and order, so "[cd]" and "[DC]"
    // both give 3 and "[]" gives 0.
    unsigned parseOptions()
    {
        skipSpace();
        if (_pos >= _text.size() || _text[_pos] != '[')
            return 0;
        ++_pos;
        unsigned options = 0;
        while (_pos < _text.size() && _text[_pos] != ']') {
            char c = static_cast<char>(std::tolower(static_cast<unsigned char>(_text[_pos++])));
            if (c == 'c')
                options |= NSCaseInsensitivePredicateOption;
            else if (c == 'd')
                options |= NSDiacriticInsensitivePredicateOption;
            else
                fail("unknown comparison option");
        }
        if (_pos >= _text.size())
            fail("missing ]");
        ++_pos;
        return options;
    }

    NodePtr parseComparison()
    {
        Operand left = parseOperand();
        NSPredicateOperatorType op = parseOperator();
        unsigned options = parseOptions();
        Operand right = parseOperand();
        // Exactly one side must be a key: "a == b" and "1 == 2" both fail.
        if (left.isKey == right.isKey)
            fail("a comparison needs one key and one constant");
        // A constant on the left moves right with the operator mirrored, so "5 < age" is stored as
        // age > 5; == and != stay as they are.
        if (!left.isKey) {
            using Op = NSPredicateOperatorType;
            switch (op) {
            case Op::LessThan: op = Op::GreaterThan; break;
            case Op::LessThanOrEqualTo: op = Op::GreaterThanOrEqualTo; break;
            case Op::GreaterThan: op = Op::LessThan; break;
            case Op::GreaterThanOrEqualTo: op = Op::LessThanOrEqualTo; break;
            // CONTAINS cannot be mirrored, as the key's text must be the one searched.
            case Op::Contains: fail("CONTAINS needs the key on its left");
            default: break;
            }
            std::swap(left, right);
        }
        auto node = std::make_shared<Node>();
        node->kind = NSPredicate::Kind::Comparison;
        node->key = left.key;
        node->op = op;
        node->value = right.value;
        node->options = options;
        return node;
    }

    std::string _text;
    const std::vector<NSAttributeValue>& _arguments;
    size_t _pos = 0;
    size_t _nextArgument = 0;
};

// Strings are quoted without escaping, data shows only as <data>, and reals use std::to_string's
// six decimals, so 2.5 prints as 2.500000.
std::string formatValue(const NSAttributeValue& value)
{
    if (value.isNil())
        return "nil";
    if (auto s = value.string())
        return "\"" + *s + "\"";
    if (value.isData())
        return "<data>";
    if (value.isInteger())
        return std::to_string(*value.integer());
    return std::to_string(*value.real());
}

// Each child of AND or OR is parenthesized, as in "(a == 1) AND (b == 2)"; an AND or OR with no
// children prints as empty text.
std::string format(const Node& node)
{
    switch (node.kind) {
    case NSPredicate::Kind::True:
        return "TRUEPREDICATE";
    case NSPredicate::Kind::False:
        return "FALSEPREDICATE";
    case NSPredicate::Kind::Not:
        return "NOT (" + format(*node.subpredicates.at(0)) + ")";
    case NSPredicate::Kind::And:
    case NSPredicate::Kind::Or: {
        std::string text;
        for (auto& sub : node.subpredicates) {
            if (!text.empty())
                text += node.kind == NSPredicate::Kind::And ? " AND " : " OR ";
            text += "(" + format(*sub) + ")";
        }
        return text;
    }
    case NSPredicate::Kind::Comparison: {
        // The table is indexed by the operator's value, so its order must follow
        // NSPredicateOperatorType's declaration.
        static const char* const names[] = { "==", "!=", "<", "<=", ">", ">=", "CONTAINS" };
        std::string op = names[static_cast<int>(node.op)];
        if (node.options) {
            op += "[";
            if (node.options & NSCaseInsensitivePredicateOption)
                op += "c";
            if (node.options & NSDiacriticInsensitivePredicateOption)
                op += "d";
            op += "]";
        }
        return node.key + " " + op + " " + formatValue(node.value);
    }
    }
    return "";
}

} // namespace

// A malformed format or an argument count that does not match the placeholders throws
// std::invalid_argument from Parser::fail.
NSPredicate NSPredicate::predicateWithFormatArguments(const std::string& format,
    const std::vector<NSAttributeValue>& arguments)
{
    return NSPredicate(Parser(format, arguments).parse());
}

// Builds a comparison node directly, with no parsing, so the key is taken as it stands and the
// constant may be of any kind.
NSPredicate NSPredicate::comparison(std::string key, NSPredicateOperatorType op, NSAttributeValue value,
    unsigned options)
{
    auto node = std::make_shared<Node>();
    node->kind = Kind::Comparison;
    node->key = std::move(key);
    node->op = op;
    node->value = std::move(value);
    node->options = options;
    return NSPredicate(node);
}

// The children's nodes are shared rather than copied; an empty list gives an And that evaluates
// true and prints as empty text.
NSPredicate NSPredicate::andPredicateWithSubpredicates(const std::vector<NSPredicate>& predicates)
{
    auto node = std::make_shared<Node>();
    node->kind = Kind::And;
    for (auto& p : predicates)
        node->subpredicates.push_back(p._root);
    return NSPredicate(node);
}

// The operand's tree is shared, not copied.
NSPredicate NSPredicate::notPredicateWithSubpredicate(const NSPredicate& predicate)
{
    auto node = std::make_shared<Node>();
    node->kind = Kind::Not;
    node->subpredicates.push_back(predicate._root);
    return NSPredicate(node);
}

bool NSPredicate::evaluateWithObject(const NSManagedObject& object) const
{
    return evaluate(*_root, object);
}

std::string NSPredicate::predicateFormat() const
{
    return format(*_root);
}
