#pragma once
// Settings of the Fourier tools: filter band, gains, mode and edge, notches, the window and plane
// handling before the transform, the Z shift, the views of the interactive filter window, the
// point filters and the plane fitted by the last preparation. Always copied whole.

#include <cstddef>
#include <cstdint>

namespace fotrix {

struct tagFFT_DATA {
    static constexpr int kMaxPoints = 128;

    float LowBand = 0.0f;    // wavelengths in the page's length unit
    float HighBand = 0.0f;
    float LowGain = 0.0f;    // two-level mode: gain below the cut-off
    float HighGain = 0.0f;   // and above it
    int32_t Mode = 0;        // 1 low-pass, 2 high-pass, 3 band-pass, 4 two-level, other none
    int32_t Edge = 0;        // 0 sharp, 1, 2, 3 smooth of orders 1, 2, 4
    int32_t XNotch = 0;
    int32_t YNotch = 0;
    int32_t XNotchWide = 0;
    int32_t YNotchWide = 0;
    float XNotchFreq = 0.0f;
    float YNotchFreq = 0.0f;
    int32_t WindowMode = 0;      // 0 none, 1 parabolic, 2 edge taper
    int32_t ClipPoints = 0;      // taper width in pixels
    int32_t SlopeSubtract = 0;   // 0 subtract the plane and add it back, 1 subtract it, 2 no plane
    float fReserved = 0.0f;      // carried, never read
    int32_t nReserved = 0;       // carried, never read
    int32_t ZShiftOn = 0;
    float ZShift = 0.0f;
    float ZShiftInc = 0.0f;
    int32_t LeftMap = 0;    // what the filter window's left view shows
    int32_t RightMap = 0;   // and its right view
    int32_t PointSearch = 0;
    int32_t PointSize = 0;
    int32_t PointsCount = 0;
    int32_t PointMode = 0;
    int32_t ModeList[kMaxPoints] = {};   // 0 block spot, 1 pass spot, 2 block lattice, 3 pass lattice
    float XList[kMaxPoints] = {};
    float YList[kMaxPoints] = {};
    float XRadiusList[kMaxPoints] = {};
    float YRadiusList[kMaxPoints] = {};
    float ShapeList[kMaxPoints] = {};   // 0 disc, 1 rectangle, 2 ellipse
    float XSlope = 0.0f;                // plane of the last preparation
    float YSlope = 0.0f;
    float ZAverage = 0.0f;
};
static_assert(sizeof(tagFFT_DATA) == 797 * 4);
static_assert(offsetof(tagFFT_DATA, WindowMode) == 12 * 4);
static_assert(offsetof(tagFFT_DATA, ZShiftOn) == 17 * 4);
static_assert(offsetof(tagFFT_DATA, ModeList) == 26 * 4);
static_assert(offsetof(tagFFT_DATA, XList) == 154 * 4);
static_assert(offsetof(tagFFT_DATA, ShapeList) == (154 + 4 * 128) * 4);
static_assert(offsetof(tagFFT_DATA, XSlope) == 794 * 4);

// The settings every Fourier tool starts from, with the given window mode.
constexpr tagFFT_DATA DefaultFFTData(int32_t nWindowMode)
{
    tagFFT_DATA d;
    d.LowBand = 1e-10f;
    d.HighBand = 1e-8f;
    d.LowGain = 0.5f;
    d.HighGain = 2.0f;
    d.Mode = 1;
    d.Edge = 1;
    d.XNotchWide = 1;
    d.YNotchWide = 1;
    d.XNotchFreq = 1e-9f;
    d.YNotchFreq = 1e-9f;
    d.WindowMode = nWindowMode;
    d.ClipPoints = 2;
    d.SlopeSubtract = 1;
    d.fReserved = 1e-10f;
    d.nReserved = 5;
    d.ZShiftInc = 1e-10f;
    d.RightMap = 3;
    d.PointSearch = 4;
    d.PointSize = 3;
    return d;
}

// The library-wide copies, user-interface thread only. The analysis copy is replaced by
// CAnalyze::SetFFTDataStruct and is where the power spectra start; the image-filter copy is read
// by the Fourier image filter.
extern tagFFT_DATA g_sAnalyzeFFTData;       // window mode 0
extern tagFFT_DATA g_sImageFilterFFTData;   // window mode 1

}   // namespace fotrix
