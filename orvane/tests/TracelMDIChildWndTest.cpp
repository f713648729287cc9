/*
 * Drives the XY graph window through Qt and checks its text helpers, its pixels, its ranges and
 * its commands. CLinePageGraph supplies the data: AddPage turns page lines into curves and stored
 * values, and DrawGraph calls back into GenerateCoordsFromData for window points. The fixture
 * opens a real analysis frame per test, and most tests take a graph of known size from Graph(),
 * draw it, then compare image pixels or getters with positions worked out from the frame
 * rectangle. Setters need a DrawGraph before the image, ticks or captions are read. Dialogs go to
 * a recorder that the tests inspect.
 */
#include "orvane/analysis/TracelMDIChildWnd.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <stdexcept>
#include <string>
#include <vector>

#include <QApplication>
#include <QAction>
#include <QClipboard>
#include <QCursor>
#include <QFontMetrics>
#include <QLabel>
#include <QMdiArea>
#include <QScrollBar>
#include <QSettings>
#include <QTest>

#include "orvane/analysis/OrqMDIFrameWnd.h"
#include "orvane/analysis/OrqTwoWindowSelection.h"
#include "orvane/analysis/TracelSettingsDlg.h"
#include "orvane/controls/ControlCodes.h"
#include "orvane/foundation/OrvaneGlobal.h"
#include "orvane/foundation/SysColors.h"
#include "orvane/image/OrqWrapper.h"
#include "orvane/tests/support/AnalysisPages.h"
#include "orvane/tests/support/ProgramFolderScope.h"
#include "orvane/tests/support/RecordingDialogs.h"
#include "orvane/tests/support/TestShots.h"
#include "qmvfileformat/LoadString.h"
#include "qmvfileformat/Utility.h"

namespace tracel_window_test {

using analysis_pages::MakeLinePage;

// A graph of the lines of line pages, as the static graph window shows them: each line a curve
// against its sample index times the page's X scale.
class CLinePageGraph : public CTracelMDIChildWnd {
public:
    // Gives the index of the first curve made, or -1 as soon as the window refuses one; curves
    // added before the refusal stay. Values are stored in the same order as curves are created, so
    // curve i and m_values[i] belong together.
    int AddPage(const CLineDataPage& page, COLORREF colour)
    {
        const int width = page.m_sPage.rcPage.width;
        const int lines = page.m_sPage.rcPage.height;
        int first = -1;
        for (int line = 0; line < lines; ++line) {
            const int index = CreateNewCurve(0);
            if (index < 0)
                return -1;
            first = first < 0 ? index : first;
            std::vector<double> values;
            // Page data is one row after another, so sample k of a line sits at line * width + k.
            // The raw integers become physical values here, and later code never applies the Z
            // scale again.
            for (int k = 0; k < width; ++k)
                values.push_back(page.GetPageData()[line * width + k] * static_cast<double>(page.GetZScale()));
            // The result is dereferenced at once, so a page must be at least one sample wide.
            const auto [lo, hi] = std::minmax_element(values.begin(), values.end());
            SetChangedYRange(index, *lo, *hi);
            tagCurveAttrib attrib;
            attrib.crColor = colour;
            SetCurveAttrib(index, attrib);
            // Moved only after the range has been taken, because lo and hi point into this vector.
            m_values.push_back(std::move(values));
            m_xScale.push_back(page.GetXScale());
        }
        // There are width - 1 steps between width samples: 201 samples at 1e-9 give 0 to 200e-9.
        // The range is set anew for every page added, so a test wanting another range must set it
        // after AddPage.
        SetXRange(0.0, (width - 1) * static_cast<double>(page.GetXScale()));
        return first;
    }
    // The hook through which DrawGraph obtains window points. Curve i reads entry i of both value
    // lists, so a curve made directly with CreateNewCurve has no data here and the graph must not
    // be drawn with it.
    void GenerateCoordsFromData() override
    {
        for (int i = 0; i < GetCurveCount(); ++i) {
            std::vector<POINT> points;
            // Called with a null rectangle just for the status: a hidden curve gives -1, and then
            // an empty point list replaces whatever points it had from an earlier draw.
            if (GetCurveDrawRect(nullptr, i) == 0)
                for (size_t k = 0; k < m_values[static_cast<size_t>(i)].size(); ++k)
                    points.push_back(DataToWindow(i, static_cast<double>(k) * m_xScale[static_cast<size_t>(i)],
                                                  m_values[static_cast<size_t>(i)][k]));
            SetPointsToCurve(i, std::move(points));
        }
    }

private:
    // One vector of scaled samples per curve, indexed by curve number; it grows in step with
    // m_xScale.
    std::vector<std::vector<double>> m_values;
    std::vector<double> m_xScale;
};

// One full period with amplitude 1000, wrapped as a page of a single line. Dividing by n - 1 puts
// both ends on zero: for n = 201 the peak is at k = 50 and the trough at k = 150. n must be at
// least 2, or the division is by zero.
std::vector<std::vector<int32_t>> Sine(int n)
{
    std::vector<int32_t> line;
    for (int k = 0; k < n; ++k)
        line.push_back(static_cast<int32_t>(std::lround(1000.0 * std::sin(2.0 * std::numbers::pi * k / (n - 1)))));
    return {line};
}

// Rises by 10 per sample from 0, so Ramp(11) ends at 100 and Ramp(101) at 1000, which the zoom
// test uses as its full Y range.
std::vector<int32_t> Ramp(int n)
{
    std::vector<int32_t> line;
    for (int k = 0; k < n; ++k)
        line.push_back(10 * k);
    return line;
}

// The integer division gives an odd count its extra sample on the upper side: Step(11) has five
// zeroes, then 500 from index 5 on.
std::vector<int32_t> Step(int n)
{
    std::vector<int32_t> line;
    for (int k = 0; k < n; ++k)
        line.push_back(k < n / 2 ? 0 : 500);
    return line;
}

// Reads the window's own image, not the screen, so the result is that of the last draw. The
// coordinates are those of the graph area, with y growing downwards.
QColor Pixel(const CTracelMDIChildWnd& window, int x, int y)
{
    return window.GetGraphImage().pixelColor(x, y);
}

// Allows a difference of up to 7 in each channel, so a line pixel slightly blended with its
// surroundings still counts as the curve's colour.
bool Near(const QColor& a, const QColor& b)
{
    return std::abs(a.red() - b.red()) < 8 && std::abs(a.green() - b.green()) < 8 && std::abs(a.blue() - b.blue()) < 8;
}

// Sets up one frame per test. The members are built before the constructor body and destroyed
// after the destructor body, so the dialog recorder and the temporary folders exist for as long as
// the frame is opened, used and taken down.
class XYGraphWindow : public ::testing::Test {
protected:
    XYGraphWindow()
    {
        InitOrvane();
        // QSettings applies a new path only to objects created afterwards, so this has to come
        // before the panel is opened.
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, QString::fromStdString(m_settings.Path().string()));
        // The selection is a singleton that outlives the test; it is cleared here and again in the
        // destructor so that no window of one test shows up in the next.
        COrqTwoWindowSelection::GetInstance().Clear();
        IOrqAnalysisFrame* frame = COrqWrapper::GetInstance()->OpenPanel(nullptr, 1, 0);
        // The cast gives null if the panel is of another type. A constructor cannot use the fatal
        // ASSERT macros, so every test on this fixture checks m_frame first, and Graph() relies on
        // that check.
        m_frame = dynamic_cast<COrqMDIFrameWnd*>(frame);
        if (m_frame != nullptr) {
            m_frame->showNormal();
            m_frame->resize(1200, 800);
        }
        // Lets the pending show and resize events take effect before a test measures anything.
        QApplication::processEvents();
    }
    ~XYGraphWindow() override
    {
        if (m_frame != nullptr)
            COrqWrapper::GetInstance()->RemoveOrqFromList(m_frame);
        // Objects handed to deleteLater are normally destroyed by a running event loop, which a
        // test does not have. Sending the deferred deletes by hand destroys them here, while the
        // fixture's members still exist.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        COrqTwoWindowSelection::GetInstance().Clear();
    }

    // A page graph in the frame's MDI area, sized so its graph area is width x height.
    CLinePageGraph* Graph(int width = 600, int height = 400)
    {
        // Created without a parent; addSubWindow hands it to the MDI area, so tests must not
        // delete the pointer.
        auto* graph = new CLinePageGraph;
        m_frame->GetMDIClient()->addSubWindow(graph);
        graph->show();
        QApplication::processEvents();
        // The window is larger than its graph area by its borders and bars, so it is resized by
        // the difference. With a 400 x 300 window around a 380 x 250 area, asking for 600 x 400
        // gives a window of 620 x 450. The area is measurable only after the events above have run
        // the layout.
        const QSize area = graph->GetGraphWidget()->size();
        graph->resize(graph->size() + QSize(width, height) - area);
        QApplication::processEvents();
        return graph;
    }

    RecordingDialogs m_dialogs;
    ProgramFolderScope m_program;
    lumo_test::TestFolder m_settings{"tracel-settings"};
    // Not deleted here: the destructor asks the wrapper to take it off its list. It stays null
    // when the panel could not be opened as this type.
    COrqMDIFrameWnd* m_frame = nullptr;
};

// ---- texts ----

TEST(TracelTexts, TitlesFollowTheLineType)
{
    // The last row holds the fallback: zero, a negative number and the gaps 6 and 20 between known
    // types give "Graph Data". Types 15 and 17 share one title.
    const std::pair<int, const wchar_t*> cases[] = {
        {1, L"Histogram"},          {2, L"Section"},          {3, L"Scan Line Test"},       {4, L"Oscilloscope"},
        {5, L"Spectrum Analyzer"},  {9, L"X Average"},         {10, L"Y Average"},           {11, L"Autocorrelation"},
        {14, L"Image Histogram"},   {15, L"Image Cross Section"}, {16, L"Image Line Average"}, {17, L"Image Cross Section"},
        {18, L"Automatic Parameter Incrementing"}, {19, L"Datalog Spectrum"}, {21, L"Electrochemistry"},
        {0, L"Graph Data"},         {6, L"Graph Data"},        {20, L"Graph Data"},          {-3, L"Graph Data"},
    };
    for (const auto& [type, title] : cases)
        EXPECT_EQ(CTracelMDIChildWnd::GenerateTitleFromLineType(type), title) << type;
}

TEST(TracelTexts, LabelsFollowTheUnitAndANullUnitIsRefused)
{
    // Units are matched as they stand, without removing a prefix: "m" gives a label while "nm" and
    // "kg" give an empty one. An unknown unit still counts as success.
    const std::pair<const wchar_t*, const wchar_t*> cases[] = {
        {L"s", L"time"},    {L"m", L"distance"},   {L"N", L"force"}, {L"V", L"voltage"}, {L"A", L"current"},
        {L"Hz", L"frequency"}, {L"Z", L"Current"}, {L"kg", L""},     {L"", L""},         {L"nm", L""},
    };
    for (const auto& [unit, label] : cases) {
        // Starts non-empty so that an unknown unit is seen to clear the text, not merely to leave
        // it alone.
        std::wstring text = L"before";
        EXPECT_EQ(CTracelMDIChildWnd::GenerateLabelFromUnits(unit, text), 0) << unit;
        EXPECT_EQ(text, label) << unit;
    }
    // With a null unit the call returns -1 and the output keeps its old content, unlike the
    // unknown unit above.
    std::wstring text = L"kept";
    EXPECT_EQ(CTracelMDIChildWnd::GenerateLabelFromUnits(nullptr, text), -1);
    EXPECT_EQ(text, L"kept");
}

TEST(TracelTexts, TrailingZeroesAndPointsGoAndMinusZeroIsZero)
{
    // Zeroes are dropped only behind a decimal point, so "100" stays whole while "2.000" loses the
    // point as well. "-0.000" would shorten to "-0", and the sign has to go too.
    const std::pair<const wchar_t*, const wchar_t*> cases[] = {
        {L"1.500", L"1.5"}, {L"2.000", L"2"}, {L"-0.000", L"0"}, {L"100", L"100"}, {L"0.0", L"0"},
        {L"-1.250", L"-1.25"}, {L"10.", L"10"}, {L"", L""},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(CTracelMDIChildWnd::SuppressZeroes(in), out) << in;
}

// ---- the window ----

TEST_F(XYGraphWindow, TheFramesOpenMessageMakesTheWindowInItsArea)
{
    ASSERT_NE(m_frame, nullptr);
    // Takes the frame's own way of making the window instead of Graph(). The new window is read
    // back straight after, so the message must be handled before the call returns.
    SendPrivateMessage(m_frame, COrqMDIFrameWnd::WM_OPEN_TRACEL, 0, 0);
    auto* window = dynamic_cast<CTracelMDIChildWnd*>(m_frame->GetLastNewWindow());
    ASSERT_NE(window, nullptr);
    QApplication::processEvents();
    EXPECT_EQ(window->GetOrqChildKind(), EOrqChildKind::XYGraphWindow);
    EXPECT_EQ(window->GetListPosition(), 1);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("XY Graph Window"));
    EXPECT_TRUE(m_frame->GetMDIClient()->subWindowList().contains(window));
    EXPECT_TRUE(window->isVisible());
    // The test never calls DrawGraph, so the window must have made its image by itself.
    EXPECT_FALSE(window->GetGraphImage().isNull());
    EXPECT_TRUE(m_dialogs.Calls().empty());
    SaveTestShot(*window, "tracel-empty");
    SaveTestShot(*m_frame, "tracel-in-frame");
}

TEST_F(XYGraphWindow, ASineInOverlayIsDrawnAtItsPixelsAndTheGridLiesInsideTheFrame)
{
    ASSERT_NE(m_frame, nullptr);
    CLinePageGraph* graph = Graph();
    auto page = MakeLinePage(Sine(201), L"m", 1, 2, L"V");
    // The scales make this 200 nm by -1 to 1 V. They are floats, so 1e-3f is not exactly 0.001,
    // which is why the Y range is compared below with a tolerance of 1e-6.
    page->SetXScale(1e-9f);
    page->SetZScale(1e-3f);
    // A COLORREF has blue in its high byte and red in its low one, so this is red 200 with no
    // green or blue.
    const COLORREF red = 0x0000C8;
    ASSERT_EQ(graph->AddPage(*page, red), 0);
    graph->SetTitle(CTracelMDIChildWnd::GenerateTitleFromLineType(2));
    graph->SetXLabel(L"distance");
    graph->SetYAxisTitle(0, L"voltage");
    graph->SetXUnit(L"m");
    graph->SetYUnit(0, L"V");
    graph->DrawGraph();
    QApplication::processEvents();
    SaveTestShot(*graph, "tracel-sine");

    RECT rect{};
    ASSERT_EQ(graph->GetCurveDrawRect(&rect, 0), 0);
    // The margins of the bundled fonts.
    const int tick = QFontMetrics(graph->GetTickFont()).horizontalAdvance(QStringLiteral("0.000000"));
    // The left and top margins follow the font sizes and are therefore measured, while right and
    // bottom are fixed distances: a 600 x 400 area ends its frame at 580 and 360.
    EXPECT_EQ(rect.left, tick + QFontMetrics(graph->GetAxisTitleFont()).height() + 20);
    EXPECT_EQ(rect.top, QFontMetrics(graph->GetTitleFont()).height() + 20);
    EXPECT_EQ(rect.right, 600 - 20);
    EXPECT_EQ(rect.bottom, 400 - 40);

    // The sine's points where the ranges put them.
    const QColor colour = QColorFromColorRef(red);
    double yMin = 0;
    double yMax = 0;
    graph->GetYValueDispRange(0, &yMin, &yMax);
    EXPECT_NEAR(yMin, -1.0, 1e-6);
    EXPECT_NEAR(yMax, 1.0, 1e-6);
    int hits = 0;
    // Takes k = 5, 15, ... 195, which makes the 20 samples that the count after the loop expects.
    for (int k = 5; k < 200; k += 10) {
        const double x = k * 1e-9;
        // Repeats the rounding done in Sine, so the expected value is the stored integer and not
        // the ideal sine.
        const double v = std::lround(1000.0 * std::sin(2.0 * std::numbers::pi * k / 200.0)) * 1e-3;
        const double xMax = 200 * static_cast<double>(1e-9f);
        const int px = static_cast<int>(std::lround(rect.left + x * (rect.right - rect.left) / xMax));
        // Window y grows downwards, so the value is measured up from the bottom: yMin lands on
        // rect.bottom and yMax on rect.top.
        const int py = static_cast<int>(std::lround(rect.bottom - (v - yMin) * (rect.bottom - rect.top) / (yMax - yMin)));
        bool found = false;
        // Searches the 3 x 3 pixels around the computed spot, which absorbs a rounding difference
        // of one pixel between this arithmetic and the drawing.
        for (int dy = -1; dy <= 1 && !found; ++dy)
            for (int dx = -1; dx <= 1 && !found; ++dx)
                found = Near(Pixel(*graph, px + dx, py + dy), colour);
        hits += found ? 1 : 0;
        EXPECT_TRUE(found) << "k " << k << " at " << px << ", " << py;
    }
    EXPECT_EQ(hits, 20);

    // Grid lines at the ticks, strictly inside the frame; the frame in the axis colour.
    ASSERT_FALSE(graph->GetXTickPositions().empty());
    ASSERT_FALSE(graph->GetYTickPositions().empty());
    const QColor grid = QColorFromColorRef(CTracelMDIChildWnd::kDefaultGridColor);
    int gridPixels = 0;
    for (int x : graph->GetXTickPositions()) {
        // A tick on the left or right edge coincides with the frame line and has no grid line of
        // its own to look at.
        if (x <= rect.left || x >= rect.right - 1)
            continue;
        EXPECT_EQ(Pixel(*graph, x, rect.top), QColor(Qt::black)) << x;
        EXPECT_EQ(Pixel(*graph, x, rect.bottom - 1), QColor(Qt::black)) << x;
        for (int y = rect.top + 1; y < rect.bottom - 1; ++y)
            gridPixels += Pixel(*graph, x, y) == grid ? 1 : 0;
    }
    // Only a lower bound, since the curve covers some grid pixels where it crosses them.
    EXPECT_GT(gridPixels, 100);
    // The frame's right edge is exclusive, so rect.left - 1 and rect.right are the first columns
    // outside on either side.
    for (int y = 0; y < 400; ++y)
        for (int x : {rect.left - 1, rect.right}) {
            if (x >= 0 && x < 600) {
                EXPECT_NE(Pixel(*graph, x, y), grid) << x << ", " << y;
            }
        }
    EXPECT_TRUE(m_dialogs.Calls().empty());
}

TEST_F(XYGraphWindow, AnOffsetRangeLabelsTicksRelativeToItsOffsetAndATinySpanDrawsNoAxis)
{
    ASSERT_NE(m_frame, nullptr);
    CLinePageGraph* graph = Graph();
    auto page = MakeLinePage({Ramp(11)}, L"V", 1, 2, L"A");
    graph->AddPage(*page, 0x008000);
    graph->SetXUnit(L"V");
    graph->SetXLabel(L"voltage");
    // Replaces the 0 to 10 range that AddPage set. The span is 1 at an offset of 1000, so plain
    // labels would differ only in their last digits; the offset goes into the caption instead.
    graph->SetXRange(1000.0, 1001.0);
    graph->DrawGraph();
    SaveTestShot(*graph, "tracel-offset");
    const std::wstring& caption = graph->GetXCaption();
    // rfind with position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(caption.rfind(L"voltage [ ", 0), 0u) << caption;
    EXPECT_NE(caption.find(L" + 1.00 kV"), std::wstring::npos) << caption;
    EXPECT_EQ(caption.substr(caption.size() - 2), L" ]");
    const std::vector<std::wstring>& labels = graph->GetXTickLabels();
    ASSERT_GE(labels.size(), 3u);
    EXPECT_EQ(labels.front(), L"0");   // 1000 V is the offset itself
    EXPECT_EQ(labels.back(), L"1.0");   // the tick at the range's end stays
    // Every label is a small number relative to the offset, never "1000".
    for (const std::wstring& label : labels)
        EXPECT_EQ(label.find(L"1000"), std::wstring::npos) << label;

    // A span of 1e-27 draws no axis: no ticks, no labels, no caption, nothing under the frame.
    graph->SetXRange(1.0, 1.0 + 1e-27);
    graph->DrawGraph();
    EXPECT_TRUE(graph->GetXTickPositions().empty());
    EXPECT_TRUE(graph->GetXTickLabels().empty());
    EXPECT_TRUE(graph->GetXCaption().empty());
    const RECT& view = graph->GetViewPort();
    // Sampled in the top left corner, outside the frame, as the reference colour for the empty
    // strip below it.
    const QColor background = Pixel(*graph, 2, 2);
    // Starts one row below view.bottom to leave out the frame line. The check is fatal so that one
    // stray mark does not report thousands of pixels.
    for (int y = view.bottom + 1; y < 400; ++y)
        for (int x = view.left; x < view.right; ++x)
            ASSERT_EQ(Pixel(*graph, x, y), background) << x << ", " << y;
}

TEST_F(XYGraphWindow, LabelsThatWouldOverlapAreAllLeftOutWhileTheTicksStay)
{
    ASSERT_NE(m_frame, nullptr);
    CLinePageGraph* graph = Graph(700, 400);
    auto page = MakeLinePage({Ramp(11)}, L"V", 1, 2, L"A");
    graph->AddPage(*page, 0x008000);
    graph->SetXRange(0.0, 12345.0);
    graph->DrawGraph();
    ASSERT_FALSE(graph->GetXTickLabels().empty());
    // Counted with the normal font, as the reference for the draw with the wide one.
    const size_t ticks = graph->GetXTickPositions().size();

    // The same axis in a tick font too wide for the spacing.
    QFont wide = graph->GetTickFont();
    wide.setPixelSize(15);
    // Adds 30 pixels per character, so a five-character label grows by 150 pixels.
    wide.setLetterSpacing(QFont::AbsoluteSpacing, 30);
    graph->SetFonts(graph->GetTitleFont(), wide, graph->GetAxisTitleFont());
    graph->DrawGraph();
    SaveTestShot(*graph, "tracel-overlap");
    EXPECT_TRUE(graph->GetXTickLabels().empty());
    EXPECT_GE(graph->GetXTickPositions().size(), 2u);
    // The left margin is as wide as "0.000000" in the tick font, so the wide font also narrows the
    // frame by some 240 pixels. The tick count may change with it and is therefore bounded instead
    // of compared exactly.
    EXPECT_LE(graph->GetXTickPositions().size(), ticks + 1);
    // The tick marks are there below the frame.
    const RECT& view = graph->GetViewPort();
    int marks = 0;
    for (int x : graph->GetXTickPositions())
        marks += Pixel(*graph, x, view.bottom + 2) == QColor(Qt::black) ? 1 : 0;
    EXPECT_EQ(marks, static_cast<int>(graph->GetXTickPositions().size()));
}

TEST_F(XYGraphWindow, AStackedLayoutPutsPlotsPerRowCurvesInEachBandAndRefusesCurvesBeyondEightBands)
{
    ASSERT_NE(m_frame, nullptr);
    CLinePageGraph* graph = Graph(600, 400);
    graph->SetLayoutMode(CTracelMDIChildWnd::kStacked);
    graph->SetPlotsPerRow(2);
    auto page = MakeLinePage({Sine(50)[0], Ramp(50), Step(50), Ramp(50)}, L"m", 1, 2, L"V");
    ASSERT_EQ(graph->AddPage(*page, 0xC00000), 0);
    // Leaves curves 0, 2 and 3 visible; at two per row they need two bands.
    graph->ShowCurve(1, FALSE);   // an invisible curve takes no band
    graph->DrawGraph();
    SaveTestShot(*graph, "tracel-stacked");
    RECT r0{};
    RECT r2{};
    RECT r3{};
    ASSERT_EQ(graph->GetCurveDrawRect(&r0, 0), 0);
    EXPECT_EQ(graph->GetCurveDrawRect(nullptr, 1), -1);
    ASSERT_EQ(graph->GetCurveDrawRect(&r2, 2), 0);
    ASSERT_EQ(graph->GetCurveDrawRect(&r3, 3), 0);
    // Curves 0 and 2 share the first band, curve 3 has the second.
    EXPECT_EQ(r0.top, r2.top);
    EXPECT_EQ(r0.bottom, r2.bottom);
    const RECT& view = graph->GetViewPort();
    const double h = (view.bottom - view.top) / 2.0;
    // Comes to 1 pixel on each side of the border between the bands, so the two are 2 pixels
    // apart. The outer edges get no gap: the first band starts at view.top and the last ends at
    // view.bottom.
    const double gap = (2.0 * 2 - 2) / 2;
    EXPECT_EQ(r0.top, view.top);
    EXPECT_EQ(r0.bottom, std::lround(view.top + h - gap));
    EXPECT_EQ(r3.top, std::lround(view.top + h + gap));
    EXPECT_EQ(r3.bottom, view.bottom);
    EXPECT_GT(r3.top, r0.bottom);

    // Two plots per row hold at most 16 curves.
    while (graph->GetCurveCount() < 16)
        ASSERT_GE(graph->CreateNewCurve(0), 0);
    // Eight bands of two make 16. Hidden curve 1 counts towards this limit although it takes no
    // band, and a refused curve leaves the count as it was.
    EXPECT_EQ(graph->CreateNewCurve(0), -1);
    EXPECT_EQ(graph->GetCurveCount(), 16);
    // Overlay has no bands, so the same call now succeeds and returns the next index, 16.
    graph->SetLayoutMode(CTracelMDIChildWnd::kOverlay);
    EXPECT_EQ(graph->CreateNewCurve(0), 16);
}

TEST_F(XYGraphWindow, AZoomDragSetsTheRangesItSpansAndTheScrollBarPagesByOneSpan)
{
    ASSERT_NE(m_frame, nullptr);
    CLinePageGraph* graph = Graph(600, 400);
    auto page = MakeLinePage({Ramp(101)}, L"m", 1, 2, L"V");
    page->SetXScale(1.0f);
    page->SetZScale(1.0f);
    graph->AddPage(*page, 0x800000);
    graph->SetZoomMode(TRUE);
    graph->DrawGraph();
    QApplication::processEvents();
    RECT rect{};
    ASSERT_EQ(graph->GetCurveDrawRect(&rect, 0), 0);
    QWidget* area = graph->GetGraphWidget();
    // The whole data range is in view, so there is nothing to scroll.
    EXPECT_FALSE(graph->GetScrollBar(true)->isVisible());

    // One pixel wide: nothing changes.
    const QPoint a(rect.left + 100, rect.top + 50);
    // The drag is 100 pixels high but 1 wide, so one sufficient side is not enough. The full range
    // and the automatic X mode must both survive.
    QTest::mousePress(area, Qt::LeftButton, {}, a);
    QTest::mouseMove(area, a + QPoint(1, 100));
    QTest::mouseRelease(area, Qt::LeftButton, {}, a + QPoint(1, 100));
    double x1 = 0;
    double x2 = 0;
    graph->GetXDispRange(&x1, &x2);
    EXPECT_EQ(x1, 0.0);
    EXPECT_EQ(x2, 100.0);
    EXPECT_TRUE(graph->GetXAutoMode());

    // A rectangle: the X range and the curve's Y range are what it spans.
    const QPoint b(rect.left + 100, rect.top + 60);
    const QPoint c(rect.left + 200, rect.top + 160);
    QTest::mousePress(area, Qt::LeftButton, {}, b);
    QTest::mouseMove(area, c);
    SaveTestShot(*graph, "tracel-rubber-band");
    QTest::mouseRelease(area, Qt::LeftButton, {}, c);
    const double w = rect.right - rect.left;
    const double h = rect.bottom - rect.top;
    graph->GetXDispRange(&x1, &x2);
    // Pixels scale to the data range of 0 to 100: in a frame 500 wide, the drag from 100 to 200
    // selects 20 to 40.
    EXPECT_NEAR(x1, 100.0 * 100 / w, 1e-9);
    EXPECT_NEAR(x2, 100.0 * 200 / w, 1e-9);
    double y1 = 0;
    double y2 = 0;
    graph->GetYValueDispRange(0, &y1, &y2);
    // Y is turned over, so the lower edge of the drag gives the smaller value: in a frame 320
    // high, offsets 160 and 60 become 500 and 812.5.
    EXPECT_NEAR(y1, 1000.0 * (h - 160) / h, 1e-9);
    EXPECT_NEAR(y2, 1000.0 * (h - 60) / h, 1e-9);
    // The zoom switches automatic scaling off for X and for the curve's Y.
    EXPECT_FALSE(graph->GetXAutoMode());
    EXPECT_FALSE(graph->GetCurve(0)->m_bYAutoScale);
    QApplication::processEvents();
    SaveTestShot(*graph, "tracel-zoomed");

    // The bar shows; a page step moves one span; at the end it stops.
    QScrollBar* bar = graph->GetScrollBar(true);
    EXPECT_TRUE(bar->isVisible());
    const double span = x2 - x1;
    bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
    double n1 = 0;
    double n2 = 0;
    graph->GetXDispRange(&n1, &n2);
    EXPECT_NEAR(n1, x1 + span, 1e-9);
    EXPECT_NEAR(n2, x2 + span, 1e-9);
    // The frame is narrower than 600 pixels, so one span is more than 16 of the 100 units and ten
    // steps are bound to hit the end. There the range must stop without shrinking.
    for (int k = 0; k < 10; ++k)
        bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
    graph->GetXDispRange(&n1, &n2);
    EXPECT_NEAR(n2, 100.0, 1e-9);
    EXPECT_NEAR(n1, 100.0 - span, 1e-9);
    EXPECT_EQ(bar->value(), CTracelMDIChildWnd::kScrollRange);
    bar->triggerAction(QAbstractSlider::SliderToMinimum);
    graph->GetXDispRange(&n1, &n2);
    EXPECT_NEAR(n1, 0.0, 1e-9);
    EXPECT_NEAR(n2, span, 1e-9);
    EXPECT_EQ(bar->value(), 0);
    // The thumb dragged to the middle shows the middle of the data.
    bar->setSliderPosition(CTracelMDIChildWnd::kScrollRange / 2);
    graph->GetXDispRange(&n1, &n2);
    EXPECT_NEAR((n1 + n2) / 2, 50.0, 1e-6);

    // The Y bar has the larger values at its top.
    QScrollBar* yBar = graph->GetScrollBar(false);
    EXPECT_TRUE(yBar->isVisible());
    // The minimum of the bar is its top, so it shows the largest values, up to 1000. A page step
    // then goes down by one span, and the old lower limit becomes the new upper one.
    yBar->triggerAction(QAbstractSlider::SliderToMinimum);
    graph->GetYValueDispRange(0, &y1, &y2);
    EXPECT_NEAR(y2, 1000.0, 1e-9);
    EXPECT_EQ(yBar->value(), 0);
    yBar->triggerAction(QAbstractSlider::SliderPageStepAdd);
    double z1 = 0;
    double z2 = 0;
    graph->GetYValueDispRange(0, &z1, &z2);
    EXPECT_NEAR(z2, y1, 1e-9);
    yBar->triggerAction(QAbstractSlider::SliderToMaximum);
    graph->GetYValueDispRange(0, &z1, &z2);
    EXPECT_NEAR(z1, 0.0, 1e-9);
    EXPECT_EQ(yBar->value(), CTracelMDIChildWnd::kScrollRange);
}

// A window whose data cannot be turned into points.
class CFailingGraph : public CTracelMDIChildWnd {
public:
    // Throws from inside DrawGraph, which has to catch it and return -1 instead of letting it
    // through.
    void GenerateCoordsFromData() override { throw std::runtime_error("no points"); }
};

TEST_F(XYGraphWindow, ADrawingFailureIsToldAndGivesMinusOne)
{
    ASSERT_NE(m_frame, nullptr);
    auto* graph = new CFailingGraph;
    m_frame->GetMDIClient()->addSubWindow(graph);
    graph->CreateNewCurve(0);
    // Counted just before the call, so that dialogs recorded while the window was being set up are
    // not taken for this failure's message.
    const size_t before = m_dialogs.Calls().size();
    EXPECT_EQ(graph->DrawGraph(), -1);
    ASSERT_GT(m_dialogs.Calls().size(), before);
    EXPECT_EQ(m_dialogs.Calls().back().text, CLoadString(CTracelMDIChildWnd::kDrawFailedStringId).GetResourceString());
    // Checks the wording itself, since the line above only shows that the dialog and the resource
    // agree.
    EXPECT_EQ(m_dialogs.Calls().back().text, L"The graph could not be drawn.");
}

TEST_F(XYGraphWindow, InCursorModeAPressNearACursorLineDragsThatCursor)
{
    ASSERT_NE(m_frame, nullptr);
    CLinePageGraph* graph = Graph(250, 300);
    auto page = MakeLinePage({Ramp(101)}, L"m", 1, 2, L"V");
    page->SetXScale(1.0f);
    graph->AddPage(*page, 0x800000);
    graph->SetXUnit(L"m");
    auto hidden = MakeLinePage({Step(101)}, L"m", 2, 2, L"V");
    graph->AddPage(*hidden, 0x000080);
    // Selected first and hidden afterwards, so the selection points at an invisible curve when
    // cursor mode starts.
    graph->SelectCurve(1);
    graph->ShowCurve(1, FALSE);
    graph->DrawGraph();
    // Without this the later width check could pass on a window that was already wide enough.
    ASSERT_LT(graph->width(), CTracelMDIChildWnd::kPanelWidth + 200);
    graph->SetCursorMode(TRUE);
    // The hidden selected curve passes to the next visible one, round to the first.
    EXPECT_EQ(graph->GetSelectedCurve(), 0);
    QApplication::processEvents();
    EXPECT_TRUE(graph->GetCursorPanel()->isVisible());
    // The window widens to hold the panel and 200 pixels more.
    EXPECT_GE(graph->width(), CTracelMDIChildWnd::kPanelWidth + 200);
    // Spreads the two cursor lines apart, so that the presses below are clearly near one line or
    // near none.
    graph->resize(graph->width() + 300, graph->height());
    QApplication::processEvents();
    EXPECT_NEAR(graph->GetCursorPosition(0), 0.0, 1e-9);
    EXPECT_NEAR(graph->GetCursorPosition(1), 100.0, 1e-9);
    auto* x2 = dynamic_cast<QLabel*>(FindControl(*graph, CTracelMDIChildWnd::kReadoutIds[1], true));
    ASSERT_NE(x2, nullptr);
    EXPECT_EQ(x2->text(), QStringLiteral("100.00 m"));
    SaveTestShot(*graph, "tracel-cursors");

    RECT rect{};
    ASSERT_EQ(graph->GetCurveDrawRect(&rect, 0), 0);
    QWidget* area = graph->GetGraphWidget();
    const double w = rect.right - rect.left;
    // 30 pixels left of the second cursor: it is picked and follows the drag.
    const QPoint press(rect.right - 30, rect.top + 20);
    // The cast drops half a pixel when w is odd, so the expected position further down is computed
    // from to.x() and not taken as 50.
    const QPoint to(rect.left + static_cast<int>(w / 2), rect.top + 20);
    QTest::mousePress(area, Qt::LeftButton, {}, press);
    // The pointer jumps onto the line it took.
    EXPECT_EQ(QCursor::pos(), area->mapToGlobal(QPoint(rect.right, press.y())));
    QTest::mouseMove(area, to);
    QTest::mouseRelease(area, Qt::LeftButton, {}, to);
    EXPECT_NEAR(graph->GetCursorPosition(1), 100.0 * (to.x() - rect.left) / w, 1e-9);
    EXPECT_NEAR(graph->GetCursorPosition(0), 0.0, 1e-9);
    EXPECT_EQ(x2->text().toStdWString(), CUtility().PhysUnit(graph->GetCursorPosition(1), L"m", -1, 2));

    // A press 60 pixels from both lines moves neither.
    const QPoint far(rect.left + 60, rect.top + 20);
    // Cursor 0 is still on the left edge, 60 pixels from this press, and cursor 1 was left near
    // the middle. A distance of 30 was close enough to take a line; 60 is not.
    const double before = graph->GetCursorPosition(1);
    QTest::mousePress(area, Qt::LeftButton, {}, far);
    QTest::mouseMove(area, far + QPoint(30, 0));
    QTest::mouseRelease(area, Qt::LeftButton, {}, far + QPoint(30, 0));
    EXPECT_NEAR(graph->GetCursorPosition(0), 0.0, 1e-9);
    EXPECT_NEAR(graph->GetCursorPosition(1), before, 1e-9);

    graph->SetCursorMode(FALSE);
    EXPECT_FALSE(graph->GetCursorPanel()->isVisible());
}

TEST_F(XYGraphWindow, PointsAreSevenPixelSquaresBarsRiseFromTheirBaseAndTheOscilloscopeHasTenDivisions)
{
    ASSERT_NE(m_frame, nullptr);
    CLinePageGraph* graph = Graph(500, 300);
    auto page = MakeLinePage({Step(11)}, L"s", 1, 2, L"V");
    const COLORREF blue = 0xC00000;
    graph->AddPage(*page, blue);
    // Automatic scaling goes off before the range is set, so that the range is the one drawn. The
    // room below 0 and above 500 keeps the squares and the bar ends clear of the frame.
    graph->SetYAutoMode(0, FALSE);
    graph->SetYDispRange(0, -100.0, 600.0);   // the points lie inside the frame
    const QColor colour = QColorFromColorRef(blue);
    struct Case {
        const char* name;
        int kind;
        BOOL bars;
    };
    // Kind and bar flag stay on the graph between passes, so every pass sets both.
    for (const Case& c : {Case{"points", CTracelMDIChildWnd::kPointGraph, FALSE}, Case{"bars", CTracelMDIChildWnd::kLineGraph, TRUE}}) {
        SCOPED_TRACE(c.name);
        graph->SetGraphKind(c.kind);
        graph->SetBarGraph(c.bars);
        graph->DrawGraph();
        SaveTestShot(*graph, std::string("tracel-") + c.name);
        const std::vector<POINT>& points = graph->GetCurve(0)->m_Points;
        ASSERT_EQ(points.size(), 11u);
        // Copied, because the next draw replaces the curve's points. Step(11) is at 500 from index
        // 5, so both neighbours of point 7 have the same height.
        const POINT p = points[7];   // a point of the upper step, inside the frame
        RECT rect{};
        graph->GetCurveDrawRect(&rect, 0);
        if (c.kind == CTracelMDIChildWnd::kPointGraph) {
            // Three pixels either way from the centre make the 7 x 7 square; the fourth pixel,
            // tested to the right and above, must already be free.
            for (int dy = -3; dy <= 3; ++dy)
                for (int dx = -3; dx <= 3; ++dx)
                    EXPECT_EQ(Pixel(*graph, p.x + dx, p.y + dy), colour) << dx << ", " << dy;
            EXPECT_NE(Pixel(*graph, p.x + 4, p.y), colour);
            EXPECT_NE(Pixel(*graph, p.x, p.y - 4), colour);
        } else {
            // From the point down to the base value 0, as wide as the step to the next point.
            const int base = graph->DataToWindow(0, 0.0, 0.0).y;
            for (int y = p.y; y <= base; ++y)
                EXPECT_EQ(Pixel(*graph, p.x + 1, y), colour) << y;
            EXPECT_NE(Pixel(*graph, p.x + 1, p.y - 2), colour);
            EXPECT_NE(Pixel(*graph, p.x + 1, base + 2), colour);
        }
    }
    // The oscilloscope's ten divisions, one of them the line-scroll step.
    graph->SetBarGraph(FALSE);
    graph->SetGraphKind(CTracelMDIChildWnd::kOscilloscope);
    graph->DrawGraph();
    // Ten divisions have eleven edges. The data runs from 0 to 10, so one division and thus one
    // scroll step is 1.
    EXPECT_EQ(graph->GetXTickPositions().size(), 11u);
    EXPECT_NEAR(graph->GetLineScrollStep(), 1.0, 1e-9);
    EXPECT_EQ(graph->GetXTickLabels().back(), L"10");
}

TEST_F(XYGraphWindow, ALogarithmicXAxisTicksEveryDecadeAndASecondCurveTakesTheRightMargin)
{
    ASSERT_NE(m_frame, nullptr);
    CLinePageGraph* graph = Graph(600, 300);
    auto page = MakeLinePage({Ramp(11), Step(11)}, L"Hz", 1, 2, L"V");
    graph->AddPage(*page, 0x008000);
    graph->SetXUnit(L"Hz");
    // AddPage left a range starting at 0, which has no logarithm, so a positive range is set
    // before the logarithmic axis is switched on. From 1 to 1e4 there are five decade ticks: 1,
    // 10, 100, 1000 and 10000.
    graph->SetXRange(1.0, 1e4);
    graph->SetLogAxes(TRUE, FALSE);
    graph->SetYAxisTitle(1, L"second");
    graph->SetSecondCurve(1);
    graph->DrawGraph();
    SaveTestShot(*graph, "tracel-log");
    const std::vector<std::wstring>& labels = graph->GetXTickLabels();
    ASSERT_EQ(labels.size(), 5u);
    EXPECT_EQ(labels[0], L"1 Hz");
    EXPECT_EQ(labels[3], L"1 kHz");
    const std::vector<int>& ticks = graph->GetXTickPositions();
    const RECT& view = graph->GetViewPort();
    EXPECT_EQ(ticks.front(), view.left);
    EXPECT_EQ(ticks.back(), view.right);
    // Decades are equally wide on a logarithmic axis; one pixel is allowed for rounding.
    EXPECT_NEAR(ticks[2] - ticks[1], ticks[1] - ticks[0], 1);
    const int tick = QFontMetrics(graph->GetTickFont()).horizontalAdvance(QStringLiteral("0.000000"));
    // The second curve's axis needs room for its tick labels and title, so the frame ends that
    // much earlier than the 600 - 20 of a graph with one axis.
    EXPECT_EQ(view.right, 600 - 20 - tick - QFontMetrics(graph->GetAxisTitleFont()).height());
}

TEST_F(XYGraphWindow, CopyPutsThePictureOnTheClipboardAndTheSettingsCommandOpensTheDialog)
{
    ASSERT_NE(m_frame, nullptr);
    CLinePageGraph* graph = Graph(300, 200);
    auto page = MakeLinePage({Step(40)}, L"s", 1, 2, L"A");
    graph->AddPage(*page, 0x0000FF);
    graph->DrawGraph();
    // Emptied so that an image left by something else cannot pass for the copy.
    QApplication::clipboard()->clear();
    // Ctrl+C in the graph copies it.
    QWidget* area = graph->GetGraphWidget();
    QTest::mouseClick(area, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::keyClick(area, Qt::Key_C, Qt::ControlModifier);
    const QImage copied = QApplication::clipboard()->image();
    ASSERT_FALSE(copied.isNull());
    EXPECT_EQ(copied.size(), QSize(300, 200));
    // QImage also compares the pixel format, which the clipboard may change, so both sides are
    // brought to RGB32 first.
    EXPECT_EQ(copied.convertToFormat(QImage::Format_RGB32), graph->GetGraphImage().convertToFormat(QImage::Format_RGB32));

    // The context menu's commands.
    QAction* copy = nullptr;
    QAction* settings = nullptr;
    EXPECT_EQ(area->contextMenuPolicy(), Qt::ActionsContextMenu);
    // With this policy Qt builds the context menu from the widget's actions, so the commands can
    // be found here by the id in their data, without opening a menu.
    for (QAction* action : area->actions()) {
        if (action->data().toUInt() == CTracelMDIChildWnd::ID_EDIT_COPY)
            copy = action;
        if (action->data().toUInt() == CTracelMDIChildWnd::ID_GRAPH_SETTINGS)
            settings = action;
    }
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(settings, nullptr);
    EXPECT_FALSE(copy->icon().isNull());
    EXPECT_EQ(copy->statusTip(), QStringLiteral("Copy the graph to the clipboard"));
    EXPECT_FALSE(settings->statusTip().isEmpty());
    // Emptied again, so the image found next must come from the action and not from Ctrl+C.
    QApplication::clipboard()->clear();
    copy->trigger();
    EXPECT_FALSE(QApplication::clipboard()->image().isNull());
    // The answer has to be waiting before the command runs, because the modal dialog is answered
    // within trigger().
    m_dialogs.Answer(IDOK);
    settings->trigger();
    // Exactly one call in the whole test, so neither of the two copies opened a dialog.
    ASSERT_EQ(m_dialogs.Calls().size(), 1u);
    EXPECT_EQ(m_dialogs.Calls()[0].kind, RecordingDialogs::EKind::DoModal);
    EXPECT_EQ(m_dialogs.Calls()[0].text, L"XY Graph Settings");
    EXPECT_FALSE(graph->OnCommand(1));
}

}  // namespace tracel_window_test
