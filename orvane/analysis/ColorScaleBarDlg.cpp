/*
 * Draws a vertical bar of the image's colours with tick labels beside it and a title above.
 * SetScale replaces the whole scale at once and asks for a repaint; paintEvent then splits the
 * widget into a title band and a bar area and hands both to PrintColorScale, which works on
 * whatever painter it is given. There each pixel row is turned into a fraction of the range and
 * coloured through ColorAt, while Ticks returns its labels with fractions on the same 0 to 1
 * scale, so ticks and colours line up.
 */
#include "orvane/analysis/ColorScaleBarDlg.h"

#include <algorithm>
#include <cmath>

#include <QFont>
#include <QFontMetrics>
#include <QPainter>

#include "fotrix/ImageDisplayProcessor.h"
#include "orvane/foundation/SysColors.h"
#include "platform/Format.h"
#include "qmvfileformat/Utility.h"

CColorScaleBarDlg::CColorScaleBarDlg(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ColorScaleBar"));
    setFixedWidth(kWidth);
    setMinimumHeight(60);
}

void CColorScaleBarDlg::SetScale(const std::array<RGBQUAD, 256>& colors, int colorCount, const tagSContrast& contrast,
                                 float low, float high, const std::wstring& unit, COLORREF background)
{
    m_colors = colors;
    // The count never exceeds the table's 256 entries, which keeps the index in ColorAt, limited
    // to m_nColors - 1, inside the array.
    m_nColors = std::clamp(colorCount, 0, 256);
    m_contrast = contrast;
    m_fLow = low;
    m_fHigh = high;
    m_strUnit = unit;
    m_background = background;
    update();
}

std::wstring CColorScaleBarDlg::Title() const
{
    // The unit with the prefix the ticks are counted in.
    float factor = 1.0f;
    std::wstring label = m_strUnit;
    CUtility().LinePhysInc(std::fabs(m_fHigh - m_fLow), 200, 30, &factor, m_strUnit, label);
    return platform::Format(L"Z Range[  %s  ]", label.c_str());
}

QRgb CColorScaleBarDlg::ColorAt(float fraction) const
{
    // Without colours the upper bound below would be -1, under the lower bound 0, which std::clamp
    // does not allow.
    if (m_nColors <= 0)
        return qRgb(255, 255, 255);
    const int index = std::clamp(
        fotrix::CImageDisplayProcessor::MapColor(std::clamp(fraction, 0.0f, 1.0f), m_contrast, 1, m_nColors, 0), 0,
        m_nColors - 1);
    const RGBQUAD& c = m_colors[static_cast<size_t>(index)];
    return qRgb(c.rgbRed, c.rgbGreen, c.rgbBlue);
}

std::vector<std::pair<float, std::wstring>> CColorScaleBarDlg::Ticks(int columnHeight) const
{
    std::vector<std::pair<float, std::wstring>> ticks;
    const float range = m_fHigh - m_fLow;
    float factor = 1.0f;
    std::wstring label;
    const float increment = CUtility().LinePhysInc(std::fabs(range), std::max(columnHeight, 1), 30, &factor, m_strUnit, label);
    // A zero range would divide by zero in the fraction, and a step that is not positive would
    // never bring the loop to its end.
    if (increment <= 0.0f || !std::isfinite(increment) || range == 0.0f || factor == 0.0f)
        return ticks;
    const float lo = std::min(m_fLow, m_fHigh);
    const float hi = std::max(m_fLow, m_fHigh);
    // A step of 5e-10 with factor 1e-9 is 0.5 in the shown unit, so the labels need a decimal; a
    // step of 2 does not.
    const bool fine = increment / factor < 1.0f;
    // Starts at the first multiple of the step at or above lo: lo -0.7 with step 0.5 gives
    // ceil(-1.4) = -1, so -0.5. The thousandth of a step added to hi keeps the last tick when the
    // summed steps overshoot slightly through rounding.
    for (float v = std::ceil(lo / increment) * increment; v <= hi + increment * 1e-3f; v += increment) {
        // Measured from m_fLow and with the signed range, so a reversed scale works too: low 10,
        // high 0 and v 2 give -8 / -10 = 0.8.
        const float fraction = (v - m_fLow) / range;
        if (std::fabs(v) < increment * 1e-3f)
            v = 0.0f;   // no "-0"
        ticks.emplace_back(fraction, fine ? platform::Format(L"%.1f", v / factor) : platform::Format(L"%.0f", v / factor));
        // Also ends the loop when v is so large that adding the step no longer changes it as a
        // float.
        if (ticks.size() > 200)
            break;
    }
    return ticks;
}

void CColorScaleBarDlg::PrintColorScale(QPainter& painter, const QRect& barRect, const QRect& titleRect) const
{
    painter.save();
    painter.fillRect(titleRect.united(barRect), QColorFromColorRef(m_background));
    QFont arial(QStringLiteral("Arial"));
    arial.setPointSize(8);
    painter.setFont(arial);
    // Inverts the 24 colour bits, so a white background gives black text.
    const QColor text = QColorFromColorRef(~m_background & 0xFFFFFF);
    painter.setPen(text);
    painter.drawText(titleRect, Qt::AlignCenter, QString::fromStdWString(Title()));
    // The column on the left half, the ticks and labels beside it.
    const QRect column(barRect.left() + 4, barRect.top(), std::max(8, barRect.width() / 3), barRect.height());
    const int h = column.height();
    for (int row = 0; row < h; ++row) {
        // Row 0 is the top and gets fraction 1; with h 101, row 25 gets 75 / 100 = 0.75. A single
        // row takes 0 instead of dividing by zero.
        const float fraction = h > 1 ? static_cast<float>(h - 1 - row) / static_cast<float>(h - 1) : 0.0f;
        painter.setPen(QColor::fromRgb(ColorAt(fraction)));
        painter.drawLine(column.left(), column.top() + row, column.right(), column.top() + row);
    }
    painter.setPen(text);
    const QFontMetrics metrics(arial);
    for (const auto& [fraction, label] : Ticks(h)) {
        // The reverse of the row formula above: QRect::bottom() is top + height - 1, so fraction 0
        // falls on the last row and 1 on the first.
        const int y = column.bottom() - static_cast<int>(std::lround(fraction * (h - 1)));
        painter.drawLine(column.right() + 1, y, column.right() + 5, y);
        painter.drawText(column.right() + 7, y + metrics.ascent() / 2, QString::fromStdWString(label));
    }
    painter.restore();
}

void CColorScaleBarDlg::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    const QFontMetrics metrics(font());
    const int band = metrics.height() + 5;
    const QRect title(0, 0, width(), band);
    PrintColorScale(painter, rect().adjusted(0, band + 4, 0, -4), title);
}
