/*
 * Adjusts the Y data range so that it has a usable width, and leaves it untouched when auto-scale
 * is off. Only the left Y axis is asked about the margin.
 */
#include "orvane/realtime/QuonGraphChart.h"

#include <cmath>
#include <utility>

#include "orvane/chart/ChartAxis.h"

namespace {

constexpr float kSmallRange = 1e-25f;

}  // namespace

void CQuonGraphChart::ValidateRange(float* min, float* max, bool margin)
{
    // The absolute values push both ends outward for either sign: 5 to 5 becomes 4.75 to 5.25, and
    // -5 to -5 becomes -5.25 to -4.75.
    if (std::fabs(*max - *min) < kSmallRange) {
        if (std::fabs(*max) < kSmallRange) {
            *min = -1.0f;
            *max = 1.0f;
        } else {
            *max += std::fabs(*max) * 0.05f;
            *min -= std::fabs(*min) * 0.05f;
        }
    }
    if (*min > *max)
        std::swap(*min, *max);
    if (margin) {
        const float width = (*max - *min) * 0.15f;
        *min -= width;
        *max += width;
    }
}

void CQuonGraphChart::ValidateYDataRange(float* min, float* max)
{
    if (GetSharedYDataRangeAutoScale() == 0)
        return;
    const auto* axis = dynamic_cast<const IQuonYAxisMargin*>(GetYAxis(CChartAxis::AXIS_LEFT_Y));
    ValidateRange(min, max, axis != nullptr && axis->GetYMargin() != 0);
}
