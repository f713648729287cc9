// Printing of the analysis image view: the page information block, the image as the largest
// centred square, the colour scale beside it and the horizontal scale under it.

#include <algorithm>
#include <cmath>

#include <QPainter>

#include "fotrix/Analyze.h"
#include "fotrix/ImageDisplayProcessor.h"
#include "fotrix/Process.h"
#include "orvane/analysis/ImageMDIChildFrm.h"
#include "orvane/analysis/ImageView.h"
#include "orvane/analysis/OrqMDIFrameWnd.h"
#include "platform/Format.h"
#include "qmvfileformat/KyvPage.h"

namespace image_view_print {

using fotrix::CProcess;

// Drawn as a menu text is: "&&" stands for one "&".
QString Shown(const std::wstring& text)
{
    // Used for the labels, so "Data && Time" prints with one "&". Values bypass it, and a path
    // holding "&&" keeps both.
    QString shown = QString::fromStdWString(text);
    shown.replace(QStringLiteral("&&"), QStringLiteral("&"));
    return shown;
}

// Selects the x unit for 0 and the y unit for any other value.
std::wstring PageUnit(const CKyvPage& page, int which)
{
    std::wstring unit;
    if (which == 0)
        page.GetXUnits(unit);
    else
        page.GetYUnits(unit);
    return unit;
}

}  // namespace image_view_print

using namespace image_view_print;

// Gives label and value pairs in print order, or an empty list without a page. The labels still
// carry tabs and doubled ampersands; PrintPageInfo removes both.
std::vector<std::pair<std::wstring, std::wstring>> CImageView::PageInfoLines() const
{
    std::vector<std::pair<std::wstring, std::wstring>> lines;
    const CKyvPage* page = m_frame.GetPage();
    if (page == nullptr)
        return lines;
    std::wstring path, label, date, time, user;
    page->GetPath(path);
    page->GetLabel(label);
    page->GetDate(date);
    page->GetTime(time);
    page->GetUserText(user);
    tagRECT_SIZE rc;
    page->GetPageRect(rc);
    const int source = static_cast<int>(page->GetSource());
    // The source is checked against the table's size before it is used as an index; one outside
    // the table leaves the type empty.
    const std::wstring type = source >= 0 && source < static_cast<int>(fotrix::CAnalyze::PageTypeList.size())
                                  ? fotrix::CAnalyze::PageTypeList[static_cast<size_t>(source)]
                                  : L"";
    const std::wstring xUnit = PageUnit(*page, 0);
    const std::wstring yUnit = PageUnit(*page, 1);
    std::wstring size;
    if (source == 6) {
        // A Fourier page's sizes are reciprocal.
        const float xs = page->GetXScale() * static_cast<float>(rc.width);
        const float ys = page->GetYScale() * static_cast<float>(rc.height);
        // The size is one over scale times pixel count: a scale of 0.01 over 200 pixels makes 2
        // and prints 0.5 in "1/" units. A zero product prints 0 instead of dividing by zero.
        size = CProcess::PhysUnit(xs != 0.0f ? 1.0f / std::fabs(xs) : 0.0f, L"1/" + xUnit) + L" X " +
               CProcess::PhysUnit(ys != 0.0f ? 1.0f / std::fabs(ys) : 0.0f, L"1/" + yUnit);
    } else {
        size = CProcess::PhysUnit(std::fabs(page->GetXScale()) * static_cast<float>(rc.width), xUnit) + L" X " +
               CProcess::PhysUnit(std::fabs(page->GetYScale()) * static_cast<float>(rc.height), yUnit);
    }
    size += platform::Format(L" (%d X %d)", rc.width, rc.height);
    // The skew is the arctangent of the cross scale over the x scale, in degrees: a ratio of 0.1
    // gives 5.7. A zero x scale counts as no skew.
    const double skew = page->GetXScale() != 0.0f ? std::atan(page->GetXYscale() / page->GetXScale()) * 180.0 / 3.14159265358979323846 : 0.0;
    size += L"  Skew: " + platform::Format(L"%.1f°", skew);
    if (page->GetAngle() != 0.0f)
        size += platform::Format(L" Angle: %.1f°", static_cast<double>(page->GetAngle()));
    std::wstring conditions = CProcess::PhysUnit(page->GetBias(), L"V", -1);
    if (page->GetCurrent() != 0.0f)
        conditions += L", " + CProcess::PhysUnit(page->GetCurrent(), L"A", -1);
    conditions += L", " + CProcess::PhysUnit(page->GetPeriod(), L"s/point");
    lines.emplace_back(L"File Name:\t\t", path + L" " + label);
    lines.emplace_back(L"Data && Time:\t\t", date + L" " + time);
    lines.emplace_back(L"Page Type:\t\t", type);
    lines.emplace_back(L"Size:\t\t\t", size);
    lines.emplace_back(L"OffSet:\t\t\t", CProcess::PhysUnit(page->GetXOffset(), xUnit, -1) + L", " +
                                              CProcess::PhysUnit(page->GetYOffset(), yUnit, -1));
    lines.emplace_back(L"Imaging Conditions:\t", conditions);
    lines.emplace_back(L"User Comment:\t\t", user);
    return lines;
}

// Works in two passes: the first finds the widest label so that all values start in one column,
// the second draws the rows. PrintPage uses the returned height to move the image down.
int CImageView::PrintPageInfo(QPainter& painter, const QRect& area)
{
    QFont font(QStringLiteral("Arial"));
    // 14 points of the printed page.
    font.setPixelSize(std::max(8, area.height() * 14 / 792));
    painter.setFont(font);
    painter.setPen(Qt::black);
    const QFontMetrics metrics(font);
    int labelWidth = 0;
    const auto lines = PageInfoLines();
    for (const auto& [label, value] : lines)
        labelWidth = std::max(labelWidth, metrics.horizontalAdvance(Shown(label).trimmed()));
    int y = area.top();
    for (const auto& [label, value] : lines) {
        painter.drawText(QPoint(area.left(), y + metrics.ascent()), Shown(label).trimmed());
        const int left = area.left() + labelWidth + metrics.averageCharWidth() * 2;
        // A long path keeps its ends: the middle gives way.
        const QString shown = metrics.elidedText(QString::fromStdWString(value), Qt::ElideMiddle, area.right() - left);
        painter.drawText(QRect(left, y, area.right() - left, metrics.height()), Qt::AlignLeft | Qt::TextSingleLine, shown);
        y += metrics.lineSpacing();
    }
    // The sum of the line spacings, hence 0 when there is no page and no row was drawn.
    return y - area.top();
}

int CImageView::PrintPage(QPainter& painter, const QRect& page, BOOL pageInfo, BOOL preview)
{
    const fotrix::SPixMap* map = m_frame.GetPixMap();
    if (map == nullptr || page.isEmpty())
        return 0;
    // Margins of 2 percent at the sides and 4 at top and bottom: a page of 1000 by 1400 leaves 960
    // by 1288, starting at (20, 56).
    QRect area = page.adjusted(page.width() * 2 / 100, page.height() * 4 / 100, -page.width() * 2 / 100, -page.height() * 4 / 100);
    if (pageInfo != FALSE) {
        // The information is printed first because its height decides what is left for the image.
        // If it uses 200 units of that area, a gap of 1288 / 40 = 32 follows and the top moves
        // from 56 to 288.
        const int used = PrintPageInfo(painter, area);
        area.setTop(area.top() + used + area.height() / 40);
    }
    // A fifth of the smaller side is kept for the scales.
    const int reserve = std::min(area.width(), area.height()) / 5;
    // Both directions give up the reserve, for the colour scale at the right and the horizontal
    // scale below. With 960 by 1056 left, the reserve is 192 and the side is the smaller of 768
    // and 864; a preview shrinks 768 to 672.
    int side = std::min(area.width() - reserve, area.height() - reserve);
    if (preview != FALSE)
        side -= side / 8;
    if (side <= 0)
        return 0;
    // Centred in the width left of the reserve, so the colour scale always has its room. In the
    // preview case above the left edge is 20 + (960 - 192 - 672) / 2 = 68.
    const QRect target(area.left() + (area.width() - reserve - side) / 2, area.top(), side, side);
    const QImage& picture = m_frame.GetPicture();
    // Only the image part of the picture is taken, so whatever lies outside that rectangle is not
    // printed.
    const QRect source(map->rcImage.x, map->rcImage.y, map->rcImage.width, map->rcImage.height);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.drawImage(target, picture, source);

    // The colour scale to the right: the table from low (bottom) to high, its ends labelled.
    const auto& colours = m_frame.GetBitmapColors();
    const QRect bar(target.right() + reserve / 4, target.top(), std::max(4, reserve / 4), side);
    for (int y = 0; y < bar.height(); ++y) {
        // The top row takes entry 254 and the bottom row entry 0: in a bar 768 high, row 767 gives
        // 254 - 254. The clamp keeps the index within 0 to 254 for any height.
        const int index = std::clamp(254 - y * 255 / std::max(1, bar.height()), 0, 254);
        const RGBQUAD& c = colours[static_cast<size_t>(index)];
        painter.fillRect(QRect(bar.left(), bar.top() + y, bar.width(), 1), QColor(c.rgbRed, c.rgbGreen, c.rgbBlue));
    }
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(std::max(8, side / 30));
    painter.setFont(font);
    painter.setPen(Qt::black);
    tagSContrast contrast;
    m_frame.GetContrast(contrast, FALSE);
    CKyvPage* shown = m_frame.GetPage();
    // The contrast limits are the starting values and stay in use when there is no page or the
    // data range below cannot be had.
    double high = contrast.ZHigh;
    double low = contrast.ZLow;
    std::wstring zUnit;
    if (shown != nullptr) {
        shown->GetZUnits(zUnit);
        // Only the physical map has limits of its own; otherwise the scale spans the values.
        int32_t minimum = 0;
        int32_t maximum = 0;
        // Limits of map mode 4 are kept only if high exceeds low. Otherwise the raw extremes are
        // converted by scale and offset: a maximum of 20000 with scale 0.5 and offset 10 labels
        // the top 10010.
        if ((contrast.MapMode != 4 || !(high > low)) && fotrix::CAnalyze::IsInDataRangeLimit(shown, &minimum, &maximum) != 0) {
            high = maximum * static_cast<double>(shown->GetZScale()) + shown->GetZOffset();
            low = minimum * static_cast<double>(shown->GetZScale()) + shown->GetZOffset();
        }
    }
    const auto ScaleLabel = [&zUnit](double value) { return QString::fromStdWString(CProcess::PhysUnit(static_cast<float>(value), zUnit, -1)); };
    painter.drawText(QPoint(bar.right() + 4, bar.top() + painter.fontMetrics().ascent()), ScaleLabel(high));
    painter.drawText(QPoint(bar.right() + 4, bar.bottom()), ScaleLabel(low));
    // The horizontal scale under the image: 0 to the shown width.
    if (shown != nullptr) {
        // Uses the width of the shown data, not of the page, so a zoomed view prints its own
        // extent: 128 columns at a scale of 0.5 give 64. The sign of the scale is dropped because
        // the axis is labelled from 0 upwards.
        const double width = std::fabs(shown->GetXScale()) * map->rcData.width;
        painter.drawLine(target.bottomLeft() + QPoint(0, 6), target.bottomRight() + QPoint(0, 6));
        painter.drawText(QPoint(target.left(), target.bottom() + 8 + painter.fontMetrics().ascent()), QStringLiteral("0"));
        const QString end = QString::fromStdWString(CProcess::PhysUnit(static_cast<float>(width), PageUnit(*shown, 0)));
        // The text starts its own width left of the image's right edge, so it ends there and stays
        // clear of the colour scale's side.
        painter.drawText(QPoint(target.right() - painter.fontMetrics().horizontalAdvance(end), target.bottom() + 8 + painter.fontMetrics().ascent()), end);
    }
    return 1;
}
