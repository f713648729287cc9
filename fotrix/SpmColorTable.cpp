/*
 * Turns a start and an end colour in HSV into a table of RGB entries. The setters store the end
 * colours, the hue direction and the size, and leave the table as it is; ComputeColorTable must
 * run after them. It fills separate hue, saturation and value ramps, then converts them entry by
 * entry. The four arrays share one capacity and are replaced together when the table outgrows it.
 * Copying takes over the finished arrays, and computes them from the copied settings when an array
 * is missing.
 */
#include "fotrix/SpmColorTable.h"

#include <algorithm>
#include <cmath>

namespace fotrix {
namespace {

// Far below the spacing of floats at ordinary hues, so there it amounts to a test for equality.
// The saturation and value ramps use it too.
constexpr float kSameHue = 1e-16f;

// Rounds down and holds the result to 0..255: 0.5 gives 127, 1.0 gives 255, and a negative
// component gives 0.
BYTE ToByte(float component)
{
    const float v = std::floor(component * 255.0f);
    return v >= 0.0f ? static_cast<BYTE>(std::min(v, 255.0f)) : 0;   // NaN gives 0
}

}   // namespace

CSpmColorTable::CSpmColorTable(const CSpmColorTable& other) { CopyFrom(other); }

CSpmColorTable& CSpmColorTable::operator=(const CSpmColorTable& other)
{
    if (this != &other)
        CopyFrom(other);
    return *this;
}

void CSpmColorTable::CopyFrom(const CSpmColorTable& other)
{
    SetHsvPair(other.GetHsvStart(), other.GetHsvEnd());
    m_nDirection = other.m_nDirection;
    // The size has to be set before the copying, since this call makes the room that copyArray
    // writes into.
    SetColorTableEntries(other.m_nEntries);
    const auto n = static_cast<std::size_t>(std::max(other.m_nEntries, 0));
    bool complete = true;
    auto copyArray = [&](const auto& from, auto& to) {
        if (from != nullptr && to != nullptr)
            std::copy_n(from.get(), n, to.get());
        else
            complete = false;
    };
    copyArray(other.m_pHue, m_pHue);
    copyArray(other.m_pSat, m_pSat);
    copyArray(other.m_pVal, m_pVal);
    copyArray(other.m_pColorTable, m_pColorTable);
    if (!complete)
        ComputeColorTable();
}

int CSpmColorTable::SetHsvStart(const tagsHSVColor& start)
{
    m_fHueStart = start.fHue;
    m_fSatStart = start.fSaturation;
    m_fValStart = start.fValue;
    return 1;
}

int CSpmColorTable::SetHsvEnd(const tagsHSVColor& end)
{
    m_fHueEnd = end.fHue;
    m_fSatEnd = end.fSaturation;
    m_fValEnd = end.fValue;
    return 1;
}

int CSpmColorTable::SetHsvPair(const tagsHSVColor& start, const tagsHSVColor& end)
{
    SetHsvStart(start);
    return SetHsvEnd(end);
}

int CSpmColorTable::SetDirection(int nDirection)
{
    m_nDirection = nDirection;
    return 1;
}

// Shrinking keeps the arrays, so going from 256 to 16 and back to 200 allocates nothing. Growing
// beyond the capacity discards the old contents and leaves zeros until the next computation.
int CSpmColorTable::SetColorTableEntries(int n)
{
    n = std::max(n, 0);
    if (n > m_nCapacity) {
        const auto size = static_cast<std::size_t>(n);
        m_pHue = std::make_unique<float[]>(size);
        m_pSat = std::make_unique<float[]>(size);
        m_pVal = std::make_unique<float[]>(size);
        m_pColorTable = std::make_unique<RGBQUAD[]>(size);
        // Recorded after the four allocations, so an exception from one of them cannot leave a
        // capacity larger than an array.
        m_nCapacity = n;
    }
    m_nEntries = n;
    return 1;
}

int CSpmColorTable::SetColorTableInfo(const tagsHSVColor& start, const tagsHSVColor& end, int nDirection, int n)
{
    SetHsvPair(start, end);
    SetDirection(nDirection);
    return SetColorTableEntries(n);
}

int CSpmColorTable::ComputeColorTable()
{
    if (m_pHue == nullptr || m_pSat == nullptr || m_pVal == nullptr || m_pColorTable == nullptr)
        return 0;
    SetHueVals(m_fHueStart, m_fHueEnd, m_nDirection);
    LinearFillArray(m_fSatStart, m_fSatEnd, m_pSat.get(), m_nEntries);
    LinearFillArray(m_fValStart, m_fValEnd, m_pVal.get(), m_nEntries);
    for (int i = 0; i < m_nEntries; ++i) {
        float r = 0.0f;
        float g = 0.0f;
        float b = 0.0f;
        ConvertHSVtoRGB(r, g, b, m_pHue[i], m_pSat[i], m_pVal[i]);
        m_pColorTable[i] = {ToByte(b), ToByte(g), ToByte(r), 0};
    }
    return 1;
}

// Adding a full circle to one end makes the ramp run the way asked for. From 60 to 300 upward is
// direct; downward it runs from 420 to 300, and AngleFillArray folds 420 to 60. Equal hues give a
// constant when the direction is 0, otherwise a full circle that begins at 0, whatever the start
// hue.
int CSpmColorTable::SetHueVals(float start, float end, int nDirection)
{
    float* hue = m_pHue.get();
    const int n = m_nEntries;
    if (std::fabs(start - end) < kSameHue) {
        if (nDirection == 0)
            return ConstantFillArray(start, hue, n);
        return LinearFillArray(0.0f, 360.0f, hue, n);
    }
    if (start < end) {
        if (nDirection == 0)
            return AngleFillArray(start + 360.0f, end, hue, n);
        return LinearFillArray(start, end, hue, n);
    }
    if (nDirection != 0)
        return AngleFillArray(start, end + 360.0f, hue, n);
    return LinearFillArray(start, end, hue, n);
}

int CSpmColorTable::LinearFillArray(float a, float b, float* array, int n)
{
    if (array == nullptr || n < 1)
        return 1;
    if (std::fabs(a - b) < kSameHue)
        return ConstantFillArray(a, array, n);
    // The step is the range divided by n, and the last entry is then set to b itself: 0 to 360 in
    // 4 entries gives 0, 90, 180, 360. A single entry gets b.
    const float step = (b - a) / static_cast<float>(n);
    array[0] = a;
    for (int i = 1; i < n - 1; ++i)
        array[i] = array[i - 1] + step;
    array[n - 1] = b;
    return 1;
}

int CSpmColorTable::AngleFillArray(float a, float b, float* array, int n)
{
    LinearFillArray(a, b, array, n);
    for (int i = 0; i < n && array != nullptr; ++i) {
        if (array[i] > 360.0f)
            array[i] -= 360.0f;
    }
    return 1;
}

int CSpmColorTable::ConstantFillArray(float value, float* array, int n)
{
    if (array != nullptr && n >= 1)
        std::fill_n(array, n, value);
    return 1;
}

void CSpmColorTable::ConvertHSVtoRGB(float& red, float& green, float& blue, float hue, float saturation, float value)
{
    if (saturation == 0.0f) {
        red = green = blue = value;
        return;
    }
    // The circle has six sectors of 60 degrees; f is the place within one. Hue 90 at full
    // saturation and value lies in sector 1 with f = 0.5, so q = 0.5 and the colour is (0.5, 1,
    // 0).
    const float h = hue / 60.0f;
    const float sector = std::floor(h);
    const float f = h - sector;
    const float p = (1.0f - saturation) * value;
    const float q = (1.0f - f * saturation) * value;
    const float t = (1.0f - saturation * (1.0f - f)) * value;
    const int i = sector >= 0.0f && sector < 6.0f ? static_cast<int>(sector) : 5;
    switch (i) {
    case 0: red = value; green = t; blue = p; break;
    case 1: red = q; green = value; blue = p; break;
    case 2: red = p; green = value; blue = t; break;
    case 3: red = p; green = q; blue = value; break;
    case 4: red = t; green = p; blue = value; break;
    default: red = value; green = p; blue = q; break;
    }
}

}   // namespace fotrix
