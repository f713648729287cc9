/*
 * Works out and draws the scales of a chart: it maps values to window points and back, picks tick
 * steps and texts, and lays out axis strips with their labels. DrawDivision leads a drawing: it
 * cuts a strip from the area, makes room for the label, and lets DrawAxisDivision place the ticks.
 * Label and ticks each derive step and offset from range, pixels and pitch, so both must be given
 * the same ones. A host interface may supply either text instead. A Y axis also holds the curve
 * groups, merges their data ranges and passes drawing on to them.
 */
#include "kurvix/engine/ChartAxis.h"

#include "kurvix/engine/ChartCurve.h"
#include "kurvix/engine/ChartDraw.h"
#include "platform/Format.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace CHART_ENGINE_NAMESPACE {

namespace {

// Works on the magnitude, so -100 gives 2 just as 100 does. Zero has no logarithm and gives 0, the
// same as 1.
double LogOf(double v)
{
    return v == 0.0 ? 0.0 : std::log10(std::fabs(v));
}

// Maps one coordinate; the range has width (see _DrawableRange).
double AxisToWindow(double v, double lo, double hi, int log, double from, double to)
{
    if (log) {
        // Here lo and hi are already exponents while v is still a plain value, and zero is pinned
        // to the low end. With 1 to 1000 drawn from 0 to 300, lo is 0 and hi is 3, so 100 lands at
        // 200.
        const double l = v == 0.0 ? lo : LogOf(v);
        return from + (to - from) / (hi - lo) * (l - lo);
    }
    return from + (to - from) / (hi - lo) * (v - lo);
}

// Inverse of AxisToWindow. A strip without width gives the low end instead of a division by zero,
// and a logarithmic result is always raised from an exponent, so a negative sign is not recovered.
double WindowToAxis(double p, double lo, double hi, int log, double from, double to)
{
    const double v = to == from ? lo : lo + (p - from) * (hi - lo) / (to - from);
    return log ? std::pow(10.0, v) : v;
}

// Takes logarithms first and widens afterwards: a logarithmic range of 10 to 10 becomes exponents
// 1 to 1 and then 0 to 2, a decade on either side.
SRange ScaleRange(const SRange& range, int log)
{
    SRange scale = log ? SRange{LogOf(range.min), LogOf(range.max)} : range;
    return _DrawableRange(scale);
}

struct SSiLetter {
    double threshold;
    double divisor;
    const wchar_t* letter;
};
// Must stay in descending order, because the search takes the first threshold that the magnitude
// reaches. Each threshold is half its divisor, so 600 reads 0.60k while 400 stays 400.00.
constexpr SSiLetter SI_LETTERS[] = {
    {5e23, 1e24, L"Y"},   {5e20, 1e21, L"Z"},   {5e17, 1e18, L"E"},   {5e14, 1e15, L"P"},
    {5e11, 1e12, L"T"},   {5e8, 1e9, L"G"},     {5e5, 1e6, L"M"},     {500, 1e3, L"k"},
    {0.5, 1.0, L""},      {5e-4, 1e-3, L"m"},   {5e-7, 1e-6, L"u"},   {5e-10, 1e-9, L"n"},
    {5e-13, 1e-12, L"p"}, {5e-16, 1e-15, L"f"}, {5e-19, 1e-18, L"a"}, {5e-22, 1e-21, L"z"},
    {5e-25, 1e-24, L"y"},
};

bool IsDecade(double v)
{
    const double l = std::log10(std::fabs(v));
    // The logarithm of a power of ten can miss the whole number by a rounding error, hence the
    // tolerance.
    return std::fabs(l - std::round(l)) < 1e-9;
}

double NextDecade(double tick)
{
    // The small addition keeps 1000 in its own decade should its logarithm come out just under 3.
    // So 1000 gives 10000, and 200 gives 1000.
    return std::pow(10.0, std::floor(std::log10(std::fabs(tick)) + 1e-9) + 1);
}

// The window point of the decade after a logarithmic tick.
PointF NextDecadePoint(double tick, const RECT& strip, const SRange& range)
{
    const double next = NextDecade(tick);
    // Both coordinates carry the value, as the caller reads x on a horizontal axis and y on a
    // vertical one.
    PointF pt{next, next};
    _ValueToWindow(pt, strip, range, 1, range, 1);
    return pt;
}

}  // namespace

// Gives the mappings a width to divide by: 5 to 5 becomes 4 to 6, and an infinite or NaN end gives
// 0 to 1. Other ranges pass unchanged, reversed ones included.
SRange _DrawableRange(const SRange& range)
{
    if (!std::isfinite(range.min) || !std::isfinite(range.max))
        return SRange{0.0, 1.0};
    if (range.max - range.min == 0.0)
        return SRange{range.min - 1.0, range.max + 1.0};
    return range;
}

STickScale _GetTickScale(double span, int pixels, int pitch)
{
    int n = pitch > 0 ? pixels / pitch : 0;
    // Keeps n between 4 and 10, so a tiny strip or a zero pitch cannot lead to a division by zero.
    if (n > 9)
        n = 10;
    if (n < 5)
        n = 4;
    const double d = std::fabs(span / n);
    STickScale scale;
    if (!std::isfinite(d) || d <= 0.0)
        return scale;
    // Beyond this the step is a bare power of ten and exponent counts tens, not thousands. Being
    // 18 or more in size, it falls outside the table of _GetEngUnit, which answers with an
    // asterisk. The clamp keeps the power finite and above zero.
    if (d > 1e18 || d < 1e-18) {
        const int e10 = int(std::clamp(std::trunc(std::log10(d)), -300.0, 300.0));
        scale.step = std::pow(10.0, e10);
        scale.unitScale = scale.step;
        scale.exponent = e10;
        return scale;
    }
    // The two loops look for the power of 1000 that puts d between 0.1 and 100 units.
    int e = 0;
    while (d < 0.1 * std::pow(1000.0, e))
        --e;
    while (d > 100.0 * std::pow(1000.0, e))
        ++e;
    const double unit = std::pow(1000.0, e);
    const double m = d / unit;
    double mantissa = 0.1f;
    // The first row whose lower bound m exceeds wins, and its upper value is taken. Steps are thus
    // rounded up, as from 3 to 5, which gives fewer ticks rather than crowded ones.
    constexpr double MANTISSAS[][2] = {{200, 500}, {100, 200}, {50, 100}, {20, 50}, {10, 20},
                                       {5, 10},    {2, 5},     {1, 2},    {0.5, 1}, {0.2, 0.5}};
    bool found = false;
    for (const auto& row : MANTISSAS)
        if (m > row[0]) {
            mantissa = row[1];
            found = true;
            break;
        }
    if (!found)
        mantissa = m > 0.1 ? double(0.2f) : double(0.1f);
    scale.step = mantissa * unit;
    scale.unitScale = unit;
    scale.exponent = e;
    return scale;
}

// Gives the value the ticks count from when the range is narrow and far from zero, else 0. For
// 1000 to 1010 with step 2, 80 is below 2010, so the offset is 1000 and the ticks read 0, 2, 4.
// For 0 to 10, 80 is not below 10 and the ticks show plain values.
double _GetTickOffset(const SRange& range, double step)
{
    const double span = range.max - range.min;
    if (step <= 0.0 || !(std::fabs(span) * 8 < std::fabs(range.min + range.max)))
        return 0.0;
    return std::ceil(range.min / step) * step;
}

// The index is a power of 1000, so 1 gives k and -1 gives m. Index 0 gives one blank, not an empty
// text, and _GenerateLabel compares against that blank.
std::wstring _GetEngUnit(int index)
{
    static const wchar_t* const UNITS[] = {L"f", L"p", L"n", L"u", L"m", L" ", L"k", L"M", L"G", L"T"};
    if (index < -5 || index > 4)
        return L"*";
    return UNITS[index + 5];
}

// With signed_ the text is meant to follow other text: 1500 gives a spaced plus sign and 1.50k,
// and zero gives nothing. Without it -1500 gives -1.50k and zero gives 0.
std::wstring _GetSIValueText(double value, bool signed_)
{
    if (value == 0.0)
        return signed_ ? L"" : L"0";
    const double magnitude = std::fabs(value);
    double scaled = magnitude;
    const wchar_t* letter = L"";
    for (const SSiLetter& si : SI_LETTERS)
        if (magnitude >= si.threshold) {
            scaled = magnitude / si.divisor;
            letter = si.letter;
            break;
        }
    // From 1e26 on even the largest letter leaves 100 or more, so two significant digits replace
    // the fixed decimals.
    const std::wstring number =
        magnitude >= 1e26 ? platform::Format(L"%.2G", scaled) : platform::Format(L"%.2f", scaled);
    std::wstring sign;
    if (signed_)
        sign = value < 0 ? L" - " : L" + ";
    else if (value < 0)
        sign = L"-";
    return sign + number + letter;
}

// Puts prefix, unit and offset in brackets after the label. Label U with unit V over 1000 to 1010
// at step 2 becomes U [ V + 1.00k V ].
void _GenerateLabel(std::wstring& out, const SRange& range, const std::wstring& label, const std::wstring& unit,
                    int logarithmic, int pixels, int pitch)
{
    const SRange drawn = _DrawableRange(range);
    const STickScale scale = _GetTickScale(drawn.max - drawn.min, pixels, pitch);
    const std::wstring prefix = _GetEngUnit(scale.exponent);
    // Logarithmic ticks carry their own letter through _GetSIValueText and have no offset, so the
    // label needs neither.
    if (logarithmic) {
        out = label;
        return;
    }
    const double offset = _GetTickOffset(drawn, scale.step);
    // The ticks count from the offset: without it in the label they would read as the values.
    if (prefix == L" " && offset == 0.0) {
        out = label;
        return;
    }
    std::wstring offsetText;
    if (offset != 0.0)
        offsetText = _GetSIValueText(offset, true) + L" " + unit;
    out = label + L" [ " + (prefix == L" " ? std::wstring() : prefix) + unit + offsetText + L" ]";
}

std::vector<double> _GetDivisionTicks(const SRange& range, int logarithmic, int pixels, int pitch)
{
    std::vector<double> ticks;
    if (!std::isfinite(range.min) || !std::isfinite(range.max))
        return ticks;
    // A reversed range is put in order, so the ticks come out ascending; the overlap tests in
    // DrawAxisDivision rely on that.
    const double lo = std::min(range.min, range.max);
    const double hi = std::max(range.min, range.max);
    if (logarithmic) {
        const double top = LogOf(hi);
        // A low end of zero has no decade, so the decade of the high end is used: 0 to 500 starts
        // at exponent 2 and yields 200 and 400.
        const double first = std::floor(LogOf(lo == 0.0 ? hi : lo));
        const double tolerance = (hi - lo) * 1e-9;
        for (double h = first; h <= top && int(ticks.size()) < MAX_TICKS; ++h) {
            // Each decade offers 2, 4, 6, 8 and 10 times its power of ten, and the next power of
            // ten closes it. The tolerance lets ticks on the range's ends pass despite rounding.
            for (int k = 2; k <= 10; k += 2) {
                const double v = k * std::pow(10.0, h);
                if (v >= lo - tolerance && v <= hi + tolerance && int(ticks.size()) < MAX_TICKS)
                    ticks.push_back(v);
            }
        }
        return ticks;
    }
    const double span = range.max - range.min;
    // A zero or nearly zero span stops here, before the division by the step.
    if (std::fabs(span) < 1e-26)
        return ticks;
    const STickScale scale = _GetTickScale(span, pixels, pitch);
    // The first multiple of the step inside the range: 3 to 47 with step 5 starts at 5.
    double tick = std::ceil(lo / scale.step) * scale.step;
    while ((tick < hi || std::fabs(tick - hi) < 1e-25) && int(ticks.size()) < MAX_TICKS) {
        ticks.push_back(tick);
        const double next = tick + scale.step;
        if (!(next > tick))   // a step below the values' resolution
            break;
        tick = next;
    }
    return ticks;
}

// Expresses the distance from the offset in scale units: 1004 with offset 1000 and unit 1 reads 4,
// and 400 with unit 1000 and step 200 reads 0.4.
std::wstring _GetTickText(double tick, double offset, const STickScale& scale)
{
    const double v = (tick - offset) / scale.unitScale;
    // Repeated adding can leave a tiny remainder at zero, which would print as 0.0 or with a minus
    // sign.
    if (std::fabs(v) < 0.009)
        return L"0";
    if (scale.step / scale.unitScale < 1)
        return platform::Format(L"%.1f", v);
    return platform::Format(L"%.0f", v);
}

void _ValueToWindow(PointF& pt, const RECT& rect, const SRange& xRange, int xLog, const SRange& yRange, int yLog)
{
    const SRange xs = ScaleRange(xRange, xLog);
    const SRange ys = ScaleRange(yRange, yLog);
    pt.x = AxisToWindow(pt.x, xs.min, xs.max, xLog, rect.left, rect.right);
    // Bottom comes before top because window coordinates grow downwards: the minimum belongs on
    // the bottom edge.
    pt.y = AxisToWindow(pt.y, ys.min, ys.max, yLog, rect.bottom, rect.top);
}

void _WindowToValue(PointF& pt, const RECT& rect, const SRange& xRange, int xLog, const SRange& yRange, int yLog)
{
    const SRange xs = ScaleRange(xRange, xLog);
    const SRange ys = ScaleRange(yRange, yLog);
    pt.x = WindowToAxis(pt.x, xs.min, xs.max, xLog, rect.left, rect.right);
    pt.y = WindowToAxis(pt.y, ys.min, ys.max, yLog, rect.bottom, rect.top);
}

namespace {

// A fine virtual pixel grid for the fractions keeps the conversion exact enough.
constexpr LONG FRACTION_PIXELS = 1 << 20;
constexpr RECT FRACTION_RECT{0, 0, FRACTION_PIXELS, FRACTION_PIXELS};

}  // namespace

// Borrows the X half of the window mapping and drops the Y result. In a linear range of 0 to 100
// the value 25 gives 0.25; values outside the range give fractions below 0 or above 1, as nothing
// is clamped.
double _ValueToFraction(const SRange& range, int logarithmic, double value)
{
    PointF pt{value, 0.0};
    _ValueToWindow(pt, FRACTION_RECT, range, logarithmic, SRange{}, 0);
    return pt.x / FRACTION_PIXELS;
}

double _FractionToValue(const SRange& range, int logarithmic, double fraction)
{
    PointF pt{fraction * FRACTION_PIXELS, 0.0};
    _WindowToValue(pt, FRACTION_RECT, range, logarithmic, SRange{}, 0);
    return pt.x;
}

void _UnionDataRange(SDataRange& into, const SDataRange& other)
{
    into.min = std::min(into.min, other.min);
    into.max = std::max(into.max, other.max);
    into.absMax = std::max(into.absMax, other.absMax);
    // Zero or less means that no positive magnitude is known yet and never replaces a known one: 0
    // joined with 3 gives 3, and so does 3 joined with 0.
    if (other.absMin > 0 && (into.absMin <= 0 || other.absMin < into.absMin))
        into.absMin = other.absMin;
    // The finer step wins by magnitude and keeps its sign, so 0.5 joined with -0.1 gives -0.1;
    // zero stands for no step.
    if (other.step != 0 && (into.step == 0 || std::fabs(other.step) < std::fabs(into.step)))
        into.step = other.step;
}

// ---- CChartAxisLabel ----

const wchar_t* const CChartAxisLabel::s_className = L"CChartAxisLabel";

CChartAxisLabel::CChartAxisLabel() : m_font(SystemMessageFont()) {}

// Reports only the thickness across the axis; the zero leaves the length to the strip.
SIZE CChartAxisLabel::GetSize() const
{
    const int extent = TextHeight(m_font) + 12;
    if (m_type == CHART_AXIS_X)
        return SIZE{0, extent};
    return SIZE{extent, 0};
}

void CChartAxisLabel::GenerateDrawlabel(const SRange& range, int logarithmic, const RECT& rect)
{
    const CHART_AXIS_TYPE type = CHART_AXIS_TYPE(m_type);
    if (IChartInterface* host = FindChartInterface(this)) {
        std::wstring text;
        // The host has the first word, and a non-zero answer makes its text final. The last
        // argument is 1 for the axis label and 0 for a single tick, as in TickText.
        if (host->GenerateLabel(text, type, range, m_label, m_unit, 1)) {
            m_drawLabel = text;
            return;
        }
    }
    const bool vertical = m_type == CHART_AXIS_Y || m_type == CHART_AXIS_Y2;
    const int pixels = vertical ? rect.bottom - rect.top : rect.right - rect.left;
    // Has to match the pitch in DrawAxisDivision, or the label's prefix and offset would belong to
    // another step than the ticks.
    const int pitch = vertical ? (logarithmic ? Y_LOG_LABEL_PITCH : Y_LABEL_PITCH) : X_LABEL_PITCH;
    _GenerateLabel(m_drawLabel, range, m_label, m_unit, logarithmic, pixels, pitch);
}

void CChartAxisLabel::Draw(HDC* dc, const RECT& rect)
{
    // Kept even without a device context, so a pass that only lays out still records the place.
    m_rect = rect;
    if (!dc)
        return;
    dc->save();
    dc->setFont(ToQFont(m_font));
    dc->setPen(ToQColor(m_color));
    const bool vertical = m_type == CHART_AXIS_Y || m_type == CHART_AXIS_Y2;
    const QRect r = ToQRect(rect);
    if (!vertical) {
        const QString text = ToQString(ShortenText(m_font, m_drawLabel, r.width()));
        dc->drawText(r, Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine, text);
    } else {
        const QString text = ToQString(ShortenText(m_font, m_drawLabel, r.height()));
        // Turns the text around the centre so that it reads upwards, in a box with width and
        // height swapped: a strip 20 wide and 200 high gives a box from -100, -10 that is 200 wide
        // and 20 high.
        dc->translate(r.center());
        dc->rotate(-90);
        const QRect rotated(-r.height() / 2, -r.width() / 2, r.height(), r.width());
        // After the turn the text's top faces left, so each alignment puts the text at its axis's
        // outer side.
        const Qt::Alignment edge = m_type == CHART_AXIS_Y ? Qt::AlignTop : Qt::AlignBottom;
        dc->drawText(rotated, Qt::AlignHCenter | edge | Qt::TextSingleLine, text);
    }
    dc->restore();
}

// ---- CChartAxis ----

const wchar_t* const CChartAxis::s_className = L"CChartAxis";

CChartAxis::~CChartAxis()
{
    CChartClassBase* label = m_pLabel;
    // Cleared before the release, so nothing that runs during it finds a label on its way out.
    m_pLabel = nullptr;
    ReleaseChild(label);
}

CChartAxisLabel* CChartAxis::CreateLabel(int type)
{
    CChartAxisLabel* label = CreateTyped<CChartAxisLabel>(CChartAxisLabel::s_className);
    if (label)
        label->SetAxisType(type);
    return label;
}

void CChartAxis::GetAxisSize(SIZE* size) const
{
    if (size)
        *size = SIZE{0, X_AXIS_HEIGHT};
}

void CChartAxis::FormatDrawRect(RECT* area, RECT* strip) const
{
    if (!area || !strip)
        return;
    *strip = *area;
    // An area lower than the axis height goes to the strip entirely and leaves the plot none.
    strip->top = std::max(area->top, area->bottom - X_AXIS_HEIGHT);
    area->bottom = strip->top;
}

int CChartAxis::OnInitialUpdate()
{
    if (!m_pLabel)
        SetLabel(CreateLabel(m_nType));
    return 1;
}

void CChartAxis::SetLabel(CChartAxisLabel* label)
{
    // Setting the same label again must end here, or it would be released below and then used.
    if (label == m_pLabel)
        return;
    CChartClassBase* old = m_pLabel;
    m_pLabel = nullptr;
    ReleaseChild(old);
    m_pLabel = label;
    if (label) {
        label->SetAxisType(m_nType);
        AddNode(label, this);
    }
}

void CChartAxis::SetAxisType(int type)
{
    m_nType = type;
    if (m_pLabel)
        m_pLabel->SetAxisType(type);
}

// An invisible axis takes no room. Otherwise the label adds its thickness only, as its other
// extent is zero.
void CChartAxis::GetSize(SIZE* size) const
{
    if (!size)
        return;
    *size = SIZE{0, 0};
    if (!m_bVisible)
        return;
    GetAxisSize(size);
    if (m_pLabel) {
        const SIZE label = m_pLabel->GetSize();
        size->cx += label.cx;
        size->cy += label.cy;
    }
}

std::wstring CChartAxis::TickText(double tick, double offset, const STickScale& scale, int logarithmic) const
{
    if (IChartInterface* host = FindChartInterface(this)) {
        std::wstring text;
        const std::wstring label = m_pLabel ? m_pLabel->GetLabelText() : std::wstring();
        const std::wstring unit = m_pLabel ? m_pLabel->GetUnit() : std::wstring();
        // The tick travels as a range with both ends at its value.
        if (host->GenerateLabel(text, CHART_AXIS_TYPE(m_nType), SRange{tick, tick}, label, unit, 0))
            return text;
    }
    if (logarithmic)
        return _GetSIValueText(tick, false);
    return _GetTickText(tick, offset, scale);
}

void CChartAxis::DrawAxisDivision(HDC* dc, const RECT* strip, const SRange* range, int logarithmic)
{
    // Cleared first, so an early return leaves nothing from the previous drawing. Ticks and texts
    // are also filled without a device context, text boxes only with one.
    m_lastTicks.clear();
    m_lastTickTexts.clear();
    m_lastTextRects.clear();
    if (!strip || !range)
        return;
    const bool vertical = IsVertical();
    const int pixels = vertical ? strip->bottom - strip->top : strip->right - strip->left;
    const int pitch = vertical ? (logarithmic ? Y_LOG_LABEL_PITCH : Y_LABEL_PITCH) : X_LABEL_PITCH;
    m_lastTicks = _GetDivisionTicks(*range, logarithmic, pixels, pitch);
    const SRange drawn = _DrawableRange(*range);
    const STickScale scale = _GetTickScale(drawn.max - drawn.min, pixels, pitch);
    const double offset = logarithmic ? 0.0 : _GetTickOffset(drawn, scale.step);
    const LOGFONTW font = SystemMessageFont();
    if (dc) {
        dc->save();
        dc->setPen(QPen(Qt::black, 1));
        dc->setFont(ToQFont(font));
    }
    const int textHeight = TextHeight(font);
    // Starts just outside the strip's low end, so on a logarithmic axis a text that would stick
    // out there is dropped.
    int lastTextEnd = vertical ? strip->bottom + 1 : strip->left - 1;
    for (double tick : m_lastTicks) {
        PointF pt{tick, tick};
        _ValueToWindow(pt, *strip, *range, logarithmic, *range, logarithmic);
        const std::wstring text = TickText(tick, offset, scale, logarithmic);
        m_lastTickTexts.push_back(text);
        if (!dc)
            continue;
        const QString qtext = ToQString(text);
        const int width = TextWidth(font, text);
        if (!vertical) {
            const int x = int(std::lround(pt.x));
            // The mark is drawn before the overlap tests, so a tick that loses its text keeps its
            // line.
            dc->drawLine(x, strip->top, x, strip->top + TICK_LENGTH);
            const int left = x - width / 2;
            if (logarithmic && left <= lastTextEnd)
                continue;   // would overlap the previous text
            // Ticks inside a decade give way to the decade's own text, as 80 does to 100; decades
            // are not tested against the next one.
            if (logarithmic && !IsDecade(tick)) {
                const PointF next = NextDecadePoint(tick, *strip, *range);
                const int nextLeft =
                    int(std::lround(next.x)) - TextWidth(font, _GetSIValueText(NextDecade(tick), false)) / 2;
                if (left + width >= nextLeft)
                    continue;   // would run into the next decade's text
            }
            dc->drawText(QRect(left, strip->top + TICK_LENGTH, width, textHeight), Qt::AlignCenter, qtext);
            m_lastTextRects.push_back(RECT{left, strip->top + TICK_LENGTH, left + width, strip->top + TICK_LENGTH + textHeight});
            lastTextEnd = left + width;
        } else {
            const int y = int(std::lround(pt.y));
            const bool primary = m_nType == CHART_AXIS_Y;
            // The primary axis draws its marks leftwards from the strip's right edge and the
            // second axis mirrors this, so both touch the plot.
            const int edge = primary ? strip->right : strip->left;
            dc->drawLine(edge, y, primary ? edge - TICK_LENGTH : edge + TICK_LENGTH, y);
            const int bottom = y + textHeight / 2;
            // Ticks ascend and so climb the window, which makes lastTextEnd the top of the text
            // below.
            if (logarithmic && bottom >= lastTextEnd)
                continue;
            if (logarithmic && !IsDecade(tick)) {
                const PointF next = NextDecadePoint(tick, *strip, *range);
                if (y - textHeight / 2 <= int(std::lround(next.y)) + textHeight / 2)
                    continue;
            }
            const QRect box = primary ? QRect(strip->left, y - textHeight / 2, Y_AXIS_WIDTH - TICK_LENGTH - 1, textHeight)
                                      : QRect(edge + TICK_LENGTH + 1, y - textHeight / 2,
                                              Y_AXIS_WIDTH - TICK_LENGTH - 1, textHeight);
            dc->drawText(box, (primary ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter, qtext);
            // Built from width and height because QRect's right() and bottom() lie one less than
            // the RECT edges.
            m_lastTextRects.push_back(RECT{box.left(), box.top(), box.left() + box.width(), box.top() + box.height()});
            lastTextEnd = y - textHeight / 2;
        }
    }
    if (dc)
        dc->restore();
}

void CChartAxis::DrawDivision(HDC* dc, RECT* area, const SRange* range, int logarithmic, int storeLayout)
{
    if (!area || !range || !m_bVisible)
        return;
    RECT strip;
    FormatDrawRect(area, &strip);
    RECT labelRect = *area;
    if (m_pLabel) {
        const SIZE size = m_pLabel->GetSize();
        if (m_nType == CHART_AXIS_X) {
            // The label sits below the divisions: the strip moves up by the label's height.
            strip.top = std::max(area->top, strip.top - size.cy);
            strip.bottom -= size.cy;
            area->bottom = strip.top;
            labelRect = RECT{strip.left, strip.bottom, strip.right, strip.bottom + size.cy};
        } else if (m_nType == CHART_AXIS_Y) {
            // The label takes the outer side and the strip moves inwards by its width: a strip
            // from 0 to 50 with a label 25 wide puts the label at 0 to 25, the strip at 25 to 75
            // and the start of the plot at 75.
            labelRect = RECT{strip.left, strip.top, strip.left + size.cx, strip.bottom};
            strip.left += size.cx;
            strip.right += size.cx;
            area->left = strip.right;
        } else {
            labelRect = RECT{strip.right - size.cx, strip.top, strip.right, strip.bottom};
            strip.left -= size.cx;
            strip.right -= size.cx;
            area->right = strip.left;
        }
    }
    if (m_pLabel) {
        // Runs after the strip has moved, so the label is worked out from the same strip that the
        // ticks get below.
        m_pLabel->GenerateDrawlabel(*range, logarithmic, strip);
        m_pLabel->Draw(dc, labelRect);
    }
    DrawAxisDivision(dc, &strip, range, logarithmic);
    // Other drawings leave the remembered strip as it was.
    if (storeLayout)
        m_rcDivision = strip;
}

// ---- CChartYAxis ----

const wchar_t* const CChartYAxis::s_className = L"CChartYAxis";

CChartYAxis::CChartYAxis() : m_groups(&CChartCurveGroup::SetGroupID, &CChartCurveGroup::GetGroupID) {}

CChartYAxis::~CChartYAxis()
{
    DeleteAllGroup();
}

CChartCurveGroup* CChartYAxis::CreateGroup()
{
    return CreateTyped<CChartCurveGroup>(CChartCurveGroup::s_className);
}

void CChartYAxis::GetAxisSize(SIZE* size) const
{
    if (size)
        *size = SIZE{Y_AXIS_WIDTH, 0};
}

void CChartYAxis::FormatDrawRect(RECT* area, RECT* strip) const
{
    if (!area || !strip)
        return;
    *strip = *area;
    // The second axis is cut from the right and the primary one from the left; the limits keep the
    // strip inside a narrow area.
    if (m_nType == CHART_AXIS_Y2) {
        strip->left = std::max(area->left, area->right - Y_AXIS_WIDTH);
        area->right = strip->left;
    } else {
        strip->right = std::min(area->right, area->left + Y_AXIS_WIDTH);
        area->left = strip->right;
    }
}

int CChartYAxis::AddGroup(CChartCurveGroup* group)
{
    return InsertGroupAt(-1, group);
}

int CChartYAxis::InsertGroupAt(int index, CChartCurveGroup* group)
{
    if (!group)
        return 0;
    const int id = m_groups.Insert(index, group);
    AddNode(group, this);
    // A new group brings both X and Y data, so both intervals must be worked out again.
    m_bYModified = 1;
    m_bXModified = 1;
    return id;
}

CChartCurveGroup* CChartYAxis::GetGroup(int id) const
{
    return m_groups.Find(id);
}

CChartCurveGroup* CChartYAxis::GetGroupAt(int index) const
{
    return m_groups.At(index);
}

int CChartYAxis::DeleteGroup(int id)
{
    return DeleteGroup(GetGroup(id));
}

int CChartYAxis::DeleteGroup(CChartCurveGroup* group)
{
    // A group that is not in the list, such as the null of a failed lookup, ends here before the
    // tree is touched.
    if (!m_groups.Remove(group))
        return 0;
    RemoveNode(group);
    m_bYModified = 1;
    m_bXModified = 1;
    return 1;
}

void CChartYAxis::DeleteAllGroup()
{
    // Ends because each pass takes the last group off the list.
    while (!m_groups.Empty())
        DeleteGroup(m_groups.Back());
}

void CChartYAxis::UpdateYDataModified()
{
    m_bYModified = 1;
    for (CChartCurveGroup* group : m_groups)
        group->UpdateYDataModified();
}

int CChartYAxis::UpdateXAutoRange(SDataRange* out)
{
    int reported = 0;
    for (CChartCurveGroup* group : m_groups) {
        SDataRange range;
        // Groups with nothing to report are passed over. The first one that reports replaces the
        // stored interval, so an old, wider result does not linger, and later ones extend it: 0 to
        // 5 and 3 to 9 give 0 to 9.
        if (!group->UpdateXAutoRange(&range))
            continue;
        if (!reported)
            m_xDataInterval = range;
        else
            _UnionDataRange(m_xDataInterval, range);
        reported = 1;
    }
    // Cleared even if no group reported; the stored interval and the caller's out then keep their
    // former values.
    m_bXModified = 0;
    if (reported && out)
        *out = m_xDataInterval;
    return reported;
}

// Merges like UpdateXAutoRange, but hands each group the X range, so the result depends on it and
// must be renewed when it changes.
int CChartYAxis::UpdateYAutoRange(const SRange& xRange, SDataRange* out)
{
    int reported = 0;
    for (CChartCurveGroup* group : m_groups) {
        SDataRange range;
        if (!group->UpdateYAutoRange(xRange, &range))
            continue;
        if (!reported)
            m_yDataInterval = range;
        else
            _UnionDataRange(m_yDataInterval, range);
        reported = 1;
    }
    m_bYModified = 0;
    if (reported && out)
        *out = m_yDataInterval;
    return reported;
}

void CChartYAxis::Draw(HDC* dc, const RECT& rect, const SRange& xRange, int xLog, const SRange& yRange, int yLog)
{
    // Groups are painted in list order, so later ones lie over earlier ones.
    for (CChartCurveGroup* group : m_groups)
        group->Draw(dc, rect, xRange, xLog, yRange, yLog);
}

}  // namespace CHART_ENGINE_NAMESPACE
