#pragma once
// Axes of a pane: the X axis along its bottom, primary and secondary Y axes beside it (which own
// the curve groups), their labels, the rounded tick steps and the value <-> pixel conversion.

#include "kurvix/engine/ChartClassBase.h"
#include "kurvix/engine/NumberedChildren.h"

#include <string>
#include <vector>

namespace CHART_ENGINE_NAMESPACE {

class CChartCurveGroup;

inline constexpr int X_AXIS_HEIGHT = 36;
inline constexpr int Y_AXIS_WIDTH = 39;
inline constexpr int X_LABEL_PITCH = 20;
inline constexpr int Y_LABEL_PITCH = 30;
inline constexpr int Y_LOG_LABEL_PITCH = 40;
inline constexpr int TICK_LENGTH = 4;
// No axis draws more ticks than this, whatever its range.
inline constexpr int MAX_TICKS = 1000;

// The rounded step of a span for a pixel length and a label pitch, the unit scale of its tick
// texts and the index of its SI prefix.
struct STickScale {
    double step = 1.0;
    double unitScale = 1.0;
    int exponent = 0;
};
STickScale _GetTickScale(double span, int pixels, int pitch);
// The value the ticks are shown relative to on a span that is small against its values; 0 without.
double _GetTickOffset(const SRange& range, double step);
// "f" ... "T" for -5 ... 4, " " for 0, "*" outside.
std::wstring _GetEngUnit(int index);
// A value scaled by the SI letter that fits it: "1.00k"; with a sign (" + ", " - ") when signed.
std::wstring _GetSIValueText(double value, bool signed_);
// The axis label with prefix, unit and offset: "Height [ km ]", "X [ mV + 1.00k V ]".
void _GenerateLabel(std::wstring& out, const SRange& range, const std::wstring& label, const std::wstring& unit,
                    int logarithmic, int pixels, int pitch);
// The tick values of a range drawn over pixels with a label pitch (at most MAX_TICKS).
std::vector<double> _GetDivisionTicks(const SRange& range, int logarithmic, int pixels, int pitch);
// The text of a linear tick.
std::wstring _GetTickText(double tick, double offset, const STickScale& scale);

// Value <-> window pixel in place, per axis linear or log10 |v| (0 at the scale's bottom). A range
// of no width is taken as v - 1 ... v + 1.
void _ValueToWindow(PointF& pt, const RECT& rect, const SRange& xRange, int xLog, const SRange& yRange, int yLog);
void _WindowToValue(PointF& pt, const RECT& rect, const SRange& xRange, int xLog, const SRange& yRange, int yLog);
// The range widened to v - 1 ... v + 1 when it has no width (or is not finite).
SRange _DrawableRange(const SRange& range);
// A value's position along an axis of the range as a fraction of the axis's length, on the axis's
// own scale (linear or logarithmic), and back.
double _ValueToFraction(const SRange& range, int logarithmic, double value);
double _FractionToValue(const SRange& range, int logarithmic, double fraction);

// An axis label: text, unit and the generated text with prefix and offset.
class CChartAxisLabel : public CChartClassBase {
    KURVIX_CHART_CLASS(CChartClassBase)
public:
    CChartAxisLabel();
    virtual void GetDrawLabelText(std::wstring& text) const { text = m_drawLabel; }

    void SetLabelText(const std::wstring& text) { m_label = text; }
    const std::wstring& GetLabelText() const { return m_label; }
    void SetUnit(const std::wstring& unit) { m_unit = unit; }
    const std::wstring& GetUnit() const { return m_unit; }
    void SetLabelColor(COLORREF color) { m_color = color; }
    COLORREF GetLabelColor() const { return m_color; }
    void SetLabelFont(const LOGFONTW& font) { m_font = font; }
    const LOGFONTW& GetLabelFont() const { return m_font; }
    int GetLabelPosition() const { return m_position; }
    void SetAxisType(int type) { m_type = type; }
    int GetAxisType() const { return m_type; }
    const RECT& GetRect() const { return m_rect; }
    void SetRect(const RECT& rect) { m_rect = rect; }
    SIZE GetSize() const;
    void Draw(HDC* dc, const RECT& rect);
    // Asks the host first (flag 1), else builds the text itself.
    void GenerateDrawlabel(const SRange& range, int logarithmic, const RECT& rect);

private:
    std::wstring m_label = L"Label";
    std::wstring m_unit = L"Unit";
    std::wstring m_drawLabel;
    int m_type = -1;
    COLORREF m_color = 0;
    int m_position = 0;
    LOGFONTW m_font;
    RECT m_rect;
};

class CChartAxis : public CChartClassBase {
    KURVIX_CHART_CLASS(CChartClassBase)
public:
    ~CChartAxis() override;
    virtual CChartAxisLabel* CreateLabel(int type);
    virtual void GetAxisSize(SIZE* size) const;
    // Takes the axis's strip off the area.
    virtual void FormatDrawRect(RECT* area, RECT* strip) const;
    virtual void DrawAxisDivision(HDC* dc, const RECT* strip, const SRange* range, int logarithmic);

    int OnInitialUpdate() override;
    void SetLabel(CChartAxisLabel* label);
    CChartAxisLabel* GetLabel() const { return m_pLabel; }
    void SetAxisType(int type);
    int GetAxisType() const { return m_nType; }
    void SetVisible(int visible) { m_bVisible = visible; }
    int GetVisible() const { return m_bVisible; }
    // Label size plus axis size; nothing when invisible.
    void GetSize(SIZE* size) const;
    // Draws label and divisions at the edge of the area and takes their room off it.
    void DrawDivision(HDC* dc, RECT* area, const SRange* range, int logarithmic, int storeLayout);
    const RECT& GetDivisionRect() const { return m_rcDivision; }
    // The ticks and texts of the last drawing.
    const std::vector<double>& GetLastTicks() const { return m_lastTicks; }
    const std::vector<std::wstring>& GetLastTickTexts() const { return m_lastTickTexts; }
    // Where the texts that were drawn went.
    const std::vector<RECT>& GetLastTextRects() const { return m_lastTextRects; }

protected:
    bool IsVertical() const { return m_nType == CHART_AXIS_Y || m_nType == CHART_AXIS_Y2; }
    std::wstring TickText(double tick, double offset, const STickScale& scale, int logarithmic) const;

    int m_nType = -1;
    CChartAxisLabel* m_pLabel = nullptr;
    int m_bVisible = 1;
    RECT m_rcDivision;
    std::vector<double> m_lastTicks;
    std::vector<std::wstring> m_lastTickTexts;
    std::vector<RECT> m_lastTextRects;
};

class CChartYAxis : public CChartAxis {
    KURVIX_CHART_CLASS(CChartAxis)
public:
    CChartYAxis();
    ~CChartYAxis() override;
    virtual CChartCurveGroup* CreateGroup();

    void GetAxisSize(SIZE* size) const override;
    void FormatDrawRect(RECT* area, RECT* strip) const override;

    int AddGroup(CChartCurveGroup* group);
    int InsertGroupAt(int index, CChartCurveGroup* group);
    CChartCurveGroup* GetGroup(int id) const;
    CChartCurveGroup* GetGroupAt(int index) const;
    int GetGroupSize() const { return m_groups.Size(); }
    int DeleteGroup(int id);
    int DeleteGroup(CChartCurveGroup* group);
    void DeleteAllGroup();
    void SetXAxis(CChartAxis* axis) { m_pXAxis = axis; }
    CChartAxis* GetXAxis() const { return m_pXAxis; }
    void SetXDataModified() { m_bXModified = 1; }
    void SetYDataModified() { m_bYModified = 1; }
    void UpdateYDataModified();
    int UpdateXAutoRange(SDataRange* out);
    int UpdateYAutoRange(const SRange& xRange, SDataRange* out);
    void Draw(HDC* dc, const RECT& rect, const SRange& xRange, int xLog, const SRange& yRange, int yLog);

private:
    CChartAxis* m_pXAxis = nullptr;   // the pane's, not owned
    CNumberedChildren<CChartCurveGroup> m_groups;
    SDataRange m_yDataInterval;
    int m_bYModified = 1;
    SDataRange m_xDataInterval;
    int m_bXModified = 1;
};

// Widens a combined extent by another one.
void _UnionDataRange(SDataRange& into, const SDataRange& other);

}  // namespace CHART_ENGINE_NAMESPACE
