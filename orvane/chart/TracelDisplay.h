#pragma once
// A small, self-contained XY plotter that draws on any painter: a framed view port with its
// background, a grid of divisions and half divisions, one X axis for all curves, one Y range per
// curve, and the curves as polylines or small squares, each with its own pen. Its curves are
// device points that the owner computes (GenerateCoordsFromData in derived displays) or sets.
// Results are 0 for done and -1 for refused unless stated. User-interface thread only.

#include <span>
#include <string>
#include <vector>

#include <QFont>
#include <QImage>
#include <QPen>

#include "orvane/chart/XYGraphData.h"
#include "platform/WinTypes.h"

class QPainter;

namespace traceldisplay {
// GDI pen styles as the curve attributes store them.
inline constexpr int PS_SOLID = 0;
inline constexpr int PS_DASH = 1;
inline constexpr int PS_DOT = 2;
inline constexpr int PS_DASHDOT = 3;
inline constexpr int PS_DASHDOTDOT = 4;
inline constexpr int PS_NULL = 5;

Qt::PenStyle QtPenStyle(int gdiStyle);

// How many X divisions fit: from nDivisions down while nDivisions x the text width exceeds the
// width (and more than one is left), then made even. Printing halves the text width.
int XDivisionCount(int nDivisions, int nTextWidth, int nRectWidth, bool bPrinting = false);
// How many Y divisions fit: from nDivisions down while (text height + 15) x nDivisions exceeds
// the height and at least two are left.
int YDivisionCount(int nDivisions, int nTextHeight, int nRectHeight);
// True when the painter draws on a printer.
bool IsPrinting(const QPainter& dc);
}   // namespace traceldisplay

class CTracelDisplay {
public:
    static constexpr int kSquarePointsType = 22;   // display type drawing each point as a small square
    static constexpr COLORREF kDefaultGridColor = 0xA2A2A2;
    static constexpr COLORREF kPrintGridColor = 0xA2A2A2;
    static constexpr int kTitleFontHeight = 19;    // pixels
    static constexpr int kLabelFontHeight = 15;
    static constexpr unsigned kDrawFailedStringId = 30111;

    CTracelDisplay();
    CTracelDisplay(const CTracelDisplay&) = delete;
    CTracelDisplay& operator=(const CTracelDisplay&) = delete;
    virtual ~CTracelDisplay();

    // --- curves ---
    // The argument has no effect. Returns the new curve's index.
    int CreateNewCurve(int n);
    // Removes and frees the curve together with its pen.
    int RemoveCurve(int nIndex);
    // Copies the attributes and remakes the curve's pen.
    int SetCurveAttrib(int nIndex, const tagCurveAttrib* pAttrib);
    // The stored colour only: the pen keeps its colour until the next SetCurveAttrib. An index
    // outside the list does nothing.
    void SetCurveColor(int nIndex, COLORREF colour);
    int SetPointsToCurve(int nIndex, std::span<const POINT> points);
    int SetPrimaryYAxis(int nIndex);
    int SetSecondaryYAxis(int nIndex);   // -1 for none
    int GetCurveCount() const { return m_CurveGroup.GetCurveCount(); }
    const CCurveGroup& GetCurveGroup() const { return m_CurveGroup; }
    void ClearPenList() { m_Pens.clear(); }

    // --- ranges ---
    void SetXRange(double dMin, double dMax);
    // In paired mode also the partner's data range, when the partner exists.
    int SetYRange(int nIndex, double dMin, double dMax);
    void SetXDispRange(double dMin, double dMax);
    int SetYDispRange(int nIndex, double dMin, double dMax);
    void GetXValueDispRange(double* pMin, double* pMax) const;
    int GetYValueDispRange(int nIndex, double* pMin, double* pMax) const;
    // A range report: the first after construction replaces the data range, later ones widen
    // it; with bApply and automatic scaling the shown range follows.
    void SetChangedXRange(double dMin, double dMax, BOOL bApply);
    int SetChangedYRange(int nIndex, double dMin, double dMax, BOOL bApply);

    // --- modes ---
    void SetDisplayMode(int nMode) { m_CurveGroup.m_nDisplayMode = nMode; }
    int GetDisplayMode() const { return m_CurveGroup.m_nDisplayMode; }
    void SetXAutoMode(BOOL bAuto) { m_CurveGroup.m_bXAutoScale = bAuto; }
    void SetXDisplayAutoScale(BOOL bAuto) { SetXAutoMode(bAuto); }
    // An index outside the list does nothing.
    void SetYAutoMode(int nIndex, BOOL bAuto);
    void SetYDisplayAutoScale(int nIndex, BOOL bAuto) { SetYAutoMode(nIndex, bAuto); }
    void SetAutoScale(BOOL bAuto);
    BOOL GetAutoScale() const { return m_CurveGroup.m_bXAutoScale; }

    // --- looks ---
    void ShowGrid(BOOL bShow) { m_bShowGrid = bShow; }
    BOOL GetGridShowStatus() const { return m_bShowGrid; }
    void SetGridColor(COLORREF colour);
    COLORREF GetGridColor() const { return m_crGrid; }
    void SetXYAxisColor(COLORREF colour);
    COLORREF GetXYAxisColor() const { return m_crAxis; }
    void SetBGColor(COLORREF colour) { m_CurveGroup.m_crBackground = colour; }
    COLORREF GetBGColor() const { return m_CurveGroup.m_crBackground; }
    void SetTitleFont(const QFont& font) { m_TitleFont = font; }
    void GetTitleFont(QFont* pFont) const;
    // Sets the label font and the vertical label font (drawn turned by 90 degrees).
    void SetLabelFont(const QFont& font);
    void GetLabelFont(QFont* pFont) const;
    void SetTitleFontColor(COLORREF colour) { m_crTitleText = colour; }
    COLORREF GetTitleFontColor() const { return m_crTitleText; }
    void SetLabelFontColor(COLORREF colour) { m_crLabelText = colour; }
    COLORREF GetLabelFontColor() const { return m_crLabelText; }

    // --- titles ---
    void SetGraphTitle(const std::wstring& text) { m_CurveGroup.m_strTitle = text; }
    void GetGraphTitle(std::wstring* pText) const;
    void SetXAxisTitle(const std::wstring& text) { m_CurveGroup.m_XAxis.m_strTitle = text; }
    void GetXAxisTitle(std::wstring* pText) const;
    // Index -1 is the primary Y axis; in paired mode the partner takes the title too.
    int SetYAxisTitle(const std::wstring& text, int nIndex);
    int GetYAxisTitle(std::wstring* pText, int nIndex) const;

    // --- geometry ---
    // The view port, for a visible curve, when the view port is not empty; all curves share it.
    int GetCurveDrawRect(RECT* pRect, int nIndex) const;
    const RECT& GetViewPort() const { return m_rcViewPort; }
    int GetXDivCount(QPainter& dc, const RECT& rect);
    // Index -1 is the primary Y axis; -1 without that curve.
    int GetYDivCount(QPainter& dc, const RECT& rect, int nIndex);
    // Where DrawZoomRect draws; both start at (0, 0).
    void SetZoomPoints(POINT start, POINT end);

    // --- drawing ---
    // Fills the view port and draws the curves of the display mode; a drawing failure is told in
    // a message box and gives -1.
    int DrawGraphView(QPainter& dc, const RECT& rect);
    void DrawViewPort(QPainter& dc, const RECT& rect);
    void DrawOverlayGraphView(QPainter& dc, const RECT& rect);
    int DrawOverlayYAxis(QPainter& dc, const RECT& rect, int nIndex);
    void DrawTracel(QPainter& dc);
    int PlotCurve(QPainter& dc, int nIndex);
    int DrawGrid(QPainter& dc, const RECT& rect);
    int DrawGraphTitle(QPainter& dc, const RECT& rect);
    void DrawXAxis(QPainter& dc, const RECT& rect);
    void DrawZoomRect(QPainter& dc);
    // A Y label in the vertical label font and the label colour, reading upwards, its baseline's
    // start at the point.
    void DrawVerticalLabel(QPainter& dc, POINT at, const std::wstring& text);
    // Draws the view into the display's own image at the view port's size; -1 (nothing drawn)
    // for an empty view port.
    int DrawGraph();
    // The image DrawGraph draws into; null until then.
    const QImage& GetGraphImage() const { return m_MemImage; }

    // Makes the curves' points from their data; the base has none.
    virtual void GenerateCoordsFromData() {}

    // The plotted page's line type; kSquarePointsType draws squares instead of lines.
    void SetDisplayType(int nType) { m_nDisplayType = nType; }
    int GetDisplayType() const { return m_nDisplayType; }

protected:
    // Display modes other than overlay are drawn by derived displays.
    virtual void DrawModeView(QPainter& dc, const RECT& rect);

    CCurve* Curve(int nIndex) { return m_CurveGroup.GetCurve(nIndex); }
    // The partner of a paired curve, -1 outside paired mode or when it does not exist.
    int PartnerOf(int nIndex) const;
    // -1 stands for the primary Y axis.
    int ResolveYIndex(int nIndex) const { return nIndex == -1 ? m_CurveGroup.m_nPrimaryYAxis : nIndex; }
    // A pen for every curve, made from its attributes where one is missing.
    void FillPens();
    static QPen PenOf(const tagCurveAttrib& attrib);

    CCurveGroup m_CurveGroup;
    RECT m_rcViewPort{};
    POINT m_ptZoomStart{};
    POINT m_ptZoomEnd{};
    BOOL m_bShowGrid = 1;
    QFont m_TitleFont;
    QFont m_SecondFont;
    QFont m_LabelFont;
    QFont m_VertLabelFont;   // drawn turned by 90 degrees
    QPen m_GridPen;
    QPen m_AxisPen;
    COLORREF m_crGrid = kDefaultGridColor;
    COLORREF m_crAxis = 0;
    COLORREF m_crTitleText = 0;
    COLORREF m_crLabelText = 0;
    QImage m_MemImage;         // made by DrawGraph at the view port's size
    std::vector<QPen> m_Pens;  // one per curve, same index
    QPen m_FramePen;
    int m_nDisplayType = 0;
};
