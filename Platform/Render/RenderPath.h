#pragma once

#include "Platform/Render/CGGeometry.h"

#include <vector>

// A path in points, recorded as drawing commands and replayed onto a context:
// the shape type behind fills, strokes and clips.
class RenderPath {
public:
    enum class Op { Move, Line, Curve, Close };
    struct Element {
        Op op;
        CGPoint points[3];
    };

    void moveTo(CGPoint p);
    void lineTo(CGPoint p);
    // A cubic Bézier from the current point.
    void curveTo(CGPoint control1, CGPoint control2, CGPoint end);
    void quadTo(CGPoint control, CGPoint end);
    // A circular arc around `center` from angle `start` to `end` (radians,
    // y down, so positive angles turn clockwise on screen).
    void arc(CGPoint center, double radius, double start, double end, bool clockwise = true);
    void close();

    void addRect(CGRect r);
    void addRoundedRect(CGRect r, double radius);
    // Each corner its own radius: top-left, top-right, bottom-right, bottom-left.
    void addRoundedRect(CGRect r, double topLeft, double topRight, double bottomRight, double bottomLeft);

    bool isEmpty() const { return _elements.empty(); }
    const std::vector<Element>& elements() const { return _elements; }
    CGPoint currentPoint() const { return _current; }
    // The smallest rectangle holding every point of the path (control points
    // included).
    CGRect bounds() const;

    static RenderPath rect(CGRect r);
    static RenderPath roundedRect(CGRect r, double radius);
    static RenderPath ellipse(CGRect r);

private:
    void addEllipse(CGRect r);

    std::vector<Element> _elements;
    CGPoint _current;
    CGPoint _subpathStart;
};
