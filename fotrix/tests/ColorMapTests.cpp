/*
 * Checks how a 16-bit pixel map becomes colour indices: the limits chosen in each map mode, the
 * 65536-entry table built from them, the curve behind each index, and light shading. A typical
 * test fills a ShortMap, sets fields of its contrast record, calls PixmapSetLUT and then reads
 * table entries or the limits the call wrote back. The table is static and shared between maps, so
 * entries must be read before another map rebuilds it. Light shading works on the pixel data
 * instead, and its tests compare the shaded values.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "fotrix/DisplayParams.h"
#include "fotrix/ImageDisplayProcessor.h"
#include "support/TestPages.h"

namespace fotrix {
namespace {

using D = CImageDisplayProcessor;

// A pixel map whose 16-bit data are given directly.
struct ShortMap {
    // The map is created from a page of zeros and then given its own 16-bit buffer, so a test
    // controls the values directly. Contrast fields are set to a straight curve with 256 colours,
    // and tests change them afterwards through Contrast().
    ShortMap(int width, int height, const std::function<int16_t(int, int)>& value, float zScale = 1.0f)
    {
        page = test::MakeImage(width, height, [](int, int) { return 0; });
        page->SetZScale(zScale);
        tagSContrast contrast = CDisplayParams::m_sDefaultContrast;
        contrast.TransForm = 0;
        contrast.nSpare5 = 256;
        map = D::CreatePixmap(page.get(), &contrast);
        const auto count = static_cast<std::size_t>(width) * height;
        map->pShortData = std::make_unique<int16_t[]>(count);
        map->nShortCount = static_cast<uint32_t>(count);
        for (int r = 0; r < height; ++r)
            for (int c = 0; c < width; ++c)
                map->pShortData[static_cast<std::size_t>(r) * width + c] = value(c, r);
        // The limits are opened to the full 16-bit range after the map exists, so they do not
        // depend on the zero page it was made from.
        map->pContrast->Max = 32767;
        map->pContrast->Min = -32768;
    }
    tagSContrast& Contrast() { return *map->pContrast; }
    // The index is the signed pixel value itself, from -32768 to 32767. The pointer refers to the
    // entry for zero, so negative indices are valid.
    uint16_t At(int v) const { return map->pLUT[v]; }

    // The page is declared before the map made from it. Members are destroyed in reverse order, so
    // the page outlives the map.
    std::unique_ptr<CImageDataPage> page;
    std::unique_ptr<SPixMap> map;
};

// The static pointer refers to the entry for value 0, in the middle of the table, so the fill
// starts 32768 entries before it.
void FillTable(uint16_t marker) { std::fill(CDisplayParams::m_pLUTData - 32768, CDisplayParams::m_pLUTData + 32768, marker); }

// Tells whether an entry still has the marker, meaning that the last build did not write it. The
// marker must be a number that no colour index can reach.
bool TableHolds(uint16_t marker)
{
    return std::find(CDisplayParams::m_pLUTData - 32768, CDisplayParams::m_pLUTData + 32768, marker) !=
           CDisplayParams::m_pLUTData + 32768;
}

// Holds the vector-unit limit for a scope.
class CTableUnitsLimit {
public:
    // Setting a limit returns the one in force before, which the destructor puts back. This also
    // happens when a failed assertion leaves the test early.
    explicit CTableUnitsLimit(D::EVectorUnits limit) : m_previous(D::LimitVectorUnits(limit)) {}
    ~CTableUnitsLimit() { D::LimitVectorUnits(m_previous); }
    CTableUnitsLimit(const CTableUnitsLimit&) = delete;
    CTableUnitsLimit& operator=(const CTableUnitsLimit&) = delete;

private:
    D::EVectorUnits m_previous;
};

TEST(ColorMap, LimitedModeClipsAShareOfThePixelsAtEachEnd)
{
    struct Case { float zLimit; bool topHeavy; int min; int max; };
    // Two percent of 10000 pixels is 200, or 100 at each end. Counting up, -100 and -99 use up the
    // 100 and Min becomes the next value, -98; counting down, 99 and 98 use them up and Max stays
    // at 98. Sixty percent would take 3000 at each end but is held to 2500, which is 50 values.
    const Case cases[] = {
        {2.0f, false, -98, 98},   // 100 pixels each end, 50 per value
        {60.0f, false, -50, 50},  // capped at a quarter of the pixels
        {2.0f, true, -96, 96},    // 25 per value; the 5000 pixels at 32767 are never counted
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zLimit);
        ShortMap m(100, 100, [&](int col, int row) {
            const int i = row * 100 + col;
            if (c.topHeavy)
                return static_cast<int16_t>(i < 5000 ? 32767 : i % 200 - 100);
            return static_cast<int16_t>(i % 200 - 100);
        });
        m.Contrast().MapMode = 1;
        m.Contrast().ZLimit = c.zLimit;
        D::PixmapSetLUT(m.map.get(), 256, 33);
        EXPECT_EQ(m.Contrast().Min, c.min);
        EXPECT_EQ(m.Contrast().Max, c.max);
        // Values outside the limits take the colour of the nearer limit, so the table is flat
        // below Min and above Max.
        EXPECT_EQ(m.At(-32768), m.At(c.min));
        EXPECT_EQ(m.At(32767), 255);
    }
}

TEST(ColorMap, NegativeZScaleReversesTheRampExceptInLightShade)
{
    struct Case { int mapMode; float zScale; uint16_t low; uint16_t high; };
    // With a negative Z scale a larger stored value is physically lower, so the ramp has to run
    // backwards. Light shade stores brightness instead of height, and its ramp keeps its
    // direction.
    const Case cases[] = {{0, 1.0f, 0, 255}, {0, -1.0f, 255, 0}, {3, -1.0f, 0, 255}, {7, -1.0f, 255, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mapMode << " " << c.zScale);
        ShortMap m(4, 4, [](int col, int) { return static_cast<int16_t>(col); }, c.zScale);
        m.Contrast().MapMode = c.mapMode;
        m.Contrast().ZLimit = 0.0f;
        D::PixmapSetLUT(m.map.get(), 256, 33);
        // The light shade ramp is checked from 0 upwards, while the other modes are checked over
        // the whole signed range.
        const int low = c.mapMode == 3 ? 0 : -32768;
        EXPECT_EQ(m.At(low), c.low);
        EXPECT_EQ(m.At(32767), c.high);
    }
}

TEST(ColorMap, LogarithmicModeGivesIndexZeroToTheTwoLowestValues)
{
    ShortMap m(4, 4, [](int col, int) { return static_cast<int16_t>(col); });
    m.Contrast().MapMode = 5;
    m.Contrast().Max = 100;
    m.Contrast().Min = 0;
    D::PixmapSetLUT(m.map.get(), 256, 33);
    // The logarithm is taken of the distance from Min. A distance of 0 has no logarithm and is
    // given index 0, and a distance of 1 has the logarithm 0, so both values share the first
    // colour.
    EXPECT_EQ(m.At(0), 0);
    EXPECT_EQ(m.At(1), 0);
    EXPECT_GT(m.At(2), 0);
    EXPECT_EQ(m.At(100), 255);
    // ln(50) / ln(101) of the way up.
    EXPECT_NEAR(m.At(50), 255.9 * std::log(50.0) / std::log(101.0), 1.0);
}

TEST(ColorMap, EqualisedModeFollowsTheCumulativeCount)
{
    // Half the pixels are at -1000 and the rest are spread evenly over ten values from 0 to 180.
    // The cumulative share thus jumps from 0 to one half at -1000 and reaches 1 at 180.
    ShortMap m(10, 10, [](int col, int row) { return static_cast<int16_t>(row < 5 ? -1000 : 20 * col); });
    m.Contrast().MapMode = 2;
    D::PixmapSetLUT(m.map.get(), 256, 33);
    EXPECT_EQ(m.At(-2000), 0);
    EXPECT_EQ(m.At(-1000), 128);   // half the pixels at or below: (256 - 0.1) * (128.5 / 256)
    EXPECT_EQ(m.At(180), 255);
}

TEST(ColorMap, LinearAndEqualisedTablesHoldTheColourOfEachPositionEntryByEntry)
{
    // The tables are built many positions at a time; each entry must be MapColor of its position:
    // the single-precision ramp in the linear mode, the cumulative share in the equalised mode.
    struct Case {
        float xStart;
        float xStop;
        int wrap;
        int transForm;
        int invert;
        int colours;
        int colorMode;
        float zScale;
    };
    // The cases include windows that are empty or reach past both ends, wrapping, inversion, a
    // falling ramp, colour counts that are not powers of two, and a colour mode that the mode test
    // below does not list.
    const Case cases[] = {
        {0.0f, 1.0f, 0, 0, 0, 256, 1, 1.0f},  {0.0f, 1.0f, 0, 1, 0, 256, 1, -1.0f}, {0.2f, 0.7f, 0, 2, 1, 256, 0, 1.0f},
        {0.0f, 1.0f, 3, 0, 0, 100, 2, 1.0f},  {0.1f, 0.9f, 7, 1, 1, 33, 3, -1.0f},   {0.0f, 1.0f, 0, 0, 0, 65535, 1, 1.0f},
        {0.5f, 0.5f, 0, 0, 0, 256, 1, 1.0f},  {-0.3f, 1.4f, 2, 0, 0, 256, 5, 1.0f},
    };
    // Built with the plain loops and with every vector unit the processor has.
    for (const auto units : {D::EVectorUnits::Scalar, D::EVectorUnits::Avx2, D::EVectorUnits::Avx512}) {
        // The limit lasts for one pass of the loop, so each set of tables is built under its own
        // setting and the previous one is back before the next pass.
        const CTableUnitsLimit limit(units);
        for (const Case& k : cases) {
            for (const int mapMode : {0, 2}) {
                SCOPED_TRACE(testing::Message() << k.xStart << ".." << k.xStop << " wrap " << k.wrap << " form " << k.transForm
                                                << " colours " << k.colours << " mode " << mapMode
                                                << " units " << static_cast<int>(units));
                // The 1037 pixels are scattered over the 16-bit range, so the cumulative share
                // rises in many small steps at irregular places.
                ShortMap m(61, 17, [](int col, int row) { return static_cast<int16_t>((col * 1201 + row * 977) % 65536 - 32768); },
                           k.zScale);
                tagSContrast& c = m.Contrast();
                c.MapMode = mapMode;
                c.XStart = k.xStart;
                c.XStop = k.xStop;
                c.Wrap = k.wrap;
                c.TransForm = k.transForm;
                c.Gamma = 0.6f;
                c.Alpha = 1.7f;
                c.Invert = k.invert;
                c.nSpare5 = k.colours;
                c.ColorMode = k.colorMode;
                D::PixmapSetLUT(m.map.get(), 256, 33);

                std::vector<float> positions(65536);
                if (mapMode == 0) {
                    // The ramp is formed by repeated addition in single precision. Computing each
                    // position as index times step would round differently, and the exact
                    // comparison below could then fail near a colour boundary.
                    float step = 1.0f / 65535.0f;
                    float t = 0.0f;
                    if (k.zScale < 0.0f) {
                        step = -step;
                        t = 1.0f;
                    }
                    for (float& p : positions) {
                        p = t;
                        t += step;
                    }
                } else {
                    std::vector<int64_t> counts(65536, 0);
                    // Adding 32768 moves the signed pixel value to an index from 0 to 65535.
                    for (std::size_t i = 0; i < 61 * 17; ++i)
                        ++counts[static_cast<std::size_t>(m.map->pShortData[i] + 32768)];
                    int64_t cumulative = 0;
                    for (std::size_t v = 0; v < 65536; ++v) {
                        cumulative += counts[v];
                        // The division is done in single precision for the same reason: the result
                        // has to match the table exactly. A negative Z scale turns the share round
                        // to one minus itself.
                        const float share = static_cast<float>(cumulative) / static_cast<float>(61 * 17);
                        positions[v] = k.zScale > 0.0f ? share : 1.0f - share;
                    }
                }
                for (int v = -32768; v <= 32767; ++v) {
                    const float p = positions[static_cast<std::size_t>(v + 32768)];
                    // The assertion ends the test at the first wrong entry, which avoids up to
                    // 65536 messages for a single fault.
                    ASSERT_EQ(m.At(v), static_cast<uint16_t>(D::MapColor(p, c, 0, 256, 33))) << v << " at " << p;
                }
            }
        }
    }
}

TEST(ColorMap, PhysicalModeTakesLimitsFromTheRangeWhenTheyCollapse)
{
    ShortMap m(4, 4, [](int, int) { return int16_t{0}; });
    tagSContrast& c = m.Contrast();
    c.MapMode = 4;
    // Equal low and high limits cannot span a ramp, so the mode derives new ones from Min and Max.
    // The value 1000 is 1000 * 0.001 + 0.5 = 1.5 in physical units, which is 1.0 above the
    // reference of 0.5; -1000 gives -1.0 in the same way.
    c.ZLow = 0.0f;
    c.ZHigh = 0.0f;
    c.ZRefMode = 0;
    c.ZRef = 0.5f;
    c.fSpare2[0] = 1e-3f;
    c.fSpare2[1] = 0.5f;
    c.Max = 1000;
    c.Min = -1000;
    D::PixmapSetLUT(m.map.get(), 256, 33);
    EXPECT_EQ(c.ZAuto, 0);
    EXPECT_NEAR(c.ZHigh, 1.0f, 1e-6);
    EXPECT_NEAR(c.ZLow, -1.0f, 1e-6);
    EXPECT_EQ(m.At(-1000), 0);
    EXPECT_EQ(m.At(1000), 255);
    EXPECT_EQ(m.At(0), 128);

    // Equal limits from the range are widened by four short-scale steps each way.
    c.ZAuto = 1;
    c.Max = 7;
    c.Min = 7;
    // ZLow and ZHigh still hold -1 and 1 from the first part, so ZAuto is what makes the range
    // replace them. The value 7 lies 0.007 above the reference, and four steps of 0.001 on each
    // side give 0.003 and 0.011.
    D::AssignPhysScaleMode(m.map.get(), nullptr, 256, 33);
    EXPECT_NEAR(c.ZHigh, 7e-3 + 4e-3, 1e-6);
    EXPECT_NEAR(c.ZLow, 7e-3 - 4e-3, 1e-6);
}

TEST(ColorMap, ReferenceModesOfThePhysicalMode)
{
    // 16 pixels: 12 at 10, 4 at 30 (mean 15, median 10, mode 10).
    struct Case { int refMode; float ref; };
    const float zs = 0.5f;
    const float zo = 2.0f;
    // Each reference is a stored value converted with the short scale and offset: the mean gives
    // 15 * 0.5 + 2 = 9.5 and the highest value gives 30 * 0.5 + 2 = 17. Mode 0 keeps the reference
    // it was given.
    const Case cases[] = {{0, 9.0f}, {1, zo}, {2, 15 * zs + zo}, {3, 11 * zs + zo}, {4, 10 * zs + zo},
                          {5, 10 * zs + zo}, {6, 30 * zs + zo}};
    for (const Case& cs : cases) {
        SCOPED_TRACE(cs.refMode);
        ShortMap m(4, 4, [](int col, int) { return static_cast<int16_t>(col == 3 ? 30 : 10); });
        tagSContrast& c = m.Contrast();
        c.MapMode = 4;
        c.ZRefMode = cs.refMode;
        // None of the other modes produces 9, so a reference that was not recalculated shows up as
        // a failure.
        c.ZRef = 9.0f;
        // The limits differ, so they do not collapse and this test concerns the reference alone.
        c.ZLow = -1.0f;
        c.ZHigh = 1.0f;
        c.fSpare2[0] = zs;
        c.fSpare2[1] = zo;
        c.Max = 30;
        c.Min = 10;
        D::PixmapSetLUT(m.map.get(), 256, 33);
        EXPECT_FLOAT_EQ(c.ZRef, cs.ref);
    }
}

TEST(ColorMap, CurveQuantisesToTheColourCount)
{
    tagSContrast c = CDisplayParams::m_sDefaultContrast;
    c.TransForm = 0;
    c.nSpare5 = 4;
    std::vector<float> seen;
    for (int i = 1; i < 100; ++i) {
        const float s = D::StmColorIndex(static_cast<float>(i) / 100.0f, c);
        if (std::find(seen.begin(), seen.end(), s) == seen.end())
            seen.push_back(s);
    }
    // Four colours cut the range into quarters, and each position is moved to the middle of its
    // quarter: 0.3 falls into the second one and gives 0.375. These numbers are exact in binary,
    // so comparing them directly works.
    EXPECT_EQ(seen, (std::vector<float>{0.125f, 0.375f, 0.625f, 0.875f}));
    // Positions below the window skip the steps and give the plain end value. Inversion is applied
    // last, as one minus the result: 1 for this position, and 1 - 0.125 = 0.875 for 0.1.
    EXPECT_EQ(D::StmColorIndex(-1.0f, c), 0.0f);
    c.Invert = 1;
    EXPECT_EQ(D::StmColorIndex(-1.0f, c), 1.0f);
    EXPECT_EQ(D::StmColorIndex(0.1f, c), 0.875f);
}

TEST(ColorMap, ColourModesSplitTheIndices)
{
    tagSContrast c = CDisplayParams::m_sDefaultContrast;
    c.TransForm = 0;
    c.nSpare5 = 1;   // every position inside the window gives s = 0.5
    struct Case { int colorMode; float colorLow; float t; int index; };
    // With s = 0.5, mode 0 gives 32.9 * 0.5 = 16.45, cut to 16, and mode 1 gives 255.9 * 0.5 =
    // 127.95, cut to 127. Modes 2 and 3 divide the indices into a colour and a grey part and
    // choose between them in opposite ways. A mode that is not known gives 0.
    const Case cases[] = {
        {2, 0.33f, 0.4f, 111},   // inside the band: colour part
        {2, 0.6f, 0.4f, 240},    // outside: grey part
        {2, 0.33f, 1.0f, 255},   // s = 1 outside the band would be 256
        {3, 0.33f, 0.4f, 240},
        {3, 0.6f, 0.4f, 111},
        {0, 0.33f, 0.4f, 16},    // (g - 0.1) s
        {1, 0.33f, 0.4f, 127},
        {9, 0.33f, 0.4f, 0},
    };
    for (const Case& cs : cases) {
        SCOPED_TRACE(testing::Message() << cs.colorMode << " " << cs.colorLow << " " << cs.t);
        c.ColorMode = cs.colorMode;
        c.ColorLow = cs.colorLow;
        EXPECT_EQ(D::MapColor(cs.t, c, 0, 256, 33), cs.index);
    }
    c.ColorMode = 2;
    // A third argument of 1 overrides the split: mode 2 now gives the same 127 as mode 1.
    EXPECT_EQ(D::MapColor(0.4f, c, 1, 256, 33), 127);
}

TEST(ColorMap, OutOfRangeLimitsStillWriteTheWholeTableFromThisMap)
{
    struct Case { int mapMode; float zLimit; float zInclude; };
    // Percentages above 100 or below 0, a negative number of deviations, which would swap the two
    // limits, and one so large that the limits leave the 16-bit range.
    const Case cases[] = {{7, 150.0f, 3.0f}, {7, -50.0f, 3.0f}, {6, 1.0f, -3.0f}, {6, 1.0f, 1e9f}};
    for (const Case& cs : cases) {
        SCOPED_TRACE(testing::Message() << cs.mapMode << " " << cs.zLimit << " " << cs.zInclude);
        ShortMap m(16, 16, [](int col, int row) { return static_cast<int16_t>(col * 1000 - row * 700); });
        m.Contrast().MapMode = cs.mapMode;
        m.Contrast().ZLimit = cs.zLimit;
        m.Contrast().ZInclude = cs.zInclude;
        // The shared table may still hold entries from an earlier map. Filling it first makes an
        // entry that this build skips visible.
        FillTable(0xBEEF);
        D::PixmapSetLUT(m.map.get(), 256, 33);
        EXPECT_FALSE(TableHolds(0xBEEF));
        // The limits are used as table positions, so they have to end up in order and inside the
        // 16-bit range whatever the settings were.
        EXPECT_LE(m.Contrast().Min, m.Contrast().Max);
        EXPECT_GE(m.Contrast().Min, -32768);
        EXPECT_LE(m.Contrast().Max, 32767);
    }
}

TEST(ColorMap, StandardDeviationOfOnePixelGivesFiniteLimits)
{
    ShortMap m(8, 8, [](int col, int row) { return static_cast<int16_t>(col * 10 + row); });
    // The range is one pixel at column 2, row 3, with the value 2 * 10 + 3 = 23. The sample
    // deviation divides by the count less one, which is zero here, so this case needs a result of
    // its own: no spread, with both limits at 23.
    m.map->rcDataRange = {2, 3, 1, 1};
    m.Contrast().MapMode = 6;
    float lo = 0.0f;
    float hi = 0.0f;
    D::CalcStdDevScaleModeLimit(m.map.get(), 256, 33, lo, hi);
    EXPECT_EQ(lo, 23.0f);
    EXPECT_EQ(hi, 23.0f);
    D::PixmapSetLUT(m.map.get(), 256, 33);
    EXPECT_EQ(m.Contrast().Max, 23);
    EXPECT_EQ(m.Contrast().Min, 23);
}

TEST(ColorMap, StandardDeviationLimitsAreMeanPlusMinusZIncludeDeviations)
{
    // Values 0 and 10, half each: mean 5, sample deviation sqrt(25 * 64 / 63).
    ShortMap m(8, 8, [](int col, int) { return static_cast<int16_t>(col < 4 ? 0 : 10); });
    m.Contrast().ZInclude = 2.0f;
    float lo = 0.0f;
    float hi = 0.0f;
    D::CalcStdDevScaleModeLimit(m.map.get(), 256, 33, lo, hi);
    // The divisor is 63, not 64, because this is the sample deviation. It comes to about 5.04, so
    // the limits are near -5.08 and 15.08 and may lie outside the data.
    const double sd = std::sqrt(25.0 * 64.0 / 63.0);
    EXPECT_NEAR(lo, 5.0 - 2.0 * sd, 1e-4);
    EXPECT_NEAR(hi, 5.0 + 2.0 * sd, 1e-4);
}

TEST(ColorMap, StandardDeviationSumsInSinglePrecision)
{
    // 128 x 128 values near 30000: the running sum passes 2^24 early and then rounds at every step.
    const auto value = [](int col, int row) { return static_cast<int16_t>(29000 + (col * 37 + row * 101) % 2000); };
    ShortMap m(128, 128, value);
    m.Contrast().ZInclude = 1.0f;
    float sum = 0.0f;
    double exact = 0.0;
    for (int row = 0; row < 128; ++row)
        for (int col = 0; col < 128; ++col) {
            // The sum has to run row by row in float, as rounding depends on the order. Past 2^24,
            // reached after about 560 pixels, a float can no longer hold every whole number, and
            // the spacing keeps growing with the sum.
            sum += static_cast<float>(value(col, row));
            exact += value(col, row);
        }
    const float mean = sum / 16384.0f;
    float squares = 0.0f;
    for (int row = 0; row < 128; ++row)
        for (int col = 0; col < 128; ++col) {
            const float d = static_cast<float>(value(col, row)) - mean;
            squares += d * d;
        }
    const float sd = std::sqrt(squares / 16383.0f);
    // The case tells the two apart: the single-precision mean is off by a quarter step.
    ASSERT_GT(std::fabs(static_cast<double>(mean) - exact / 16384.0), 0.25);
    float lo = 0.0f;
    float hi = 0.0f;
    D::CalcStdDevScaleModeLimit(m.map.get(), 256, 33, lo, hi);
    // The comparison is exact, so a change to the precision or the order of the sums shows up
    // here.
    EXPECT_EQ(lo, mean - sd);
    EXPECT_EQ(hi, mean + sd);
}

TEST(ColorMap, AConstantRangeIsWidenedBySixteenSteps)
{
    ShortMap m(4, 4, [](int, int) { return int16_t{100}; });
    m.Contrast().MapMode = 0;
    m.Contrast().Min = 100;
    m.Contrast().Max = 100;
    D::PixmapSetLUT(m.map.get(), 256, 33);
    // The range grows downwards: 100 - 16 = 84 becomes Min and Max stays. Without a width the ramp
    // would have no slope, and the constant value now gets the top colour.
    EXPECT_EQ(m.Contrast().Min, 84);
    EXPECT_EQ(m.Contrast().Max, 100);
    EXPECT_LT(m.At(84), m.At(100));
    EXPECT_LT(m.At(85), m.At(100));
    EXPECT_EQ(m.At(83), m.At(84));
}

TEST(ColorMap, LightShadeOfBandsInAcquisitionOrderEqualsTheWholePage)
{
    // Rows drawn as they arrive (lines along X) and columns (lines along Y), in uneven bands.
    struct Case {
        const char* name;
        int mapMode;
        bool columns;
        std::vector<int> cuts;   // band ends
    };
    // The cuts are the ends of successive bands; 1, 4, 5, 9, 11 gives bands of 1, 3, 1, 4 and 2
    // rows. Bands a single line wide matter most, since all their pixels lie on a seam.
    const Case cases[] = {
        {"rows, elevation", 3, false, {1, 4, 5, 9, 11}},
        {"rows, slope code", -1, false, {3, 10, 11}},
        {"columns, elevation", 3, true, {2, 3, 7, 13}},
        {"single last row", 3, false, {10, 11}},
    };
    auto value = [](int c, int r) { return static_cast<int16_t>((c * 37 + r * r * 11) % 2000 - 900); };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ShortMap whole(13, 11, value);
        ShortMap banded(13, 11, value);
        whole.Contrast().MapMode = c.mapMode;
        banded.Contrast().MapMode = c.mapMode;
        const auto [lo, hi] = std::minmax_element(whole.map->pShortData.get(), whole.map->pShortData.get() + 13 * 11);
        // The limits are copied out before shading, because the iterators point into the buffer
        // that the next call overwrites.
        const int32_t max = *hi;
        const int32_t min = *lo;
        D::LightshadePixmapShort(whole.map.get(), 256);
        int start = 0;
        for (int end : c.cuts) {
            const tagRECT_SIZE band =
                c.columns ? tagRECT_SIZE{start, 0, end - start, 11} : tagRECT_SIZE{0, start, 13, end - start};
            // Each band gets the limits of the whole map, since its own values may cover a smaller
            // range. Shading replaces the data in place, so earlier bands no longer hold heights
            // when the next one is shaded, and the bands must follow in order.
            D::LightshadePixmapShort(banded.map.get(), 256, band, max, min);
            start = end;
        }
        for (int r = 0; r < 11; ++r)
            for (int col = 0; col < 13; ++col) {
                const std::size_t i = static_cast<std::size_t>(r) * 13 + col;
                ASSERT_EQ(banded.map->pShortData[i], whole.map->pShortData[i]) << r << "," << col;
            }
    }
}

TEST(ColorMap, LightShadeOfAFlatPageIsTheElevationAndTheSlopeCodeItsFlatLevel)
{
    ShortMap m(6, 5, [](int, int) { return int16_t{100}; });
    m.Contrast().MapMode = 3;
    D::LightshadePixmapShort(m.map.get(), 256);
    // Without a slope the brightness depends on the height of the light alone: sin 30° * 32766 =
    // 16383, with one unit allowed for rounding. The loop includes edges and corners, where a
    // pixel lacks some neighbours.
    for (std::size_t i = 0; i < 30; ++i)
        EXPECT_NEAR(m.map->pShortData[i], std::sin(30.0 * 0.0174532952) * 32766.0, 1.0) << i;

    ShortMap code(6, 5, [](int, int) { return int16_t{100}; });
    code.Contrast().MapMode = -1;
    D::LightshadePixmapShort(code.map.get(), 256);
    for (std::size_t i = 0; i < 30; ++i)
        // 8 slope levels of 32 colours: flat is level 7 (pi taken as 3.141592654 lands just below 8),
        // direction code 16 for no gradient.
        EXPECT_EQ(code.map->pShortData[i], 7 * 32 + 16) << i;
}

TEST(ColorMap, LightShadeOnThirtyTwoBitsLeavesThePageValues)
{
    auto page = test::MakeImage(6, 6, [](int c, int r) { return c * c + r; });
    tagSContrast contrast = CDisplayParams::m_sDefaultContrast;
    contrast.MapMode = 3;
    auto map = D::CreatePixmap(page.get(), &contrast);
    // The shaded values go to a buffer other than the page data, so the measured heights survive.
    // Index 7 is column 1 of row 1 on a page 6 wide, where 1 * 1 + 1 = 2 must still be found.
    int32_t* shaded = D::LightshadePixmap(map.get(), 256);
    ASSERT_NE(shaded, nullptr);
    EXPECT_NE(shaded, page->GetPageData());
    EXPECT_EQ(page->GetPageData()[7], 2);
}

}   // namespace
}   // namespace fotrix
