#pragma once
// The 3-D surface renderer of the analysis program: reduces an image page (or, in dual mode, a
// height page and a colour page) to a grid, projects it with an azimuth, an elevation and a
// height exaggeration, and draws it front to back with a floating horizon into an 8-bit picture
// whose palette keeps entry 0 for the background, entries 1 and 2 for the wall greys and the
// colour table from entry 3. Qt-free; the 3-D view window owns one. User-interface thread only.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/WinTypes.h"
#include "qmvfileformat/ColorRecords.h"
#include "qmvfileformat/RectSize.h"

class CKyvPage;

// What the window asks to be drawn.
struct S3DViewParams {
    int nRenderMode = 2;          // 1 lines along X, 2 grid, 3 filled with walls, else lines along Y
    int nDensity = 1;             // grid lines, 1..64
    float fExaggeration = 1.0f;   // -20..20, 0 counts as 1
    float fElevation = 45.0f;     // degrees, from 89 the top view
    float fAzimuth = 0.0f;        // degrees
    int nShading = 0;             // 3 light shade, -1 plain height colours, else the colour table
};

class CDisplay3DProc {
public:
    static constexpr int kReservedColors = 3;
    static constexpr int kDualDisplayMode = 10;
    static constexpr UINT IDS_NO_MASK = 30029;
    static constexpr RGBQUAD kBackground{220, 220, 220, 0};   // blue, green, red

    CDisplay3DProc() = default;
    CDisplay3DProc(const CDisplay3DProc&) = delete;
    CDisplay3DProc& operator=(const CDisplay3DProc&) = delete;
    ~CDisplay3DProc() = default;

    // --- inputs (not owned; they must outlive the next Setup3d) ---
    // The colour page counts in display mode 10 only.
    void SetPages(CKyvPage* heightPage, CKyvPage* colorPage, int displayMode);
    // An empty region is the whole page.
    void SetRegion(const tagRECT_SIZE& region) { m_rcRegion = region; }
    void SetContrast(const tagSContrast& contrast) { m_sContrast = contrast; }
    const tagSContrast& GetContrast() const { return m_sContrast; }
    void SetView(const S3DViewParams& view) { m_sView = view; }
    const S3DViewParams& GetView() const { return m_sView; }
    // The page whose mask marks the masked region; null for none.
    void SetMaskPage(const CKyvPage* page) { m_pMaskPage = page; }
    // The colour table (at most 253 entries are used), shown from palette entry 3.
    void SetColorTable(std::span<const RGBQUAD> table);

    // --- drawing ---
    // Prepares everything for a new page, region or view; stage > 1 only re-projects. 0 without
    // a page or data.
    int Setup3d(int width, int height, int stage);
    // Projection for the current view and output size; stage 0 also lets the output size shrink
    // to the projected picture, stage below 2 allocates the buffers.
    int Project3d(int stage);
    // Draws the picture; 0 when nothing is set up.
    int Calc3DPixelData();
    void Free3d();

    // --- colour preparation ---
    // Centre and standard deviation of the physical values of the grid.
    void ImagePlotStatistics(float& centre, float& deviation) const;
    // Mean ± the contrast's include factor times the standard deviation of the grid values.
    void CalcStdDevScaleModeLimit(float& lo, float& hi) const;
    // The 16-bit look-up table (palette index per value) for the contrast's map mode over values.
    void SetLUTColors(std::span<const int32_t> values);
    // The mask of the page reduced to the grid; FALSE when the page has none.
    BOOL ReduceMask();

    // --- results ---
    int GetWidth() const { return m_nWidth; }
    int GetHeight() const { return m_nHeight; }
    // (width + 1) × (height + 1) palette indexes, rows from the top.
    const std::vector<uint8_t>& GetPixels() const { return m_picture; }
    int GetStride() const { return m_nWidth + 1; }
    const std::array<RGBQUAD, 256>& GetPalette() const { return m_palette; }
    int GetGridWidth() const { return m_nx; }
    int GetGridHeight() const { return m_ny; }
    int GetReductionX() const { return m_nFactorX; }
    int GetReductionY() const { return m_nFactorY; }
    int32_t GetMax() const { return m_nMax; }
    int32_t GetMin() const { return m_nMin; }
    float GetHeightStep() const { return m_fDz; }
    // The projection: steps across and down (scaled by the fit) and the picture offsets.
    float GetXStepAcross() const { return m_fXAcross; }
    float GetYStepAcross() const { return m_fYAcross; }
    float GetXStepDown() const { return m_fXDown; }
    float GetYStepDown() const { return m_fYDown; }
    float GetZStepDown() const { return m_fZDown; }
    float GetXOffset() const { return m_fXOffset; }
    float GetYOffset() const { return m_fYOffset; }
    // Whether the grid's columns or rows were reversed to draw from the front.
    bool IsColumnReversed() const { return m_bColumnsReversed; }
    bool IsRowReversed() const { return m_bRowsReversed; }
    // The picture point of the reduced grid's column and row (in the grid's order before the
    // reversal) at a height value.
    void ProjectGridPoint(int column, int row, float value, float& x, float& y) const;
    // The same in the drawing order, column and row 0 at the front corner.
    void ProjectDrawingPoint(int column, int row, float value, float& x, float& y) const;
    BOOL HasMask() const { return m_bMask; }
    BOOL IsTopView() const { return m_sView.fElevation >= 89.0f ? TRUE : FALSE; }

private:
    struct SPoint {
        float x = 0.0f;
        float y = 0.0f;
    };
    // The step of the fraction along the longer axis, +0.5 rounding.
    template <typename Visit>
    static void WalkSegment(SPoint from, SPoint to, Visit&& visit);

    void ReverseColumns();
    void ReverseRows();
    SPoint Screen(int i, int j) const;
    SPoint ScreenAt(int i, int j, float value) const;
    void ShadedLineSetup();
    void ShadedLine(int row);
    void NormalLineSetup();
    void NormalLine(int row);
    void ColorIndexes();
    void DrawLine(SPoint from, SPoint to, uint8_t color);
    void FillLine(SPoint from, SPoint to, uint8_t color);
    void RaiseHorizon(SPoint from, SPoint to);
    void Plot(int x, int y, uint8_t color);
    int ColorCount() const;

    CKyvPage* m_pPage = nullptr;
    CKyvPage* m_pColorPage = nullptr;
    const CKyvPage* m_pMaskPage = nullptr;
    int m_nDisplayMode = 0;
    tagRECT_SIZE m_rcRegion;
    tagSContrast m_sContrast;
    S3DViewParams m_sView;
    std::vector<RGBQUAD> m_colorTable;
    std::array<RGBQUAD, 256> m_palette{};

    int m_nWidth = 0;
    int m_nHeight = 0;
    int m_nx = 0;
    int m_ny = 0;
    int m_nFactorX = 1;
    int m_nFactorY = 1;
    std::vector<int32_t> m_data;        // reduced heights, rows of m_nx
    std::vector<int32_t> m_colorData;   // dual mode: the colour page reduced
    std::vector<uint8_t> m_mask;        // reduced mask, 1 masked
    std::vector<uint8_t> m_index;       // palette index per grid point
    std::vector<uint8_t> m_lut;         // 65536 entries, value + 32768
    int32_t m_nMax = 0;
    int32_t m_nMin = 0;
    BOOL m_bMask = FALSE;
    bool m_bColumnsReversed = false;
    bool m_bRowsReversed = false;

    float m_fDz = 0.0f;
    float m_fXAcross = 0.0f;
    float m_fYAcross = 0.0f;
    float m_fXDown = 0.0f;
    float m_fYDown = 0.0f;
    float m_fZDown = 0.0f;
    float m_fXOffset = 0.0f;
    float m_fYOffset = 0.0f;

    std::vector<int> m_horizon;
    std::vector<uint8_t> m_picture;
    // Light shading.
    double m_dA = 0.0;
    double m_dB = 0.0;
    double m_dC = 0.0;
    double m_dKx = 0.0;
    double m_dKy = 0.0;
    float m_fSign = 1.0f;
};
