// What a person sees at the ends of a chart's axes, and the colours of curves no one styled.

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QWidget>

#include "orvane/chart/GraphWnd.h"
#include "orvane/foundation/DrawHelpers.h"
#include "orvane/tests/KyvPageGraphFixture.h"
#include "orvane/tests/support/TestShots.h"
#include "zam/TGraphics.h"

namespace chart_end_labels_test {

using kyv_page_graph_fixture::MakeLinePage;
using kyv_page_graph_fixture::SPageGraph;

bool Dark(QRgb pixel)
{
    return qGray(pixel) < 128;
}

// The columns of dark pixels in rows [top, bottom) of image, left to right.
std::vector<int> InkColumns(const QImage& image, int top, int bottom)
{
    std::vector<int> columns;
    for (int x = 0; x < image.width(); ++x)
        for (int y = std::max(top, 0); y < std::min(bottom, image.height()); ++y)
            if (Dark(image.pixel(x, y))) {
                columns.push_back(x);
                break;
            }
    return columns;
}

// The rows of dark pixels in columns [left, right) of image, top to bottom.
std::vector<int> InkRows(const QImage& image, int left, int right)
{
    std::vector<int> rows;
    for (int y = 0; y < image.height(); ++y)
        for (int x = std::max(left, 0); x < std::min(right, image.width()); ++x)
            if (Dark(image.pixel(x, y))) {
                rows.push_back(y);
                break;
            }
    return rows;
}

// The width of the ink of text in the chart's font, drawn alone.
int InkWidth(const QString& text)
{
    QImage image(200, 40, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        painter.setFont(DefaultGuiFont());
        painter.setPen(Qt::black);
        painter.drawText(QPoint(50, 25), text);
    }
    const std::vector<int> columns = InkColumns(image, 0, 40);
    return columns.empty() ? 0 : columns.back() - columns.front() + 1;
}

// The height of the ink of text in the chart's font, drawn alone.
int InkHeight(const QString& text)
{
    QImage image(200, 40, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        painter.setFont(DefaultGuiFont());
        painter.setPen(Qt::black);
        painter.drawText(QPoint(50, 25), text);
    }
    const std::vector<int> rows = InkRows(image, 0, 200);
    return rows.empty() ? 0 : rows.back() - rows.front() + 1;
}

// The runs of consecutive values: each label's rows, when labels stand apart.
std::vector<std::pair<int, int>> Runs(const std::vector<int>& values)
{
    std::vector<std::pair<int, int>> runs;
    for (const int v : values) {
        if (!runs.empty() && v == runs.back().second + 1)
            runs.back().second = v;
        else
            runs.emplace_back(v, v);
    }
    return runs;
}

// The last run of columns whose gaps stay below four pixels: the rightmost label.
std::optional<std::pair<int, int>> LastRun(const std::vector<int>& columns)
{
    if (columns.empty())
        return std::nullopt;
    std::size_t first = columns.size() - 1;
    while (first > 0 && columns[first] - columns[first - 1] < 4)
        --first;
    return std::pair{columns[first], columns.back()};
}

// A generic graph window of one chart showing a curve over 0 .. 6.28.
struct SGenericChart {
    QWidget host;
    CGraphWnd* window = nullptr;   // a child of host
    CGraphChart* chart = nullptr;

    SGenericChart(int width, int height)
    {
        host.resize(width, height);
        window = new CGraphWnd;
        EXPECT_EQ(window->Create(RECT{0, 0, width, height}, &host, 7), 1);
        chart = window->CreateChartAt(-1);
        EXPECT_EQ(chart->OnInitialUpdate(), 1);
        CChartCurveGroup* group = chart->GetYAxis(CChartAxis::AXIS_LEFT_Y)->CreateGroupAt(-1);
        CChartCurve* curve = group->CreateCurveAt(-1);
        CChartCurveData* data = curve->CreateCurveData();
        data->SetSize(64);
        for (int i = 0; i < 64; ++i)
            data->GetData()[i] = static_cast<float>(i % 8);
        curve->SetYData(data);
        curve->SetXData(0.0F, 6.28F, 6.28F / 63.0F);
        window->RecalcLayout();
    }
    QImage Render()
    {
        QImage image(host.size(), QImage::Format_RGB32);
        image.fill(Qt::magenta);
        window->render(&image);
        return image;
    }
};

}  // namespace chart_end_labels_test

using namespace chart_end_labels_test;

TEST(DrawTextInside, MovesAlongTheAxisTheLeastAndLeavesOutWhatCannotShowWhole)
{
    QImage image(100, 40, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setFont(DefaultGuiFont());
    const QFontMetrics metrics(painter.font());
    const QString text = QStringLiteral("6.28");
    const int width = metrics.horizontalAdvance(text);
    struct SCase {
        const char* name;
        QPoint origin;
        Qt::Orientation move;
        std::optional<QPoint> topLeft;
    };
    const int top = 20 - metrics.ascent();
    const SCase cases[] = {
        {"inside stays", {10, 20}, Qt::Horizontal, QPoint(10, top)},
        {"past the right end moves left, a pixel clear of the edge", {95, 20}, Qt::Horizontal, QPoint(99 - width, top)},
        {"past the left end moves right", {-7, 20}, Qt::Horizontal, QPoint(1, top)},
        {"cut below is left out when moving along", {10, 45}, Qt::Horizontal, std::nullopt},
        {"above the top moves down", {10, 2}, Qt::Vertical, QPoint(10, 1)},
        {"below the bottom moves up", {10, 45}, Qt::Vertical, QPoint(10, 39 - metrics.ascent() - metrics.descent())},
        {"cut at the side is left out when moving up or down", {95, 20}, Qt::Vertical, std::nullopt},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<QRect> box = FitTextInside(painter, c.origin, text, c.move);
        ASSERT_EQ(box.has_value(), c.topLeft.has_value());
        if (box) {
            EXPECT_EQ(box->topLeft(), *c.topLeft);
        }
    }
    // Wider than the whole picture: left out.
    const QString wide(60, QLatin1Char('W'));
    EXPECT_FALSE(FitTextInside(painter, {0, 20}, wide, Qt::Horizontal));
    EXPECT_FALSE(DrawTextInside(painter, {0, 20}, wide, Qt::Horizontal));
    // A transform moves the area with it.
    painter.translate(50, 0);
    const std::optional<QRect> moved = FitTextInside(painter, {45, 20}, text, Qt::Horizontal);
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->right(), 48);
}

TEST(ChartEndLabels, TheLastXLabelOfA520PixelChartShowsWholeAndLeavesTheLastColumnEmpty)
{
    SGenericChart generic(520, 300);
    const QImage image = generic.Render();
    SaveTestShot(generic.host, "chart-end-labels-520");
    const RECT& axis = generic.chart->GetXAxis()->GetAxisRect();
    const int textTop = axis.top + 4 + generic.chart->GetXAxis()->GetTextOffset();
    const std::vector<int> columns = InkColumns(image, textTop, textTop + QFontMetrics(DefaultGuiFont()).height());
    const auto last = LastRun(columns);
    ASSERT_TRUE(last);
    EXPECT_LT(last->second, 519) << "no label pixel in the last column";
    EXPECT_EQ(last->second - last->first + 1, InkWidth(QStringLiteral("6.28"))) << "6.28 whole";
    // The tick stays at the plot's end.
    EXPECT_TRUE(Dark(image.pixel(axis.right - 1, axis.top)) || Dark(image.pixel(axis.right, axis.top)));
}

TEST(ChartEndLabels, AChartLowerThanItsYLabelsShowsEachLabelWholeOrNotAtAll)
{
    for (const int height : {60, 40, 28}) {
        SCOPED_TRACE(height);
        SGenericChart generic(520, height);
        const QImage image = generic.Render();
        SaveTestShot(generic.host, "chart-end-labels-low-" + std::to_string(height));
        const RECT& strip = generic.chart->GetYAxis(CChartAxis::AXIS_LEFT_Y)->GetAxisRect();
        // The labels stand left of the ticks: no ink touches the top or bottom row there.
        const std::vector<int> rows = InkRows(image, 0, strip.right - 6);
        ASSERT_FALSE(rows.empty()) << "at least one label shows";
        for (const int row : rows) {
            EXPECT_GT(row, 0);
            EXPECT_LT(row, height - 1);
        }
        // Moved inward, the end labels would come onto each other: one that would is left out,
        // so each run of ink rows is one label.
        for (const auto& [top, bottom] : Runs(rows))
            EXPECT_LE(bottom - top + 1, InkHeight(QStringLiteral("0.00"))) << "labels drawn over each other at " << top;
    }
}

TEST(ChartEndLabels, ThePageGraphsExportedPictureShowsItsLastXLabelWhole)
{
    std::vector<float> values(60);
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = static_cast<float>(i % 5);
    const auto page = MakeLinePage({values}, true, 0.1F);
    SPageGraph graph;
    graph.Show(*page);
    graph.Layout(520, 300);
    graph.chart->UpdateDisplay(graph.chart, nullptr);
    (void)graph.window->grab();
    SaveTestShot(*graph.window, "page-graph-end-labels-520");
    const QImage picture = graph.window->GetChartPicture(0);
    ASSERT_FALSE(picture.isNull());
    if (const QString folder = qEnvironmentVariable("LUMO_TEST_SHOTS"); !folder.isEmpty())
        picture.save(folder + QStringLiteral("/page-graph-exported-picture.png"));
    // The picture ends with the band of the last chart's X axis: ticks, then the labels.
    const RECT& axis = graph.chart->GetXAxis()->GetAxisRect();
    const RECT& caption = graph.chart->GetXAxis()->GetLabel()->GetLabelRect();
    const int textTop = picture.height() - (caption.bottom - axis.top) + 4 + graph.chart->GetXAxis()->GetTextOffset();
    const std::vector<int> columns = InkColumns(picture, textTop, textTop + QFontMetrics(DefaultGuiFont()).height() + 2);
    const auto last = LastRun(columns);
    ASSERT_TRUE(last);
    EXPECT_LT(last->second, picture.width() - 1) << "no label pixel in the last column";
    EXPECT_EQ(last->second - last->first + 1, InkWidth(QStringLiteral("6.00"))) << "6.00 whole";

    // The top Y value, centred on the plot's top, stands above the band's five pixels: the
    // picture starts with it, whole and as the window shows it.
    const RECT& yStrip = graph.chart->GetYAxis(CChartAxis::AXIS_LEFT_Y)->GetAxisRect();
    const std::vector<int> rows = InkRows(picture, 0, yStrip.right - 6);
    ASSERT_FALSE(rows.empty());
    EXPECT_GT(rows.front(), 0) << "the top label is not cut";
    const auto runs = Runs(rows);
    EXPECT_EQ(runs.front().second - runs.front().first + 1, InkHeight(QStringLiteral("4.00"))) << "4.00 whole";
    const QRect drawnValues = graph.chart->GetYAxis(CChartAxis::AXIS_LEFT_Y)->GetDrawnValuesBounds();
    ASSERT_FALSE(drawnValues.isEmpty());
    const int bandTop = drawnValues.top();
    EXPECT_LT(bandTop, graph.chart->GetPlotRect().top - 5) << "the band reaches above its five pixels";
    const QImage window = graph.window->grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(picture.copy(0, 0, picture.width(), 20), window.copy(0, bandTop, picture.width(), 20));
}

TEST(ChartCurveColours, UnstyledCurvesTakeTheGlobalsEntriesAfterTheFirstAndAStyledOneKeepsItsOwn)
{
    SGenericChart generic(520, 300);
    CChartCurveGroup& group = *generic.chart->GetYAxis(CChartAxis::AXIS_LEFT_Y)->GetGroupAt(0);
    for (int k = 1; k < 3; ++k) {
        CChartCurve* curve = group.CreateCurveAt(-1);
        CChartCurveData* data = curve->CreateCurveData();
        data->SetSize(64);
        for (int i = 0; i < 64; ++i)
            data->GetData()[i] = static_cast<float>(k) + 0.5F;
        curve->SetYData(data);
        curve->SetXData(0.0F, 6.28F, 6.28F / 63.0F);
    }
    // A curve that comes with its own style keeps it.
    auto* styled = new CChartCurve;
    auto* own = new CChartCurveStyle;
    own->m_crLine = RGB(1, 2, 3);
    styled->SetStyle(own);
    group.InsertCurveAt(-1, styled);
    EXPECT_EQ(styled->GetStyle()->m_crLine, RGB(1, 2, 3));

    const COLORREF expected[] = {RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 139)};
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(group.GetAtCurve(i)->GetStyle()->m_crLine, expected[i]) << i;
    generic.window->RecalcLayout();
    const QImage image = generic.Render();
    SaveTestShot(generic.host, "chart-curve-colours");
    for (const COLORREF colour : expected) {
        int seen = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                seen += (image.pixel(x, y) & 0xFFFFFFU) == (ChartColor(colour).rgb() & 0xFFFFFFU) ? 1 : 0;
        EXPECT_GT(seen, 100) << std::hex << colour;
    }
    // Every twentieth entry comes round again: the 21st curve takes entry 1.
    CChartCurveGroup other;
    for (int i = 0; i < 22; ++i)
        other.CreateCurveAt(-1);
    EXPECT_EQ(other.GetAtCurve(21)->GetStyle()->m_crLine, RGB(0, 255, 0));
    EXPECT_EQ(other.GetAtCurve(20)->GetStyle()->m_crLine, RGB(165, 42, 0));
}
