/*
 * Checks how a graph window leaves the screen: as a picture on the clipboard, as an exported image
 * file, as a printed page, and as the block of page information printed beside or above a chart.
 * STwoCharts supplies a window with two charts that has already been painted, because pictures and
 * exports are cut from the last painting. The print tests paint onto magenta paper and then ask
 * which strips are still untouched. Expected positions are derived from the charts' own rectangles
 * and the screen's proportions, so no fixed screen size is assumed.
 */
#include "orvane/pagegraph/KyvGraphWnd.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMdiArea>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QScreen>

#include "orvane/frames/KyvMDIFrameWnd.h"
#include "orvane/pagegraph/KyvGraphPageInfo.h"
#include "orvane/tests/KyvPageGraphFixture.h"
#include "orvane/tests/OrvaneTestFiles.h"
#include "orvane/tests/support/RecordingDialogs.h"
#include "platform/Format.h"
#include "qmvfileformat/ImagePage.h"
#include "qmvfileformat/Utility.h"

namespace graph_print_test {

namespace fs = std::filesystem;
using kyv_page_graph_fixture::CModesYAxis;
using kyv_page_graph_fixture::CUnitLabel;
using kyv_page_graph_fixture::MakeLinePage;
using kyv_page_graph_fixture::SPageGraph;
using orvane_test::ReadBytes;
using orvane_test::TestFolder;
using orvane_test::WidePath;

// Paper colour for the print tests. The alpha byte is set because pixels read from an RGB32 image
// come back opaque, and the comparison covers all four bytes.
constexpr QRgb kMagenta = 0xFFFF00FF;

// Reads a little-endian number of up to four bytes, starting with the last byte, which is the most
// significant: 34 12 gives 0x1234. A position past the end throws through at() instead of reading
// stray memory.
uint32_t Le(const std::string& bytes, std::size_t at, int size)
{
    uint32_t value = 0;
    for (int i = size - 1; i >= 0; --i)
        value = value << 8 | static_cast<uint8_t>(bytes.at(at + static_cast<std::size_t>(i)));
    return value;
}

// The big-endian counterpart, taking the first byte as the most significant: 00 00 01 02 gives
// 0x102.
uint32_t Be32(const std::string& bytes, std::size_t at)
{
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i)
        value = value << 8 | static_cast<uint8_t>(bytes.at(at + static_cast<std::size_t>(i)));
    return value;
}

int Count(const std::string& text, const std::string& part)
{
    int n = 0;
    // The search resumes one character after the last hit, so overlapping occurrences count
    // separately: "aa" is found twice in "aaa".
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// Width divided by height of the primary screen. A printed chart keeps this proportion, so the
// print tests compute its expected place from it.
double ScreenAspect()
{
    const QSize size = QGuiApplication::primaryScreen()->size();
    return static_cast<double>(size.width()) / size.height();
}

// A page graph of two charts, each showing a line page on its first Y axis, laid out and
// painted once.
struct STwoCharts {
    // The order matters: Show sets up the window with chart 0, the second chart is appended and
    // given its labels and page, and only then can the layout, the display update and the first
    // painting include both.
    STwoCharts()
    {
        first = MakeLinePage({{0, 10, 5, 20, 15, 30}, {3, 4, 5, 6, 7, 8}}, true, 1.0F, 1.0F, 0.0F, 1);
        second = MakeLinePage({{8, 1, 8, 1, 8, 1}}, true, 1.0F, 1.0F, 0.0F, 2);
        graph.Show(*first);
        chart1 = dynamic_cast<CKyvGraphChart*>(graph.window->CreateChartAt(-1));
        auto* axis = dynamic_cast<CModesYAxis*>(chart1->GetYAxis(CChartAxis::AXIS_LEFT_Y));
        // The labels have to exist before their units are set below; axes that already have one
        // are left alone, so it is not replaced.
        for (CChartAxis* a : {static_cast<CChartAxis*>(axis), chart1->GetXAxis()})
            if (a->GetLabel() == nullptr)
                a->OnInitialUpdate();
        dynamic_cast<CUnitLabel*>(chart1->GetXAxis()->GetLabel())->m_strUnit = L"V";
        dynamic_cast<CUnitLabel*>(axis->GetLabel())->m_strUnit = L"A";
        // The page has to be in the curve group before Layout and UpdateDisplay, or the second
        // chart would be laid out and painted without its curve.
        dynamic_cast<CKyvPageCurveGroup*>(axis->CreateGroupAt(-1))->AddPage(second.get());
        graph.Layout(600, 500);
        chart1->UpdateDisplay(chart1, nullptr);
        Paint();
    }
    // Converted to RGB32 so that whole images compare equal without differences in pixel format.
    // Call it again after a change that shows, or shot describes an older state than the window.
    void Paint() { shot = graph.window->grab().toImage().convertToFormat(QImage::Format_RGB32); }
    // Chart 0 gets a right Y axis showing the second page too.
    void AddRightAxis()
    {
        // The axis is created, attached and initialised in this order, since the label used on the
        // following lines comes from the initialisation. A new layout then makes room for it, and
        // the painting brings shot up to date.
        auto* right = dynamic_cast<CModesYAxis*>(graph.chart->CreateAxis(CChartAxis::AXIS_RIGHT_Y));
        graph.chart->SetYAxis(right, CChartAxis::AXIS_RIGHT_Y);
        right->OnInitialUpdate();
        dynamic_cast<CUnitLabel*>(right->GetLabel())->m_strUnit = L"A";
        dynamic_cast<CKyvPageCurveGroup*>(right->CreateGroupAt(-1))->AddPage(second.get());
        graph.window->RecalcLayout();
        Paint();
    }
    // Rows top .. bottom - 1 of the painted window.
    QImage Rows(int top, int bottom) const { return shot.copy(0, top, shot.width(), bottom - top); }

    SPageGraph graph;
    std::unique_ptr<CLineDataPage> first;
    std::unique_ptr<CLineDataPage> second;
    // Points to a chart created by the window and is not owned here.
    CKyvGraphChart* chart1 = nullptr;
    // The last painting made through Paint; the expected strips are cut from it.
    QImage shot;
};

// ---- the chart picture and image export ----

TEST(KyvGraphWndPicture, ChartBandIsFollowedByTheLastChartsXAxisBand)
{
    STwoCharts two;
    const QImage picture = two.graph.window->GetChartPicture(0);
    // Five pixels above the plot, or the top of its highest value where that stands higher.
    const int top = std::min(two.graph.chart->GetPlotRect().top - 5,
                             two.graph.chart->GetYAxis(CChartAxis::AXIS_LEFT_Y)->GetDrawnValuesBounds().top());
    const int bottom = two.graph.chart->GetXAxis()->GetLabel()->GetLabelRect().bottom;
    const int axisTop = two.chart1->GetXAxis()->GetAxisRect().top;
    const int axisBottom = two.chart1->GetXAxis()->GetLabel()->GetLabelRect().bottom;
    ASSERT_GT(axisBottom, axisTop);
    // The height is the sum of both bands. The two copies below then compare them pixel by pixel,
    // the second starting where the first one ends.
    ASSERT_EQ(picture.size(), QSize(600, (bottom - top) + (axisBottom - axisTop)));
    EXPECT_EQ(picture.copy(0, 0, 600, bottom - top), two.Rows(top, bottom));
    EXPECT_EQ(picture.copy(0, bottom - top, 600, axisBottom - axisTop), two.Rows(axisTop, axisBottom));

    // The last chart's own band already ends with its X axis: nothing twice but that strip.
    const QImage last = two.graph.window->GetChartPicture(1);
    const int lastTop = std::min(two.chart1->GetPlotRect().top - 5,
                                 two.chart1->GetYAxis(CChartAxis::AXIS_LEFT_Y)->GetDrawnValuesBounds().top());
    // For the last chart the strip is still appended, so its X axis appears twice and the height
    // grows by axisBottom - axisTop.
    EXPECT_EQ(last.height(), axisBottom - lastTop + (axisBottom - axisTop));

    for (int chart : {-1, 2}) {
        SCOPED_TRACE(chart);
        EXPECT_EQ(two.graph.window->GetChartPicture(chart), two.shot) << "the whole window";
    }
    // Hiding the chart makes number 1 invalid although the chart object still exists: the number
    // counts visible charts.
    two.chart1->SetVisible(0);
    EXPECT_EQ(two.graph.window->GetChartPicture(1), two.shot) << "a hidden chart names no band";
}

TEST(KyvGraphWndPicture, CopyToClipboardGivesTheLastPaintedPicture)
{
    STwoCharts two;
    // Changes what is painted, so that shot has to be renewed and the clipboard must hold the new
    // state rather than the first painting.
    two.graph.window->SelectChart(1);
    two.Paint();
    // Emptied first, so that an image left there by something else cannot pass for the copy.
    QGuiApplication::clipboard()->clear();
    two.graph.window->CopyToClipboard();
    const QImage copied = QGuiApplication::clipboard()->image();
    ASSERT_FALSE(copied.isNull());
    EXPECT_EQ(copied.convertToFormat(QImage::Format_RGB32), two.shot);
}

class KyvGraphWndExport : public ::testing::Test {
protected:
    std::wstring PathOf(const char* name) const { return WidePath(m_folder / name); }

    RecordingDialogs m_dialogs;
    TestFolder m_folder;
    STwoCharts m_two;
    // Initialised from m_two and therefore declared after it, because members are built in the
    // order of their declaration.
    QImage m_picture = m_two.graph.window->GetChartPicture(0);
};

// Exports one picture in six formats and reads the size back from the bytes, using the position
// and byte order of each header. The format number alone selects the writer; the file extension is
// merely a matching name.
TEST_F(KyvGraphWndExport, WritersGetTheChartPictureInTheirFormats)
{
    const auto w = static_cast<uint32_t>(m_picture.width());
    const auto h = static_cast<uint32_t>(m_picture.height());
    struct SCase {
        int format;
        const char* name;
    };
    for (const SCase c : {SCase{1, "a.raw"}, SCase{2, "a.pcx"}, SCase{4, "a.eps"}, SCase{5, "a.bmp"}, SCase{6, "a.tif"},
                          SCase{11, "a.ras"}}) {
        SCOPED_TRACE(c.format);
        ASSERT_EQ(m_two.graph.window->ExportImageToFormat(PathOf(c.name), c.format, 0), 1);
        const std::string bytes = ReadBytes(m_folder / c.name);
        // Guarantees enough bytes for the header reads below, the furthest of which ends at byte
        // 25.
        ASSERT_GT(bytes.size(), 32u);
        switch (c.format) {
        case 1:
            // A raw file has no header: one byte for each pixel and nothing else.
            EXPECT_EQ(bytes.size(), w * h);
            break;
        case 2:
            EXPECT_EQ(static_cast<uint8_t>(bytes[0]), 0x0A);
            // PCX stores the last column and row instead of the size, so a width of 600 is written
            // as 599.
            EXPECT_EQ(Le(bytes, 8, 2), w - 1);
            EXPECT_EQ(Le(bytes, 10, 2), h - 1);
            break;
        case 4:
            EXPECT_EQ(bytes.substr(0, 10), "%!PS-Adobe");
            // The image operator names width, height and bits per sample, in that order.
            EXPECT_NE(bytes.find("{ " + std::to_string(w) + " " + std::to_string(h) + " 8 ["), std::string::npos);
            break;
        case 5:
            EXPECT_EQ(bytes.substr(0, 2), "BM");
            EXPECT_EQ(Le(bytes, 18, 4), w);
            // The BMP height is signed and negative when rows are stored from the top down, so its
            // absolute value is compared.
            EXPECT_EQ(static_cast<uint32_t>(std::abs(static_cast<int32_t>(Le(bytes, 22, 4)))), h);
            break;
        case 6:
            // The explicit length 4 is needed because the signature ends in a zero byte, where a
            // plain string literal would stop.
            EXPECT_EQ(bytes.substr(0, 4), std::string("II*\0", 4));
            EXPECT_EQ(QImage(QString::fromStdWString(PathOf(c.name))).size(), m_picture.size());
            break;
        default:
            // Sun raster headers are big-endian: the signature, then width and height.
            EXPECT_EQ(Be32(bytes, 0), 0x59A66A95u);
            EXPECT_EQ(Be32(bytes, 4), w);
            EXPECT_EQ(Be32(bytes, 8), h);
            break;
        }
    }
    // A successful export must not interrupt the user with a message.
    EXPECT_TRUE(m_dialogs.Calls().empty());
}

// PNG loses nothing, so the file must match the picture exactly. The colour probes then make sure
// that the picture shows a real plot, since two blank images would be equal as well.
TEST_F(KyvGraphWndExport, PngReadsBackAsTheChartPicture)
{
    ASSERT_EQ(m_two.graph.window->ExportImageToFormat(PathOf("a.png"), 7, 0), 1);
    const QImage png = QImage(QString::fromStdWString(PathOf("a.png"))).convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(png.size(), m_picture.size());
    EXPECT_EQ(png, m_picture);

    // Probes: the plot's background, a grid line and the curve.
    COLORREF back = 0;
    COLORREF grid = 0;
    m_two.graph.window->GetBackColor(back);
    m_two.graph.window->GetGridColor(grid);
    const COLORREF curve = m_two.graph.group->GetAtCurve(0)->GetStyle()->m_crLine;
    // COLORREF keeps red in its lowest byte and blue in the third, the reverse of QRgb, so the
    // components are taken apart and put together again.
    auto rgb = [](COLORREF c) { return qRgb(static_cast<int>(c & 0xFF), static_cast<int>(c >> 8 & 0xFF), static_cast<int>(c >> 16 & 0xFF)); };
    auto count = [&](QRgb colour) {
        int n = 0;
        for (int y = 0; y < png.height(); ++y)
            for (int x = 0; x < png.width(); ++x)
                n += png.pixel(x, y) == colour ? 1 : 0;
        return n;
    };
    // The plot area dominates the picture, so its background must cover more than a quarter of the
    // pixels; for thin things like the grid and the curve one pixel is enough.
    EXPECT_GT(count(rgb(back)), png.width() * png.height() / 4);
    EXPECT_GT(count(rgb(grid)), 0);
    EXPECT_GT(count(rgb(curve)), 0);
}

// Two ways to fail: a format number without output, and a folder that cannot be written. Both must
// return 0 and leave no file behind.
TEST_F(KyvGraphWndExport, FormatsThatWriteNothingOrFailReportFailure)
{
    for (int format : {3, 9, 10, 12, 0, -1}) {
        SCOPED_TRACE(format);
        EXPECT_EQ(m_two.graph.window->ExportImageToFormat(PathOf("none"), format, 0), 0);
        EXPECT_FALSE(fs::exists(m_folder / "none"));
    }
    const fs::path locked = m_folder / "locked";
    fs::create_directories(locked);
    // Asserted, because in a folder that is still writable the exports would succeed and the loop
    // below would test nothing.
    ASSERT_TRUE(m_folder.MakeReadOnly(locked));
    for (int format : {1, 2, 4, 5, 6, 7, 8, 11}) {
        SCOPED_TRACE(format);
        EXPECT_EQ(m_two.graph.window->ExportImageToFormat(WidePath(locked / "x"), format, 0), 0);
        EXPECT_FALSE(fs::exists(locked / "x"));
    }
}

// Pictures come from the last painting, so without one there is a null image, and the export has
// to stop before it creates a file.
TEST(KyvGraphWndExportUnpainted, WindowNeverPaintedExportsNothing)
{
    TestFolder folder;
    SPageGraph graph;   // never created, so it has no picture
    EXPECT_TRUE(graph.window->GetChartPicture(0).isNull());
    EXPECT_EQ(graph.window->ExportImageToFormat(WidePath(folder / "a.bmp"), 5, 0), 0);
    EXPECT_FALSE(fs::exists(folder / "a.bmp"));
}

// ---- printing ----

class KyvGraphWndPrint : public ::testing::Test {
protected:
    // Prints visible chart `chart` onto a magenta page of that size.
    QImage Print(int width, int height, int chart, int* result = nullptr)
    {
        // RGB32 has no transparency, so a pixel the window does not paint stays exactly magenta.
        QImage page(width, height, QImage::Format_RGB32);
        page.fill(kMagenta);
        QPainter painter(&page);
        const int printed = m_two.graph.window->PrintPage(painter, chart);
        if (result != nullptr)
            *result = printed;
        return page;
    }
    // Whether the columns (rows with byRow) from..to-1 hold magenta everywhere, nowhere, or some.
    enum class EFill { All, None, Some };
    // Counts the magenta pixels in a strip running the full height of the page, or its full width
    // with byRow. Some is the answer expected for text, which leaves paper visible between its
    // letters.
    static EFill Fill(const QImage& page, int from, int to, bool byRow)
    {
        int magenta = 0;
        int total = 0;
        for (int a = from; a < to; ++a) {
            for (int b = 0; b < (byRow ? page.width() : page.height()); ++b) {
                const QRgb pixel = byRow ? page.pixel(b, a) : page.pixel(a, b);
                magenta += pixel == kMagenta ? 1 : 0;
                ++total;
            }
        }
        // An empty range counts as All, since both totals are then zero.
        return magenta == total ? EFill::All : magenta == 0 ? EFill::None : EFill::Some;
    }

    STwoCharts m_two;
};

// On paper wider than the screen's shape the chart takes the full height, and the spare width is
// divided: 67 percent on the left when information is printed, half on either side when it is not.
TEST_F(KyvGraphWndPrint, LandscapePageKeepsTheInformationLeftOfTheChart)
{
    const double aspect = ScreenAspect();
    // The layout under test needs paper that is relatively wider than the screen; on a screen of
    // 1.75 or more there would be no spare width.
    ASSERT_LT(aspect, 1400.0 / 800.0);
    const double w = 800 * aspect;
    // With a screen aspect of 1.6 the chart is 1280 wide and 120 are spare. With information it
    // covers columns 80 to 1359, without it columns 60 to 1339.
    const double spare = 1400 - w;
    struct SCase {
        int info;
        double left;
    };
    for (const SCase c : {SCase{1, 0.67 * spare}, SCase{0, spare / 2}}) {
        SCOPED_TRACE(c.info);
        m_two.graph.window->SetPrintPageInfo(c.info);
        int printed = 0;
        const QImage page = Print(1400, 800, 0, &printed);
        EXPECT_EQ(printed, 1);
        const int x0 = static_cast<int>(c.left);
        const int x1 = static_cast<int>(c.left + w);
        EXPECT_EQ(Fill(page, x0, x1, false), EFill::None) << "the chart fills its place";
        EXPECT_EQ(Fill(page, x1, 1400, false), EFill::All);
        EXPECT_EQ(Fill(page, 0, x0, false), c.info != 0 ? EFill::Some : EFill::All) << "text only left of the chart";
    }
}

// The upright counterpart: the chart takes the full width and the spare height goes above and
// below it, again 67 percent above when information is printed.
TEST_F(KyvGraphWndPrint, PortraitPageStacksTheInformationAboveTheChart)
{
    // With a screen aspect of 1.25 the chart is 640 high and 760 are spare, so it begins at row
    // 509 with information and at row 380 without.
    const double h = 800 / ScreenAspect();
    const double spare = 1400 - h;
    struct SCase {
        int info;
        double top;
    };
    for (const SCase c : {SCase{1, 0.67 * spare}, SCase{0, spare / 2}}) {
        SCOPED_TRACE(c.info);
        m_two.graph.window->SetPrintPageInfo(c.info);
        const QImage page = Print(800, 1400, 0);
        const int y0 = static_cast<int>(c.top);
        const int y1 = static_cast<int>(c.top + h);
        EXPECT_EQ(Fill(page, y0, y1, true), EFill::None);
        EXPECT_EQ(Fill(page, y1, 1400, true), EFill::All);
        EXPECT_EQ(Fill(page, 0, y0, true), c.info != 0 ? EFill::Some : EFill::All);
    }
}

// Two Y axes mean two blocks of information. Beside the chart they share the left margin; above it
// they may need more than the margin, and then the chart's top has to give way.
TEST_F(KyvGraphWndPrint, SecondAxisBlockGoesBelowTheFirst)
{
    m_two.AddRightAxis();
    ASSERT_NE(m_two.graph.chart->GetYAxis(CChartAxis::AXIS_RIGHT_Y), nullptr);
    // The heights of the two blocks as drawn alone.
    auto blockHeight = [&](int axis, const QSize& room) {
        QImage scratch(room, QImage::Format_RGB32);
        QPainter painter(&scratch);
        return m_two.graph.window->PrintPageInfo(painter, scratch.rect(), 0, axis);
    };
    const double aspect = ScreenAspect();

    // Side by side: both blocks in the left margin, the chart keeps its place.
    const double w = 800 * aspect;
    const int x0 = static_cast<int>(0.67 * (1400 - w));
    const int first = blockHeight(1, QSize(x0, 800));
    const int second = blockHeight(2, QSize(x0, 800));
    ASSERT_GT(first, 0);
    ASSERT_GT(second, 0);
    const QImage landscape = Print(1400, 800, 0);
    EXPECT_EQ(Fill(landscape, x0, static_cast<int>(0.67 * (1400 - w) + w), false), EFill::None);
    // Only the margin is examined, since rows of the full page would also contain the chart and
    // could not show where the text lies.
    const QImage margin = landscape.copy(0, 0, x0, 800);
    EXPECT_EQ(Fill(margin, 0, first, true), EFill::Some);
    EXPECT_EQ(Fill(margin, first, first + second, true), EFill::Some) << "the second block below the first";

    // Stacked: with long comments the chart's top moves below the second block.
    std::wstring comment;
    // 150 words of six characters make 900, enough to wrap into many lines in either block.
    for (int i = 0; i < 150; ++i)
        comment += L"words ";
    for (int axis : {1, 2})
        m_two.graph.chart->GetKyvPagePageItem(axis, 0)->SetUserText(comment);
    const double h = 800 / aspect;
    const double spare = 1400 - h;
    // The chart starts below whichever reaches further down, the normal margin or the two blocks
    // together.
    const int top = std::max(static_cast<int>(0.67 * spare), blockHeight(1, QSize(800, static_cast<int>(0.67 * spare))) +
                                                                  blockHeight(2, QSize(800, static_cast<int>(0.67 * spare))));
    ASSERT_GT(top, static_cast<int>(0.67 * spare)) << "the blocks need more than the margin";
    const QImage portrait = Print(800, 1400, 0);
    // The chart's lower edge stays where it would be without long comments, so a lower top means a
    // lower chart, not one pushed down the page.
    const int bottom = static_cast<int>(0.67 * spare + h);
    ASSERT_LT(top, bottom);
    EXPECT_EQ(Fill(portrait, top, bottom, true), EFill::None);
    EXPECT_EQ(Fill(portrait, bottom, 1400, true), EFill::All);
    EXPECT_EQ(Fill(portrait, 0, top, true), EFill::Some);
}

TEST_F(KyvGraphWndPrint, ChartNumberOfNoVisibleChartPrintsNothing)
{
    // With the second chart hidden only number 0 is left, so 1 fails just like 2 and -1. The
    // result must be 0 and the paper untouched.
    m_two.chart1->SetVisible(0);
    for (int chart : {1, 2, -1}) {
        SCOPED_TRACE(chart);
        int printed = -1;
        const QImage page = Print(1400, 800, chart, &printed);
        EXPECT_EQ(printed, 0);
        EXPECT_EQ(Fill(page, 0, 800, true), EFill::All);
    }
}

// A frame whose page is the graph's first chart.
class CGraphPrintFrame : public CKyvMDIFrameWnd {
public:
    // Always prints chart 0, and reports 0 while no graph has been set.
    int PrintPage(QPainter& painter) override { return m_pGraph != nullptr ? m_pGraph->PrintPage(painter, 0) : 0; }
    // Borrowed from the fixture, not owned.
    CKyvGraphWnd* m_pGraph = nullptr;
};

// Runs the frame's print command from the dialog to the finished file. The scripted dialog
// switches the printer to PDF, so the result can be read back without a real printer.
TEST_F(KyvGraphWndPrint, FramePrintsTheChartOnOnePdfPage)
{
    TestFolder folder;
    RecordingDialogs dialogs;
    CGraphPrintFrame frame;
    frame.m_pGraph = m_two.graph.window;
    const fs::path output = folder / "graph.pdf";
    // Runs while OnFilePrint has its dialog open, the moment at which format and file name can
    // still be changed.
    dialogs.OnDialog([&](QDialog& dialog) {
        auto* print = dynamic_cast<QPrintDialog*>(&dialog);
        ASSERT_NE(print, nullptr);
        print->printer()->setOutputFormat(QPrinter::PdfFormat);
        print->printer()->setOutputFileName(QString::fromStdString(output.string()));
    });
    frame.OnFilePrint();
    const std::string pdf = ReadBytes(output);
    ASSERT_EQ(pdf.substr(0, 4), "%PDF");
    // The character after "Page" is part of the search, because "/Type /Page" alone would also
    // count the "/Type /Pages" node of the document.
    EXPECT_EQ(Count(pdf, "/Type /Page\n") + Count(pdf, "/Type /Page\r") + Count(pdf, "/Type /Page "), 1);
    EXPECT_GT(Count(pdf, "/Subtype /Image"), 0) << "the chart picture is on it";
}

// ---- the information block ----

std::unique_ptr<CImageDataPage> InfoImagePage()
{
    auto page = std::make_unique<CImageDataPage>();
    page->SetPageRect({0, 0, 256, 128});
    page->SetXScale(2e-9F);
    page->SetYScale(4e-9F);
    page->SetXYscale(0.0F);
    page->SetAngle(30.0F);
    page->SetBias(0.5F);
    page->SetCurrent(1e-10F);
    page->SetPeriod(1e-3F);
    page->SetXUnits(L"m");
    page->SetYUnits(L"m");
    page->SetSetpointUnit(L"A");
    page->SetXOffset(1e-8F);
    page->SetYOffset(-2e-8F);
    page->SetSource(tagDataSource{1});
    page->SetScan(1);
    page->SetLabel(L"Topography");
    page->SetPath(L"/data/run/scan.WZ4");
    page->SetDate(L"03/09/24");
    page->SetTime(L"12:34:56");
    page->SetSystemText(L"\u00FB sys");
    page->SetUserText(L"mine");
    return page;
}

// Keeps only the captions, so that the presence and order of entries can be checked apart from
// their values.
std::vector<std::wstring> Captions(const std::vector<SPageInfoEntry>& entries)
{
    std::vector<std::wstring> captions;
    for (const auto& entry : entries)
        captions.push_back(entry.strCaption);
    return captions;
}

// Checks the complete block of an image page. Expected numbers go through PhysUnit as well, so the
// test fixes which quantity stands where and does not repeat the rules for prefixes and rounding.
TEST(KyvGraphPageInfo, ImagePageEntries)
{
    auto page = InfoImagePage();
    const std::vector<SPageInfoEntry> entries = PageInfoEntries(*page);
    ASSERT_EQ(Captions(entries),
              (std::vector<std::wstring>{L"File Name:\t\t", L"Data && Time:\t\t", L"Page Type:\t\t", L"Size:\t\t\t",
                                         L"OffSet:\t\t\t", L"Imaging Conditions:\t", L"User Comment:\t\t"}));
    CUtility u;
    EXPECT_EQ(entries[0].strValue, L"/data/run/scan.WZ4");
    EXPECT_EQ(entries[0].nMaxLines, 2);
    EXPECT_EQ(entries[1].strValue, L"03/09/24\t12:34:56");
    EXPECT_EQ(entries[2].strValue, L"Topography topographic data page");
    EXPECT_EQ(entries[3].strValue, u.PhysUnit(512e-9, L"m", 1, 2) + L" X " + u.PhysUnit(512e-9, L"m", 1, 2) +
                                       L" (256 X 128)  Skew: 0.0\u00B0 Angle: 30.0\u00B0");
    EXPECT_EQ(entries[4].strValue, u.PhysUnit(1e-8F, L"m", -1, 2) + L" , " + u.PhysUnit(-2e-8F, L"m", -1, 2));
    // Resistance is bias divided by current: 0.5 V over 1e-10 A gives 5e9 ohm. The divisor starts
    // as a float because the page stores one, so both sides round alike.
    const std::wstring ohm = u.PhysUnit(0.5 / static_cast<double>(1e-10F), L"ohm", -1, 2);
    EXPECT_NE(ohm.find(L"ohm"), std::wstring::npos);
    EXPECT_EQ(entries[5].strValue, u.PhysUnit(0.5F, L"V", -1, 2) + L" , " + u.PhysUnit(1e-10F, L"A", -1, 2) + L" , " + ohm +
                                       L"\n" + u.PhysUnit(std::fabs(4e-9F / 1e-3F), L"m", 1, 2) + L"/s " +
                                       u.PhysUnit(1e-3F, L"s/point", 1, 2) + L" Forward ");
    // The system text and the user's comment share one entry, joined by two U+00BB characters, and
    // U+00FB at the start is shown as a root sign.
    EXPECT_EQ(entries[6].strValue, L"\u221A sys\u00BB\u00BBmine");
    EXPECT_EQ(entries[6].nLinesBefore, 2);
}

TEST(KyvGraphPageInfo, SourceAndScanChangeTheImageEntries)
{
    auto page = InfoImagePage();
    // Skew is the angle whose tangent is the XY scale over the Y scale; here both are 4e-9, so the
    // ratio is 1.
    page->SetXYscale(4e-9F);   // 45 degrees of skew
    page->SetScan(2);          // fast along y: the speed is along x
    std::vector<SPageInfoEntry> entries = PageInfoEntries(*page);
    CUtility u;
    EXPECT_NE(entries[3].strValue.find(L"  Skew: 45.0\u00B0"), std::wstring::npos);
    // With the other scan direction the X step counts: 2e-9 m over 1e-3 s gives 2e-6 m/s.
    EXPECT_NE(entries[5].strValue.find(L"\n" + u.PhysUnit(std::fabs(2e-9F / 1e-3F), L"m", 1, 2) + L"/s "), std::wstring::npos);

    page->SetSource(tagDataSource{6});   // a Fourier spectrum: halved sizes, no offset, no angle
    entries = PageInfoEntries(*page);
    // The offset entry is gone, so six of the seven remain and the imaging conditions move up from
    // index 5 to 4.
    ASSERT_EQ(entries.size(), 6u);
    EXPECT_EQ(entries[3].strValue.find(L"Angle"), std::wstring::npos);
    EXPECT_EQ(entries[3].strValue.substr(0, u.PhysUnit(256e-9, L"m", 1, 2).size()), u.PhysUnit(256e-9, L"m", 1, 2));
    EXPECT_EQ(entries[4].strCaption, L"Imaging Conditions:\t");
    // The second line now starts directly with the period: no speed is printed for a spectrum,
    // while the direction still is.
    EXPECT_NE(entries[4].strValue.find(L"\n" + u.PhysUnit(1e-3F, L"s/point", 1, 2) + L" Reverse "), std::wstring::npos);

    page->SetSource(tagDataSource{40});   // beyond the type names
    page->SetYScale(0.0F);                // no shear without a Y scale
    entries = PageInfoEntries(*page);
    EXPECT_EQ(entries[2].strValue, L"Topography");
    // The XY scale is still 4e-9 here, so the zero comes from the handling of the zero Y scale and
    // not from a missing shear.
    EXPECT_NE(entries[3].strValue.find(L"  Skew: 0.0\u00B0"), std::wstring::npos);
}

// A line page keeps the "Size" caption with an empty value, while the offset and the imaging
// conditions are left out altogether.
TEST(KyvGraphPageInfo, LinePageHasAnEmptySizeAndNoImageEntries)
{
    auto page = MakeLinePage({{1, 2}}, true);
    const std::vector<SPageInfoEntry> entries = PageInfoEntries(*page);
    ASSERT_EQ(Captions(entries), (std::vector<std::wstring>{L"File Name:\t\t", L"Data && Time:\t\t", L"Page Type:\t\t",
                                                            L"Size:\t\t\t", L"User Comment:\t\t"}));
    EXPECT_TRUE(entries[3].strValue.empty());
}

// Compares the drawn caption with one drawn directly by Qt, then draws the same long value with
// and without a limit of two lines.
TEST(KyvGraphPageInfo, DoubledAmpersandDrawsOneAndLongNamesStopAtTwoLines)
{
    // Returns the picture, and through height the vertical space that DrawPageInfo reports as
    // used.
    auto draw = [](const std::vector<SPageInfoEntry>& entries, int width, int* height = nullptr) {
        QImage image(width, 300, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        const int used = DrawPageInfo(painter, image.rect(), entries);
        if (height != nullptr)
            *height = used;
        return image;
    };
    // Drawn by hand: the caption with one ampersand, no mnemonic processing.
    QImage expected(400, 300, QImage::Format_RGB32);
    expected.fill(Qt::white);
    {
        QPainter painter(&expected);
        QFont font(QStringLiteral("Arial"), 14, QFont::Bold);
        // Binding the font to the image gives it the image's resolution, so a size in points leads
        // to the same number of pixels as in the drawing under test.
        painter.setFont(QFont(font, &expected));
        painter.setPen(Qt::black);
        painter.drawText(expected.rect(), Qt::TextExpandTabs | Qt::TextSingleLine, QStringLiteral("Data & Time:\t\t"));
    }
    EXPECT_EQ(draw({{L"Data && Time:\t\t", L"", 0, 0}}, 400), expected);

    // 400 letters without a blank cannot fit into 400 pixels, so the value needs more than two
    // lines wherever it is broken.
    const std::wstring longName(400, L'n');
    const QFontMetrics metrics(QFont(QFont(QStringLiteral("Arial"), 14), &expected));
    int two = 0;
    int free = 0;
    draw({{L"F:", L"a b c d e f g h i j k l m n o p q r s t u v w x y z " + longName, 0, 2}}, 400, &two);
    draw({{L"F:", L"a b c d e f g h i j k l m n o p q r s t u v w x y z " + longName, 0, 0}}, 400, &free);
    // The last field of an entry limits its lines: 2 stops after two line heights, while 0 sets no
    // limit and gives the greater height.
    EXPECT_EQ(two, 2 * metrics.height());
    EXPECT_GT(free, two);
}

// The result is the height used, so 0 means nothing was drawn; a missing axis and a missing chart
// are both answered that way.
TEST(KyvGraphPageInfo, PrintPageInfoDrawsTheBlockOfTheAxisPageOnly)
{
    STwoCharts two;
    QImage page(600, 400, QImage::Format_RGB32);
    page.fill(kMagenta);
    QPainter painter(&page);
    EXPECT_GT(two.graph.window->PrintPageInfo(painter, QRect(0, 0, 300, 400), 0, 1), 0);
    EXPECT_EQ(two.graph.window->PrintPageInfo(painter, QRect(0, 0, 300, 400), 0, 2), 0) << "no second axis";
    EXPECT_EQ(two.graph.window->PrintPageInfo(painter, QRect(0, 0, 300, 400), 5, 1), 0) << "no such chart";
    // Finishes the drawing before the pixels are read.
    painter.end();
    bool right = false;
    // The block was given the left 300 columns, so the right half must still be magenta
    // throughout.
    for (int y = 0; y < 400; ++y)
        for (int x = 300; x < 600; ++x)
            right = right || page.pixel(x, y) != kMagenta;
    EXPECT_FALSE(right) << "clipped to its rectangle";
}

}  // namespace graph_print_test
