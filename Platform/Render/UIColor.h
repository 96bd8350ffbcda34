/*
 * Holds an RGBA colour as four doubles that are built through named factory functions, compared
 * member by member and printed as rgba(r, g, b, a).
 */
#pragma once

#include <ostream>

// A colour in device RGB with alpha, components 0...1. A value type: a view
// without a background colour has clearColor().
struct UIColor {
    // Every component defaults to zero, so a default-constructed colour equals clearColor().
    double red = 0, green = 0, blue = 0, alpha = 0;

    static UIColor colorWithRed(double r, double g, double b, double a) { return { r, g, b, a }; }
    static UIColor colorWithWhite(double white, double a) { return { white, white, white, a }; }
    static UIColor blackColor() { return { 0, 0, 0, 1 }; }
    static UIColor whiteColor() { return { 1, 1, 1, 1 }; }
    static UIColor clearColor() { return { 0, 0, 0, 0 }; }
    static UIColor grayColor() { return { 0.5, 0.5, 0.5, 1 }; }
    static UIColor darkGrayColor() { return { 1.0 / 3, 1.0 / 3, 1.0 / 3, 1 }; }
    static UIColor lightGrayColor() { return { 2.0 / 3, 2.0 / 3, 2.0 / 3, 1 }; }
    static UIColor redColor() { return { 1, 0, 0, 1 }; }
    static UIColor greenColor() { return { 0, 1, 0, 1 }; }
    static UIColor blueColor() { return { 0, 0, 1, 1 }; }
    static UIColor orangeColor() { return { 1, 0.5, 0, 1 }; }

    // Keeps the RGB components and replaces only alpha, without clamping it to 0...1.
    UIColor colorWithAlphaComponent(double a) const { return { red, green, blue, a }; }
    // Looks at alpha alone, so rgba(1, 0, 0, 0) counts as clear, and so does any negative alpha.
    bool isClear() const { return alpha <= 0; }
    // Compares the doubles exactly, so colours that differ only by rounding are unequal.
    bool operator==(const UIColor&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const UIColor& c)
{
    return os << "rgba(" << c.red << ", " << c.green << ", " << c.blue << ", " << c.alpha << ")";
}
