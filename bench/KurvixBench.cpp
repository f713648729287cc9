// Drawing a curve of ten million host-held values through the chart (block pulls, resampling to
// about 2048 bins, one stroke per pixel column) against one QPainter polyline of every value.
#include "kurvix/ChartInterface.h"
#include "kurvix/engine/ChartAxis.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPolygon>

#include <cmath>
#include <cstdint>
#include <vector>

#include "bench/ColumnStrokes.h"

namespace {

constexpr int VALUES = 10'000'000;
constexpr int BLOCK = 1'000'000;
constexpr int WIDTH = 2000;
constexpr int HEIGHT = 500;

// Text measuring needs an application object; made once, before the first run.
void EnsureApplication()
{
    static int argc = 1;
    static char name[] = "KurvixBench";
    static char* argv[] = {name, nullptr};
    static QGuiApplication app(argc, argv);
}

const std::vector<double>& Values()
{
    static const std::vector<double> values = [] {
        std::vector<double> v(VALUES);
        for (int i = 0; i < VALUES; ++i)
            v[size_t(i)] = std::sin(i * 6e-6) + 0.01 * double((int64_t(i) * 7919) % 101);
        return v;
    }();
    return values;
}

// Serves the values block by block, as the history viewer does.
class CMemoryHost : public NChart::CChartInterface {
public:
    int GetData(double*& data, const int& start, const int& count, const int&, const int&, const int&,
                const int&, const int& kind, const int& block) override
    {
        const size_t base = size_t(block) * BLOCK;
        if (kind != 1 || base + size_t(start) + size_t(count) > Values().size())
            return 0;
        data = const_cast<double*>(Values().data()) + base;
        return 1;
    }
    int ReleaseData(const int&, const int&, const int&, const int&, const int&, const int&) override { return 1; }
};

void BM_ResampledCurveDraw(benchmark::State& state)
{
    EnsureApplication();
    Values();   // made before the timing
    CMemoryHost host;
    host.OnInitialUpdate();
    host.SetInterfacePtr(&host);
    const int pane = host.CreatePane();
    const int group = host.CreateGroup(pane, 0);
    const int curve = host.CreateCurve(pane, 0, group);
    host.SetXData(pane, 0, group, curve, 0, 1);
    host.SetCurveBlockSize(pane, 0, group, curve, BLOCK);
    host.SetCurveDataSize(pane, 0, group, curve, 1, VALUES);
    host.SetYRange(pane, -1.5, 2.5);
    QImage image(WIDTH, HEIGHT, QImage::Format_ARGB32_Premultiplied);
    RECT rect{0, 0, WIDTH, HEIGHT};
    bool shifted = false;
    for (auto _ : state) {
        host.SetXRange(shifted ? 0.5 : 0.0, shifted ? VALUES - 0.5 : VALUES);
        shifted = !shifted;
        host.UpdateData();
        QPainter painter(&image);
        host.Draw(painter, rect, 0, nullptr, nullptr, 1);
    }
    state.SetItemsProcessed(state.iterations() * VALUES);
}
BENCHMARK(BM_ResampledCurveDraw)->Unit(benchmark::kMillisecond);

void BM_PlainQPainterPolyline(benchmark::State& state)
{
    EnsureApplication();
    QPolygon polyline(VALUES);
    const RECT rect{0, 0, WIDTH, HEIGHT};
    for (int i = 0; i < VALUES; ++i) {
        NChart::PointF pt{double(i), Values()[size_t(i)]};
        NChart::_ValueToWindow(pt, rect, NChart::SRange{0, double(VALUES)}, 0, NChart::SRange{-1.5, 2.5}, 0);
        polyline.setPoint(i, int(std::lround(pt.x)), int(std::lround(pt.y)));
    }
    QImage image(WIDTH, HEIGHT, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter painter(&image);
        painter.drawPolyline(polyline);
    }
    state.SetItemsProcessed(state.iterations() * VALUES);
}
BENCHMARK(BM_PlainQPainterPolyline)->Unit(benchmark::kMillisecond);

// The same strokes the chart draws: every value mapped to its pixel row, one pass keeping each
// column's first, smallest, largest and last, one polyline of those.
void BM_PlainColumnMinMaxStrokesOfTheValues(benchmark::State& state)
{
    EnsureApplication();
    const std::vector<double>& values = Values();
    QImage image(WIDTH, HEIGHT, QImage::Format_ARGB32_Premultiplied);
    std::vector<QPointF> points;
    points.reserve(4 * (WIDTH + 1));
    constexpr double yMin = -1.5;
    constexpr double yScale = HEIGHT / 4.0;
    for (auto _ : state) {
        bench::ColumnMinMaxStrokes(points, VALUES, double(WIDTH) / VALUES,
                                   [&](int i) { return HEIGHT - (values[size_t(i)] - yMin) * yScale; });
        QPainter painter(&image);
        painter.drawPolyline(points.data(), int(points.size()));
    }
    state.SetItemsProcessed(state.iterations() * VALUES);
}
BENCHMARK(BM_PlainColumnMinMaxStrokesOfTheValues)->Unit(benchmark::kMillisecond);

}  // namespace
