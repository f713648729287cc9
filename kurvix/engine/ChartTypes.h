#pragma once
// Records, stand-ins for the drawing handles and the host callback interface of the chart engine.

#include "kurvix/engine/ChartEngineNamespace.h"
#include "platform/WinTypes.h"

#include <string>

class QPainter;
class QWidget;
class QMenu;

namespace CHART_ENGINE_NAMESPACE {

// The drawing surface, the host window and a context menu.
using HDC = QPainter;
using HWND = QWidget*;
using HMENU = QMenu*;

// The control key bit of the mouse flags.
inline constexpr UINT MK_CONTROL = 8;

enum CHART_AXIS_TYPE : int { CHART_AXIS_NONE = -1, CHART_AXIS_X = 0, CHART_AXIS_Y = 1, CHART_AXIS_Y2 = 2 };

// Hit-test codes reported to the host: 0 nothing, 1 over a pane (pan) or inside the zoom
// selector's range, 2 panning, 3 on a zoom selector line, 7 over a pane (zoom), 8 zooming.
using HITTEST = int;

struct SRange {
    double min = 0.0;
    double max = 1.0;
};

// A range with the magnitudes and the step of the values it covers.
struct SDataRange {
    double min = 0.0;
    double max = 1.0;
    double absMin = 0.0;   // smallest positive magnitude
    double absMax = 1.0;   // largest magnitude
    double step = 0.0;

    friend bool operator==(const SDataRange&, const SDataRange&) = default;
};

struct SModifiedRange {
    SDataRange range;
    int modified = 1;
};

// A curve's full address: pane, axis (0 primary, 1 secondary), group and curve.
struct SIndecise {
    int paneId = -1;
    int secondary = -1;
    int groupId = -1;
    int curveId = -1;
};

struct PointF {
    double x = 0.0;
    double y = 0.0;
};

// How a curve is drawn (copied whole between host and chart).
struct SCurveStyle {
    float lineWidth = 1.0f;
    float markerSize = 2.0f;   // half the marker's side, truncated to pixels
    COLORREF lineColor = 0;
    COLORREF markerOutlineColor = RGB(127, 127, 127);
    COLORREF markerFillColor = RGB(0, 0, 255);
    int reserved = 0;
    int penStyle = 0;   // 0 solid ... 5 no pen (hides the curve)
    int drawMode = 1;   // 0 hidden, 1 lines, 2 markers
    int markerShape = 4;   // 0 none, 1 triangle, 2 diamond, 3 circle, 4 square, 5 diagonal cross
};
static_assert(sizeof(SCurveStyle) == 36);

inline constexpr int PEN_STYLE_NULL = 5;
inline constexpr int DRAW_MODE_HIDDEN = 0;
inline constexpr int DRAW_MODE_LINES = 1;
inline constexpr int DRAW_MODE_MARKERS = 2;

// Codes of IChartInterface::OnError.
inline constexpr int CHART_ERROR_NO_DATA = 1;     // the host gave no values for a block a curve needs
inline constexpr int CHART_ERROR_NO_OBJECT = 2;   // the factory made no object of a class the chart needs

// What the chart asks of and reports to its host. Every default does nothing and returns 0.
struct IChartInterface {
    virtual ~IChartInterface() = default;
    virtual void UpdateDisplay() {}
    virtual void ValidateXAutoRange(double& /*min*/, double& /*max*/) {}
    virtual void ValidateXRange(double& /*min*/, double& /*max*/) {}
    virtual void OnXRangeChanged(const double& /*min*/, const double& /*max*/) {}
    virtual void OnYRangeChanged(const int& /*paneId*/, const double& /*min*/, const double& /*max*/) {}
    virtual void ValidateYAutoRange(int /*paneId*/, double& /*min*/, double& /*max*/) {}
    virtual void OnPaneSelected(int /*paneId*/) {}
    virtual void OnError(int /*code*/) {}
    virtual void OnPaneRightClick(int /*paneId*/, POINT /*pt*/) {}
    virtual void ZoomSelectorRangeChange(const double& /*min*/, const double& /*max*/) {}
    virtual void ZoomSelectorRangeChangeEnd(const double& /*min*/, const double& /*max*/) {}
    virtual void ZoomSelectorCursorChange(const double& /*x*/) {}
    virtual void OnHitTestCodeChange(HITTEST /*code*/) {}
    // Points data at an array holding the block; the chart reads data[start] .. data[start + count - 1]
    // until ReleaseData of the same block. Non-zero on success.
    virtual int GetData(double*& /*data*/, const int& /*start*/, const int& /*count*/, const int& /*paneId*/,
                        const int& /*secondary*/, const int& /*groupId*/, const int& /*curveId*/,
                        const int& /*kind*/, const int& /*block*/)
    {
        return 0;
    }
    virtual int ReleaseData(const int& /*paneId*/, const int& /*secondary*/, const int& /*groupId*/,
                            const int& /*curveId*/, const int& /*kind*/, const int& /*block*/)
    {
        return 0;
    }
    // Non-zero: the chart draws the text put into out.
    virtual int GenerateLabel(std::wstring& /*out*/, const CHART_AXIS_TYPE& /*type*/, const SRange& /*range*/,
                              const std::wstring& /*label*/, const std::wstring& /*unit*/, int /*flag*/)
    {
        return 0;
    }
};

}  // namespace CHART_ENGINE_NAMESPACE
