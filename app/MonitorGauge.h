#pragma once
// The gauges of the monitor windows, painted by a widget of ours: circular scales on an arc,
// linear scales across or up the widget, and a digital read-out; with the SI prefixes and the
// number texts the scales and read-outs use.
//
// Threads: the user-interface thread (the free functions on any thread).

#include <string>
#include <utility>

#include <QColor>
#include <QFont>
#include <QWidget>

namespace App {

// A value in engineering form: the value scaled to its SI prefix and the prefix character (' '
// for none, and for 0).
struct SEngValue {
    double dValue = 0.0;
    wchar_t cPrefix = L' ';
};
SEngValue ToEngineering(double dValue);
// The factor of a prefix character; 1 for ' ' and any character the table does not know.
double PrefixFactor(wchar_t cPrefix);
// The unit label: the prefix and the unit, or the prefix and "Unit" without a unit.
std::wstring UnitLabel(wchar_t cPrefix, const std::wstring& strUnit);

// The ends a scale shows for a range: equal ends widened by 0.5 each way, both in the prefix of
// the leading end (the maximum when it is the larger, else the minimum).
struct SScaleRange {
    double dLow = 0.0;
    double dHigh = 1.0;
    wchar_t cPrefix = L' ';
};
SScaleRange ScaleRangeOf(double dMinimum, double dMaximum);

// The scales' and read-outs' number texts, never in the user's locale.
std::wstring FormatG3(double dValue);        // 3 significant digits, "E+dd" from 1e3 or below 1e-5
std::wstring FormatF2(double dValue);        // 2 decimals
// The plain text of a value: 15 significant digits at most, "E+dd" from 1e15 or below 1e-5.
std::wstring FormatPlain(double dValue);
std::wstring FormatDigital8F3(double dValue);   // 3 decimals, right-aligned in 8
std::wstring FormatF6(double dValue);        // 6 decimals

class CMonitorGauge : public QWidget {
public:
    enum class EShape { Circular, LinearHorizontal, LinearVertical, Digital };

    // A circular scale runs clockwise from the start to the end angle (degrees, 0 at three
    // o'clock); radii 0 make a circle that fills the widget.
    struct SStyle {
        EShape eShape = EShape::Circular;
        double dStartAngle = -240.0;
        double dEndAngle = 60.0;
        double dRadiusX = 0.0;
        double dRadiusY = 0.0;
    };

    // The looks the monitor windows offer.
    enum class ELook {
        CircularFull,
        CircularHalf,
        CircularQuarterLeft,
        CircularQuarterRight,
        CircularThreeFourth,
        CircularWide,
        LinearHorizontal,
        LinearVertical,
        Digital,
    };
    static SStyle StyleOf(ELook eLook);

    explicit CMonitorGauge(QWidget* pParent = nullptr);

    void SetStyle(const SStyle& style);
    const SStyle& GetStyle() const { return m_style; }
    // The scale's ends, in the units the scale shows.
    void SetScale(double dMinimum, double dMaximum);
    double GetScaleMinimum() const { return m_dMinimum; }
    double GetScaleMaximum() const { return m_dMaximum; }
    // Where the needle or marker stands, in scale units; drawn within the scale's ends.
    void SetScaleValue(double dValue);
    double GetScaleValue() const { return m_dValue; }
    // The digital read-out's text, its font and colour.
    void SetDigitalText(const std::wstring& strText);
    QString GetDigitalText() const { return m_strDigital; }
    void SetDigitalFont(const QFont& font, const QColor& colour);
    void SetMajorTickFormat(std::wstring (*pFormat)(double)) { m_pFormat = pFormat; }

    // The needle's tip (circular) or the marker's centre (linear), in widget coordinates.
    QPointF NeedlePoint() const;
    // The arc's point at a fraction of the scale (0 the start, 1 the end).
    QPointF ArcPoint(double dFraction, double dRadiusScale = 1.0) const;

    static constexpr int kMajorTicks = 6;
    static constexpr int kMinorTicks = 4;   // between two major ticks

protected:
    void paintEvent(QPaintEvent* pEvent) override;

private:
    double Fraction() const;
    QPointF Centre() const;
    std::pair<double, double> Radii() const;
    QRectF LinearTrack() const;
    void PaintCircular(class QPainter& painter) const;
    void PaintLinear(class QPainter& painter) const;
    void PaintDigital(class QPainter& painter) const;

    SStyle m_style;
    double m_dMinimum = 0.0;
    double m_dMaximum = 1.0;
    double m_dValue = 0.0;
    QString m_strDigital;
    QFont m_digitalFont;
    QColor m_digitalColour = Qt::red;
    std::wstring (*m_pFormat)(double) = &FormatG3;
};

}  // namespace App
