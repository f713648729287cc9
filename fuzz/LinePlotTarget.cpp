// Data pages plotted line by line by the XY graph display, with whatever header the bytes give:
// points per line and number of lines (even negative or far beyond the values held), X and Z
// scales and offsets (zero, negative, infinite, NaN), line type 22 (X values in line 0), 32-bit or
// float values or both, every limit mode, plotted into three rectangles (one empty) and drawn.
// Whatever the header holds, nothing throws, curves exist only for lines the page holds, and
// every point lies inside the rectangle it was made for.

#include <QFont>
#include <QImage>
#include <QPainter>

#include "fuzz/FuzzSupport.h"
#include "fuzz/QtApplication.h"
#include "orvane/chart/TracelIndexDisplay.h"
#include "qmvfileformat/SpectraPage.h"

namespace {

// The display's own fonts do not take the application's strategy: no fallback fonts for them
// either (see fuzz/QtApplication.h).
void WithoutFontMerging(CTracelDisplay& display)
{
    QFont title;
    display.GetTitleFont(&title);
    title.setStyleStrategy(QFont::NoFontMerging);
    display.SetTitleFont(title);
    QFont label;
    display.GetLabelFont(&label);
    label.setStyleStrategy(QFont::NoFontMerging);
    display.SetLabelFont(label);
}

constexpr std::size_t kMaxValues = 1 << 16;
constexpr tagOutputDataTypes kDataTypes[] = {OUTPUT_LINE_DATA, OUTPUT_HISTOGRAM_DATA, OUTPUT_SEQ_DATA,
                                             OUTPUT_IMAGE_DATA};

class CFuzzLinePage : public CLineDataPage {
public:
    CFuzzLinePage(tagOutputDataTypes type, tagPlotType lineType) : CLineDataPage(type, lineType, tagDataSource{1}) {}
};

void RequirePlotInside(const CTracelIndexDisplay& display, const RECT& rect, uint64_t linesHeld)
{
    fuzz::Require(static_cast<uint64_t>(display.GetCurveCount()) <= linesHeld, "no curve for a line not held");
    for (int i = 0; i < display.GetCurveCount(); ++i) {
        for (const POINT& p : display.GetCurveGroup().GetCurve(i)->m_Points) {
            fuzz::Require(p.x >= rect.left && p.x <= rect.right, "points inside the rectangle across");
            fuzz::Require(p.y >= rect.top && p.y <= rect.bottom, "points inside the rectangle down");
        }
    }
}

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    fuzz::EnsureQtApplication();
    fuzz::CInputReader input(data, size);
    const uint8_t flags = input.Byte();
    const int limitMode = input.Signed();
    const int width = input.Word();
    const int height = input.Word();
    const float xScale = input.Value<float>();
    const float xOffset = input.Value<float>();
    const float zScale = input.Value<float>();
    const float zOffset = input.Value<float>();

    const tagPlotType lineType{(flags & 1) != 0 ? CTracelDisplay::kSquarePointsType : 1};
    CFuzzLinePage page(kDataTypes[(flags >> 3) & 3], lineType);
    page.SetPageRect(tagRECT_SIZE{0, 0, width, height});
    page.SetXScale(xScale);
    page.SetXOffset(xOffset);
    page.SetZScale(zScale);
    page.SetZOffset(zOffset);

    const std::size_t count = std::min(input.Rest().size() / 4, kMaxValues);
    const bool floats = (flags & 2) != 0;
    const bool both = (flags & 4) != 0;
    if (!floats || both) {
        fuzz::Require(page.AllocPageData(count) || count == 0, "small values fit");
        fuzz::CInputReader values(input.Rest());
        for (std::size_t i = 0; i < count; ++i)
            page.GetPageData()[i] = values.Word();
    }
    if (floats || both) {
        fuzz::Require(page.AllocFloatData(count), "small values fit");
        fuzz::CInputReader values(input.Rest());
        for (std::size_t i = 0; i < count; ++i)
            page.m_pFloatData[i] = values.Value<float>();
    }
    const uint64_t linesHeld = width > 0 ? count / static_cast<uint64_t>(width) : 0;

    QImage image(64, 48, QImage::Format_ARGB32);
    CTracelIndexDisplay display;
    WithoutFontMerging(display);
    for (const RECT rect : {RECT{0, 0, 64, 48}, RECT{10, 10, 10, 40}, RECT{5, 4, 60, 44}}) {
        QPainter dc(&image);
        fuzz::Require(display.CreateIndexCurve(&page, &dc, rect, limitMode, 1, 1) == 0, "a page is plotted");
        RequirePlotInside(display, rect, linesHeld);
        fuzz::Require(display.UpdateDisplayData() == 0, "a page is updated");
        RequirePlotInside(display, rect, linesHeld);
        display.DrawGrid(dc, rect);
        display.DrawTracel(dc);
    }
    display.DrawGraph();
    return 0;
}
