/*
 * Holds the shared arithmetic and comparisons as functions without state, plus one Qt helper for
 * teardown.
 */
#include "orvane/image/ImageManipulationRules.h"

#include <algorithm>
#include <cmath>

#include <QObject>

namespace imagemanip {

double GammaFromSliderPos(int position)
{
    // Clamped first, so the result stays within 0.1 to 10; position 5 gives 10^0 = 1.
    const int p = std::clamp(position, 0, kGammaSliderMax);
    return std::pow(10.0, (p / 10.0) * 2.0 - 1.0);
}

int SliderPosFromGamma(double gamma)
{
    // Written as a negated comparison so that NaN is caught as well.
    if (!(gamma > 0.0) || !std::isfinite(gamma))
        return 0;
    // Truncating here lost a position to rounding error (1 came back as 0, a float's 2 as 1).
    const double position = std::round((std::log10(gamma) + 1.0) * 0.5 * 10.0);
    // Clamped while still a double, so a huge gamma cannot overflow the int.
    return static_cast<int>(std::clamp(position, 0.0, static_cast<double>(kGammaSliderMax)));
}

bool SameColorInfo(const SColorInfo& a, const SColorInfo& b)
{
    constexpr double kTolerance = 1e-6;
    const auto near = [](double x, double y) { return std::fabs(x - y) <= kTolerance; };
    const auto sameColour = [&](const tagsHSVColor& x, const tagsHSVColor& y) {
        return near(x.fHue, y.fHue) && near(x.fSaturation, y.fSaturation) && near(x.fValue, y.fValue);
    };
    return sameColour(a.sHSVStart, b.sHSVStart) && sameColour(a.sHSVEnd, b.sHSVEnd) &&
           near(a.fLowerBound, b.fLowerBound) && near(a.fUpperBound, b.fUpperBound) && a.nColors == b.nColors &&
           a.nDirection == b.nDirection;
}

double Spin(const SRange& range, double value, int steps)
{
    // Negative steps move down; a tilt of 86 plus one step of 5 stops at 88.9.
    return std::clamp(value + steps * range.step, range.low, range.high);
}

bool InRange(const SRange& range, double value)
{
    return value >= range.low && value <= range.high;
}

void DisconnectChildren(QObject& owner)
{
    // findChildren searches recursively, so nested widgets are cut off too.
    for (QObject* child : owner.findChildren<QObject*>())
        child->disconnect(&owner);
}

}  // namespace imagemanip
