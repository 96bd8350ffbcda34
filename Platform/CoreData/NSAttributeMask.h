#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// One flag per attribute of a record, indexed like its entity's
// properties. A record has a few dozen attributes at most, so the first 64
// flags live inline and a record's flags cost no allocation of their own.
class NSAttributeMask {
public:
    NSAttributeMask() = default;
    NSAttributeMask(std::size_t count, bool value) { assign(count, value); }

    void assign(std::size_t count, bool value)
    {
        const std::size_t inline_ = count < kInline ? count : kInline;
        _low = value ? (inline_ == kInline ? ~std::uint64_t(0) : (std::uint64_t(1) << inline_) - 1) : 0;
        _high.assign(count - inline_, value);
    }
    bool operator[](std::size_t i) const { return i < kInline ? ((_low >> i) & 1u) != 0 : _high[i - kInline]; }
    void set(std::size_t i, bool value)
    {
        if (i >= kInline)
            _high[i - kInline] = value;
        else if (value)
            _low |= std::uint64_t(1) << i;
        else
            _low &= ~(std::uint64_t(1) << i);
    }

private:
    static constexpr std::size_t kInline = 64;
    std::uint64_t _low = 0;
    std::vector<bool> _high;
};
