#pragma once
// The display processor: turns an image page into the colour-index pixels an image window paints
// (line correction, 16-bit scaling, colour mapping through the shared look-up table, rotation and
// skew, bottom-up bitmap rows), builds colour tables, and keeps the transforms between page pixels
// and output pixels. All operations are static; a window owns the pixel map record it draws with.

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/WinTypes.h"
#include "qmvfileformat/ColorRecords.h"
#include "qmvfileformat/RectSize.h"

class CKyvPage;

namespace fotrix {

// A point of two floats.
struct CFloatPoint {
    float x = 0.0f;
    float y = 0.0f;
};

// Page-to-output affine transform: x' = m11 x + m12 y + tx, y' = m21 x + m22 y + ty, and its
// inverse matrix (applied to the point less the translation).
struct STransform {
    float tx = 0.0f;
    float ty = 0.0f;
    float m11 = 0.0f;
    float m12 = 0.0f;
    float m21 = 0.0f;
    float m22 = 0.0f;
    float i11 = 0.0f;
    float i12 = 0.0f;
    float i21 = 0.0f;
    float i22 = 0.0f;
};

// What a window draws a page with. The buffers belong to the record; a caller may take pPixels by
// moving it out. pPage and pLUT are not owned. A record destroyed leaves its large buffers to the
// next drawing that needs their sizes (CDisplayScratch).
struct SPixMap {
    SPixMap() = default;
    SPixMap(const SPixMap&) = delete;
    SPixMap& operator=(const SPixMap&) = delete;
    SPixMap(SPixMap&&) noexcept = default;
    SPixMap& operator=(SPixMap&&) noexcept = default;
    ~SPixMap();

    tagRECT_SIZE rcOutput;      // output area in output pixels
    CKyvPage* pPage = nullptr;
    tagRECT_SIZE rcData;        // page pixels shown
    tagRECT_SIZE rcImage;       // where the image lies inside the output area
    tagRECT_SIZE rcDataRange;   // page pixels over which range and statistics are taken
    tagRECT_SIZE rcRequired;    // output area that must stay visible (overlays); zero: none
    STransform sTransform;
    STransform sRangeTransform;          // measured from the normalised top-left corner
    STransform sReverseShearTransform;   // with the shear negated
    std::unique_ptr<int32_t[]> pCorrectedData;   // line-corrected page values; null: no correction
    uint32_t nCorrectedCount = 0;
    std::unique_ptr<int32_t[]> pColumnMap;   // page column of each image column
    std::unique_ptr<int32_t[]> pRowMap;      // page row of each image row
    float fScaleX = 0.0f;
    float fScaleY = 0.0f;
    float fMarginX = 0.0f;
    float fMarginY = 0.0f;
    BOOL bKeepLUT = 0;
    BOOL bFixedRange = 0;   // range from the contrast's Max and Min, no background colour
    std::unique_ptr<tagSContrast> pContrast;   // the record's own copy; the one that counts
    float fAngle = 0.0f;    // display rotation, degrees
    uint16_t* pLUT = nullptr;   // centre of the shared table, indexed by the signed 16-bit value
    int16_t nBackground = 0;    // colour count: the index of background pixels
    std::unique_ptr<uint16_t[]> pPixels;   // image rows; bottom-up bitmap rows after UpdateImageData
    std::unique_ptr<int16_t[]> pShortData;   // page values scaled to 16 bits
    uint8_t bFixedScale = 0;   // shear counts as 0 and fFixedYScale replaces the Y scale
    float fFixedYScale = 0.0f;
    uint32_t nShortCount = 0;   // values in pShortData
    // The bitmap rows the last redraw made, kept for the next redraw of the same size while
    // pPixels still holds them (a caller that takes pPixels gets a fresh buffer next time).
    const uint16_t* pPixelsMade = nullptr;
    std::size_t nPixelsMade = 0;
    // The range the last redraw found over rcDataRange of pRangeData, and whether the redraw
    // before it found the same. A redraw of a settled range scales with it at once, finding the
    // range as it goes, and draws again with the range found when the values hold another.
    int32_t nFoundMax = 0;
    int32_t nFoundMin = 0;
    tagRECT_SIZE rcFound;
    const int32_t* pFoundData = nullptr;
    bool bFoundSettled = false;
    // The histogram the last redraw counted over rcHistogramCounted of pShortData, and whether
    // the redraw before it had left the same 16-bit values there. A redraw of settled values
    // builds its table from it at once, checks the values as it scales them, and counts again
    // when they changed. (So pShortData holds what the last redraw left; callers only read it.)
    std::vector<uint32_t> vHistogramCounted;
    tagRECT_SIZE rcHistogramCounted;
    const int16_t* pHistogramValues = nullptr;
    bool bHistogramSettled = false;
};

class CImageDisplayProcessor {
public:
    CImageDisplayProcessor() = default;
    CImageDisplayProcessor(const CImageDisplayProcessor&) = default;
    CImageDisplayProcessor& operator=(const CImageDisplayProcessor&) = default;
    virtual ~CImageDisplayProcessor() = default;

    // --- pixel map ---
    // Null when the record cannot be made.
    static std::unique_ptr<SPixMap> CreatePixmap(CKyvPage* pPage, const tagSContrast* pContrast);
    // A thumbnail: the default contrast with the given colour and map modes.
    static std::unique_ptr<SPixMap> CreatePixmap(CKyvPage* pPage, SIZE size, int nColorMode, int nMapMode, int nColors);
    // -1 for width or height keeps the present output size.
    static void SizePixmap(SPixMap* pMap, int width, int height);
    static void UpdateImageData(SPixMap* pMap, int nColors, int width, int height, BOOL bNoBackground);
    static void DrawPixmapImage(SPixMap* pMap, int nColors, int nSecondColors);
    // The values to show with the contrast's line correction applied. Mode 1 returns the
    // corrected buffer as it stands, mode 2 never reallocates it, mode 3 keeps it when its size fits.
    // Null when the page holds fewer values than its rectangle.
    static int32_t* PixmapArrayTransform(SPixMap* pMap, int nMode, const tagRECT_SIZE& rect);
    static void PixmapSetMapping(SPixMap* pMap);
    static void ConvertDataToLUTPixels(SPixMap* pMap);
    // Rows padded to a multiple of 4 pixels, last row first; null for null pixels.
    static std::unique_ptr<uint16_t[]> MakeImageData(const uint16_t* pPixels, const tagRECT_SIZE& rect);
    // Null when the page is not an image or nothing could be drawn.
    static std::unique_ptr<SPixMap> ConvertPage2BMP(CKyvPage* pPage, SIZE size, const tagSContrast* pContrast, int nColors,
                                                    int nSecondColors);
    // The same drawn into the buffers of the window's previous map where their sizes fit (the
    // 16-bit values and the bitmap rows), so a window's redraws do not fault in fresh memory each
    // time. The previous map is used up; its buffers go to the thread that draws.
    static std::unique_ptr<SPixMap> ConvertPage2BMP(CKyvPage* pPage, SIZE size, const tagSContrast* pContrast, int nColors,
                                                    int nSecondColors, std::unique_ptr<SPixMap> previous);
    static void PixmapDelete(std::unique_ptr<SPixMap> pMap);
    static int NeedBackGndColor(const SPixMap* pMap);
    static void OffsetPixmap(SPixMap* pMap);

    // --- 32-bit to 16-bit (max and min in, afterwards the 16-bit range) ---
    static std::unique_ptr<int16_t[]> ScaleLongToShort(const int32_t* pData, int32_t& max, int32_t& min, int n);
    static void ScaleLongToShort(const int32_t* pData, int16_t* pOut, int32_t& max, int32_t& min, int n);
    // The rows and columns of rcRange of an array whose row stride is rcArray's width, written to
    // the same places of pOut.
    static void ScaleLongToShort(const int32_t* pData, const tagRECT_SIZE& rcArray, const tagRECT_SIZE& rcRange,
                                 int16_t* pOut, int32_t& max, int32_t& min);
    static void ScaleLongTo16BitRange(int32_t* pData, int32_t& max, int32_t& min, int n);
    static std::unique_ptr<int16_t[]> ConvertLongToShort(const int32_t* pData, int32_t& max, int32_t& min, int n);
    static void ConvertLongToShort(const int32_t* pData, int16_t* pOut, int32_t& max, int32_t& min, int n);
    // Over rcRange of an array whose row stride is rcArray's width.
    static void LongMaxMin(const int32_t* pData, const tagRECT_SIZE& rcArray, const tagRECT_SIZE& rcRange, int32_t& max,
                           int32_t& min);
    static void ShortMaxMin(const int16_t* pData, const tagRECT_SIZE& rcArray, const tagRECT_SIZE& rcRange, int32_t& max,
                            int32_t& min);
    static void FillColorTable(RGBQUAD* pTable, int count, BYTE red, BYTE green, BYTE blue);
    // Bins of binX x binY page values, averaged; null for bins below 1 or a page that is not an image.
    static std::unique_ptr<int32_t[]> ReduceArray(CKyvPage* pPage, int left, int top, int right, int bottom, int binX,
                                                  int binY, BOOL bMirror, BOOL bFlip);
    // Halves away from zero.
    static int32_t Round(double x);

    // --- colour map modes and the look-up table ---
    static void PixmapSetLUT(SPixMap* pMap, int n, int g);
    static void AssignLimitedScaleMode(SPixMap* pMap, int n, int g);
    static void AssignLogarithmicScaleMode(SPixMap* pMap, int n, int g);
    // pHistogram: 65536 counters, entry 0 for the value -32768.
    static void AssignEqualizedScaleMode(SPixMap* pMap, const uint32_t* pHistogram, int n, int g);
    static void AssignPhysScaleMode(SPixMap* pMap, const uint32_t* pHistogram, int n, int g);
    static void CalcStdDevScaleModeLimit(SPixMap* pMap, int n, int g, float& lo, float& hi);
    // Colour index 0..n-1 of curve position t.
    static int32_t MapColor(float t, const tagSContrast& contrast, int flag, int n, int g);
    // Colour curve output 0..1.
    static float StmColorIndex(float t, const tagSContrast& contrast);
    static int16_t* LightshadePixmapShort(SPixMap* pMap, int n);
    // The cells of rcBand only, with the slopes scaled by the value range max..min (the whole-page
    // form takes the range of the page): as the whole page of that range is shaded, while the
    // cells right of and below the band are as they were.
    static int16_t* LightshadePixmapShort(SPixMap* pMap, int n, const tagRECT_SIZE& rcBand, int32_t max, int32_t min);
    // Shades a 32-bit copy of the values (the corrected buffer, made from the page when absent);
    // the page's own values are never changed.
    static int32_t* LightshadePixmap(SPixMap* pMap, int n);

    // --- colour tables (RGB quadruples into the caller's table) ---
    static void CreateColorTable(RGBQUAD* pTable, const tagsHSVColor& start, const tagsHSVColor& end, int nDirection,
                                 int n, const SColorTransform* pTransform);
    static void CreateColorTable(RGBQUAD* pTable, const std::vector<SColorInfo>* pList, int n, BOOL bUseTransform);
    static void CreateColorTable(RGBQUAD* pTable, const tagSContrast& contrast, const std::vector<SColorInfo>* pList,
                                 int n, BOOL bUseTransform);
    static void CreateColorTable(RGBQUAD* pTable, const tagSContrast& contrast, const tagsHSVColor& start,
                                 const tagsHSVColor& end, int nDirection, int n, const SColorTransform* pTransform);
    static void CreateColorTable(RGBQUAD* pTable, const SPixMap* pMap, int n, BOOL bUseTransform);
    // The older ramp builder: allocates n + 1 entries (n from the hues when negative); returns the count.
    static int CreateColorTable(const tagsHSVColor& start, const tagsHSVColor& end, int nDirection, int n,
                                std::unique_ptr<RGBQUAD[]>& pTable);
    static float GetGammaColorIndex(float t, const SColorTransform& transform, int n);
    static void GetGammaColorIndex(int first, const SColorTransform& transform, int* pIndices, int n);

    // --- geometry ---
    static void PixmapSizeMap(SPixMap* pMap);
    // Whether the page's scales, skew and the map's angle are finite values a page can be drawn with.
    static bool IsDrawableGeometry(const SPixMap* pMap);
    static float PixmapAspect(SPixMap* pMap, float& f1, float& f2);
    static void PixmapSetTransform(SPixMap* pMap);
    static void CalculateTransform(const SPixMap* pMap, STransform& t);
    static void SetInverseTransform(STransform& t);
    static void Transform(float& x, float& y, BOOL bInverse, const STransform& t);
    static void TransformVector(float& x, float& y, BOOL bInverse, const STransform& t);
    // which != 0: the range transform, else the page transform.
    static void Transform(const SPixMap* pMap, POINT& pt, BOOL bInverse, int which);
    static void TransformVector(const SPixMap* pMap, POINT& pt, BOOL bInverse, int which);
    static void GetDataRangeTopLeft(const SPixMap* pMap, POINT& pt, BOOL bNormalised);
    static void GetDataRangeTopLeft(const SPixMap* pMap, float& x, float& y, BOOL bNormalised);
    static void GetDataRangeTopLeft(const SPixMap* pMap, LONG& x, LONG& y, BOOL bNormalised);
    static void GetDataRangeBottomRight(const SPixMap* pMap, POINT& pt, BOOL bNormalised);
    static void GetDataRangeBottomRight(const SPixMap* pMap, float& x, float& y, BOOL bNormalised);
    static void GetDataRangeBottomRight(const SPixMap* pMap, LONG& x, LONG& y, BOOL bNormalised);
    static void GetDataRangeBound(const SPixMap* pMap, float& left, float& top, float& right, float& bottom,
                                  BOOL bNormalised);
    static void GetDataRangeBound(const SPixMap* pMap, LONG& left, LONG& top, LONG& right, LONG& bottom, BOOL bNormalised);
    static void GetDataRangeBound(const SPixMap* pMap, RECT& rc, BOOL bNormalised);
    static void NormalizedDataRangeTopLeft(LONG& x, LONG& y, const SPixMap* pMap);
    static void NormalizedDataRangeTopLeft(float& x, float& y, const SPixMap* pMap);
    static void MakeImageDirection(int& x, int& y, const SPixMap* pMap);
    static void MakeImageDirection(float& x, float& y, const SPixMap* pMap);
    static void MakeImageDirection(CFloatPoint& pt, const SPixMap* pMap);
    static void Clip2Rect(LONG& x, LONG& y, const RECT& rc);
    static void Clip2Rect(POINT& pt, const RECT& rc);
    static void Clip2DataRange(LONG& x, LONG& y, const SPixMap* pMap, BOOL bDataCoordinates, BOOL bNormalised);
    static void Clip2DataRange(POINT& pt, const SPixMap* pMap, BOOL bDataCoordinates, BOOL bNormalised);
    static void Clip2DataRange(float& x, float& y, const SPixMap* pMap, BOOL bDataCoordinates, BOOL bNormalised);
    static void Clip2DataRange(CFloatPoint& pt, const SPixMap* pMap, BOOL bDataCoordinates, BOOL bNormalised);
    // Fits r inside bound's size; returns 0.
    static int ClipRect(const tagRECT_SIZE& bound, tagRECT_SIZE& r);
    static std::unique_ptr<uint16_t[]> RotatePixmap(const uint16_t* pPixels, int background, float angle, int& width,
                                                    int& height);
    static std::unique_ptr<uint16_t[]> SkewPixmap(const uint16_t* pPixels, int background, float k, int& width,
                                                  int& height);

    // --- line correction (in place; return the data) ---
    static int32_t* LineCorrect(int n, int smooth, int mode, int32_t* x, float offset, float highPass, int reverse,
                                int points);
    static int32_t* LineCorrectFloat(int n, int smooth, int mode, int32_t* x, float offset, float highPass, int reverse,
                                     int points);
    // Derivatives come out 16 times the derivative per sample.
    static double* LineCorrect(int n, int smooth, int mode, double* x, float offset, float highPass, int reverse,
                               int points);
    static int32_t* LineMaskCorrect(int n, int mode, int32_t* x, const uint8_t* mask, float offset);
    // direction 0 copies the column into the line, 1 writes the line back into the column.
    static void Image_Y_Line(int direction, int column, int32_t* line, int32_t* data, int width, int height);
    static void Image_Y_LineShort(int direction, int column, int16_t* line, int16_t* data, int width, int height);

    // --- vector units ---
    // The drawing picks the widest vector units the processor has, up to a limit that tests lower
    // to compare the paths: every choice gives the same values. Avx512 stands for AVX-512 F, VL,
    // BW and VBMI together.
    enum class EVectorUnits { Scalar = 0, Avx2 = 1, Avx512 = 2 };
    // Returns the previous limit.
    static EVectorUnits LimitVectorUnits(EVectorUnits limit);
    // Whether the processor has these units and the limit allows them.
    static bool UsesVectorUnits(EVectorUnits units);

private:
    // Scales page rows into the 16-bit buffer on demand, so a redraw can look up each row while
    // it is still in the cache, and counts the histogram of the data range as it goes.
    struct SRowScale;

    // What a drawing left in pPixels.
    enum class EDrawn { Nothing, Rows, BottomUpRows };
    // DrawPixmapImage and ConvertDataToLUTPixels; with bBottomUp the pixels may come out as padded
    // bottom-up rows directly, which the result tells.
    static EDrawn Draw(SPixMap* pMap, int nColors, int nSecondColors, bool bBottomUp);
    // The range of the values over a rectangle, found while scaling.
    struct SFoundRange {
        int32_t nMax = 0;
        int32_t nMin = 0;
    };
    // Draw from the values to show on, scaled with max and min; with pFound, the range of the
    // values over rcDataRange is found while scaling.
    static EDrawn DrawScaled(SPixMap* pMap, int nColors, int nSecondColors, bool bBottomUp, const int32_t* pData,
                           int32_t max, int32_t min, SFoundRange* pFound);
    // With pRows, the 16-bit rows are scaled only as they are needed, the rest afterwards by the caller.
    static EDrawn ConvertPixels(SPixMap* pMap, bool bBottomUp, SRowScale* pRows);
    // Whether the map mode's look-up table depends on the 16-bit values.
    static bool LUTNeedsHistogram(const tagSContrast& contrast);
    // LineCorrect of the n values at in, written to x (which may be in).
    static void LineCorrectInto(int n, int smooth, int mode, const int32_t* in, int32_t* x, float offset, float highPass,
                                int reverse, int points);
    // PixmapSetLUT with the histogram of rcHistogram already counted (65536 counters), or null.
    static void SetLUT(SPixMap* pMap, int n, int g, const uint32_t* pHistogram, const tagRECT_SIZE& rcHistogram);
};

}   // namespace fotrix
