#pragma once
// The curve-attribute sheet of the graphs as a main frame holds it: one per frame, made on first
// use through the creator that the graph frames register when the library loads, its window a
// modeless child of the frame. The frame knows it only through this. User-interface thread only.

#include <functional>
#include <memory>

class CGraphCurveChildDlg;
class CGraphWnd;
class QDialog;
class QWidget;

class ICurveAttributeService {
public:
    virtual ~ICurveAttributeService() = default;

    // Stores the graph window, curve dialog, curve index (the pane) and axis, makes the pages
    // again, makes the window as a modeless child of frame when there is none, focuses it,
    // activates its first page and shows it.
    virtual void Open(QWidget* frame, CGraphWnd* graph, CGraphCurveChildDlg* curveDlg, int curveIndex, int axis) = 0;
    // With a window: saves and hides it when it shows that curve dialog, that curve of the graph
    // on that axis (any axis for -1), or anything of the graph for curve index and axis -1.
    virtual void Reset(CGraphWnd* graph, CGraphCurveChildDlg* curveDlg, int curveIndex, int axis) = 0;
    // Every page refreshes its controls.
    virtual void UpdateControls() = 0;
    // The pages' settings into the curve dialog's records.
    virtual void SavePersistance() = 0;
    virtual void DestroyWindow() = 0;
    // Null before the window is made and after it went.
    virtual QDialog* GetWindow() const = 0;
    // The stored graph window (null once it went) and curve dialog.
    virtual CGraphWnd* GetGraphWnd() const = 0;
    virtual CGraphCurveChildDlg* GetCurveDlg() const = 0;
};

using CurveAttributeServiceCreator = std::function<std::unique_ptr<ICurveAttributeService>()>;

// The creator of the frames' sheets; the last one set holds, an empty one removes it.
void SetCurveAttributeServiceCreator(CurveAttributeServiceCreator creator);
// A new sheet from the creator; null without one.
std::unique_ptr<ICurveAttributeService> CreateCurveAttributeService();
