// The page graph window's printing, clipboard and image export.
#include "orvane/pagegraph/KyvGraphWnd.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <QClipboard>
#include <QGuiApplication>
#include <QPaintDevice>
#include <QPainter>
#include <QScreen>

#include "orvane/image/ExportImage.h"
#include "orvane/pagegraph/KyvGraphChart.h"
#include "orvane/pagegraph/KyvGraphPageInfo.h"
#include "platform/Files.h"
#include "qmvfileformat/KyvPage.h"
#include "zam/TBitmap.h"

namespace kyv_graph_wnd_print {

// In pixels; the least space kept above the plot's top edge.
constexpr int kBandAboveChart = 5;
constexpr double kInfoShare = 0.67;   // of the spare width or height, left of or above the chart
// Stands in when there is no primary screen or its height is zero.
constexpr double kDefaultAspect = 4.0 / 3.0;

// The chart's rectangle as the window laid it out: from its plot's top to the bottom of its X
// axis's strip (its label's, when there is one). Its top value, centred on the plot's top, may
// stand higher than the band above the chart: the band then starts with it, within the window.
QRect ChartBand(const CGraphChart& chart, int width)
{
    // The plot's own bottom is the least the band can end at. The strip and the label are taken in
    // with max, so one that ends higher than the plot can't cut the band short.
    const RECT& plot = chart.GetPlotRect();
    int bottom = plot.bottom;
    if (const CChartAxis* x = chart.GetXAxis(); x != nullptr && x->GetShowDivision() != 0) {
        bottom = std::max<int>(bottom, x->GetAxisRect().bottom);
        if (const CChartAxisLabel* label = x->GetLabel())
            bottom = std::max<int>(bottom, label->GetLabelRect().bottom);
    }
    // The smallest top wins, but it is held at row 0. With a plot top of 40 the band starts at 35;
    // Y values drawn from row 32 move it to 32, and values drawn from row -3 move it to 0.
    int top = plot.top - kBandAboveChart;
    for (const int type : {CChartAxis::AXIS_LEFT_Y, CChartAxis::AXIS_RIGHT_Y})
        if (const CChartAxis* y = chart.GetYAxis(type); y != nullptr && y->GetShowDivision() != 0)
            if (const QRect values = y->GetDrawnValuesBounds(); !values.isEmpty())
                top = std::min(top, std::max(values.top(), 0));
    return QRect(0, top, width, bottom - top);
}

// The last visible chart's X axis from its top to its label's bottom; empty when the axis shows
// no divisions or its label has no height.
QRect XAxisBand(const CGraphChart* chart, int width)
{
    // Without a chart, an axis or a label the result is a default QRect. Its height is 0, so
    // GetChartPicture can add it to the picture's height unchecked.
    const CChartAxis* x = chart != nullptr ? chart->GetXAxis() : nullptr;
    const CChartAxisLabel* label = x != nullptr ? x->GetLabel() : nullptr;
    if (x == nullptr || label == nullptr || x->GetShowDivision() == 0)
        return {};
    const RECT& text = label->GetLabelRect();
    if (text.bottom - text.top <= 0)
        return {};
    // Measured from the strip's top, not the label's, so the ticks and values between them are
    // kept: a strip starting at 300 with a label ending at 335 gives 35 rows.
    const int top = x->GetAxisRect().top;
    return QRect(0, top, width, text.bottom - top);
}

double ScreenAspect()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr || screen->size().height() <= 0)
        return kDefaultAspect;
    // The cast comes before the division, as whole numbers would turn 1920 by 1080 into 1 instead
    // of about 1.78.
    return static_cast<double>(screen->size().width()) / screen->size().height();
}

// The raw writer takes one byte per pixel: the picture's grey levels.
QImage GreyIndexed(const QImage& picture)
{
    // Converting to 8-bit grey first gives both images one byte per pixel. With a table that maps
    // index i to grey i, a grey byte can then be copied over as an index unchanged.
    const QImage grey = picture.convertToFormat(QImage::Format_Grayscale8);
    QImage indexed(grey.size(), QImage::Format_Indexed8);
    QList<QRgb> table;
    for (int i = 0; i < 256; ++i)
        table.push_back(qRgb(i, i, i));
    indexed.setColorTable(table);
    // Copied row by row and only for the width, because QImage pads its scan lines and the
    // picture's bytes need not lie in one run.
    for (int y = 0; y < grey.height(); ++y)
        std::memcpy(indexed.scanLine(y), grey.constScanLine(y), static_cast<size_t>(grey.width()));
    return indexed;
}

}  // namespace kyv_graph_wnd_print

// Cuts the picture out of the window's memory bitmap instead of painting the chart again, so it
// shows what was last drawn there. A visible chart gives its own band with the last visible
// chart's X axis below it; any other index gives the whole client area. A null image means there
// was nothing to cut, and callers test for it.
QImage CKyvGraphWnd::GetChartPicture(int chart)
{
    using namespace kyv_graph_wnd_print;
    const CTBitmap* bitmap = GetMemDC().GetBitmap();
    if (bitmap == nullptr || bitmap->isNull())
        return {};
    const QImage& source = *bitmap;
    RECT client{};
    GetClientRect(client);
    // The bitmap and the client area can differ in size; the smaller of the two keeps the copy
    // within both.
    const int width = std::min(static_cast<int>(client.right - client.left), source.width());
    const int height = std::min(static_cast<int>(client.bottom - client.top), source.height());
    if (width <= 0 || height <= 0)
        return {};
    const CGraphChart* named = GetChartAt(chart);
    if (named == nullptr || named->GetVisible() == 0)
        return source.copy(0, 0, width, height).convertToFormat(QImage::Format_RGB32);

    // Both bands are in the bitmap's own pixels, so they serve directly as source rectangles
    // below.
    const QRect first = ChartBand(*named, width);
    const QRect second = XAxisBand(GetLastVisibleChart(), width);
    if (first.height() <= 0)
        return {};
    // The two bands are stacked without a gap: 200 rows of chart and 35 rows of axis make a
    // picture 235 rows high.
    QImage picture(width, first.height() + std::max(second.height(), 0), QImage::Format_RGB32);
    if (picture.isNull())
        return {};
    // Rows outside the painted window stay black, as a copy of them would be.
    picture.fill(Qt::black);
    QPainter painter(&picture);
    painter.drawImage(QPoint(0, 0), source, first);
    if (second.height() > 0)
        painter.drawImage(QPoint(0, first.height()), source, second);
    return picture;
}

// Stretches the picture to fill rect without keeping its proportions, so the caller has to choose
// a rect of suitable shape. A null picture or an empty rect draws nothing.
void CKyvGraphWnd::PrintChart(QPainter& painter, const QRect& rect, int chart)
{
    const QImage picture = GetChartPicture(chart);
    if (picture.isNull() || rect.isEmpty())
        return;
    // Saved and restored so that the smoothing hint doesn't stay on the caller's painter.
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.drawImage(rect, picture);
    painter.restore();
}

// Takes the page of item 0 on the given axis. The return value is used as the height of the block
// drawn, and PrintPage puts the next block that far down; it is 0 when the chart or axis has no
// page.
int CKyvGraphWnd::PrintPageInfo(QPainter& painter, const QRect& rect, int chart, int axis)
{
    const auto* pageChart = dynamic_cast<const CKyvGraphChart*>(GetChartAt(chart));
    CKyvPage* page = pageChart != nullptr ? pageChart->GetKyvPagePageItem(axis, 0) : nullptr;
    if (page == nullptr)
        return 0;
    return DrawPageInfo(painter, rect, PageInfoEntries(*page));
}

// Fits a rectangle of the screen's proportions into the page and uses part of what is left over
// for the page info. Returns 0 for an inactive painter, an empty page or an index without a chart,
// and 1 once the chart was handed to PrintChart.
int CKyvGraphWnd::PrintPage(QPainter& painter, int visibleChart)
{
    using namespace kyv_graph_wnd_print;
    const QPaintDevice* device = painter.device();
    if (device == nullptr || !painter.isActive())
        return 0;
    const int pageWidth = device->width();
    const int pageHeight = device->height();
    if (pageWidth <= 0 || pageHeight <= 0)
        return 0;
    const double aspect = ScreenAspect();
    const bool info = GetPrintPageInfo() != 0;
    // A page wider in proportion than the screen has room to spare at the side, any other page
    // above. At aspect 1.5 a page of 2000 by 1000 is side by side: the chart is 1500 wide and 500
    // are spare.
    const bool sideBySide = aspect < static_cast<double>(pageWidth) / pageHeight;
    QRect chartRect;
    QRect infoRect;
    if (sideBySide) {
        const double w = pageHeight * aspect;
        const double spare = pageWidth - w;
        // Of 500 spare pixels the info gets 335 and the chart starts there, leaving 165 on its
        // right; without info the chart is centred, with 250 on either side.
        const double left = info ? kInfoShare * spare : spare / 2;
        // A QRect made from two points includes both, hence the -1 on the right and bottom edges.
        chartRect = QRect(QPoint(static_cast<int>(left), 0), QPoint(static_cast<int>(left + w) - 1, pageHeight - 1));
        infoRect = QRect(0, 0, static_cast<int>(kInfoShare * spare), pageHeight);
    } else {
        // The same sums turned upright: at aspect 1.25 a page of 1000 by 2000 gives a chart 800
        // high and 1200 spare, so with info it starts at row 804.
        const double h = pageWidth / aspect;
        const double spare = pageHeight - h;
        const double top = info ? kInfoShare * spare : spare / 2;
        chartRect = QRect(QPoint(0, static_cast<int>(top)), QPoint(pageWidth - 1, static_cast<int>(top + h) - 1));
        infoRect = QRect(0, 0, pageWidth, static_cast<int>(kInfoShare * spare));
    }
    const int chart = GetVisibleIndexToChartIndex(visibleChart + 1);
    const auto* pageChart = dynamic_cast<const CKyvGraphChart*>(GetChartAt(chart));
    // Tested on the chart itself and not on pageChart, so a chart of another class still gets
    // printed, only without page info.
    if (GetChartAt(chart) == nullptr)
        return 0;
    if (info) {
        const int firstHeight = PrintPageInfo(painter, infoRect, chart, CChartAxis::AXIS_LEFT_Y);
        if (pageChart != nullptr && pageChart->GetYAxis(CChartAxis::AXIS_RIGHT_Y) != nullptr) {
            // The second block goes below the first; stacked above the chart, the chart's top
            // moves below it.
            const QRect room = sideBySide ? infoRect : QRect(0, 0, pageWidth, pageHeight);
            // Side by side the second block may use just the rest of the info column; stacked, it
            // may run on below infoRect down to the page's end.
            const QRect second = infoRect.translated(0, firstHeight).intersected(room);
            const int secondHeight = PrintPageInfo(painter, second, chart, CChartAxis::AXIS_RIGHT_Y);
            // The chart's bottom edge stays, so it gets lower in height instead of being pushed
            // off the page. The clamp stops the top from moving up: info of 900 rows over a chart
            // at 804 moves it to 900, info of 500 rows leaves it.
            if (!sideBySide)
                chartRect.setTop(std::clamp(firstHeight + secondHeight, chartRect.top(), chartRect.bottom()));
        }
    }
    PrintChart(painter, chartRect, chart);
    return 1;
}

// Copies the whole client area from the memory bitmap, whichever chart is selected.
void CKyvGraphWnd::CopyToClipboard()
{
    const CTBitmap* bitmap = GetMemDC().GetBitmap();
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (bitmap == nullptr || bitmap->isNull() || clipboard == nullptr)
        return;
    RECT client{};
    GetClientRect(client);
    const QImage picture = bitmap->copy(0, 0, client.right - client.left, client.bottom - client.top);
    if (picture.isNull())
        return;
    // Cleared only once there is a picture, so a failed copy leaves the clipboard's former content
    // in place.
    clipboard->clear();
    clipboard->setImage(picture);
}

// Every format starts from the same GetChartPicture image, and the number only picks the writer.
// The result is the writer's own, or 0 when there is no picture or the number has no writer.
int CKyvGraphWnd::ExportImageToFormat(const std::wstring& path, int format, int chart)
{
    using namespace kyv_graph_wnd_print;
    const QImage picture = GetChartPicture(chart);
    if (picture.isNull())
        return 0;
    const std::filesystem::path target = platform::FromStoredPath(path);
    switch (format) {
    case 1:
        return CExportImage::WriteRAWFile(target, GreyIndexed(picture));
    case 2:
        return CExportImage::WritePCXFile(target, picture);
    case 4:
        return CExportImage::WriteEPSFile(target, picture, true);
    case 5:
        return CExportImage::WriteDIB(target, picture);
    case 6:
        return CExportImage::WriteTIFFFile(target, picture);
    case 7:
    case 8:
    case 9: {
        // These three formats share one exporter object and one call; the number is passed on to
        // tell them apart.
        CExportImage exporter;
        exporter.m_pOwner = this;
        return exporter.Export(format, picture, target);
    }
    case 11:
        return CExportImage::WriteSunRasterFile(target, picture);
    default:
        return 0;   // 3 and 10 write nothing here; the ASCII listing has its own call
    }
}
