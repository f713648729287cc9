/*
 * Builds the static tables that drawing and line correction share, and hands them out. Init, run
 * by a load-time object, scales the integer filter weights to floats, computes the double weights
 * through FillSGCoefficients, then sets up colours, look-up tables and default contrast. The
 * getters lend pointers to memory the class keeps owning. A zero count or null pointer marks a
 * table as not built, so a repeated Init keeps the colour and look-up tables that exist, and
 * CleanUp resets these marks.
 */
#include "fotrix/DisplayParams.h"

#include <algorithm>
#include <exception>

#include "fotrix/Messages.h"
#include "fotrix/Numerical.h"
#include "fotrix/SpmColorTable.h"

namespace fotrix {

tagsHSVColor CDisplayParams::m_HSVStart;
tagsHSVColor CDisplayParams::m_HSVEnd;
int32_t CDisplayParams::m_nColorDirection = 1;
int32_t CDisplayParams::m_nNoOfColors = 256;
tagsCLUTInfo CDisplayParams::m_sDefaultCLUT;
tagSContrast CDisplayParams::m_sDefaultContrast;
std::vector<tagsCLUTInfo> CDisplayParams::m_lstCLUTInfo;
int32_t CDisplayParams::m_nGrayColorCount = 0;
std::unique_ptr<RGBQUAD[]> CDisplayParams::m_pGrayColorTable;
int32_t CDisplayParams::m_nGlobalColorCount = 0;
std::unique_ptr<RGBQUAD[]> CDisplayParams::m_pGlobalColorTable;
uint16_t* CDisplayParams::m_pLUTData = nullptr;
uint16_t* CDisplayParams::m_p3DLUTData = nullptr;
std::unique_ptr<int32_t[]> CDisplayParams::m_pLineBuffer;
float CDisplayParams::m_pfSmooth[MAX_SMOOTH_COUNT][kSGWidth];
float CDisplayParams::m_pfDeriv[MAX_SMOOTH_COUNT][kSGWidth];
float CDisplayParams::m_pfDeriv2[MAX_SMOOTH_COUNT][kSGWidth];
double CDisplayParams::m_pdSmoothCoeff[MAX_SMOOTH_COUNT][kSGWidth];
double CDisplayParams::m_pdDeriv1Coeff[MAX_SMOOTH_COUNT][kSGWidth];
double CDisplayParams::m_pdDeriv2Coeff[MAX_SMOOTH_COUNT][kSGWidth];
std::unique_ptr<double[]> CDisplayParams::m_pdSmoothEdgeCoeff[MAX_SMOOTH_COUNT];
std::unique_ptr<double[]> CDisplayParams::m_pdDeriv1EdgeCoeff[MAX_SMOOTH_COUNT];
std::unique_ptr<double[]> CDisplayParams::m_pdDeriv2EdgeCoeff[MAX_SMOOTH_COUNT];
// An 8-bit, uncompressed, 256 x 256 image: 256 * 256 * 1 byte gives the 65536, and 2835 pixels per
// metre is about 72 dpi. A used-colour count of 0 means the full 256-entry palette.
BITMAPINFOHEADER CDisplayParams::m_sBitmapHeader{40, 256, 256, 1, 8, 0, 65536, 2835, 2835, 0, 0};
std::unique_ptr<uint16_t[]> CDisplayParams::m_LUTStorage;
std::unique_ptr<uint16_t[]> CDisplayParams::m_3DLUTStorage;
std::unique_ptr<RGBQUAD[]> CDisplayParams::m_pGrayColorTable2;

namespace {

constexpr float kFromTable = 0.0009765625f;   // 1 / 1024

// Polynomial order of window index j for coefficient kind d.
int SGOrder(int d, int j)
{
    // Three points fix at most a parabola. Smoothing with order 2 would return the middle sample
    // unchanged, so it takes order 1, the plain mean; the quadratic term needs order 2.
    if (j == 0)
        return d == 2 ? 2 : 1;
    // Order 4 through five points would meet every sample and smooth nothing.
    if (j == 1 && d == 0)
        return 2;
    return 4;
}

// Init copies the result into m_sDefaultContrast. A member added to tagSContrast without a default
// of its own needs a line here, since c is declared without an initialiser.
tagSContrast StartupContrast()
{
    tagSContrast c;
    c.ScaleMode = 0;
    c.SmoothFlag = 1;
    c.SmoothMode = 11;
    c.MapMode = 0;
    c.TransForm = 1;
    c.nSpare5 = 192;   // colour count
    c.ColorMode = 1;
    c.Invert = 0;
    c.Wrap = 0;
    c.HighPass = 15.0f;
    c.XStart = 0.0f;
    c.XStop = 1.0f;
    c.YStart = 0.0f;
    c.YStop = 1.0f;
    c.Gamma = 1.0f;
    c.Alpha = 1.0f;
    c.Theta = 30.0f;
    c.PI = 15.0f;
    c.ColorLow = 0.33f;
    c.ColorHigh = 0.67f;
    c.ZHigh = 1e-6f;
    c.ZLow = -1e-6f;
    c.ZRef = 0.0f;
    c.ZLimit = 1.0f;
    c.Center = 0.0f;
    c.ZRefMode = 0;
    c.ZAuto = 0;
    c.ZInclude = 3.0f;
    c.AngleType = 1;
    c.PlotAngle = 0.0f;
    return c;
}

// Runs Init when the library is loaded and CleanUp when it is unloaded. Defined after the
// static members above, so they are constructed before it runs.
struct CLibraryLifetime {
    CLibraryLifetime() { CDisplayParams::Init(); }
    ~CLibraryLifetime() { CDisplayParams::CleanUp(); }
};

}   // namespace

void CDisplayParams::Init()
{
    // Nothing here allocates, so it can stay outside the try. A weight of 512 becomes 512 / 1024 =
    // 0.5.
    for (int k = 0; k < MAX_SMOOTH_COUNT; ++k) {
        for (int j = 0; j < kSGWidth; ++j) {
            m_pfDeriv[k][j] = static_cast<float>(m_pDeriv[k][j]) * kFromTable;
            m_pfDeriv2[k][j] = static_cast<float>(m_pDeriv2[k][j]) * kFromTable;
            m_pfSmooth[k][j] = static_cast<float>(m_pSmooth[k][j]) * kFromTable;
        }
    }
    try {
        FillSGCoefficients(0);
        FillSGCoefficients(1);
        FillSGCoefficients(2);

        m_HSVStart = {2.0f, 0.96769f, 0.32778f};
        m_HSVEnd = {59.0f, 0.90137f, 1.0f};
        m_nColorDirection = 1;
        m_nNoOfColors = 256;
        // Holds the same colours, direction and count as the separate members above; the two sets
        // must change together.
        m_sDefaultCLUT.nSize = SColorInfo::kSize;
        m_sDefaultCLUT.sHSVStart = m_HSVStart;
        m_sDefaultCLUT.sHSVEnd = m_HSVEnd;
        m_sDefaultCLUT.nDirection = 1;
        m_sDefaultCLUT.nColors = 256;
        m_sDefaultCLUT.fLowerBound = 0.0f;
        m_sDefaultCLUT.fUpperBound = 1.0f;
        m_sDefaultCLUT.strName = L"PseudoThermal";

        if (m_nGrayColorCount == 0) {
            m_pGrayColorTable = std::make_unique<RGBQUAD[]>(34);
            // Grey levels run 0, 8, ... 248. Step 32 would be 256, which wraps to 0 in a BYTE, so
            // white is stored separately.
            for (int i = 0; i < 32; ++i) {
                const auto v = static_cast<BYTE>(8 * i);
                m_pGrayColorTable[i] = {v, v, v, 0};
            }
            m_pGrayColorTable[32] = {255, 255, 255, 0};
            m_nGrayColorCount = 33;
        }
        if (m_nGlobalColorCount == 0) {
            // Reads the HSV range set above, so it must come after it. The entry count is asked of
            // the table rather than taken from m_nNoOfColors, and the entries are copied because
            // table is local.
            CSpmColorTable table;
            table.SetColorTableInfo(m_HSVStart, m_HSVEnd, m_nColorDirection, m_nNoOfColors);
            table.ComputeColorTable();
            const int n = table.GetColorTableEntries();
            m_pGlobalColorTable = std::make_unique<RGBQUAD[]>(static_cast<std::size_t>(n));
            std::copy_n(table.GetColorTable(), n, m_pGlobalColorTable.get());
            m_nGlobalColorCount = n;
        }
        if (m_pLUTData == nullptr) {
            m_LUTStorage = std::make_unique<uint16_t[]>(kLUTSize);
            // With the pointer at element 32768, index -32768 reaches element 0 and index 32767
            // reaches element 65535.
            m_pLUTData = m_LUTStorage.get() + kLUTSize / 2;
        }
        if (m_p3DLUTData == nullptr) {
            m_3DLUTStorage = std::make_unique<uint16_t[]>(kLUTSize);
            m_p3DLUTData = m_3DLUTStorage.get() + kLUTSize / 2;
        }
        m_sDefaultContrast = StartupContrast();
        if (m_pLineBuffer == nullptr)
            m_pLineBuffer = std::make_unique<int32_t[]>(kLineBufferSize);
    } catch (const std::exception&) {
        ShowMessage(30128);
        m_pGrayColorTable.reset();
        m_pGlobalColorTable.reset();
        m_LUTStorage.reset();
        m_3DLUTStorage.reset();
        m_pLUTData = nullptr;
        m_p3DLUTData = nullptr;
        m_pLineBuffer.reset();
    }
}

// Zeroes the counts along with the tables because Init builds a colour table only when its count
// is 0. Pointers lent out earlier are invalid afterwards.
void CDisplayParams::CleanUp()
{
    m_pGrayColorTable.reset();
    m_nGrayColorCount = 0;
    m_pGlobalColorTable.reset();
    m_nGlobalColorCount = 0;
    m_LUTStorage.reset();
    m_3DLUTStorage.reset();
    m_pLUTData = nullptr;
    m_p3DLUTData = nullptr;
    m_pLineBuffer.reset();
    m_pGrayColorTable2.reset();
    for (int k = 0; k < MAX_SMOOTH_COUNT; ++k) {
        m_pdSmoothEdgeCoeff[k].reset();
        m_pdDeriv1EdgeCoeff[k].reset();
        m_pdDeriv2EdgeCoeff[k].reset();
    }
}

// Fills, for each window width, one row for points with a full window around them and a block for
// points with too few left neighbours. A d other than 0, 1 or 2 changes nothing.
void CDisplayParams::FillSGCoefficients(int d)
{
    double (*centre)[kSGWidth] = nullptr;
    std::unique_ptr<double[]>* edges = nullptr;
    switch (d) {
    case 0:
        centre = m_pdSmoothCoeff;
        edges = m_pdSmoothEdgeCoeff;
        break;
    case 1:
        centre = m_pdDeriv1Coeff;
        edges = m_pdDeriv1EdgeCoeff;
        break;
    case 2:
        centre = m_pdDeriv2Coeff;
        edges = m_pdDeriv2EdgeCoeff;
        break;
    default:
        return;
    }
    for (int j = 0; j < MAX_SMOOTH_COUNT; ++j) {
        const int w = 2 * j + 3;
        const int order = SGOrder(d, j);
        std::fill_n(centre[j], kSGWidth, 0.0);
        numerical::savgol(std::span<double>(centre[j], kSGWidth), w, w / 2, w / 2, d, order);
        // One row of w weights for each number i of left neighbours below the centred w / 2. For j
        // = 1, w is 5 and the block holds 10 values: row 0 uses 0 left and 4 right points, row 1
        // uses 1 and 3.
        auto edge = std::make_unique<double[]>(static_cast<std::size_t>(w * (j + 1)));
        for (int i = 0; i <= j; ++i)
            numerical::savgol(std::span<double>(edge.get() + i * w, static_cast<std::size_t>(w)), w, i, w - 1 - i, d, order);
        edges[j] = std::move(edge);
    }
}

int CDisplayParams::GetGrayColorTable(int& count, RGBQUAD*& table)
{
    if (m_pGrayColorTable == nullptr) {
        count = 0;
        table = nullptr;
        return 0;
    }
    count = m_nGrayColorCount;
    table = m_pGrayColorTable.get();
    return 1;
}

int CDisplayParams::GetGrayColorTable2(int& count, RGBQUAD*& table)
{
    if (m_pGrayColorTable2 == nullptr) {
        m_pGrayColorTable2 = std::make_unique<RGBQUAD[]>(256);
        CreateGrayColorTable(m_pGrayColorTable2.get(), 256);
    }
    count = 256;
    table = m_pGrayColorTable2.get();
    return 1;
}

int CDisplayParams::GetGlobalColorTable(int& count, RGBQUAD*& table)
{
    if (m_pGlobalColorTable == nullptr) {
        count = 0;
        table = nullptr;
        return 0;
    }
    count = m_nGlobalColorCount;
    table = m_pGlobalColorTable.get();
    return 1;
}

// The copy is complete before the old table goes, so table may point into the current global
// table. Pointers from earlier GetGlobalColorTable calls dangle after a successful call.
int CDisplayParams::SetGlobalColorTable(int count, const RGBQUAD* table)
{
    if (count <= 0 || table == nullptr)
        return 0;
    auto copy = std::make_unique<RGBQUAD[]>(static_cast<std::size_t>(count));
    std::copy_n(table, count, copy.get());
    m_pGlobalColorTable = std::move(copy);
    m_nGlobalColorCount = count;
    return 1;
}

void CDisplayParams::CreateGrayColorTable(RGBQUAD* table, int n)
{
    if (table == nullptr)
        return;
    for (int i = 0; i < n; ++i) {
        const auto v = static_cast<BYTE>(i & 0xFF);
        table[i] = {v, v, v, 0};
    }
}

namespace {
// Destruction runs in reverse order of construction, so CleanUp still finds the static members
// alive.
const CLibraryLifetime g_lifetime;
}

}   // namespace fotrix
