// An oscilloscope window's refill through the XY graph control: a million raw 32-bit samples
// handed in blocks to a curve that keeps them as offset + gain x value, then one update and one
// drawing; against converting the same samples into an array and drawing every one of them as a
// QPainter polyline.
#include "tracel/Tracel.h"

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

constexpr int SAMPLES = 1'000'000;
constexpr int BLOCK = 10'000;
constexpr int WIDTH = 2000;
constexpr int HEIGHT = 500;
constexpr double GAIN = 1.0 / 32768.0;
constexpr double OFFSET = 0.5;

// Text measuring needs an application object; made once, before the first run.
void EnsureApplication()
{
    static int argc = 1;
    static char name[] = "TracelBench";
    static char* argv[] = {name, nullptr};
    static QGuiApplication app(argc, argv);
}

const std::vector<int32_t>& Samples()
{
    static const std::vector<int32_t> samples = [] {
        std::vector<int32_t> s(SAMPLES);
        for (int i = 0; i < SAMPLES; ++i)
            s[size_t(i)] = int32_t(30000 * std::sin(i * 6e-5)) + int32_t((int64_t(i) * 7919) % 257);
        return s;
    }();
    return samples;
}

void BM_TracelScopeRefill(benchmark::State& state)
{
    EnsureApplication();
    Samples();   // made before the timing
    CTracel chart;
    chart.CreatePane();
    chart.CreateGroup(0, 0);
    chart.CreateCurve(0, 0, 0);
    chart.SetYRange(0, -0.5, 1.5);
    QImage image(WIDTH, HEIGHT, QImage::Format_ARGB32_Premultiplied);
    RECT rect{0, 0, WIDTH, HEIGHT};
    for (auto _ : state) {
        chart.ClearData(0, 0, 0, 0);
        for (int start = 0; start < SAMPLES; start += BLOCK)
            chart.AddContinuousData(0, 0, 0, 0, Samples().data() + start, BLOCK, GAIN, OFFSET);
        chart.UpdateData();
        QPainter painter(&image);
        chart.Draw(painter, rect, 0, nullptr, nullptr, 1);
    }
    state.SetItemsProcessed(state.iterations() * SAMPLES);
}
BENCHMARK(BM_TracelScopeRefill)->Unit(benchmark::kMillisecond);

void BM_PlainConvertAndPolyline(benchmark::State& state)
{
    EnsureApplication();
    Samples();
    QImage image(WIDTH, HEIGHT, QImage::Format_ARGB32_Premultiplied);
    std::vector<double> values;
    QPolygon polyline(SAMPLES);
    for (auto _ : state) {
        values.clear();
        for (int start = 0; start < SAMPLES; start += BLOCK)
            for (int i = start; i < start + BLOCK; ++i)
                values.push_back(OFFSET + GAIN * double(Samples()[size_t(i)]));
        for (int i = 0; i < SAMPLES; ++i)
            polyline.setPoint(i, int(std::lround(double(i) * WIDTH / SAMPLES)),
                              int(std::lround(HEIGHT - (values[size_t(i)] + 0.5) / 2.0 * HEIGHT)));
        QPainter painter(&image);
        painter.drawPolyline(polyline);
    }
    state.SetItemsProcessed(state.iterations() * SAMPLES);
}
BENCHMARK(BM_PlainConvertAndPolyline)->Unit(benchmark::kMillisecond);

// The same samples converted in the same blocks, then drawn as the chart draws them: one stroke
// per pixel column through its first, smallest, largest and last value.
void BM_PlainConvertAndColumnMinMaxStrokes(benchmark::State& state)
{
    EnsureApplication();
    Samples();
    QImage image(WIDTH, HEIGHT, QImage::Format_ARGB32_Premultiplied);
    std::vector<double> values;
    std::vector<QPointF> points;
    points.reserve(4 * (WIDTH + 1));
    for (auto _ : state) {
        values.clear();
        for (int start = 0; start < SAMPLES; start += BLOCK)
            for (int i = start; i < start + BLOCK; ++i)
                values.push_back(OFFSET + GAIN * double(Samples()[size_t(i)]));
        bench::ColumnMinMaxStrokes(points, SAMPLES, double(WIDTH) / SAMPLES,
                                   [&](int i) { return HEIGHT - (values[size_t(i)] + 0.5) / 2.0 * HEIGHT; });
        QPainter painter(&image);
        painter.drawPolyline(points.data(), int(points.size()));
    }
    state.SetItemsProcessed(state.iterations() * SAMPLES);
}
BENCHMARK(BM_PlainConvertAndColumnMinMaxStrokes)->Unit(benchmark::kMillisecond);

}  // namespace
