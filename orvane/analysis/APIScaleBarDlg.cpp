/*
 * Works out the voltage that belonged to each scan line of a sweep and draws these voltages as a
 * labelled vertical scale. CalculateAPIVoltAry takes the sweep settings from an image page, has
 * APIVoltagesOfSweep compute the values, then brings them to a readable unit and derives the bar's
 * width. SetVoltages and CalculateAPIScaleRect hand the widget its values and the pixel rows of
 * the first and last line, in either order. Painting then builds title and labels afresh from that
 * stored state, and without values or with zero length no labels appear.
 */
#include "orvane/analysis/APIScaleBarDlg.h"

#include <algorithm>
#include <cmath>

#include <QFontMetrics>
#include <QPainter>

#include "platform/Format.h"
#include "qmvfileformat/ImagePage.h"
#include "qmvfileformat/PageInfoRecords.h"
#include "qmvfileformat/Utility.h"

// Gives one voltage per averaged group of lines. Each step of nLineAverage halves the count: 256
// lines with 2 give 64 values, and at least one is always returned. Mode 1 runs from A to B, mode
// 2 from B to A and back, mode 3 from A to B and back, any other mode from B to A.
std::vector<float> APIVoltagesOfSweep(const tagSAPIInfoFixed& info, int pixelLines)
{
    const int k = std::clamp(info.nLineAverage, 0, 30);
    const int n = std::max(1, pixelLines >> k);
    const bool twoWay = info.nSweepMode == 2 || info.nSweepMode == 3;
    // Counts the intervals of one pass, so both end voltages are reached exactly. For 64 values in
    // mode 2 it is 31: value 31 is A, value 32 starts again at A and value 63 is back at B. With
    // no interval the step is 0.
    const int m = twoWay ? n / 2 - 1 : n - 1;
    const double a = info.fSweepA;
    const double b = info.fSweepB;
    const double step = m > 0 ? (a - b) / m : 0.0;
    // A gain of 0 counts as 1, which keeps the division below defined.
    const double gain = info.fGain != 0.0f ? info.fGain : 1.0;
    std::vector<float> values(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        double v = 0.0;
        const bool first = i < n / 2;
        switch (info.nSweepMode) {
        case 1: v = a - i * step; break;
        case 2: v = first ? b + i * step : a - (i - n / 2) * step; break;
        case 3: v = first ? a - i * step : b + (i - n / 2) * step; break;
        default: v = b + i * step; break;
        }
        values[static_cast<size_t>(i)] = static_cast<float>((v - info.fOffset) / gain);
    }
    return values;
}

// Returns false and leaves voltages untouched if the page is no image page, has no sweep record or
// has its voltage scale switched off.
bool CalculateAPIVoltAry(const CKyvPage& page, SAPIVoltages& voltages)
{
    const auto* image = dynamic_cast<const CImageDataPage*>(&page);
    if (image == nullptr || image->m_pAPIInfo == nullptr || image->m_pAPIInfo->nNoVoltageScale != 0)
        return false;
    const tagSAPIInfo& info = *image->m_pAPIInfo;
    tagRECT_SIZE rect{};
    page.GetPageRect(rect);
    std::vector<float> values = APIVoltagesOfSweep(info, image->GetScanDirection() == 0 ? rect.height : rect.width);
    const bool twoWay = info.nSweepMode == 2 || info.nSweepMode == 3;
    // A two-way sweep ends where it began, so its span is taken up to the turning point: index 31
    // of 64 values. For a single value the index is 0.
    const size_t last = twoWay ? std::max<size_t>(1, values.size() / 2) - 1 : values.size() - 1;
    const float span = std::fabs(values[last] - values[0]);
    float factor = 1.0f;
    std::wstring unit = info.strUnit;
    CUtility().LinePhysInc(span, 256, 20, &factor, info.strUnit, unit);
    if (factor == 0.0f || !std::isfinite(factor))
        factor = 1.0f;
    size_t longest = 0;
    for (float& value : values) {
        value /= factor;
        longest = std::max(longest, platform::Format(L"%.2f", value).size());
    }
    voltages.values = std::move(values);
    voltages.unit = unit;
    // The width follows from the longest label: six characters, as in -10.00, give 8 * 6 + 37 = 85
    // pixels.
    voltages.barWidth = 8 * static_cast<int>(longest) + 37;
    return true;
}

std::wstring APIDacName(const tagSAPIInfoFixed& info)
{
    // The first number picks the converter, the second its output.
    if ((info.nDacSelect1 != 1 && info.nDacSelect1 != 2) || (info.nDacSelect2 != 0 && info.nDacSelect2 != 1))
        return L"NO CONNECTION";
    // Selections 1 and 0 give DAC 1A, 2 and 1 give DAC 2B.
    return platform::Format(L"DAC %d%c", info.nDacSelect1, info.nDacSelect2 == 0 ? L'A' : L'B');
}

CAPIScaleBarDlg::CAPIScaleBarDlg(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("APIScaleBar"));
    setMinimumWidth(40);
    setMinimumHeight(60);
}

void CAPIScaleBarDlg::SetVoltages(const SAPIVoltages& voltages, const std::wstring& dacName)
{
    m_voltages = voltages;
    m_strDac = dacName;
    // The title runs rotated beside the labels.
    const QFontMetrics metrics(font());
    setFixedWidth(std::max(voltages.barWidth, 40) + metrics.height());
    update();
}

void CAPIScaleBarDlg::CalculateAPIScaleRect(int firstLineY, int lastLineY)
{
    m_nFirstY = firstLineY;
    m_nLastY = lastLineY;
    update();
}

std::wstring CAPIScaleBarDlg::Title() const
{
    return platform::Format(L"API %s Output [ %s ]", m_strDac.c_str(), m_voltages.unit.c_str());
}

std::vector<std::pair<int, std::wstring>> CAPIScaleBarDlg::Labels() const
{
    std::vector<std::pair<int, std::wstring>> labels;
    const int n = static_cast<int>(m_voltages.values.size());
    const int length = std::abs(m_nLastY - m_nFirstY);
    if (n == 0 || length == 0)
        return labels;
    // Every step-th line, the step a power of ten with at least kLabelSpacing pixels between.
    const double perLine = static_cast<double>(length) / n;
    int step = 1;
    // With 64 values over 256 pixels a line takes 4 pixels, so steps of 1, 10 and 100 leave 4, 40
    // and 400 between labels. Once the step reaches the count, only the first value is labelled.
    while (step < n && step * perLine < kLabelSpacing)
        step *= 10;
    for (int i = 0; i < n; i += step) {
        // The half places a label at the middle of its line. The signed difference below lets the
        // scale run upwards when the last line lies above the first.
        const double t = (i + 0.5) / n;
        const int y = m_nFirstY + static_cast<int>(std::lround(t * (m_nLastY - m_nFirstY)));
        labels.emplace_back(y, platform::Format(L"%.2f", m_voltages.values[static_cast<size_t>(i)]));
    }
    return labels;
}

void CAPIScaleBarDlg::DrawScales(QPainter& painter, const QRect& bar) const
{
    painter.save();
    painter.fillRect(bar, QColor::fromRgb(kBackground));
    painter.setPen(Qt::black);
    const QFontMetrics metrics(painter.font());
    // Title band on the left, read from bottom to top; the space measured with the empty form.
    const int band = metrics.height() + 4;
    // The inner save and restore confine the shift and rotation to the title; the axis and labels
    // need the plain coordinates.
    painter.save();
    painter.translate(bar.left() + band - 4, bar.center().y());
    painter.rotate(-90);
    const QString title = QString::fromStdWString(Title());
    const int room = std::max(metrics.horizontalAdvance(QStringLiteral("API DAC [    ] Output")), metrics.horizontalAdvance(title));
    painter.drawText(-room / 2, 0, title);
    painter.restore();
    const int axis = bar.right() - 6;
    painter.drawLine(axis, bar.top() + m_nFirstY, axis, bar.top() + m_nLastY);
    for (const auto& [y, text] : Labels()) {
        painter.drawLine(axis - 4, bar.top() + y, axis + 4, bar.top() + y);
        const QString label = QString::fromStdWString(text);
        // Labels end 6 pixels left of the axis, and half the ascent lowers the baseline so that
        // the digits sit level with their tick.
        painter.drawText(axis - 6 - metrics.horizontalAdvance(label), bar.top() + y + metrics.ascent() / 2, label);
    }
    painter.restore();
}

void CAPIScaleBarDlg::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    DrawScales(painter, rect());
}
