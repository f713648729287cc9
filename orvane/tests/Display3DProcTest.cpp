/*
 * Checks the 3D surface renderer by drawing small synthetic pages into an 8-bit index picture and
 * reading pixels, palette and projection back. Draw hands page, contrast, view and colour table to
 * m_proc, then calls Setup3d and Calc3DPixelData in that order. In the picture, index 0 is
 * background, 1 and 2 are wall greys, and the colour table starts at 3. ProjectCorners computes
 * the projection a second time, apart from the renderer, to compare corner positions. The last
 * tests feed extreme, invalid or absent pages.
 */
#include "orvane/analysis/Display3DProc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <tuple>
#include <memory>
#include <numbers>
#include <set>
#include <vector>

#include "orvane/foundation/OrvaneGlobal.h"
#include "orvane/tests/support/AnalysisPages.h"
#include "orvane/tests/support/RecordingDialogs.h"
#include "qmvfileformat/ImagePage.h"

namespace display_3d_test {

using analysis_pages::MakeImagePage;
using analysis_pages::SImageSpec;

constexpr int kSide = 200;

// A table whose entries differ: entry k is (k, 255 - k, 128).
std::vector<RGBQUAD> Table(int n = 253)
{
    // The default of 253 entries fills the palette exactly: entry 0 goes to index 3 and entry 252
    // to index 255.
    std::vector<RGBQUAD> table(static_cast<std::size_t>(n));
    for (int k = 0; k < n; ++k)
        table[static_cast<std::size_t>(k)] = RGBQUAD{static_cast<BYTE>(k), static_cast<BYTE>(255 - k), 128, 0};
    return table;
}

SImageSpec Spec(int side, std::function<int32_t(int, int)> value)
{
    SImageSpec spec;
    spec.width = side;
    spec.height = side;
    spec.value = std::move(value);
    return spec;
}

std::unique_ptr<CImageDataPage> FlatPage() { return MakeImagePage(Spec(32, [](int, int) { return 500; })); }
// Columns 0 to 31 hold 0 and columns 32 to 63 hold 1000, so just the two ends of the colour table
// should appear.
std::unique_ptr<CImageDataPage> StepPage() { return MakeImagePage(Spec(64, [](int x, int) { return x < 32 ? 0 : 1000; })); }
// Runs from 0 at (0, 0) to 10 * 31 + 20 * 31 = 930 at the opposite corner. The unequal slopes give
// the four corners different values, so a swapped axis shows.
std::unique_ptr<CImageDataPage> PlanePage() { return MakeImagePage(Spec(32, [](int x, int y) { return 10 * x + 20 * y; })); }
std::unique_ptr<CImageDataPage> BumpPage()
{
    return MakeImagePage(Spec(48, [](int x, int y) {
        // Squared distance from the centre (24, 24). The peak is 3000 there and falls to 0 at the
        // page's edge after truncation.
        const double r2 = (x - 24.0) * (x - 24.0) + (y - 24.0) * (y - 24.0);
        return static_cast<int32_t>(3000.0 * std::exp(-r2 / 60.0));
    }));
}

class Renderer : public ::testing::Test {
protected:
    Renderer() { InitOrvane(); }

    // Draws page with the view at kSide × kSide.
    const std::vector<uint8_t>& Draw(CKyvPage& page, const S3DViewParams& view, int stage = 1)
    {
        m_proc.SetPages(&page, nullptr, 0);
        m_proc.SetContrast(m_contrast);
        m_proc.SetView(view);
        m_proc.SetColorTable(m_table);
        EXPECT_EQ(m_proc.Setup3d(kSide, kSide, stage), 1);
        EXPECT_EQ(m_proc.Calc3DPixelData(), 1);
        // The reference points into m_proc, so a caller that compares two drawings must copy the
        // first before it draws again.
        return m_proc.GetPixels();
    }
    // Rows lie GetStride() bytes apart. Both x = GetWidth() and y = GetHeight() are still inside,
    // since the picture has one column and one row more than these values.
    uint8_t At(int x, int y) const { return m_proc.GetPixels()[static_cast<std::size_t>(y) * m_proc.GetStride() + x]; }

    RecordingDialogs m_dialogs;
    // A lambda called on the spot, so that one field can be set while the others keep their
    // defaults. Tests change MapMode before they call Draw.
    tagSContrast m_contrast = [] {
        tagSContrast c;
        c.MapMode = 3;
        return c;
    }();
    std::vector<RGBQUAD> m_table = Table();
    CDisplay3DProc m_proc;
};

TEST_F(Renderer, ClampedViewValuesDrawAsTheirLimits)
{
    const auto bump = BumpPage();
    struct SCase {
        const char* what;
        S3DViewParams given;
        S3DViewParams same;
    };
    const auto view = [](int mode, float exaggeration, float elevation) {
        S3DViewParams v;
        v.nRenderMode = mode;
        v.fExaggeration = exaggeration;
        v.fElevation = elevation;
        v.fAzimuth = 30.0f;
        return v;
    };
    // Each pair must give identical pixels. Exaggeration 0 is the odd one: it lies inside the
    // limits of -20 and 20, yet it draws as 1.
    const SCase cases[] = {
        {"exaggeration 0 as 1", view(3, 0.0f, 40.0f), view(3, 1.0f, 40.0f)},
        {"exaggeration 25 as 20", view(2, 25.0f, 40.0f), view(2, 20.0f, 40.0f)},
        {"exaggeration -30 as -20", view(1, -30.0f, 40.0f), view(1, -20.0f, 40.0f)},
        {"elevation 89.5 as 90", view(3, 1.0f, 89.5f), view(3, 1.0f, 90.0f)},
    };
    for (const SCase& c : cases) {
        const std::vector<uint8_t> given = Draw(*bump, c.given);
        const std::vector<uint8_t> same = Draw(*bump, c.same);
        EXPECT_EQ(given, same) << c.what;
        // Guards against two empty pictures that compare equal. Indices below 3 are background and
        // walls, so this counts surface pixels.
        EXPECT_GT(std::count_if(given.begin(), given.end(), [](uint8_t p) { return p >= 3; }), 100) << c.what << ": drawn";
    }
}

TEST_F(Renderer, PaletteKeepsBackgroundAndWallGreys)
{
    const auto bump = PlanePage();
    S3DViewParams view;
    view.nRenderMode = 3;
    view.fAzimuth = 0.0f;
    Draw(*bump, view);
    const auto& palette = m_proc.GetPalette();
    EXPECT_EQ((std::array{palette[0].rgbRed, palette[0].rgbGreen, palette[0].rgbBlue}), (std::array<BYTE, 3>{220, 220, 220}));
    // At azimuth 0 the two wall greys are furthest apart in this test, 16 and 6. The 45° view
    // below gives both the midpoint, 11.
    EXPECT_EQ(palette[1].rgbRed, 16);
    EXPECT_EQ(palette[1].rgbGreen, 16);
    EXPECT_EQ(palette[2].rgbRed, 6);
    EXPECT_EQ(palette[2].rgbBlue, 6);
    EXPECT_EQ(palette[3].rgbGreen, m_table[0].rgbGreen) << "the table from entry 3";
    EXPECT_EQ(palette[255].rgbRed, m_table[252].rgbRed);
    const std::vector<uint8_t>& pixels = m_proc.GetPixels();
    EXPECT_GT(std::count(pixels.begin(), pixels.end(), 1), 0) << "a wall drawn in the first grey";
    // At 45° the walls are both 11.
    view.fAzimuth = 45.0f;
    Draw(*bump, view);
    EXPECT_EQ(m_proc.GetPalette()[1].rgbRed, 11);
    EXPECT_EQ(m_proc.GetPalette()[2].rgbRed, 11);
}

TEST_F(Renderer, EqualMaximumAndMinimumDrawsAFlatSurface)
{
    const auto flat = FlatPage();
    S3DViewParams view;
    view.nRenderMode = 1;
    view.fElevation = 30.0f;
    view.fExaggeration = 20.0f;
    Draw(*flat, view);
    // With maximum equal to minimum there is no value range to divide by, so the height step must
    // come out as 0 and not as infinity.
    EXPECT_EQ(m_proc.GetHeightStep(), 0.0f);
    EXPECT_EQ(m_proc.GetZStepDown(), 0.0f);
    // Every line of the grid lies in the base plane: each drawn pixel is on the projection of
    // some row at any height.
    float x0 = 0.0f, y0 = 0.0f, x1 = 0.0f, y1 = 0.0f;
    m_proc.ProjectGridPoint(0, 0, 0.0f, x0, y0);
    // The same grid point at height 30000 must land on the same y as at height 0, which shows that
    // height no longer moves anything.
    m_proc.ProjectGridPoint(0, 0, 30000.0f, x1, y1);
    EXPECT_FLOAT_EQ(y0, y1);
    const std::vector<uint8_t>& pixels = m_proc.GetPixels();
    EXPECT_GT(std::count_if(pixels.begin(), pixels.end(), [](uint8_t p) { return p >= 3; }), 50);
}

TEST_F(Renderer, TopViewOfAStepShowsTwoColoursSplitAtItsColumn)
{
    const auto step = StepPage();
    S3DViewParams view;
    view.nRenderMode = 2;
    // Seen from straight above, height does not shift a point, so the step shows as a change of
    // colour alone.
    view.fElevation = 90.0f;
    view.fAzimuth = 0.0f;
    Draw(*step, view);
    std::set<uint8_t> colours;
    for (const uint8_t p : m_proc.GetPixels())
        if (p != 0)
            colours.insert(p);
    EXPECT_EQ(colours, (std::set<uint8_t>{3, 255})) << "the lowest and highest table colours only";
    // The split lies at the projection of column 32 (between the levels).
    float xa = 0.0f, ya = 0.0f, xb = 0.0f, yb = 0.0f;
    m_proc.ProjectGridPoint(31, 32, 0.0f, xa, ya);
    m_proc.ProjectGridPoint(32, 32, 0.0f, xb, yb);
    const int row = static_cast<int>(std::lround(ya));
    // Samples three pixels away from the split on the side of the low columns. Columns may run
    // either way across the screen, so the sign follows the order of xa and xb.
    const uint8_t low = At(static_cast<int>(std::lround(xa)) + (xa < xb ? -3 : 3), row);
    const uint8_t high = At(static_cast<int>(std::lround(xb)) + (xa < xb ? 3 : -3), row);
    EXPECT_EQ(low, 3);
    EXPECT_EQ(high, 255);
    // Along the row, the colour changes once, within a pixel of the split.
    int changes = 0;
    int at = -1;
    for (int x = 1; x < m_proc.GetWidth(); ++x)
        if (At(x, row) != At(x - 1, row) && At(x, row) != 0 && At(x - 1, row) != 0) {
            ++changes;
            at = x;
        }
    EXPECT_EQ(changes, 1);
    EXPECT_GE(at, static_cast<int>(std::floor(std::min(xa, xb))) - 1) << "between the columns " << xa << " and " << xb;
    EXPECT_LE(at, static_cast<int>(std::ceil(std::max(xa, xb))) + 1) << "between the columns " << xa << " and " << xb;
}

// The projection as the formulas give it, for a page of square pixels.
struct SExpected {
    float x[4];
    float y[4];
};

// Gives the screen position of the four grid corners in drawing order. It builds the step vectors
// for a column, a row and a unit of height, turns them to the drawing direction, fits them to W ×
// H and centres the result. maxV must differ from minV, because the height step divides by their
// difference.
SExpected ProjectCorners(int n, int32_t minV, int32_t maxV, const int32_t cornerValues[4], double azimuth, double elevation, int W, int H)
{
    const double pi = std::numbers::pi;
    const double dx = 100.0 / n;
    const double dy = dx;
    // As dx * n is 100, the full value range spans 17 units whatever the grid size. For the plane
    // of 0 to 930 that is about 0.0183 per unit of value.
    const double dz = 1.0 * 0.17 * dx * n / (maxV - minV);
    const double a = azimuth * pi / 180.0;
    const double e = elevation * pi / 180.0;
    double xa = -dx * std::cos(a), ya = dy * std::sin(a), xd = std::sin(e) * std::sin(a) * dx, yd = std::sin(e) * std::cos(a) * dy;
    const double zd = -std::cos(e) * dz;
    // After the two flips xd and yd are zero or negative, so a step in drawing order never
    // increases the ground y. At azimuth 0 and elevation 45, xd is 0 and yd is positive: the rows
    // are reversed and the columns are not.
    const bool revC = xd > 0.0;
    const bool revR = yd > 0.0;
    if (revC) {
        xa = -xa;
        xd = -xd;
    }
    if (revR) {
        ya = -ya;
        yd = -yd;
    }
    // Corners (column, row) in the drawing order.
    const int cs[4] = {0, n - 1, 0, n - 1};
    const int rs[4] = {0, 0, n - 1, n - 1};
    double minX = 1e9, maxX = -1e9, minY = 1e9, maxY = -1e9;
    for (int k = 0; k < 4; ++k) {
        const double px = cs[k] * xa + rs[k] * ya;
        const double py = cs[k] * xd + rs[k] * yd;
        minX = std::min(minX, px);
        maxX = std::max(maxX, px);
        // Both extreme heights are tried at each corner, so the fit has room for the whole value
        // range and not just for the values the corners happen to have.
        for (const int32_t v : {minV, maxV}) {
            minY = std::min(minY, py + v * zd);
            maxY = std::max(maxY, py + v * zd);
        }
    }
    // The tighter direction sets one scale for both axes. For the 32 × 32 plane the width is
    // 96.875 and the height about 80.5, so 200 / 96.875 * 0.99, about 2.04, applies.
    const double s = std::min(W / (maxX - minX), H / (maxY - minY)) * 0.99;
    xa *= s, ya *= s, xd *= s, yd *= s;
    const double zs = zd * s;
    // Centres the grid. In the same example the 31 column steps cover -198 pixels, so xo is (201 +
    // 198) / 2 = 199.5 and the columns run from x = 199.5 down to 1.5.
    const double xo = ((W + 1) - (n - 1) * xa - (n - 1) * ya) / 2.0;
    // The term with maxV + minV centres the middle of the value range, and the last 2.0 moves the
    // picture two pixels towards smaller y.
    const double yo = ((H + 1) - (n - 1) * xd - (n - 1) * yd - (static_cast<double>(maxV) + minV) * zs) / 2.0 - 2.0;
    SExpected out{};
    // cornerValues by the grid's own corner (column, row) before the reversal.
    for (int k = 0; k < 4; ++k) {
        const int c = revC ? n - 1 - cs[k] : cs[k];
        const int r = revR ? n - 1 - rs[k] : rs[k];
        // Index 0 is column 0 of row 0, 1 the last column of row 0, and 2 and 3 the same columns
        // in the last row.
        const int32_t v = cornerValues[(r == 0 ? 0 : 2) + (c == 0 ? 0 : 1)];
        out.x[k] = static_cast<float>(xo + cs[k] * xa + rs[k] * ya);
        out.y[k] = static_cast<float>(yo + cs[k] * xd + rs[k] * yd + v * zs);
    }
    return out;
}

TEST_F(Renderer, CornersOfATiltedPlaneLieWhereTheProjectionPutsThem)
{
    const auto plane = PlanePage();
    S3DViewParams view;
    view.nRenderMode = 3;
    view.fElevation = 45.0f;
    view.fAzimuth = 0.0f;
    Draw(*plane, view);
    ASSERT_EQ(m_proc.GetGridWidth(), 32);
    ASSERT_EQ(m_proc.GetGridHeight(), 32);
    // The grid's rows run from the image's top (page row 31, the Y scale being positive).
    const auto value = [](int column, int row) { return 10 * column + 20 * (31 - row); };
    // In order 620, 930, 0 and 310, so the highest corner is the last column of grid row 0.
    const int32_t corners[4] = {value(0, 0), value(31, 0), value(0, 31), value(31, 31)};
    const SExpected expected = ProjectCorners(32, 0, 10 * 31 + 20 * 31, corners, 0.0, 45.0, kSide, kSide);
    for (int k = 0; k < 4; ++k) {
        const int cs[4] = {0, 31, 0, 31};
        const int rs[4] = {0, 0, 31, 31};
        // ProjectGridPoint takes the grid's own column and row, while expected is in drawing
        // order, so reversed axes are turned back first.
        const int c = m_proc.IsColumnReversed() ? 31 - cs[k] : cs[k];
        const int r = m_proc.IsRowReversed() ? 31 - rs[k] : rs[k];
        float x = 0.0f, y = 0.0f;
        m_proc.ProjectGridPoint(c, r, static_cast<float>(value(c, r)), x, y);
        EXPECT_NEAR(x, expected.x[k], 1.0f) << "corner " << k;
        EXPECT_NEAR(y, expected.y[k], 1.0f) << "corner " << k;
        // The surface is drawn there.
        bool drawn = false;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const int px = static_cast<int>(std::lround(expected.x[k])) + dx;
                const int py = static_cast<int>(std::lround(expected.y[k])) + dy;
                // The 3 × 3 neighbourhood absorbs rounding. The limits are inclusive because the
                // pixel buffer reaches to GetWidth() and GetHeight().
                if (px >= 0 && py >= 0 && px <= m_proc.GetWidth() && py <= m_proc.GetHeight() && At(px, py) != 0)
                    drawn = true;
            }
        EXPECT_TRUE(drawn) << "corner " << k << " at " << expected.x[k] << ", " << expected.y[k];
    }
}

TEST_F(Renderer, DensityReducesTheGridAndStageZeroShrinksThePicture)
{
    const auto bump = BumpPage();
    S3DViewParams view;
    view.nDensity = 8;
    Draw(*bump, view);
    EXPECT_EQ(m_proc.GetReductionX(), 8) << "a step of 48 / 8 pixels";
    // 48 pixels at a reduction of 8 leave 6 grid columns; at the reduction of 48 below, a single
    // one remains.
    EXPECT_EQ(m_proc.GetGridWidth(), 6);
    view.nDensity = 200;
    Draw(*bump, view);
    EXPECT_EQ(m_proc.GetReductionX(), 48) << "64 lines at most: a step of 0.75 pixel reduces to one cell";
    EXPECT_EQ(m_proc.GetGridWidth(), 1);
    view.nDensity = 1;
    view.fElevation = 90.0f;
    Draw(*bump, view, 0);
    EXPECT_LE(m_proc.GetWidth(), kSide);
    EXPECT_EQ(m_proc.GetPixels().size(), static_cast<std::size_t>(m_proc.GetWidth() + 1) * (m_proc.GetHeight() + 1));
}

TEST_F(Renderer, MaskMissingIsToldAndMaskedPointsTakeHalfTheirIndex)
{
    auto step = StepPage();
    m_contrast.MapMode = 4;
    // Draw does not touch the mask page, so this setting holds for both drawings. The page has no
    // mask data yet, which must lead to one message and HasMask() being FALSE.
    m_proc.SetMaskPage(step.get());
    S3DViewParams view;
    view.fElevation = 90.0f;
    Draw(*step, view);
    EXPECT_EQ(m_proc.HasMask(), FALSE);
    ASSERT_EQ(m_dialogs.Calls().size(), 1u);
    EXPECT_EQ(m_proc.GetContrast().MapMode, 1) << "back from the physical map mode";

    m_contrast.MapMode = 3;
    step->m_pMask.assign(64 * 64, 1);
    Draw(*step, view);
    EXPECT_EQ(m_proc.HasMask(), TRUE);
    EXPECT_EQ(m_dialogs.Calls().size(), 1u) << "nothing more told";
    std::set<uint8_t> colours;
    for (const uint8_t p : m_proc.GetPixels())
        if (p != 0)
            colours.insert(p);
    // The mask covers the whole page, so table index 0 stays 0 and 252 becomes 126: the pixels are
    // 3 and 129.
    EXPECT_EQ(colours, (std::set<uint8_t>{3, 3 + 252 / 2}));
}

TEST_F(Renderer, PagesOfNonsenseScalesAndValuesDrawWithoutAFault)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (const auto& [x, y, skew] : {std::tuple{nan, 1e-9f, 0.0f}, std::tuple{1e-9f, inf, 0.0f}, std::tuple{1e-30f, 1e30f, 1e30f},
                                      std::tuple{0.0f, 0.0f, nan}}) {
        // Neighbouring pixels differ by 4,000,000,000, more than a 32-bit signed integer can hold,
        // so a plain subtraction of the extremes would overflow.
        auto page = MakeImagePage(Spec(16, [](int px, int py) { return (px + py) % 2 == 0 ? 2000000000 : -2000000000; }));
        page->SetXScale(x);
        page->SetYScale(y);
        page->SetXYscale(skew);
        for (const int mode : {1, 2, 3}) {
            S3DViewParams view;
            view.nRenderMode = mode;
            view.fElevation = 30.0f;
            view.fAzimuth = 120.0f;
            m_proc.SetPages(page.get(), nullptr, 0);
            m_proc.SetContrast(m_contrast);
            m_proc.SetView(view);
            m_proc.SetColorTable(m_table);
            // Setup3d may refuse such a page by returning 0, and drawing is then skipped. The
            // clamped maximum is expected in either case.
            if (m_proc.Setup3d(kSide, kSide, 1) != 0)
                m_proc.Calc3DPixelData();
            EXPECT_EQ(m_proc.GetMax(), 32767) << "clamped to 16 bits";
        }
    }
}

TEST_F(Renderer, NothingIsDrawnWithoutAPage)
{
    EXPECT_EQ(m_proc.Setup3d(kSide, kSide, 1), 0);
    EXPECT_EQ(m_proc.Calc3DPixelData(), 0);
    // A page without an image must be refused in the same way as no page.
    CImageDataPage empty;
    m_proc.SetPages(&empty, nullptr, 0);
    EXPECT_EQ(m_proc.Setup3d(kSide, kSide, 1), 0);
}

}  // namespace display_3d_test
