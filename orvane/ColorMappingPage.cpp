/*
 * Keeps a list of colour divisions, each a start and an end between 0 and 1, ordered and apart
 * while the user drags them. Moves either stop at the neighbouring divisions or push them along. A
 * pushing move runs on a copy that replaces the caller's list only when the whole chain of pushes
 * fits, so a refused move changes nothing. Further helpers turn divisions into strip pixels, find
 * the gap under a pixel and convert between gamma and a slider position.
 */
#include "orvane/ColorMappingPage.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>

#include "fotrix/Analyze.h"
#include "fotrix/DisplayParams.h"
#include "fotrix/ImageDisplayProcessor.h"
#include "orvane/AppPrefPersistence.h"
#include "orvane/ColorHelpers.h"
#include "orvane/ImageDisplayFrameWnd.h"
#include "orvane/KyvListBox.h"
#include "orvane/OrvaneDlg.h"
#include "orvane/SysColors.h"
#include "orvane/TracelIndexDisplay.h"
#include "orvane/UserDialogs.h"
#include "qmvfileformat/ImagePage.h"
#include "qmvfileformat/SpectraPage.h"

// ---- the division rules ----

namespace colormapping {

namespace {

constexpr float kEnd = 1.0f;

// The lowest value a division's start may take without touching its neighbour; the first division
// is bounded by 0.
float PrevEnd(const std::vector<SColorInfo>& d, int index)
{
    return index > 0 ? d[static_cast<std::size_t>(index - 1)].fUpperBound : 0.0f;
}

float NextStart(const std::vector<SColorInfo>& d, int index)
{
    return index + 1 < static_cast<int>(d.size()) ? d[static_cast<std::size_t>(index + 1)].fLowerBound : kEnd;
}

// The pushing move on a working copy; false when an edge would have to leave 0..1.
bool PushEdge(std::vector<SColorInfo>& d, int index, bool startEdge, float value, int depth)
{
    // Only the edge being dragged is clamped. A pushed edge that would leave the range fails the
    // whole move, because clamping it would squeeze the divisions into each other.
    if (value < 0.0f || value > kEnd) {
        if (depth > 0)
            return false;
        value = std::clamp(value, 0.0f, kEnd);
    }
    // The reference survives the recursion because no call changes the vector's size.
    SColorInfo& info = d[static_cast<std::size_t>(index)];
    if (startEdge) {
        // The previous division gives way first, its end going to kPushGap below the new start.
        // Its own start may then be pushed too, and so on down the list. For index 0 the bound is
        // 0 and value is never below it here, so index - 1 is never reached.
        if (value < PrevEnd(d, index) && !PushEdge(d, index - 1, false, value - kPushGap, depth + 1))
            return false;
        // A start that comes too near its own end pushes that end ahead, which may in turn push
        // the next division.
        if (value > info.fUpperBound - kMinDivisionWidth &&
            !PushEdge(d, index, false, value + kPushGap + kMinDivisionWidth, depth + 1))
            return false;
        info.fLowerBound = value;
    } else {
        if (value > NextStart(d, index) && !PushEdge(d, index + 1, true, value + kPushGap, depth + 1))
            return false;
        if (value < info.fLowerBound + kMinDivisionWidth &&
            !PushEdge(d, index, true, value - kPushGap - kMinDivisionWidth, depth + 1))
            return false;
        info.fUpperBound = value;
    }
    return true;
}

bool ValidIndex(const std::vector<SColorInfo>& d, int index)
{
    return index >= 0 && index < static_cast<int>(d.size());
}

}  // namespace

// Gives an inclusive pixel range at least one pixel wide. With a strip of 104 the usable width is
// 100, so a division from 0.25 to 0.5 covers 25 to 49 and the next one can begin at 50.
SPixelRange DivisionPixelRange(float start, float end, int stripWidth)
{
    const int w = std::max(stripWidth - 4, 1);
    SPixelRange r;
    r.first = static_cast<int>(start * static_cast<float>(w));
    r.last = std::max(static_cast<int>(end * static_cast<float>(w)) - 1, r.first);
    return r;
}

// Relies on the divisions being in ascending order. With divisions 0 to 0.25 and 0.5 to 1 on a
// strip of 104, x = 30 lies between pixels 24 and 50, which gives a gap from 0.25 to 0.5 with
// insertAt 1.
std::optional<SGap> FindGap(const std::vector<SColorInfo>& divisions, int x, int stripWidth)
{
    SGap gap;
    for (std::size_t i = 0; i < divisions.size(); ++i) {
        const SPixelRange r = DivisionPixelRange(divisions[i].fLowerBound, divisions[i].fUpperBound, stripWidth);
        if (x >= r.first && x <= r.last)
            return std::nullopt;
        if (r.last < x) {
            gap.start = divisions[i].fUpperBound;
            gap.insertAt = static_cast<int>(i) + 1;
        }
    }
    // A gap behind the last division has no follower and runs to the end of the scale.
    gap.end = ValidIndex(divisions, gap.insertAt) ? divisions[static_cast<std::size_t>(gap.insertAt)].fLowerBound : kEnd;
    return gap;
}

bool CanFillGap(const SGap& gap)
{
    return gap.end - gap.start > kMinDivisionWidth;
}

bool MoveSlider(std::vector<SColorInfo>& divisions, int index, bool startEdge, float value, bool push)
{
    if (!ValidIndex(divisions, index) || !std::isfinite(value))
        return false;
    SColorInfo& info = divisions[static_cast<std::size_t>(index)];
    if (!push) {
        const float lo = startEdge ? PrevEnd(divisions, index) : info.fLowerBound + kMinDivisionWidth;
        const float hi = startEdge ? info.fUpperBound - kMinDivisionWidth : NextStart(divisions, index);
        // std::clamp needs lo not above hi, so a division without room to move is refused first.
        if (lo > hi)
            return false;
        (startEdge ? info.fLowerBound : info.fUpperBound) = std::clamp(value, lo, hi);
        return true;
    }
    std::vector<SColorInfo> work = divisions;
    if (!PushEdge(work, index, startEdge, value, 0))
        return false;
    divisions = std::move(work);
    return true;
}

// Shifts a whole division without changing its width. The delta is subtracted: a division starting
// at 0.5 moves to 0.4 for a delta of 0.1.
bool PanCLUT(std::vector<SColorInfo>& divisions, int index, float delta, bool push)
{
    if (!ValidIndex(divisions, index) || !std::isfinite(delta) || delta == 0.0f)
        return false;
    SColorInfo& info = divisions[static_cast<std::size_t>(index)];
    const float width = info.fUpperBound - info.fLowerBound;
    float start = info.fLowerBound - delta;
    // At 0 and 1.0 the division stops with its width.
    if (start < 0.0f)
        start = kPushGap;
    if (start + width > kEnd)
        start = kEnd - kPushGap - width;
    if (!push) {
        // Without pushing, the division slides only as far as its neighbours allow, both edges
        // keeping their distance.
        start = std::clamp(start, PrevEnd(divisions, index), NextStart(divisions, index) - width);
        info.fLowerBound = start;
        info.fUpperBound = start + width;
        return true;
    }
    std::vector<SColorInfo> work = divisions;
    SColorInfo& moved = work[static_cast<std::size_t>(index)];
    // Depth 1 marks the neighbours' edges as pushed ones, so running out of room refuses the pan
    // instead of clamping.
    if (start < PrevEnd(work, index) && !PushEdge(work, index - 1, false, start - kPushGap, 1))
        return false;
    if (start + width > NextStart(work, index) && !PushEdge(work, index + 1, true, start + width + kPushGap, 1))
        return false;
    moved.fLowerBound = start;
    moved.fUpperBound = start + width;
    divisions = std::move(work);
    return true;
}

// The scale is logarithmic: position 0 gives 0.1, 5 gives 1.0 and 10 gives 10.
double GammaFromSliderPos(int position)
{
    const int p = std::clamp(position, 0, kGammaSliderMax);
    return std::pow(10.0, (p / 10.0) * 2.0 - 1.0);
}

int SliderPosFromGamma(double gamma)
{
    // Written as a negated comparison so that NaN is caught along with zero and negative values;
    // all of them land in the middle of the slider.
    if (!(gamma > 0.0) || !std::isfinite(gamma))
        return kGammaSliderMax / 2;
    // Inverse of GammaFromSliderPos, rounded to a whole step: gamma 2 gives about 6.5 and so
    // position 7, which reads back as roughly 2.51.
    const double p = (std::log10(gamma) + 1.0) * 0.5 * 10.0;
    return std::clamp(static_cast<int>(std::lround(p)), 0, kGammaSliderMax);
}

}  // namespace colormapping
