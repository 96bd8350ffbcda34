#pragma once

#include "Platform/Foundation/NSObject.h"
#include "Platform/Render/CGGeometry.h"

#include <memory>

// The phone's screen: 320 × 480 points, drawn at 1 or 2 pixels a point.
class UIScreen : public NSObject {
public:
    static std::shared_ptr<UIScreen> mainScreen();

    CGRect bounds() const { return CGRectMake(0, 0, 320, 480); }
    // The bounds without the status bar, when it shows.
    CGRect applicationFrame() const;
    double scale() const { return _scale; }
    void setScale(double scale) { _scale = scale; }

private:
    double _scale = 1;
};
