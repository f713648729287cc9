// Display geometry: the image rectangle inside the output area, margins, the page-to-output
// transforms, rotation and skew of the pixels, and clipping of points to the data range.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "fotrix/ImageDisplayProcessor.h"
#include "qmvfileformat/ImagePage.h"
#include "qmvfileformat/KyvPage.h"

namespace fotrix {
namespace {

// Works out where a page's data range lands in the output area and reshapes pixel buffers to
// match. PixmapSizeMap drives the layout: PixmapAspect trims the data range and gives the
// proportions, the image rectangle is fitted, PixmapSetTransform derives the matrices from it, and
// margins then shrink the result. That order matters, since each step reads what the one before
// stored in the SPixMap. Point conversion and clipping use the stored matrices, so the layout must
// run first. Rotation and skew return new buffers, while OffsetPixmap replaces the pixels held by
// the map.
constexpr float kRadiansPerDegree = 0.0174532952f;

// The defaults stand for a map without a page: zero sizes and scales, which the users of this
// struct test before dividing.
struct PageGeometry {
    int width = 0;
    int height = 0;
    float xScale = 0.0f;
    float yScale = 0.0f;
    float xyScale = 0.0f;
};

PageGeometry GeometryOf(const SPixMap& map)
{
    PageGeometry g;
    if (map.pPage == nullptr)
        return g;
    tagRECT_SIZE rc;
    map.pPage->GetPageRect(rc);
    g.width = std::max(rc.width, 0);
    g.height = std::max(rc.height, 0);
    g.xScale = map.pPage->GetXScale();
    // A fixed scale replaces the page's y scale and drops its shear, but the x scale still comes
    // from the page.
    g.yScale = map.bFixedScale != 0 ? map.fFixedYScale : map.pPage->GetYScale();
    g.xyScale = map.bFixedScale != 0 ? 0.0f : map.pPage->GetXYscale();
    return g;
}

// The matrix of the page transform before its translation: scale, shear, optional rotation.
void SetMatrix(STransform& t, const SPixMap& map, bool withSigns, bool negateShear, bool rotate)
{
    const PageGeometry g = GeometryOf(map);
    const float dataWidth = static_cast<float>(map.rcData.width);
    const float dataHeight = static_cast<float>(map.rcData.height);
    // Output pixels per data pixel. An empty data range gives 0, which makes the matrix singular,
    // and SetInverseTransform then stores a zero inverse.
    float m11 = dataWidth != 0.0f ? static_cast<float>(map.rcImage.width) / dataWidth : 0.0f;
    float m22 = dataHeight != 0.0f ? static_cast<float>(map.rcImage.height) / dataHeight : 0.0f;
    // A negative x scale or a positive y scale mirrors that axis. Callers working in normalised
    // coordinates pass false, because those positions are already mirrored and would otherwise be
    // flipped twice.
    if (withSigns) {
        if (g.xScale < 0.0f)
            m11 = -m11;
        if (g.yScale > 0.0f)
            m22 = -m22;
    }
    // The shear is the sideways shift per data row, in output pixels. With m11 2, xyScale 0.5 and
    // xScale 1, each row moves 1 pixel further than the last.
    float m12 = g.xScale != 0.0f ? m11 * g.xyScale / g.xScale : 0.0f;
    // A very small x scale can overflow the quotient; the shear is then dropped so that it can't
    // spoil the whole matrix.
    if (!std::isfinite(m12))
        m12 = 0.0f;
    if (negateShear)
        m12 = -m12;
    float m21 = 0.0f;
    if (rotate && map.fAngle != 0.0f && std::isfinite(map.fAngle)) {
        // The rotation is multiplied on the left, so it turns the already scaled and sheared image
        // in output pixels. At 90 degrees with m11 2, m22 3 and no shear, one step along data x
        // moves 2 pixels towards smaller output y. The r values are needed because each product
        // reads the old elements.
        const float c = std::cos(map.fAngle * kRadiansPerDegree);
        const float s = std::sin(map.fAngle * kRadiansPerDegree);
        const float r11 = c * m11 + s * m21;
        const float r12 = c * m12 + s * m22;
        const float r21 = -s * m11 + c * m21;
        const float r22 = -s * m12 + c * m22;
        m11 = r11;
        m12 = r12;
        m21 = r21;
        m22 = r22;
    }
    t.m11 = m11;
    t.m12 = m12;
    t.m21 = m21;
    t.m22 = m22;
}

// Chooses the translation that takes (cx, cy) to the centre of the output area.
void Centre(STransform& t, const SPixMap& map, float cx, float cy)
{
    // Must follow SetMatrix, whose elements it reads. Only the output size counts, not its x and
    // y. With an output width of 300, m11 2, no shear and cx 50, tx is 150 - 100 = 50.
    const float ox = static_cast<float>(map.rcOutput.width) / 2.0f;
    const float oy = static_cast<float>(map.rcOutput.height) / 2.0f;
    t.tx = ox - (t.m11 * cx + t.m12 * cy);
    t.ty = oy - (t.m21 * cx + t.m22 * cy);
}

// The transform followed by a scaling and then a translation.
void ScaleThenTranslate(STransform& t, float fx, float fy, float dx, float dy)
{
    // The translation is scaled too, as the scaling acts on finished output positions: tx 10 with
    // fx 0.5 and dx 4 becomes 9. The stored inverse no longer matches afterwards, so
    // SetInverseTransform has to be called again.
    t.m11 *= fx;
    t.m12 *= fx;
    t.tx = t.tx * fx + dx;
    t.m21 *= fy;
    t.m22 *= fy;
    t.ty = t.ty * fy + dy;
}

// Goes through LONG variables because the normalised routine writes LONG, while T may be float.
template <typename T>
void GetTopLeft(const SPixMap& map, T& x, T& y, BOOL bNormalised)
{
    if (bNormalised != 0) {
        LONG lx = 0;
        LONG ly = 0;
        CImageDisplayProcessor::NormalizedDataRangeTopLeft(lx, ly, &map);
        x = static_cast<T>(lx);
        y = static_cast<T>(ly);
    } else {
        x = static_cast<T>(map.rcData.x);
        y = static_cast<T>(map.rcData.y);
    }
}

// Gives the exclusive far corner. When normalised, the left edge becomes the right one after
// mirroring: on a page 100 wide with a negative x scale, a range at 10 of width 30 ends at 90. A
// range as wide as the page is not mirrored.
template <typename T>
void GetBottomRight(const SPixMap& map, T& x, T& y, BOOL bNormalised)
{
    const tagRECT_SIZE& d = map.rcData;
    LONG rx = d.x + d.width;
    LONG ry = d.y + d.height;
    if (bNormalised != 0) {
        const PageGeometry g = GeometryOf(map);
        if (d.width != g.width && g.xScale < 0.0f)
            rx = g.width - d.x;
        if (d.height != g.height && g.yScale > 0.0f)
            ry = g.height - d.y;
    }
    x = static_cast<T>(rx);
    y = static_cast<T>(ry);
}

}   // namespace

// Checks that the scales and the angle are finite. Zero scales pass, since the code using them
// handles zero separately.
bool CImageDisplayProcessor::IsDrawableGeometry(const SPixMap* pMap)
{
    if (pMap == nullptr || pMap->pPage == nullptr)
        return false;
    const PageGeometry g = GeometryOf(*pMap);
    if (!std::isfinite(g.xScale) || !std::isfinite(g.yScale) || !std::isfinite(g.xyScale) || !std::isfinite(pMap->fAngle))
        return false;
    // The skew in pixels per row must itself be a number.
    return g.xyScale == 0.0f || g.yScale == 0.0f || std::isfinite(g.xyScale / g.yScale);
}

// Fits the image into the output area, keeps its proportions and centres it, then shrinks
// everything if rcRequired reaches outside the output. Fills rcImage, the scale and margin fields
// and the transforms of the map.
void CImageDisplayProcessor::PixmapSizeMap(SPixMap* pMap)
{
    if (pMap == nullptr || pMap->pPage == nullptr)
        return;
    const float ow = static_cast<float>(pMap->rcOutput.width);
    const float oh = static_cast<float>(pMap->rcOutput.height);
    float f1 = 1.0f;
    float f2 = 1.0f;
    // Has to come first: it trims rcData to the page, and the transforms below are built from that
    // trimmed range.
    const float a = PixmapAspect(pMap, f1, f2);
    float w = 0.0f;
    float h = 0.0f;
    // An output narrower than the image is limited by its width, otherwise by its height. For an
    // output of 400 by 300 and aspect 2, 1.33 is below 2, so the image is 400 by 200 and starts at
    // y 50.
    if (oh != 0.0f && ow / oh < a) {
        w = ow;
        h = a != 0.0f ? ow / a : 0.0f;
    } else {
        w = oh * a;
        h = oh;
    }
    // The position is that of the box around the rotated and sheared image, but the size is
    // divided by f1 and f2 to get back to the plain image, because the matrix adds rotation and
    // shear itself.
    pMap->rcImage = {static_cast<int32_t>((ow - w) * 0.5f), static_cast<int32_t>((oh - h) * 0.5f),
                     f1 != 0.0f ? static_cast<int32_t>(w / f1) : 0, f2 != 0.0f ? static_cast<int32_t>(h / f2) : 0};
    // Must run before rcImage is shrunk. SetMatrix reads rcImage, and the shrinking is applied to
    // the matrices separately below, so a later call would count it twice.
    PixmapSetTransform(pMap);

    const tagRECT_SIZE& req = pMap->rcRequired;
    // The limit keeps the margins from squeezing the picture away: with m at 0.75 of the smaller
    // side, that side still keeps 1 / 2.5 = 0.4 of its scale.
    const float limit = 0.75f * std::min(ow, oh);
    // These four values are positive where the required rectangle reaches past that side of the
    // output and negative where it stays inside.
    const float beyondLeft = static_cast<float>(-req.x);
    const float beyondTop = static_cast<float>(-req.y);
    const float beyondRight = static_cast<float>(req.x + req.width) - ow;
    const float beyondBottom = static_cast<float>(req.y + req.height) - oh;
    const float m1 = std::min(std::max({beyondLeft, beyondTop, 0.0f}), limit);
    const float m2 = std::min(std::max({beyondRight, beyondBottom, 0.0f}), limit);
    const float m = std::max(m1, m2);

    const bool empty = ow == 0.0f || oh == 0.0f;
    // The same overhang m is added on both sides and the whole is scaled back into the output. For
    // a width of 400 and m 50, fx is 400 / 500 = 0.8 and the margin 40, so 320 + 2 * 40 fills 400
    // again. The two axes may get different factors.
    const float fx = empty ? 1.0f : ow / (2.0f * m + ow);
    const float fy = empty ? 1.0f : oh / (2.0f * m + oh);
    pMap->fScaleX = fx;
    pMap->fScaleY = fy;
    pMap->fMarginX = fx * m;
    pMap->fMarginY = fy * m;

    tagRECT_SIZE& img = pMap->rcImage;
    img.width = static_cast<int32_t>(static_cast<float>(img.width) * fx);
    img.height = static_cast<int32_t>(static_cast<float>(img.height) * fy);
    // The scaled offset is cut to a whole pixel before the margin is added, then the sum is cut
    // again. With factor 0.75, offset 33 and margin 37.5 this gives 24 + 37.5, so 61, where a
    // single cut would give 62.
    img.x = static_cast<int32_t>(fx * m + static_cast<float>(static_cast<int32_t>(fx * static_cast<float>(img.x))));
    img.y = static_cast<int32_t>(fy * m + static_cast<float>(static_cast<int32_t>(fy * static_cast<float>(img.y))));

    ScaleThenTranslate(pMap->sTransform, fx, fy, pMap->fMarginX, pMap->fMarginY);
    // The inverses were computed for the matrices before shrinking, so they are rebuilt here, or
    // converting output points back to data would miss the margins.
    SetInverseTransform(pMap->sTransform);
    ScaleThenTranslate(pMap->sRangeTransform, fx, fy, pMap->fMarginX, pMap->fMarginY);
    SetInverseTransform(pMap->sRangeTransform);
}

// Returns width over height of the box around the rotated image. f1 and f2 tell how much larger
// that box is than the plain image in each direction. It also writes to the map: rcData is cut to
// the page size, and a side below 2 becomes 1, so the divisions by fw and fh are never by zero.
float CImageDisplayProcessor::PixmapAspect(SPixMap* pMap, float& f1, float& f2)
{
    f1 = 1.0f;
    f2 = 1.0f;
    if (pMap == nullptr || pMap->pPage == nullptr)
        return 1.0f;
    const PageGeometry g = GeometryOf(*pMap);
    int w = std::min(pMap->rcData.width, g.width);
    int h = std::min(pMap->rcData.height, g.height);
    if (w < 2 || g.width < 2)
        w = 1;
    if (h < 2 || g.height < 2)
        h = 1;
    pMap->rcData.width = w;
    pMap->rcData.height = h;
    const float fw = static_cast<float>(w);
    const float fh = static_cast<float>(h);

    float k = 1.0f;
    // k is the widening caused by shear. A range of 100 by 50 with xScale 1 and xyScale 0.5 leans
    // 25 units over its height, so k is 1.25.
    if (g.xyScale != 0.0f && g.xScale != 0.0f)
        k = std::fabs(g.xyScale * fh) / std::fabs(fw * g.xScale) + 1.0f;
    float a = 0.0f;
    if (g.yScale != 0.0f)
        a = std::fabs(g.xScale * fw) * k / std::fabs(g.yScale * fh);
    // Written as a negated test so that NaN is caught too. Extreme proportions fall back to the
    // pixel counts, which keeps a long, thin range visible.
    if (!(a >= 0.1f && a <= 10.0f))
        a = fw / fh;
    const float angle = pMap->fAngle * kRadiansPerDegree;
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    // Box of a rotated rectangle of width a and height 1, divided by its own size. With a 2 and 90
    // degrees, f1 is 0.5, f2 is 2 and the result is 2 * 0.5 / 2 = 0.5.
    f1 = (std::fabs(c * a) + std::fabs(s)) / a;
    f2 = std::fabs(s * a) + std::fabs(c);
    const float result = a * f1 / f2;
    // Comes after the result because a already contains k. From here on f1 also removes the shear
    // when the caller divides the box width by it.
    f1 *= k;
    // A page the display refuses still gets a rectangle of whole numbers.
    if (!std::isfinite(result) || !std::isfinite(f1) || !std::isfinite(f2) || f1 <= 0.0f || f2 <= 0.0f) {
        f1 = 1.0f;
        f2 = 1.0f;
        return fw / fh;
    }
    return result;
}

// Builds three matrices that all take the centre of the data range to the centre of the output.
// sTransform works on raw data positions and mirrors by the scale signs, sRangeTransform expects
// normalised positions, and sReverseShearTransform leaves out the signs and leans the other way.
// rcImage, rcData and rcOutput must be set beforehand.
void CImageDisplayProcessor::PixmapSetTransform(SPixMap* pMap)
{
    if (pMap == nullptr || pMap->pPage == nullptr)
        return;
    const tagRECT_SIZE& d = pMap->rcData;
    const float cx = static_cast<float>(d.x) + static_cast<float>(d.width) / 2.0f;
    const float cy = static_cast<float>(d.y) + static_cast<float>(d.height) / 2.0f;

    SetMatrix(pMap->sTransform, *pMap, true, false, true);
    Centre(pMap->sTransform, *pMap, cx, cy);
    SetInverseTransform(pMap->sTransform);

    float nx = 0.0f;
    float ny = 0.0f;
    NormalizedDataRangeTopLeft(nx, ny, pMap);
    SetMatrix(pMap->sRangeTransform, *pMap, false, false, true);
    Centre(pMap->sRangeTransform, *pMap, nx + static_cast<float>(d.width) / 2.0f, ny + static_cast<float>(d.height) / 2.0f);
    SetInverseTransform(pMap->sRangeTransform);

    SetMatrix(pMap->sReverseShearTransform, *pMap, false, true, true);
    Centre(pMap->sReverseShearTransform, *pMap, cx, cy);
    SetInverseTransform(pMap->sReverseShearTransform);
}

// Same mapping as sTransform but without the rotation by fAngle. It sets only the forward part, so
// the inverse elements of t need SetInverseTransform before an inverse conversion.
void CImageDisplayProcessor::CalculateTransform(const SPixMap* pMap, STransform& t)
{
    if (pMap == nullptr || pMap->pPage == nullptr)
        return;
    SetMatrix(t, *pMap, true, false, false);
    const tagRECT_SIZE& d = pMap->rcData;
    Centre(t, *pMap, static_cast<float>(d.x) + static_cast<float>(d.width) / 2.0f,
           static_cast<float>(d.y) + static_cast<float>(d.height) / 2.0f);
}

// Inverts only the two by two part, as Transform subtracts the translation first. A nearly
// singular or NaN determinant stores zeros, and an inverse conversion then yields 0, 0 instead of
// huge numbers.
void CImageDisplayProcessor::SetInverseTransform(STransform& t)
{
    const float det = t.m22 * t.m11 - t.m21 * t.m12;
    if (std::fabs(det) >= 1e-6f) {
        t.i11 = t.m22 / det;
        t.i12 = -t.m12 / det;
        t.i21 = -t.m21 / det;
        t.i22 = t.m11 / det;
    } else {
        t.i11 = t.i12 = t.i21 = t.i22 = 0.0f;
    }
}

void CImageDisplayProcessor::Transform(float& x, float& y, BOOL bInverse, const STransform& t)
{
    if (bInverse == 0) {
        const float nx = t.m11 * x + t.m12 * y + t.tx;
        const float ny = t.m21 * x + t.m22 * y + t.ty;
        // Both results are computed before either is stored, since the second one still needs the
        // old x.
        x = nx;
        y = ny;
    } else {
        const float dx = x - t.tx;
        const float dy = y - t.ty;
        x = t.i11 * dx + t.i12 * dy;
        y = t.i21 * dx + t.i22 * dy;
    }
}

// For distances and directions, which must not be shifted: the translation is left out both ways.
void CImageDisplayProcessor::TransformVector(float& x, float& y, BOOL bInverse, const STransform& t)
{
    const float a11 = bInverse == 0 ? t.m11 : t.i11;
    const float a12 = bInverse == 0 ? t.m12 : t.i12;
    const float a21 = bInverse == 0 ? t.m21 : t.i21;
    const float a22 = bInverse == 0 ? t.m22 : t.i22;
    const float nx = a11 * x + a12 * y;
    const float ny = a21 * x + a22 * y;
    x = nx;
    y = ny;
}

namespace {

// Cuts towards zero, so -1.5 becomes -1. NaN and values outside the range of a 32-bit LONG give 0,
// as converting them would be undefined.
LONG TruncateToLong(float v) { return v > -2147483648.0f && v < 2147483647.0f ? static_cast<LONG>(v) : 0; }

}   // namespace

// A nonzero which selects the matrix for normalised positions. The result is cut to whole numbers,
// so a point taken forward and back may not return exactly to where it began.
void CImageDisplayProcessor::Transform(const SPixMap* pMap, POINT& pt, BOOL bInverse, int which)
{
    if (pMap == nullptr)
        return;
    float x = static_cast<float>(pt.x);
    float y = static_cast<float>(pt.y);
    Transform(x, y, bInverse, which != 0 ? pMap->sRangeTransform : pMap->sTransform);
    pt = {TruncateToLong(x), TruncateToLong(y)};
}

void CImageDisplayProcessor::TransformVector(const SPixMap* pMap, POINT& pt, BOOL bInverse, int which)
{
    if (pMap == nullptr)
        return;
    float x = static_cast<float>(pt.x);
    float y = static_cast<float>(pt.y);
    TransformVector(x, y, bInverse, which != 0 ? pMap->sRangeTransform : pMap->sTransform);
    pt = {TruncateToLong(x), TruncateToLong(y)};
}

// With a null map the outputs keep their old values in this and the related overloads, so callers
// should set them beforehand.
void CImageDisplayProcessor::GetDataRangeTopLeft(const SPixMap* pMap, POINT& pt, BOOL bNormalised)
{
    if (pMap != nullptr)
        GetTopLeft(*pMap, pt.x, pt.y, bNormalised);
}

void CImageDisplayProcessor::GetDataRangeTopLeft(const SPixMap* pMap, float& x, float& y, BOOL bNormalised)
{
    if (pMap != nullptr)
        GetTopLeft(*pMap, x, y, bNormalised);
}

void CImageDisplayProcessor::GetDataRangeTopLeft(const SPixMap* pMap, LONG& x, LONG& y, BOOL bNormalised)
{
    if (pMap != nullptr)
        GetTopLeft(*pMap, x, y, bNormalised);
}

void CImageDisplayProcessor::GetDataRangeBottomRight(const SPixMap* pMap, POINT& pt, BOOL bNormalised)
{
    if (pMap != nullptr)
        GetBottomRight(*pMap, pt.x, pt.y, bNormalised);
}

void CImageDisplayProcessor::GetDataRangeBottomRight(const SPixMap* pMap, float& x, float& y, BOOL bNormalised)
{
    if (pMap != nullptr)
        GetBottomRight(*pMap, x, y, bNormalised);
}

void CImageDisplayProcessor::GetDataRangeBottomRight(const SPixMap* pMap, LONG& x, LONG& y, BOOL bNormalised)
{
    if (pMap != nullptr)
        GetBottomRight(*pMap, x, y, bNormalised);
}

// Left and top are inclusive, right and bottom exclusive. A null map leaves all four untouched.
void CImageDisplayProcessor::GetDataRangeBound(const SPixMap* pMap, float& left, float& top, float& right, float& bottom,
                                               BOOL bNormalised)
{
    GetDataRangeTopLeft(pMap, left, top, bNormalised);
    GetDataRangeBottomRight(pMap, right, bottom, bNormalised);
}

void CImageDisplayProcessor::GetDataRangeBound(const SPixMap* pMap, LONG& left, LONG& top, LONG& right, LONG& bottom,
                                               BOOL bNormalised)
{
    GetDataRangeTopLeft(pMap, left, top, bNormalised);
    GetDataRangeBottomRight(pMap, right, bottom, bNormalised);
}

void CImageDisplayProcessor::GetDataRangeBound(const SPixMap* pMap, RECT& rc, BOOL bNormalised)
{
    GetDataRangeBound(pMap, rc.left, rc.top, rc.right, rc.bottom, bNormalised);
}

// Gives the corner of the data range as seen after mirroring. On a page 100 wide with a negative x
// scale, a range at 10 of width 30 starts at 100 - 30 - 10 = 60. A range spanning the full page
// starts at 0 either way.
void CImageDisplayProcessor::NormalizedDataRangeTopLeft(LONG& x, LONG& y, const SPixMap* pMap)
{
    if (pMap == nullptr)
        return;
    const PageGeometry g = GeometryOf(*pMap);
    const tagRECT_SIZE& d = pMap->rcData;
    x = d.x;
    if (d.width == g.width)
        x = 0;
    else if (g.xScale < 0.0f)
        x = g.width - d.width - d.x;
    y = d.y;
    if (d.height == g.height)
        y = 0;
    else if (g.yScale > 0.0f)
        y = g.height - d.height - d.y;
}

void CImageDisplayProcessor::NormalizedDataRangeTopLeft(float& x, float& y, const SPixMap* pMap)
{
    LONG lx = 0;
    LONG ly = 0;
    NormalizedDataRangeTopLeft(lx, ly, pMap);
    x = static_cast<float>(lx);
    y = static_cast<float>(ly);
}

// Mirrors positions by the same scale signs as the matrices. They are treated as edges, not pixel
// numbers: on a page 100 wide, 10 becomes 90 and 0 becomes 100. Calling it twice restores the
// original.
void CImageDisplayProcessor::MakeImageDirection(int& x, int& y, const SPixMap* pMap)
{
    if (pMap == nullptr)
        return;
    const PageGeometry g = GeometryOf(*pMap);
    if (g.xScale < 0.0f)
        x = g.width - x;
    if (g.yScale > 0.0f)
        y = g.height - y;
}

void CImageDisplayProcessor::MakeImageDirection(float& x, float& y, const SPixMap* pMap)
{
    if (pMap == nullptr)
        return;
    const PageGeometry g = GeometryOf(*pMap);
    if (g.xScale < 0.0f)
        x = static_cast<float>(g.width) - x;
    if (g.yScale > 0.0f)
        y = static_cast<float>(g.height) - y;
}

void CImageDisplayProcessor::MakeImageDirection(CFloatPoint& pt, const SPixMap* pMap) { MakeImageDirection(pt.x, pt.y, pMap); }

// Right and bottom are exclusive, hence the minus 1. The upper limit is applied last and wins, so
// an empty rectangle yields right - 1, which lies left of it.
void CImageDisplayProcessor::Clip2Rect(LONG& x, LONG& y, const RECT& rc)
{
    x = std::min(std::max(x, rc.left), rc.right - 1);
    y = std::min(std::max(y, rc.top), rc.bottom - 1);
}

void CImageDisplayProcessor::Clip2Rect(POINT& pt, const RECT& rc) { Clip2Rect(pt.x, pt.y, rc); }

// Clips in data coordinates. Output positions are first taken back to data through sTransform and
// returned afterwards, because a rotated range has no upright edges in the output that could be
// compared directly.
void CImageDisplayProcessor::Clip2DataRange(float& x, float& y, const SPixMap* pMap, BOOL bDataCoordinates,
                                            BOOL bNormalised)
{
    if (pMap == nullptr)
        return;
    float left = 0.0f;
    float top = 0.0f;
    GetDataRangeTopLeft(pMap, left, top, bNormalised);
    const float right = left + static_cast<float>(pMap->rcData.width);
    const float bottom = top + static_cast<float>(pMap->rcData.height);
    if (bDataCoordinates == 0)
        Transform(x, y, 1, pMap->sTransform);
    x = std::max(x, left);
    y = std::max(y, top);
    // Stops just short of the exclusive edge so that cutting to a whole number gives the last
    // pixel: in a range from 10 to 40, x 40 becomes 39.99 and then 39.
    if (x >= right)
        x = right - 0.01f;
    if (y >= bottom)
        y = bottom - 0.01f;
    if (bDataCoordinates == 0)
        Transform(x, y, 0, pMap->sTransform);
}

void CImageDisplayProcessor::Clip2DataRange(CFloatPoint& pt, const SPixMap* pMap, BOOL bDataCoordinates, BOOL bNormalised)
{
    Clip2DataRange(pt.x, pt.y, pMap, bDataCoordinates, bNormalised);
}

// Works through float for the conversion both ways and cuts the result towards zero.
void CImageDisplayProcessor::Clip2DataRange(LONG& x, LONG& y, const SPixMap* pMap, BOOL bDataCoordinates, BOOL bNormalised)
{
    float fx = static_cast<float>(x);
    float fy = static_cast<float>(y);
    Clip2DataRange(fx, fy, pMap, bDataCoordinates, bNormalised);
    x = TruncateToLong(fx);
    y = TruncateToLong(fy);
}

void CImageDisplayProcessor::Clip2DataRange(POINT& pt, const SPixMap* pMap, BOOL bDataCoordinates, BOOL bNormalised)
{
    Clip2DataRange(pt.x, pt.y, pMap, bDataCoordinates, bNormalised);
}

// Fits r into an area starting at 0, 0 with the size of bound, whose x and y are not read. The
// rectangle is moved before it is cut: in a width of 100, x 90 with width 30 becomes x 70.
int CImageDisplayProcessor::ClipRect(const tagRECT_SIZE& bound, tagRECT_SIZE& r)
{
    r.width = std::min(r.width, bound.width);
    if (r.width < 1)
        r.width = 0;
    r.height = std::min(r.height, bound.height);
    if (r.height < 1)
        r.height = 0;
    // The size has to be settled before the position, because the largest allowed x depends on the
    // clipped width.
    r.x = std::min(r.x, bound.width - r.width);
    if (r.x < 1)
        r.x = 0;
    r.y = std::min(r.y, bound.height - r.height);
    if (r.y < 1)
        r.y = 0;
    return 0;
}

// Tells whether parts of the output may lie outside the image or still lack data, in which case
// the colour table gives up its last entry for white. A fixed range overrules every other test.
int CImageDisplayProcessor::NeedBackGndColor(const SPixMap* pMap)
{
    if (pMap == nullptr || pMap->pPage == nullptr)
        return 0;
    if (pMap->bFixedRange != 0)
        return 0;
    const CKyvPage& page = *pMap->pPage;
    if (const auto* image = dynamic_cast<const CImagePage*>(&page); image != nullptr && image->GetScanLineCount() != 0)
        return 1;
    // The page angle is ignored with a fixed scale, just as GeometryOf drops the shear then.
    // Angles up to one degree either way don't count as rotation.
    if (pMap->bFixedScale == 0 && (page.GetAngle() > 1.0f || page.GetAngle() < -1.0f))
        return 1;
    if (pMap->fAngle > 1.0f || pMap->fAngle < -1.0f)
        return 1;
    const PageGeometry g = GeometryOf(*pMap);
    if (g.yScale != 0.0f && g.xyScale != 0.0f)
        return 1;
    return 0;
}

namespace {

// Writes the low byte of background into both halves of each 16-bit pixel: 1 becomes 257 and 255
// becomes 65535. The memory starts uninitialised, so the memset must cover all of it.
std::unique_ptr<uint16_t[]> BackgroundPixels(std::size_t count, int background)
{
    auto pixels = std::make_unique_for_overwrite<uint16_t[]>(count);
    std::memset(pixels.get(), background & 0xFF, count * sizeof(uint16_t));
    return pixels;
}

// Keeps a computed side between 1 and 1e8 before the conversion to int; NaN gives 1.
int AtLeastOne(double v) { return v >= 1.0 ? static_cast<int>(std::min(v, 1e8)) : 1; }

}   // namespace

// Looks up a source pixel for each target pixel, not the reverse, so rotation leaves no holes. The
// source rows must be packed without padding, and so are the returned ones. width and height are
// updated even for null pixels, so the new size can be had without drawing.
std::unique_ptr<uint16_t[]> CImageDisplayProcessor::RotatePixmap(const uint16_t* pPixels, int background, float angle,
                                                                 int& width, int& height)
{
    const double radians = std::isfinite(angle) ? static_cast<double>(angle * kRadiansPerDegree) : 0.0;
    const double c = std::cos(radians);
    const double s = -std::sin(radians);
    const int w = width;
    const int h = height;
    // Size of the box around the rotated image, with 0.55 added so that cutting to int doesn't
    // lose a pixel to rounding. 100 by 50 turned by 90 degrees becomes 50 by 100.
    const int w2 = AtLeastOne(std::fabs(w * c) + std::fabs(h * s) + 0.55);
    const int h2 = AtLeastOne(std::fabs(w * s) + std::fabs(h * c) + 0.55);
    width = w2;
    height = h2;
    if (pPixels == nullptr)
        return nullptr;
    auto out = BackgroundPixels(static_cast<std::size_t>(w2) * h2, background);
    // Chosen so that the centre of the target falls on the centre of the source. Without rotation
    // and with w 100, x0 is (100 - 99) / 2 = 0.5, so target pixel i reads at i + 0.5 and gets
    // source pixel i.
    const double x0 = (w - (w2 - 1) * c - (h2 - 1) * s) / 2.0;
    const double y0 = ((w2 - 1) * s + h - (h2 - 1) * c) / 2.0;
    for (int j = 0; j < h2; ++j) {
        uint16_t* row = out.get() + static_cast<std::size_t>(j) * w2;
        for (int i = 0; i < w2; ++i) {
            const double x = x0 + j * s + i * c;
            const double y = y0 + j * c - i * s;
            // Values between -1 and 0 pass and are cut to 0, so the first row and column reach
            // slightly past their edge. Everything further out keeps the background.
            if (x <= -1.0 || y <= -1.0 || x >= w || y >= h)
                continue;
            const int sx = static_cast<int>(x);
            const int sy = static_cast<int>(y);
            if (sx >= 0 && sx < w && sy >= 0 && sy < h)
                row[i] = pPixels[static_cast<std::size_t>(sy) * w + sx];
        }
    }
    return out;
}

// Shifts each row sideways by k pixels more or less than the one above and widens the buffer to
// hold the lean. The height stays the same, and width is updated even for null pixels.
std::unique_ptr<uint16_t[]> CImageDisplayProcessor::SkewPixmap(const uint16_t* pPixels, int background, float k,
                                                               int& width, int& height)
{
    if (!std::isfinite(k))
        k = 0.0f;
    const int w = width;
    const int h = height;
    // The result must not fall below w, or the upper limit w2 - w of the column clamp would be
    // negative.
    const int w2 = std::max(static_cast<int>(std::clamp(std::fabs(h * static_cast<double>(k)) + w + 0.55, 0.0, 1e8)), w);
    width = w2;
    if (pPixels == nullptr)
        return nullptr;
    auto out = BackgroundPixels(static_cast<std::size_t>(w2) * h, background);
    // For positive k the first row is shifted most. With k 0.5, w 10 and h 5, the width becomes 13
    // and the rows start at columns 2, 2, 1, 1, 0. For negative k the first row starts at 0 and
    // later rows move right.
    double shift = k > 0.0f ? k * (h - 1) + 0.55 : 0.0;
    for (int r = 0; r < h; ++r) {
        // Limiting the column to w2 - w keeps a full source row inside its target row whatever the
        // rounding did.
        const int column = std::clamp(static_cast<int>(std::clamp(shift, -1e8, 1e8)), 0, w2 - w);
        std::memcpy(out.get() + static_cast<std::size_t>(r) * w2 + column, pPixels + static_cast<std::size_t>(r) * w,
                    static_cast<std::size_t>(w) * sizeof(uint16_t));
        shift -= k;
    }
    return out;
}

// Puts the image into a buffer covering the whole output, with background around it. Afterwards
// rcImage equals the output area, so a second call returns early and doesn't shift the pixels
// again.
void CImageDisplayProcessor::OffsetPixmap(SPixMap* pMap)
{
    if (pMap == nullptr)
        return;
    const tagRECT_SIZE& out = pMap->rcOutput;
    tagRECT_SIZE& img = pMap->rcImage;
    if (img.width == out.width && img.height == out.height)
        return;
    if (pMap->pPixels != nullptr && out.width > 0 && out.height > 0) {
        // Rows in both buffers are padded to a multiple of 4 pixels, so a width of 150 takes 152.
        // Using the plain width here would slant the picture.
        const int stride = (out.width + 3) & ~3;
        auto pixels = BackgroundPixels(static_cast<std::size_t>(stride) * out.height, pMap->nBackground);
        const int imageStride = (std::max(img.width, 0) + 3) & ~3;
        for (int r = 0; r < img.height; ++r) {
            const int y = img.y + r;
            if (y < 0 || y >= out.height)
                continue;
            // Clips the row on both sides. If img.x is -5, x0 is 0 and copying starts at source
            // column 5.
            const int x0 = std::max(img.x, 0);
            const int x1 = std::min(img.x + imageStride, stride);
            if (x1 <= x0)
                continue;
            std::memcpy(pixels.get() + static_cast<std::size_t>(y) * stride + x0,
                        pMap->pPixels.get() + static_cast<std::size_t>(r) * imageStride + (x0 - img.x),
                        static_cast<std::size_t>(x1 - x0) * sizeof(uint16_t));
        }
        // Frees the old pixels, so it has to wait until the rows have been copied.
        pMap->pPixels = std::move(pixels);
        // No longer the rows the last drawing made: neither reused nor kept at their count.
        pMap->pPixelsMade = nullptr;
        pMap->nPixelsMade = 0;
    }
    // Set even when there are no pixels, so that the rectangle describes the full output either
    // way.
    img = {0, 0, out.width, out.height};
}

}   // namespace fotrix
