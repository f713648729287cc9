// A page line of many points plotted by the XY graph display into a 400 x 300 image (points made
// from the values, thinned to the pixel columns, then drawn), against drawing every point of the
// line as one polyline with the painter alone, in a cosmetic pen. The images are premultiplied,
// as a window's backing store is.

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPolygon>

#include "bench/ColumnStrokes.h"
#include "orvane/chart/TracelIndexDisplay.h"
#include "qmvfileformat/SpectraPage.h"

namespace {

constexpr RECT kRect{0, 0, 400, 300};

// The display measures and makes fonts: an application without a display.
void EnsureApplication()
{
    static int argc = 1;
    static char name[] = "TracelDisplayBench";
    static char* argv[] = {name, nullptr};
    static const bool offscreen = [] {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        return true;
    }();
    static QGuiApplication app(argc, argv);
    (void)offscreen;
}

int Value(int k) { return (k * 7919) % 1000; }

std::unique_ptr<CLineDataPage> LinePage(int points)
{
    auto page = std::make_unique<CLineDataPage>();
    page->SetPageRect(tagRECT_SIZE{0, 0, points, 1});
    page->AllocPageData(static_cast<uint64_t>(points));
    for (int k = 0; k < points; ++k)
        page->GetPageData()[k] = Value(k);
    page->SetXScale(1.0f);
    page->SetZScale(1.0f);
    return page;
}

void BM_IndexDisplayPlot(benchmark::State& state)
{
    EnsureApplication();
    const auto page = LinePage(static_cast<int>(state.range(0)));
    QImage image(400, 300, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter dc(&image);
        CTracelIndexDisplay display;
        benchmark::DoNotOptimize(display.CreateIndexCurve(page.get(), &dc, kRect, 0, 1, 1));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_PlainPolylineOfEveryPoint(benchmark::State& state)
{
    EnsureApplication();
    const int points = static_cast<int>(state.range(0));
    QPolygon polygon;
    for (int k = 0; k < points; ++k)
        polygon.append(QPoint(k * 400 / points, 300 - Value(k) * 300 / 999));
    QImage image(400, 300, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter dc(&image);
        dc.fillRect(image.rect(), QColor(0x7D, 0x7D, 0x7D));
        dc.setPen(QPen(QColor(0, 0, 100), 0));   // cosmetic, Qt's fastest line
        dc.drawPolyline(polygon);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The line's values read from the page and drawn as the display draws them: one stroke per pixel
// column through its first, smallest, largest and last point.
void BM_PlainColumnMinMaxStrokesOfThePage(benchmark::State& state)
{
    EnsureApplication();
    const int points = static_cast<int>(state.range(0));
    const auto page = LinePage(points);
    const auto* values = page->GetPageData();
    std::vector<QPointF> strokes;
    strokes.reserve(4 * 401);
    QImage image(400, 300, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        bench::ColumnMinMaxStrokes(strokes, points, 400.0 / points,
                                   [&](int k) { return 300.0 - double(values[k]) * 300.0 / 999.0; });
        QPainter dc(&image);
        dc.fillRect(image.rect(), QColor(0x7D, 0x7D, 0x7D));
        dc.setPen(QPen(QColor(0, 0, 100), 0));
        dc.drawPolyline(strokes.data(), static_cast<int>(strokes.size()));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

}   // namespace

BENCHMARK(BM_IndexDisplayPlot)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainPolylineOfEveryPoint)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainColumnMinMaxStrokesOfThePage)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);
