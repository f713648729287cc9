// The 3-D surface renderer drawing a 512 x 512 page as a filled surface with walls (render mode 3)
// into 800 x 800, set up and drawn each time, against QPainter filling the same projected grid's
// triangles into a QImage of the same size.

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include <QImage>
#include <QPainter>
#include <QPointF>

#include "orvane/analysis/Display3DProc.h"
#include "qmvfileformat/ImagePage.h"

namespace {

// Times the surface renderer on one synthetic page against a painter filling the same grid. Both
// benchmarks build the page and colour table and run Prepare before timing starts. The renderer
// then repeats Setup3d and the pixel calculation in every iteration, while the painter side needs
// Setup3d once, to project the grid points, and times only clearing and filling the image.
constexpr int kSide = 512;
constexpr int kOutput = 800;

std::unique_ptr<CImageDataPage> SurfacePage()
{
    auto page = std::make_unique<CImageDataPage>();
    page->SetPageRect({0, 0, kSide, kSide});
    page->SetXScale(1e-9f);
    page->SetYScale(1e-9f);
    page->SetZScale(1e-12f);
    page->SetXUnits(L"m");
    page->SetYUnits(L"m");
    page->SetZUnits(L"m");
    // This size is in bytes, four for each int32_t sample (1,048,576 in all), while the allocation
    // below is given the number of samples.
    page->SetPageDataSize(kSide * kSide * 4);
    page->AllocPageData(kSide * kSide);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x)
            page->GetPageData()[y * kSide + x] =
                static_cast<int32_t>(4000.0 * std::sin(x / 37.0) * std::cos(y / 23.0) + 5 * x + 3 * y);
    return page;
}

std::vector<RGBQUAD> Table()
{
    std::vector<RGBQUAD> table(253);
    // With k from 0 to 252 the first byte rises to 252 and the second falls from 255 to 3, so
    // neither cast wraps.
    for (int k = 0; k < 253; ++k)
        table[static_cast<std::size_t>(k)] = RGBQUAD{static_cast<BYTE>(k), static_cast<BYTE>(255 - k), 128, 0};
    return table;
}

S3DViewParams View()
{
    S3DViewParams view;
    view.nRenderMode = 3;
    view.nDensity = 1;
    view.fElevation = 40.0f;
    view.fAzimuth = 30.0f;
    return view;
}

// The renderer with the page, the full-range contrast, the view and the table.
void Prepare(CDisplay3DProc& proc, CImageDataPage& page, const std::vector<RGBQUAD>& table)
{
    proc.SetPages(&page, nullptr, 0);
    tagSContrast contrast;
    contrast.MapMode = 3;
    proc.SetContrast(contrast);
    proc.SetView(View());
    proc.SetColorTable(table);
}

void BM_Render3D(benchmark::State& state)
{
    auto page = SurfacePage();
    const std::vector<RGBQUAD> table = Table();
    CDisplay3DProc proc;
    Prepare(proc, *page, table);
    for (auto _ : state) {
        proc.Setup3d(kOutput, kOutput, 1);
        proc.Calc3DPixelData();
        benchmark::DoNotOptimize(proc.GetPixels().data());
    }
}
BENCHMARK(BM_Render3D)->Unit(benchmark::kMillisecond);

// The same grid, projected once by the renderer, filled as two triangles a cell back to front.
void BM_PlainTriangleFill(benchmark::State& state)
{
    auto page = SurfacePage();
    const std::vector<RGBQUAD> table = Table();
    CDisplay3DProc proc;
    Prepare(proc, *page, table);
    proc.Setup3d(kOutput, kOutput, 1);
    const int nx = proc.GetGridWidth();
    const int ny = proc.GetGridHeight();
    std::vector<QPointF> points(static_cast<std::size_t>(nx) * ny);
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i) {
            float x = 0.0f;
            float y = 0.0f;
            // Grid rows run against page rows: j = 0 reads page row 511. Both indices go straight
            // into the page, so the grid must not exceed 512 either way.
            proc.ProjectGridPoint(i, j, static_cast<float>(page->GetPageData()[(kSide - 1 - j) * kSide + i]), x, y);
            points[static_cast<std::size_t>(j) * nx + i] = QPointF(x, y);
        }
    QImage image(kOutput + 1, kOutput + 1, QImage::Format_RGB32);
    for (auto _ : state) {
        image.fill(Qt::lightGray);
        QPainter painter(&image);
        painter.setPen(Qt::NoPen);
        // A cell reaches up to row j + 1, so the last usable start is ny - 2.
        for (int j = ny - 2; j >= 0; --j)
            for (int i = 0; i + 1 < nx; ++i) {
                const std::size_t at = static_cast<std::size_t>(j) * nx + i;
                painter.setBrush(QColor(i & 0xFF, j & 0xFF, 128));
                // With nx = 512, the cell at i = 0, j = 0 has corners 0, 1, 512 and 513; the two
                // triangles share the diagonal from 1 to 512.
                const QPointF a[3] = {points[at], points[at + 1], points[at + nx]};
                const QPointF b[3] = {points[at + 1], points[at + nx + 1], points[at + nx]};
                painter.drawConvexPolygon(a, 3);
                painter.drawConvexPolygon(b, 3);
            }
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_PlainTriangleFill)->Unit(benchmark::kMillisecond);

}  // namespace
