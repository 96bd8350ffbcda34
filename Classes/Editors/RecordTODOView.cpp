/*
 * Keeps 512 y positions. update resamples 16-bit samples into them and asks for a redraw, and
 * drawContent joins them into one stroked line across the view's width.
 */
#include "Classes/Editors/RecordTODOView.h"

#include "Platform/Render/RenderContext.h"
#include "Platform/Render/RenderPath.h"

RecordTODOView::RecordTODOView(CGRect frame)
    : UIView(frame)
{
    _drawData.fill(float(frame.size.height / 2));
    setUserInteractionEnabled(false);
    setClipsToBounds(true);
}

void RecordTODOView::update(const std::int16_t* samples, int count)
{
    if (!samples || count < kPointCount)
        return;
    const double height = bounds().size.height;
    const double step = double(count) / kPointCount;
    for (int i = 0; i < kPointCount; ++i) {
        // With 1024 samples the step is 2, so point i reads sample 2i. The index stays below count
        // because step * i is less than count.
        int index = int(step * i);
        _drawData[std::size_t(i)] = float(height / 2 + height * (samples[index] * (-1.0 / 32768)));
    }
    setNeedsDisplay();
}

void RecordTODOView::drawContent(RenderContext& context, CGRect bounds)
{
    RenderPath path;
    path.moveTo(CGPointMake(0, _drawData[0]));
    for (int i = 1; i < kPointCount; ++i)
        path.lineTo(CGPointMake(bounds.size.width * i / kPointCount, _drawData[std::size_t(i)]));
    context.strokePath(path, UIColor::colorWithWhite(1, 0.5), StrokeStyle { 1 });
}
