#pragma once

#include "Platform/Foundation/NSData.h"
#include "Platform/Foundation/NSDate.h"
#include "Platform/Foundation/NSRunLoop.h"

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <variant>

// The attribute types a model may declare. Dates are NSTimeInterval seconds
// since 2001-01-01 UTC, the form the store writes.
enum class NSAttributeType {
    String,
    Date,
    Integer32,
    Integer64,
    Boolean,
    Float,
    Double,
    Binary,
};

// One attribute's value as a managed object holds it: nothing (unset, the
// store's NULL) or a boxed value. Unset is never folded into "" or 0.
class NSAttributeValue {
public:
    using Storage = std::variant<std::monostate, bool, std::int64_t, double, std::string, NSData>;

    NSAttributeValue() = default;
    NSAttributeValue(std::nullopt_t) {}
    NSAttributeValue(bool v) : _v(v) {}
    template <class T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>, int> = 0>
    NSAttributeValue(T v) : _v(static_cast<std::int64_t>(v))
    {
    }
    NSAttributeValue(float v) : _v(static_cast<double>(v)) {}
    NSAttributeValue(double v) : _v(v) {}
    NSAttributeValue(std::string v) : _v(std::move(v)) {}
    NSAttributeValue(const char* v) : _v(std::string(v)) {}
    NSAttributeValue(NSData v) : _v(std::move(v)) {}
    // A date is stored as its seconds since the reference date.
    NSAttributeValue(NSDate v) : _v(v.timeIntervalSinceReferenceDate()) {}
    template <class T>
    NSAttributeValue(const std::optional<T>& v)
    {
        if (v)
            *this = NSAttributeValue(*v);
    }

    bool isNil() const { return std::holds_alternative<std::monostate>(_v); }
    bool isString() const { return std::holds_alternative<std::string>(_v); }
    bool isData() const { return std::holds_alternative<NSData>(_v); }
    bool isNumber() const
    {
        return std::holds_alternative<bool>(_v) || std::holds_alternative<std::int64_t>(_v)
            || std::holds_alternative<double>(_v);
    }
    bool isInteger() const { return std::holds_alternative<bool>(_v) || std::holds_alternative<std::int64_t>(_v); }

    // Readings in the style of the platform's boxed numbers: a number reads
    // as any numeric type; anything else reads as nothing.
    std::optional<std::string> string() const
    {
        if (auto s = std::get_if<std::string>(&_v))
            return *s;
        return std::nullopt;
    }
    std::optional<std::int64_t> integer() const
    {
        if (auto b = std::get_if<bool>(&_v))
            return *b ? 1 : 0;
        if (auto i = std::get_if<std::int64_t>(&_v))
            return *i;
        if (auto d = std::get_if<double>(&_v))
            return static_cast<std::int64_t>(*d);
        return std::nullopt;
    }
    std::optional<double> real() const
    {
        if (auto b = std::get_if<bool>(&_v))
            return *b ? 1.0 : 0.0;
        if (auto i = std::get_if<std::int64_t>(&_v))
            return static_cast<double>(*i);
        if (auto d = std::get_if<double>(&_v))
            return *d;
        return std::nullopt;
    }
    std::optional<bool> boolean() const
    {
        if (auto r = real())
            return *r != 0.0;
        return std::nullopt;
    }
    const NSData* data() const { return std::get_if<NSData>(&_v); }
    // The string in place, without the copy string() makes; null for
    // anything else.
    const std::string* stringPointer() const { return std::get_if<std::string>(&_v); }

    const Storage& storage() const { return _v; }

    friend bool operator==(const NSAttributeValue& a, const NSAttributeValue& b);

private:
    Storage _v;
};

// Equality as the platform's isEqual: numbers compare by value across
// integer, real and boolean boxes.
inline bool operator==(const NSAttributeValue& a, const NSAttributeValue& b)
{
    if (a.isNumber() && b.isNumber()) {
        if (a.isInteger() && b.isInteger())
            return *a.integer() == *b.integer();
        return *a.real() == *b.real();
    }
    return a._v == b._v;
}

// Orders two values the way the store sorts them: nothing first, then
// numbers by value, then strings by their bytes, then data by its bytes.
int compareAttributeValues(const NSAttributeValue& a, const NSAttributeValue& b);
