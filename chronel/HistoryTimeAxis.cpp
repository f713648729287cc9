/*
 * Draws the tick marks and time texts of a linear X axis; other axes, logarithmic ranges and null
 * arguments go to the base class. A drawing done here first clears the lists of last ticks, texts
 * and text rectangles and then refills them, so they describe the latest one.
 */
#include "chronel/HistoryTimeAxis.h"

#include <climits>
#include <algorithm>
#include <cmath>

#include <QPainter>

#include "kurvix/engine/ChartDraw.h"
#include "kurvix/engine/Kurvix.h"

const wchar_t* const CHistoryTimeAxis::s_className = L"CHistoryTimeAxis";

void CHistoryTimeAxis::DrawAxisDivision(NChart::HDC* dc, const RECT* strip, const NChart::SRange* range,
                                        int logarithmic)
{
    if (dc == nullptr || strip == nullptr || range == nullptr || logarithmic || GetAxisType() != NChart::CHART_AXIS_X) {
        CChartAxis::DrawAxisDivision(dc, strip, range, logarithmic);
        return;
    }
    m_lastTicks.clear();
    m_lastTickTexts.clear();
    m_lastTextRects.clear();
    const int pixels = strip->right - strip->left;
    m_lastTicks = NChart::_GetDivisionTicks(*range, 0, pixels, NChart::X_LABEL_PITCH);
    const NChart::SRange drawn = NChart::_DrawableRange(*range);
    const NChart::STickScale scale = NChart::_GetTickScale(drawn.max - drawn.min, pixels, NChart::X_LABEL_PITCH);
    const double offset = NChart::_GetTickOffset(drawn, scale.step);
    const LOGFONTW font = NChart::SystemMessageFont();
    const int textHeight = NChart::TextHeight(font);
    dc->save();
    dc->setPen(QPen(Qt::black, 1));
    dc->setFont(NChart::ToQFont(font));
    // A text may reach into the graph's margin on the right, no further.
    const int rightEdge = strip->right + NChart::GRAPH_INSET;
    // Far left of the strip, so the first text is not held back, yet adding kTextGap to it cannot
    // overflow.
    int lastTextEnd = INT_MIN / 2;
    for (const double tick : m_lastTicks) {
        NChart::PointF pt{tick, tick};
        NChart::_ValueToWindow(pt, *strip, *range, 0, *range, 0);
        const std::wstring text = TickText(tick, offset, scale, 0);
        m_lastTickTexts.push_back(text);
        const int x = int(std::lround(pt.x));
        dc->drawLine(x, strip->top, x, strip->top + NChart::TICK_LENGTH);
        const int width = NChart::TextWidth(font, text);
        // Centred on the tick unless that passes rightEdge: with width 80, rightEdge 500 and x
        // 480, min(440, 420) puts the text at 420.
        const int left = std::min(x - width / 2, rightEdge - width);
        if (left < lastTextEnd + kTextGap)
            continue;
        dc->drawText(QRect(left, strip->top + NChart::TICK_LENGTH, width, textHeight), Qt::AlignCenter,
                     NChart::ToQString(text));
        // Holds drawn texts only, while m_lastTickTexts has one entry per tick, so the indexes of
        // the two lists differ after a skipped text.
        m_lastTextRects.push_back(
            RECT{left, strip->top + NChart::TICK_LENGTH, left + width, strip->top + NChart::TICK_LENGTH + textHeight});
        lastTextEnd = left + width;
    }
    dc->restore();
}
