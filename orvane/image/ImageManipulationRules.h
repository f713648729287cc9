#pragma once
// The rules the image-manipulation pages and dialogs share, as plain functions: the gamma slider,
// the comparison of colour information, and the receivers the pages call (on the user-interface
// thread only).

#include <vector>

#include "platform/WinTypes.h"
#include "qmvfileformat/ColorRecords.h"
#include "qmvfileformat/DisplayRecords.h"

class CWnd;
class QObject;

namespace imagemanip {

// The gamma slider runs 0 to 10; position p stands for g = 10^((p / 10) × 2 − 1), 0.1 to 10.
inline constexpr int kGammaSliderMax = 10;
double GammaFromSliderPos(int position);
// The nearest position, so that a gamma stored as a float comes back at the position it was set
// from; within 0 to 10 (a gamma that is no number or not positive shows 0).
int SliderPosFromGamma(double gamma);

// Whether two colour informations make the same table: every HSV component and both range ends
// within 1e-6, the same number of colours and direction.
bool SameColorInfo(const SColorInfo& a, const SColorInfo& b);

// The tilt, rotation, Z scale, line skip, light and plot-angle limits of the orientation page.
struct SRange {
    double low;
    double high;
    double step;
};
inline constexpr SRange kTiltRange{1.0, 88.9, 5.0};
inline constexpr SRange kRotationRange{-360.0, 360.0, 5.0};
inline constexpr SRange kZScaleRange{-20.0, 20.0, 1.0};
inline constexpr SRange kLineSkipRange{1.0, 16.0, 1.0};
inline constexpr SRange kAzimuthRange{-360.0, 360.0, 1.0};
inline constexpr SRange kElevationRange{0.0, 90.0, 1.0};
inline constexpr SRange kPlotAngleRange{-360.0, 360.0, 5.0};
// value moved by steps of the range's step, held inside the range.
double Spin(const SRange& range, double value, int steps);
bool InRange(const SRange& range, double value);

// Cuts every connection of owner's children to owner: a destructor calls it first, so that a
// child committing its value while the window goes (a focused spin box does) reaches no one.
void DisconnectChildren(QObject& owner);

}  // namespace imagemanip

// The real-time image frame takes a new colour table with its colour information.
class IRTImageColorReceiver {
public:
    virtual ~IRTImageColorReceiver() = default;
    virtual void OnColorTableChanged(const std::vector<RGBQUAD>& table, const SColorInfo& info) = 0;
};

// The 3-D plot window takes new plot settings; imageWindow is the image window they came from.
class I3DPlotReceiver {
public:
    virtual ~I3DPlotReceiver() = default;
    virtual void On3DPlotSettings(const tagSPlotSet& settings, CWnd* imageWindow) = 0;
};
