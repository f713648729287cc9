#pragma once
// The XY graph control the application draws its oscilloscope-style and XY charts with: a facade
// over Tracel's own build of the chart engine that keeps the curve values itself. Panes, groups
// and curves are addressed by their position in the owning list. The caller owns the window,
// forwards its mouse and key messages and calls Draw from its paint handler.

#include "platform/WinTypes.h"

#include <cstdint>
#include <string>

class QFont;
class QMenu;
class QPainter;
class QWidget;

namespace NTracelChart {
class CKurvix;
}

// What the graph reports to its host; every default does nothing. Panes are given by index.
struct ITracelInterface {
    virtual ~ITracelInterface() = default;
    virtual void UpdateDisplay() {}
    virtual void ValidateXAutoRange(double& /*min*/, double& /*max*/) {}
    virtual void ValidateYAutoRange(int /*pane*/, double& /*min*/, double& /*max*/) {}
    virtual void OnPaneSelected(int /*pane*/) {}
    virtual void OnError(int /*code*/) {}
    virtual void OnPaneRightClick(int /*pane*/, POINT /*pt*/) {}
};

// Addresses: pane 0 ... GetPaneCount() - 1; axis 0 the primary Y axis, any other the secondary;
// group and curve by index, the curve index equal to the curve count naming the group's average
// curve. An address that does not resolve changes nothing and gives the operation's failure value
// (the data operations give -1 then, 0 when done).
class CTracel {
public:
    // Creates the graph and runs its initial update; without memory for it the facade has none.
    CTracel();
    // A copy shares the original's graph and holds a reference of its own to it.
    CTracel(const CTracel& other);
    CTracel& operator=(const CTracel& other);
    virtual ~CTracel();

    int OnInitialUpdate();
    int UpdateData();
    void SetWindow(QWidget* window);
    QWidget* GetWindow() const;
    // The interface is not owned; null detaches it.
    void SetInterfacePtr(ITracelInterface* host);
    void SetBackColor(const COLORREF& color);
    // Draws the graph into the rectangle; with both pointers given, that X range (and xLogarithmic)
    // serves this drawing only. storeLayout keeps the laid-out rectangles for the mouse tools.
    void Draw(QPainter& dc, RECT& rect, int xLogarithmic, double* xMin, double* xMax, int storeLayout);

    int CreatePane();
    int RemovePane(int pane);
    int ResetPane(int pane);
    int GetPaneCount() const;
    int CreateSecondaryAxis(int pane);
    int CreateGroup(int pane, int axis);
    int CreateCurve(int pane, int axis, int group);

    int SetTitleText(const std::wstring& text);
    int SetSharedXAxisLabel(const std::wstring& text);
    int SetSharedXAxisUnit(const std::wstring& text);
    int SetYAxisLabel(const std::wstring& text, int pane, int axis);
    const std::wstring* GetYAxisLabel(int pane, int axis) const;
    int SetYAxisUnit(const std::wstring& text, int pane, int axis);
    const std::wstring* GetYAxisUnit(int pane, int axis) const;

    // Values are stored as offset + gain * value.
    int AddContinuousData(int pane, int axis, int group, int curve, const double* values, int n, double gain,
                          double offset);
    int AddContinuousData(int pane, int axis, int group, int curve, const int32_t* values, int n, double gain,
                          double offset);
    int AddContinuousData(int pane, int axis, int group, int curve, const float* values, int n, double gain,
                          double offset);
    // Replaces the Y values; point i lies at x0 + i * dx.
    int SetContinuousData(int pane, int axis, int group, int curve, const double* values, int n, double x0,
                          double dx, double gain, double offset);
    int AddDiscreteData(int pane, int axis, int group, int curve, const double* x, const double* y, int n,
                        double gain, double offset);
    int SetDiscreteData(int pane, int axis, int group, int curve, const double* x, const double* y, int n,
                        double gain, double offset);
    int SetXData(int pane, int axis, int group, int curve, double x0, double dx);
    // Empties both value arrays; X origin 0, step 1.
    int ClearData(int pane, int axis, int group, int curve);
    // Reserves room for n Y values and records n as the size hint; the values stay empty.
    int SetYDataArraySize(int pane, int axis, int group, int curve, int n);
    int SetGraphModified();

    // Switches X auto-scaling off; a range of no width becomes min ... min + step / 2.
    void SetXRange(double min, double max);
    void GetXRange(double& min, double& max) const;
    void SetXAutoScale(int on);
    int GetXAutoScale() const;
    void SetXLogarthmic(int on);
    int SetYRange(int pane, double min, double max);
    int GetYRange(int pane, double& min, double& max) const;
    int SetYAutoScale(int pane, int on);
    int GetYAutoScale(int pane) const;
    int SetYLogarthmic(int pane, int on);
    int GetYLogarthmic(int pane) const;

    // Input tools 1 select, 2 zoom, 3 pan, 4 cursor, 5 XY marker, 6 Y zoom, 7 Y pan, 0 none; any
    // other mode changes nothing (-1). Base tool 1 curve select, 0 none.
    int SetInputToolMode(int mode);
    int GetInputToolMode() const;
    int SetBaseToolMode(int mode);
    int GetBaseToolMode() const;

    // Forwarded to the tools; 0 without them.
    int OnMouseMove(UINT flags, const POINT& pt);
    int OnMouseWheel(UINT flags, short delta, const POINT& pt);
    int OnLButtonDown(UINT flags, const POINT& pt);
    int OnLButtonUp(UINT flags, const POINT& pt);
    int OnLButtonDblClk(UINT flags, const POINT& pt);
    int OnRButtonDown(UINT flags, const POINT& pt);
    int OnRButtonUp(UINT flags, const POINT& pt);
    int OnRButtonDblClk(UINT flags, const POINT& pt);
    int OnKeyDown(UINT character, UINT repeat, UINT flags);
    int SetCursor(UINT hitTest);
    int AddContextMenu(QMenu* menu);
    int OnContextMenu(UINT command);

    // The engine's graph, for code of this library and its tests; null without one.
    NTracelChart::CKurvix* GetGraph() const { return m_pGraph; }

private:
    NTracelChart::CKurvix* m_pGraph = nullptr;   // one reference of this facade
};

// Shortens the text in place to the longest start that, followed by "...", fits width pixels on
// one line in the font; a text that fits stays. Reads and writes at most length characters, the
// terminator included (a text without a terminator among them is shortened). The flags of the text layout are taken for the Windows form's sake; a
// single shortened line needs none of them.
void _FormatTextWithEllipsis(wchar_t* text, int length, const QFont& font, int width, DWORD flags);
