#pragma once

#include "Platform/UIKit/UIView.h"

#include <array>
#include <cstdint>

// The live waveform of the voice memo screen: 512 points across the view,
// drawn as one thin white line. Starts flat in the middle.
class RecordTODOView : public UIView {
public:
    static constexpr int kPointCount = 512;

    explicit RecordTODOView(CGRect frame);

    // Takes `count` samples spread evenly over the 512 points; fewer than
    // 512 change nothing. A sample of full scale lies a whole view height
    // from the middle, so anything beyond half scale runs off the edge.
    void update(const std::int16_t* samples, int count);

    const std::array<float, kPointCount>& drawData() const { return _drawData; }

    void drawContent(RenderContext& context, CGRect bounds) override;

private:
    std::array<float, kPointCount> _drawData;
};
