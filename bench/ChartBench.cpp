// A graph window's chart of 500 x 300 pixels with one curve of a million samples: the display
// update (the curve's points, thinned to what a pixel column shows) and the painting into the
// window's memory context; against mapping every sample to a pixel and drawing one polyline of
// all of them, and against one pass keeping the first, smallest, largest and last y of each
// column before one polyline.
#include "orvane/chart/GraphWnd.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPointF>

#include <algorithm>
#include <cmath>
#include <vector>

#include "zam/TGraphics.h"

namespace {

constexpr int SAMPLES = 1'000'000;
constexpr int WIDTH = 500;
constexpr int HEIGHT = 300;

// The window needs an application object; made once, before the first run, without a display.
void EnsureApplication()
{
    static int argc = 1;
    static char name[] = "ChartBench";
    static char* argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(argc, argv);
}

const std::vector<float>& Samples()
{
    static const std::vector<float> samples = [] {
        std::vector<float> s(SAMPLES);
        for (int i = 0; i < SAMPLES; ++i)
            s[static_cast<std::size_t>(i)] = std::sin(static_cast<float>(i) * 6.0e-5F) + static_cast<float>((static_cast<long long>(i) * 7919) % 257) / 1000.0F;
        return s;
    }();
    return samples;
}

// A created window holding one chart of WIDTH x HEIGHT with one curve over X 0..1.
struct SChartWindow {
    QWidget host;
    CGraphWnd* window = new CGraphWnd;
    CGraphChart* chart = nullptr;
    CChartCurve* curve = nullptr;

    explicit SChartWindow(bool xData)
    {
        host.resize(WIDTH, HEIGHT);
        window->Create(RECT{0, 0, WIDTH, HEIGHT}, &host, 1);
        window->GetMemDC().Resize(nullptr, WIDTH, HEIGHT);
        chart = window->CreateChartAt(-1);
        chart->OnInitialUpdate();
        CChartCurveGroup* group = chart->GetYAxis(CChartAxis::AXIS_LEFT_Y)->CreateGroupAt(-1);
        curve = group->CreateCurveAt(-1);
        CChartCurveData* y = curve->CreateCurveData();
        y->SetSize(SAMPLES);
        std::copy(Samples().begin(), Samples().end(), y->GetData());
        curve->SetYData(y);
        if (xData) {
            CChartCurveData* x = curve->CreateCurveData();
            x->SetSize(SAMPLES);
            for (int i = 0; i < SAMPLES; ++i)
                x->GetData()[i] = static_cast<float>(i) / static_cast<float>(SAMPLES);
            curve->SetXData(x);
        } else {
            curve->SetXData(0.0F, 1.0F, 1.0F / static_cast<float>(SAMPLES));
        }
        chart->SetRect(RECT{0, 0, WIDTH, HEIGHT});
        chart->UpdateDisplay(nullptr, nullptr);   // ranges computed before the timing
    }
    void UpdateAndPaint()
    {
        chart->UpdateDisplay(nullptr, nullptr);
        CTGraphics& dc = *window->GetMemDC().GetGraphics();
        dc.fillRect(0, 0, WIDTH, HEIGHT, Qt::lightGray);
        chart->Draw(dc);
    }
};

void BM_ChartUpdateAndDrawUniformCurve(benchmark::State& state)
{
    EnsureApplication();
    Samples();
    SChartWindow s(false);
    const float shown = static_cast<float>(state.range(0)) / 100.0F;
    s.chart->GetXAxis()->SetAutoScale(0);
    s.chart->GetXAxis()->SetRange(0.5F - shown / 2.0F, 0.5F + shown / 2.0F);
    for (auto _ : state) {
        s.UpdateAndPaint();
        benchmark::DoNotOptimize(s.curve->GetPoints().GetSize());
    }
    state.counters["points"] = s.curve->GetPoints().GetSize();
    state.SetItemsProcessed(state.iterations() * SAMPLES);
}
// The argument is the share of the X range shown, in percent.
BENCHMARK(BM_ChartUpdateAndDrawUniformCurve)->Arg(100)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_ChartUpdateAndDrawXYCurve(benchmark::State& state)
{
    EnsureApplication();
    Samples();
    SChartWindow s(true);
    for (auto _ : state) {
        s.UpdateAndPaint();
        benchmark::DoNotOptimize(s.curve->GetPoints().GetSize());
    }
    state.counters["points"] = s.curve->GetPoints().GetSize();
    state.SetItemsProcessed(state.iterations() * SAMPLES);
}
BENCHMARK(BM_ChartUpdateAndDrawXYCurve)->Unit(benchmark::kMillisecond);

// The samples' range, as the chart knows it before it draws.
void SampleRange(float* min, float* max)
{
    const auto [lo, hi] = std::minmax_element(Samples().begin(), Samples().end());
    *min = *lo;
    *max = *hi;
}

void BM_PlainPolylineOfAllSamples(benchmark::State& state)
{
    EnsureApplication();
    float min = 0.0F;
    float max = 0.0F;
    SampleRange(&min, &max);
    const float xScale = static_cast<float>(WIDTH) / static_cast<float>(SAMPLES);
    const float yScale = static_cast<float>(HEIGHT) / (max - min);
    QImage image(WIDTH, HEIGHT, QImage::Format_RGB32);
    std::vector<QPointF> points(SAMPLES);
    for (auto _ : state) {
        for (int i = 0; i < SAMPLES; ++i)
            points[static_cast<std::size_t>(i)] = QPointF(static_cast<float>(i) * xScale, static_cast<float>(HEIGHT) - (Samples()[static_cast<std::size_t>(i)] - min) * yScale);
        QPainter painter(&image);
        painter.setPen(QPen(Qt::red, 1.0));
        painter.drawPolyline(points.data(), SAMPLES);
    }
    state.SetItemsProcessed(state.iterations() * SAMPLES);
}
BENCHMARK(BM_PlainPolylineOfAllSamples)->Unit(benchmark::kMillisecond);

void BM_PlainColumnMinMaxPolyline(benchmark::State& state)
{
    EnsureApplication();
    float min = 0.0F;
    float max = 0.0F;
    SampleRange(&min, &max);
    const float xScale = static_cast<float>(WIDTH) / static_cast<float>(SAMPLES);
    const float yScale = static_cast<float>(HEIGHT) / (max - min);
    QImage image(WIDTH, HEIGHT, QImage::Format_RGB32);
    std::vector<QPointF> points;
    points.reserve(4 * (WIDTH + 1));
    for (auto _ : state) {
        points.clear();
        int column = -1;
        float first = 0.0F;
        float low = 0.0F;
        float high = 0.0F;
        float last = 0.0F;
        auto flush = [&] {
            const auto x = static_cast<qreal>(column);
            points.emplace_back(x, first);
            points.emplace_back(x, low);
            points.emplace_back(x, high);
            points.emplace_back(x, last);
        };
        for (int i = 0; i < SAMPLES; ++i) {
            const int x = static_cast<int>(static_cast<float>(i) * xScale);
            const float y = static_cast<float>(HEIGHT) - (Samples()[static_cast<std::size_t>(i)] - min) * yScale;
            if (x != column) {
                if (column >= 0)
                    flush();
                column = x;
                first = low = high = last = y;
                continue;
            }
            low = std::min(low, y);
            high = std::max(high, y);
            last = y;
        }
        flush();
        QPainter painter(&image);
        painter.setPen(QPen(Qt::red, 1.0));
        painter.drawPolyline(points.data(), static_cast<int>(points.size()));
    }
    state.SetItemsProcessed(state.iterations() * SAMPLES);
}
BENCHMARK(BM_PlainColumnMinMaxPolyline)->Unit(benchmark::kMillisecond);

}  // namespace
