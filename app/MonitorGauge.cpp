/*
 * Turns a value and its scale into a painted arc, straight scale or text read-out, and builds the
 * number and prefix texts that go with them. The setters store state and ask for a repaint;
 * paintEvent then picks the painting routine by the style's shape. Positions are worked out afresh
 * from the widget's size: Centre and Radii feed ArcPoint, LinearTrack feeds the straight scales,
 * and Fraction places the value between the ends. The free functions keep no state. The ends and
 * the value must be given in the same prefix, since the widget does not convert between them.
 */
#include "app/MonitorGauge.h"

#include <algorithm>
#include <array>
#include <cmath>

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include "platform/Format.h"

namespace App {

namespace {

struct SPrefix {
    double dFrom;     // the smallest magnitude that takes the prefix
    // The value is divided by this. Each threshold is half its factor, so 500 becomes 0.5 k while
    // 499 stays 499 without a prefix.
    double dFactor;
    wchar_t cPrefix;
};

// Engineering form takes the first row whose threshold the magnitude reaches.
constexpr std::array<SPrefix, 17> kPrefixes{{
    {5e23, 1e24, L'Y'},  {5e20, 1e21, L'Z'},  {5e17, 1e18, L'E'},  {5e14, 1e15, L'P'},
    {5e11, 1e12, L'T'},  {5e8, 1e9, L'G'},    {5e5, 1e6, L'M'},    {500.0, 1e3, L'k'},
    {0.5, 1.0, L' '},    {5e-4, 1e-3, L'm'},  {5e-7, 1e-6, L'u'},  {5e-10, 1e-9, L'n'},
    {5e-13, 1e-12, L'p'}, {5e-16, 1e-15, L'f'}, {5e-19, 1e-18, L'a'}, {5e-22, 1e-21, L'z'},
    {5e-25, 1e-24, L'y'},
}};

// Radians in one degree; the styles hold degrees, std::cos and std::sin take radians.
constexpr double kDegrees = 3.14159265358979323846 / 180.0;
const QColor kFace(48, 48, 52);
const QColor kScaleColour(230, 230, 230);
const QColor kNeedleColour(230, 60, 40);

// Drops the zeros at the end of a decimal fraction, and then the point if nothing follows it:
// "1.50" gives "1.5" and "2.00" gives "2".
std::wstring TrimZeros(std::wstring text)
{
    // Without a point the zeros at the end count, so "100" must stay as it is.
    if (text.find(L'.') == std::wstring::npos)
        return text;
    while (!text.empty() && text.back() == L'0')
        text.pop_back();
    if (!text.empty() && text.back() == L'.')
        text.pop_back();
    return text;
}

}  // namespace

// The sign survives because only the magnitude is compared: -0.002 reaches the 5e-4 row and gives
// -2 with 'm'.
SEngValue ToEngineering(double dValue)
{
    const double dMagnitude = std::fabs(dValue);
    for (const SPrefix& prefix : kPrefixes) {
        if (dMagnitude >= prefix.dFrom)
            return {dValue / prefix.dFactor, prefix.cPrefix};
    }
    // Zero, NaN and magnitudes below 5e-25 reach no row and come back unscaled.
    return {dValue, L' '};
}

// One end chooses the prefix and the other is divided by the same factor, so both can stand on one
// scale: 0 to 2000 gives 0 to 2 with 'k', and -0.25 to 0.002 gives -250 to 2 with 'm'.
SScaleRange ScaleRangeOf(double dMinimum, double dMaximum)
{
    double dLow = dMinimum;
    double dHigh = dMaximum;
    // A range without width would leave Fraction nothing to divide by; 3 to 3 becomes 2.5 to 3.5.
    if (dLow == dHigh) {
        dLow -= 0.5;
        dHigh += 0.5;
    }
    if (dHigh > dLow) {
        const SEngValue eng = ToEngineering(dHigh);
        return {dLow / PrefixFactor(eng.cPrefix), eng.dValue, eng.cPrefix};
    }
    // A falling range keeps its direction: 2000 down to 0 gives 2 down to 0 with 'k'.
    const SEngValue eng = ToEngineering(dLow);
    return {eng.dValue, dHigh / PrefixFactor(eng.cPrefix), eng.cPrefix};
}

double PrefixFactor(wchar_t cPrefix)
{
    for (const SPrefix& prefix : kPrefixes) {
        if (prefix.cPrefix == cPrefix)
            return prefix.dFactor;
    }
    return 1.0;
}

std::wstring UnitLabel(wchar_t cPrefix, const std::wstring& strUnit)
{
    // The blank that stands for no prefix is kept, so the label for volts is " V" without a prefix
    // and "kV" with one.
    std::wstring strLabel(1, cPrefix);
    strLabel += strUnit.empty() ? std::wstring(L"Unit") : strUnit;
    return strLabel;
}

namespace {

// A value in the general form of nDigits significant digits, from its "%.<nDigits-1>e" text:
// trailing zeros dropped, the exponent form "E+dd" from exponent nDigits up or below -5.
std::wstring GeneralForm(const std::wstring& strE, int nDigits)
{
    const size_t nE = strE.find(L'e');
    // Text without an exponent has nothing to rearrange and is passed back unchanged.
    if (nE == std::wstring::npos)
        return strE;
    const bool bNegative = strE[0] == L'-';
    // The sign is set aside here and put back at the end, so that the digits can be cut by
    // position.
    const std::wstring strMantissa = strE.substr(bNegative ? 1 : 0, nE - (bNegative ? 1 : 0));
    // The exponent is read from the rounded text, not from the value. With three digits 999.7
    // prints as "1.00e+03" and so takes the exponent form, "1E+03".
    const int nExponent = std::stoi(strE.substr(nE + 1));
    std::wstring strDigits;
    for (wchar_t c : strMantissa) {
        if (c != L'.')
            strDigits += c;
    }
    std::wstring strText;
    // The upper limit also keeps the cuts below in range: with an exponent under nDigits there are
    // at least nExponent + 1 digits to take.
    if (nExponent >= nDigits || nExponent < -5) {
        strText = TrimZeros(strMantissa) + platform::Format(L"E%c%02d", nExponent < 0 ? L'-' : L'+', std::abs(nExponent));
    } else if (nExponent >= 0) {
        // The point is added even when no digits follow it, because TrimZeros leaves text without
        // a point alone and otherwise strips zeros only down to the point: "2.50e+02" becomes
        // "250." and then "250".
        strText = strDigits.substr(0, static_cast<size_t>(nExponent) + 1) + L"." +
                  strDigits.substr(static_cast<size_t>(nExponent) + 1);
        strText = TrimZeros(strText);
    } else {
        // An exponent of -n needs n - 1 zeros after the point: "1.20e-02" becomes "0." + "0" +
        // "120", trimmed to "0.012".
        strText = TrimZeros(L"0." + std::wstring(static_cast<size_t>(-nExponent - 1), L'0') + strDigits);
    }
    return bNegative ? L"-" + strText : strText;
}

}  // namespace

std::wstring FormatG3(double dValue)
{
    // Infinity and NaN have no mantissa or exponent to take apart.
    if (!std::isfinite(dValue))
        return platform::Format(L"%g", dValue);
    // Negative zero compares equal too, so it never shows as "-0".
    if (dValue == 0.0)
        return L"0";
    // "-d.dde+xxx": the three significant digits and the exponent after rounding.
    return GeneralForm(platform::Format(L"%.2e", dValue), 3);
}

std::wstring FormatPlain(double dValue)
{
    if (std::isnan(dValue))
        return L"NaN";
    if (std::isinf(dValue))
        return dValue > 0 ? L"Infinity" : L"-Infinity";
    if (dValue == 0.0)
        return L"0";
    // Fourteen decimals and the leading digit make 15 significant digits, few enough to hide
    // binary residue: 0.1 + 0.2 prints as "0.3".
    return GeneralForm(platform::Format(L"%.14e", dValue), 15);
}

std::wstring FormatF2(double dValue)
{
    return platform::Format(L"%.2f", dValue);
}

std::wstring FormatDigital8F3(double dValue)
{
    // The width is a minimum: 1.5 gets three blanks in front, while 12345.678 takes nine
    // characters and is not cut.
    return platform::Format(L"%8.3f", dValue);
}

std::wstring FormatF6(double dValue)
{
    return platform::Format(L"%.6f", dValue);
}

// Angles grow clockwise because the widget's y axis points down: -180 is nine o'clock, -90 twelve
// and 0 three. The half scale therefore runs from the left over the top to the right.
CMonitorGauge::SStyle CMonitorGauge::StyleOf(ELook eLook)
{
    switch (eLook) {
    case ELook::CircularHalf:
        return {EShape::Circular, -180.0, 0.0, 0.0, 0.0};
    case ELook::CircularQuarterLeft:
        return {EShape::Circular, -180.0, -90.0, 0.0, 0.0};
    case ELook::CircularQuarterRight:
        return {EShape::Circular, -90.0, 0.0, 0.0, 0.0};
    case ELook::CircularThreeFourth:
        return {EShape::Circular, -225.0, 45.0, 0.0, 0.0};
    case ELook::CircularWide:
        // Radii above zero select the elliptical layout. They are sizes for a 320 by 266 widget,
        // which Centre and Radii scale to the real one.
        return {EShape::Circular, -115.0, -65.0, 250.0, 175.0};
    case ELook::LinearHorizontal:
        return {EShape::LinearHorizontal};
    case ELook::LinearVertical:
        return {EShape::LinearVertical};
    case ELook::Digital:
        return {EShape::Digital};
    case ELook::CircularFull:
        break;
    }
    // The full look, and any value outside the enumeration, gets a 300 degree arc whose 60 degree
    // gap is centred at the bottom.
    return {EShape::Circular, -240.0, 60.0, 0.0, 0.0};
}

CMonitorGauge::CMonitorGauge(QWidget* pParent) : QWidget(pParent)
{
    m_digitalFont = QFont(QStringLiteral("Consolas"), 30, QFont::Bold);
    // Nothing fills the background in paintEvent, so what lies behind the widget shows around the
    // face.
    setAttribute(Qt::WA_TranslucentBackground);
}

void CMonitorGauge::SetStyle(const SStyle& style)
{
    m_style = style;
    update();
}

void CMonitorGauge::SetScale(double dMinimum, double dMaximum)
{
    m_dMinimum = dMinimum;
    m_dMaximum = dMaximum;
    // update() only schedules a paint, so several setters called in a row normally end in one
    // repaint.
    update();
}

void CMonitorGauge::SetScaleValue(double dValue)
{
    m_dValue = dValue;
    update();
}

void CMonitorGauge::SetDigitalText(const std::wstring& strText)
{
    m_strDigital = QString::fromStdWString(strText);
    update();
}

void CMonitorGauge::SetDigitalFont(const QFont& font, const QColor& colour)
{
    m_digitalFont = font;
    m_digitalColour = colour;
    update();
}

// Works for a falling scale too, as both differences change sign: 2 on a scale from 10 to 0 gives
// -8 / -10 = 0.8.
double CMonitorGauge::Fraction() const
{
    const double dSpan = m_dMaximum - m_dMinimum;
    // The negated comparison also catches a NaN span. A value that is not finite rests at the
    // start, since std::clamp would let NaN through to the coordinates.
    if (!(std::fabs(dSpan) > 0.0) || !std::isfinite(m_dValue))
        return 0.0;
    return std::clamp((m_dValue - m_dMinimum) / dSpan, 0.0, 1.0);
}

QPointF CMonitorGauge::Centre() const
{
    if (m_style.dRadiusX > 0.0) {
        const double dScale = std::min(width() / 320.0, height() / 266.0);
        // Puts the top of the ellipse 30 scaled pixels below the upper edge. At 320 by 266 a
        // vertical radius of 175 gives a centre at y = 205.
        return {width() / 2.0, 30.0 * dScale + m_style.dRadiusY * dScale};
    }
    return {width() / 2.0, height() / 2.0};
}

std::pair<double, double> CMonitorGauge::Radii() const
{
    if (m_style.dRadiusX > 0.0) {
        // This must be the same scale as in Centre, or the arc would drift away from its place
        // when the widget is resized.
        const double dScale = std::min(width() / 320.0, height() / 266.0);
        return {m_style.dRadiusX * dScale * 0.6, m_style.dRadiusY * dScale};
    }
    // The 8 pixels leave room for the band, which reaches 1.04 radii; the floor of 10 keeps the
    // radius positive in a tiny widget.
    const double dRadius = std::max(10.0, std::min(width(), height()) / 2.0 - 8.0);
    return {dRadius, dRadius};
}

// The fraction is not clamped: PaintCircular asks for points a little outside 0 to 1 to extend the
// face beyond the end ticks.
QPointF CMonitorGauge::ArcPoint(double dFraction, double dRadiusScale) const
{
    const double dAngle =
        (m_style.dStartAngle + dFraction * (m_style.dEndAngle - m_style.dStartAngle)) * kDegrees;
    const auto [dRx, dRy] = Radii();
    const QPointF centre = Centre();
    return {centre.x() + dRx * dRadiusScale * std::cos(dAngle), centre.y() + dRy * dRadiusScale * std::sin(dAngle)};
}

// The track is 8 pixels thick and centred, with 24 pixels free at both ends for the face and the
// outer labels. It never gets shorter than 10 pixels.
QRectF CMonitorGauge::LinearTrack() const
{
    if (m_style.eShape == EShape::LinearVertical)
        return {width() / 2.0 - 4.0, 24.0, 8.0, std::max(10.0, height() - 48.0)};
    return {24.0, height() / 2.0 - 4.0, std::max(10.0, width() - 48.0), 8.0};
}

QPointF CMonitorGauge::NeedlePoint() const
{
    switch (m_style.eShape) {
    case EShape::Circular:
        // The tip ends between the tick texts at 0.72 and the ticks, which start at 0.86.
        return ArcPoint(Fraction(), 0.78);
    case EShape::LinearHorizontal: {
        const QRectF track = LinearTrack();
        return {track.left() + Fraction() * track.width(), track.center().y()};
    }
    case EShape::LinearVertical: {
        const QRectF track = LinearTrack();
        // Counted up from the bottom because y grows downwards, so the scale's start is at the
        // lower end.
        return {track.center().x(), track.bottom() - Fraction() * track.height()};
    }
    case EShape::Digital:
        break;
    }
    return {width() / 2.0, height() / 2.0};
}

void CMonitorGauge::paintEvent(QPaintEvent* /*pEvent*/)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    switch (m_style.eShape) {
    case EShape::Circular:
        PaintCircular(painter);
        break;
    case EShape::LinearHorizontal:
    case EShape::LinearVertical:
        PaintLinear(painter);
        break;
    case EShape::Digital:
        PaintDigital(painter);
        break;
    }
}

void CMonitorGauge::PaintCircular(QPainter& painter) const
{
    const QPointF centre = Centre();
    // The face: the arc's band, wide enough for the tick texts.
    QPainterPath band;
    constexpr int kSteps = 64;
    // A little beyond both ends, so that the end ticks' texts sit on the face.
    constexpr double kPad = 0.04;
    // Maps step 0 to -0.04 and step 64 to 1.04. On the 300 degree arc this adds 12 degrees at each
    // end, so the ends of the band still do not meet.
    const auto at = [](int i) { return -kPad + (1.0 + 2.0 * kPad) * i / kSteps; };
    for (int i = 0; i <= kSteps; ++i) {
        const QPointF point = ArcPoint(at(i), 1.04);
        i == 0 ? band.moveTo(point) : band.lineTo(point);
    }
    // The outer edge was traced forwards; the inner edge goes backwards so that the outline does
    // not cross itself.
    for (int i = kSteps; i >= 0; --i)
        band.lineTo(ArcPoint(at(i), 0.55));
    band.closeSubpath();
    painter.setPen(QPen(QColor(90, 90, 96), 2.0));
    painter.setBrush(kFace);
    painter.drawPath(band);

    painter.setPen(QPen(kScaleColour, 2.0));
    QFont tickFont(QStringLiteral("Tahoma"), 7);
    painter.setFont(tickFont);
    // Five gaps between six major ticks, each split into five by four minor ones, make 25
    // intervals and 26 ticks. Every fifth index is a major tick.
    const int nIntervals = (kMajorTicks - 1) * (kMinorTicks + 1);
    for (int i = 0; i <= nIntervals; ++i) {
        const double dFraction = static_cast<double>(i) / nIntervals;
        const bool bMajor = i % (kMinorTicks + 1) == 0;
        painter.drawLine(ArcPoint(dFraction, bMajor ? 0.86 : 0.92), ArcPoint(dFraction, 0.98));
        if (!bMajor)
            continue;
        const double dTick = m_dMinimum + dFraction * (m_dMaximum - m_dMinimum);
        const QString strTick = QString::fromStdWString(m_pFormat(dTick));
        const QPointF at = ArcPoint(dFraction, 0.72);
        const QRectF box(at.x() - 24.0, at.y() - 7.0, 48.0, 14.0);
        painter.drawText(box, Qt::AlignCenter, strTick);
    }
    // The needle from the hub to the scale value.
    painter.setPen(QPen(kNeedleColour, 3.0, Qt::SolidLine, Qt::RoundCap));
    // An elliptical scale shows only a band far from its centre, so its needle starts at the
    // band's inner edge and gets no hub disc.
    const QPointF hub = m_style.dRadiusX > 0.0 ? ArcPoint(Fraction(), 0.55) : centre;
    painter.drawLine(hub, NeedlePoint());
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(200, 200, 200));
    if (m_style.dRadiusX <= 0.0)
        painter.drawEllipse(centre, 6.0, 6.0);
}

void CMonitorGauge::PaintLinear(QPainter& painter) const
{
    const bool bVertical = m_style.eShape == EShape::LinearVertical;
    const QRectF track = LinearTrack();
    painter.setPen(QPen(QColor(90, 90, 96), 2.0));
    painter.setBrush(kFace);
    // The face is wide across the track to hold the ticks and labels, and extends 14 pixels past
    // each end.
    painter.drawRoundedRect(bVertical ? track.adjusted(-40.0, -14.0, 40.0, 14.0) : track.adjusted(-14.0, -40.0, 14.0, 40.0),
                            6.0, 6.0);
    painter.setBrush(QColor(120, 120, 128));
    painter.drawRect(track);

    painter.setPen(QPen(kScaleColour, 1.5));
    painter.setFont(QFont(QStringLiteral("Tahoma"), 7));
    const int nIntervals = (kMajorTicks - 1) * (kMinorTicks + 1);
    for (int i = 0; i <= nIntervals; ++i) {
        const double dFraction = static_cast<double>(i) / nIntervals;
        const bool bMajor = i % (kMinorTicks + 1) == 0;
        const double dLength = bMajor ? 10.0 : 5.0;
        const double dTick = m_dMinimum + dFraction * (m_dMaximum - m_dMinimum);
        const QString strTick = QString::fromStdWString(m_pFormat(dTick));
        // Ticks and labels stand right of a vertical track and above a horizontal one; the marker
        // takes the opposite side, so they never overlap.
        if (bVertical) {
            const double dY = track.bottom() - dFraction * track.height();
            painter.drawLine(QPointF(track.right() + 2.0, dY), QPointF(track.right() + 2.0 + dLength, dY));
            if (bMajor)
                painter.drawText(QRectF(track.right() + 14.0, dY - 7.0, 36.0, 14.0), Qt::AlignLeft | Qt::AlignVCenter,
                                 strTick);
        } else {
            const double dX = track.left() + dFraction * track.width();
            painter.drawLine(QPointF(dX, track.top() - 2.0), QPointF(dX, track.top() - 2.0 - dLength));
            if (bMajor)
                painter.drawText(QRectF(dX - 24.0, track.top() - 30.0, 48.0, 14.0), Qt::AlignCenter, strTick);
        }
    }
    // The marker: a triangle pointing at the value.
    const QPointF at = NeedlePoint();
    QPainterPath marker;
    if (bVertical) {
        // The apex is 6 pixels from the track's middle line, which leaves 2 pixels between it and
        // the track's edge.
        marker.moveTo(at.x() - 6.0, at.y());
        marker.lineTo(at.x() - 18.0, at.y() - 7.0);
        marker.lineTo(at.x() - 18.0, at.y() + 7.0);
    } else {
        marker.moveTo(at.x(), at.y() + 6.0);
        marker.lineTo(at.x() - 7.0, at.y() + 18.0);
        marker.lineTo(at.x() + 7.0, at.y() + 18.0);
    }
    marker.closeSubpath();
    painter.setPen(Qt::NoPen);
    painter.setBrush(kNeedleColour);
    painter.drawPath(marker);
}

void CMonitorGauge::PaintDigital(QPainter& painter) const
{
    const QRectF face = QRectF(rect()).adjusted(6.0, height() * 0.25, -6.0, -height() * 0.25);
    painter.setPen(QPen(QColor(90, 90, 96), 2.0));
    painter.setBrush(QColor(20, 20, 20));
    painter.drawRoundedRect(face, 8.0, 8.0);
    // A text longer than the face takes a smaller font rather than being cut at both edges.
    QFont font = m_digitalFont;
    const QRectF inside = face.adjusted(6.0, 0.0, -6.0, 0.0);
    const double dWidth = QFontMetricsF(font).horizontalAdvance(m_strDigital);
    if (dWidth > inside.width() && dWidth > 0.0) {
        // A text twice as wide as the space halves the font, 30 points to 15, but not below 4.
        const double dShrink = inside.width() / dWidth;
        // Qt reports -1 for the size a font was not given in, so a font set in pixels has to be
        // scaled by its pixel size.
        if (font.pointSizeF() > 0.0)
            font.setPointSizeF(std::max(4.0, font.pointSizeF() * dShrink));
        else if (font.pixelSize() > 0)
            font.setPixelSize(std::max(4, static_cast<int>(font.pixelSize() * dShrink)));
    }
    painter.setFont(font);
    painter.setPen(m_digitalColour);
    painter.drawText(inside, Qt::AlignCenter, m_strDigital);
}

}  // namespace App
