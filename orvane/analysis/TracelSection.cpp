/*
 * Turns a run of floats into a polyline of pixel points inside a rectangle and paints it with its
 * axes and two labels. CreateSectionCurve copies the values, sets up one curve, then lets
 * UpdateDisplayData fix the Y range and rebuild the points before DrawGraphView paints. The stored
 * values and the view port rectangle are the shared state, so both must be set before points are
 * computed. The labels are drawn by separate calls, independent of the curve.
 */
#include "orvane/analysis/TracelSection.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include <QFontMetrics>
#include <QPainter>

#include "orvane/foundation/SysColors.h"
#include "orvane/foundation/UserDialogs.h"
#include "qmvfileformat/LoadString.h"

int CTracelSection::CreateSectionCurve(QPainter& dc, const RECT& rect, std::span<const float> values)
{
    // Leaves before anything is reset, so an empty input keeps the previous values and points.
    if (values.empty())
        return -1;
    m_Values.assign(values.begin(), values.end());
    m_CurveGroup.ReInitialize();
    ClearPenList();
    SetDisplayMode(CCurveGroup::kOverlay);
    CreateNewCurve(0);
    SetBGColor(kBackground);
    const auto count = static_cast<double>(m_Values.size());
    // X runs from 0 to the count, not to the last index: 4 values over 100 pixels lie 25 apart, at
    // 0, 25, 50 and 75 from the left edge.
    SetXRange(0.0, count);
    SetXDispRange(0.0, count);
    m_rcViewPort = rect;
    UpdateDisplayData();
    return DrawGraphView(dc, rect);
}

void CTracelSection::UpdateDisplayData()
{
    if (m_Values.empty() || GetCurveCount() == 0)
        return;
    const auto [lo, hi] = std::minmax_element(m_Values.begin(), m_Values.end());
    // Must come before the points are generated, because they are scaled by the Y range read back
    // from the curve.
    SetChangedYRange(0, static_cast<double>(*lo), static_cast<double>(*hi), TRUE);
    GenerateCoordsFromData();
}

void CTracelSection::GenerateCoordsFromData()
{
    CCurve* curve = Curve(0);
    if (curve == nullptr)
        return;
    const RECT& r = m_rcViewPort;
    double xMin = 0;
    double xMax = 0;
    GetXValueDispRange(&xMin, &xMax);
    double yMin = 0;
    double yMax = 0;
    GetYValueDispRange(0, &yMin, &yMax);
    // An empty range gets scale 0 instead of a division by zero; a flat curve then lies on the
    // bottom edge.
    const double fx = xMax != xMin ? (r.right - r.left) / (xMax - xMin) : 0.0;
    const double fy = yMax != yMin ? (r.bottom - r.top) / (yMax - yMin) : 0.0;
    std::vector<POINT> points;
    points.reserve(m_Values.size());
    for (size_t i = 0; i < m_Values.size(); ++i) {
        const double x = r.left + (static_cast<double>(i) - xMin) * fx;
        // NaN and infinity are drawn at the bottom of the range, since converting them to LONG
        // would be undefined.
        const double v = std::isfinite(m_Values[i]) ? static_cast<double>(m_Values[i]) : yMin;
        // Pixel Y grows downwards, hence the subtraction from bottom. With top 0, bottom 200 and
        // range 10 to 30, the value 15 gives 200 - 5 * 10 = 150.
        const double y = r.bottom - (v - yMin) * fy;
        points.push_back(POINT{static_cast<LONG>(std::clamp(x, static_cast<double>(r.left), static_cast<double>(r.right))),
                               static_cast<LONG>(std::clamp(y, static_cast<double>(r.top), static_cast<double>(r.bottom)))});
    }
    curve->m_Points = std::move(points);
}

const std::vector<POINT>& CTracelSection::GetPoints() const
{
    // Static, so the returned reference stays valid when there is no curve.
    static const std::vector<POINT> kNone;
    const CCurve* curve = m_CurveGroup.GetCurve(0);
    return curve != nullptr ? curve->m_Points : kNone;
}

int CTracelSection::DrawGraphView(QPainter& dc, const RECT& rect)
{
    try {
        DrawViewPort(dc, rect);
        DrawXAxis(dc, rect);
        DrawOverlayYAxis(dc, rect, -1);
        if (m_CurveGroup.m_bXAutoScale)
            SetXDispRange(m_CurveGroup.m_XAxis.m_dDataMin, m_CurveGroup.m_XAxis.m_dDataMax);
        for (int i = 0; i < GetCurveCount(); ++i)
            if (m_CurveGroup.GetCurve(i)->m_bYAutoScale)
                SetYDispRange(i, m_CurveGroup.GetCurve(i)->m_YAxis.m_dDataMin, m_CurveGroup.GetCurve(i)->m_YAxis.m_dDataMax);
        DrawOverlayGraphView(dc, rect);
        return 0;
    } catch (const std::exception&) {
        GetUserDialogs().MessageBox(nullptr, CLoadString(kDrawFailedStringId).GetResourceString(), L"", MB_OK | MB_ICONERROR);
        return -1;
    }
}

void CTracelSection::DrawHorizLabel(QPainter& dc, const RECT& rect)
{
    if (m_strHorizLabel.empty())
        return;
    const QString text = QString::fromStdWString(m_strHorizLabel);
    const QFontMetrics metrics(m_LabelFont);
    const int width = metrics.horizontalAdvance(text) + 5;
    const int height = metrics.height();
    const QRect box(rect.right - width, rect.bottom - height, width, height);
    dc.save();
    dc.fillRect(box, QColorFromColorRef(kLabelBox));
    dc.setFont(m_LabelFont);
    dc.setPen(QColorFromColorRef(m_crLabelText));
    // drawText takes the baseline, so the ascent is added to the box top; the 5 extra pixels of
    // width stay free at the right.
    dc.drawText(QPoint(box.left(), box.top() + metrics.ascent()), text);
    dc.restore();
}

void CTracelSection::DrawVertLabel(QPainter& dc, const RECT& rect)
{
    if (m_strVertLabel.empty())
        return;
    const QFontMetrics metrics(m_VertLabelFont);
    const int length = metrics.horizontalAdvance(QString::fromStdWString(m_strVertLabel)) + 5;
    const int height = metrics.height();
    // Turned by 90 degrees: the box stands as high as the text is long.
    const QRect box(rect.left, rect.top, height, length);
    dc.save();
    dc.fillRect(box, QColorFromColorRef(kLabelBox));
    dc.restore();
    // The text starts at the lower end of the box, with its baseline one ascent in from the left
    // edge.
    DrawVerticalLabel(dc, POINT{box.left() + metrics.ascent(), box.top() + length}, m_strVertLabel);
}
