#pragma once
// The curve-attribute sheet the MDI main frame shares among its graphs: the graph window, curve
// dialog, curve index and axis the frame stores in it, and its window, a modeless dialog over
// the frame captioned "Curve Attributes". It holds one page per curve group of the stored chart's
// axis once the graph property pages exist; until then it has none.

#include <QDialog>
#include <QPointer>
#include <QTabWidget>

#include "platform/WinTypes.h"

class CGraphCurveChildDlg;
class CGraphWnd;

class CCurveAttribPropertySheet {
public:
    static constexpr const wchar_t* kCaption = L"Curve Attributes";

    CCurveAttribPropertySheet();
    ~CCurveAttribPropertySheet();   // destroys the window
    CCurveAttribPropertySheet(const CCurveAttribPropertySheet&) = delete;
    CCurveAttribPropertySheet& operator=(const CCurveAttribPropertySheet&) = delete;

    // Makes the pages fit the stored graph window, chart and axis.
    void CommonConstruct();
    // Copies the pages' settings into the stored curve dialog.
    void SavePersistance();
    // Asks every page to refresh its controls.
    void UpdateControls();
    int GetPageCount() const { return 0; }

    // Makes the window as a modeless child dialog of parent; 0 when it exists or parent is null.
    BOOL Create(QWidget* parent);
    void DestroyWindow();
    // The window; null before Create and after it went.
    QDialog* GetWindow() const { return m_window.data(); }
    void SetActivePage(int index);

    // The graph window is guarded: it may go while the sheet lives.
    void SetGraphWnd(CGraphWnd* graph);
    CGraphWnd* GetGraphWnd() const;
    void SetCurveDlg(CGraphCurveChildDlg* curveDlg) { m_pCurveDlg = curveDlg; }
    CGraphCurveChildDlg* GetCurveDlg() const { return m_pCurveDlg; }
    void SetCurveIndex(int index) { m_nCurveIndex = index; }
    int GetCurveIndex() const { return m_nCurveIndex; }
    void SetAxis(int axis) { m_nAxis = axis; }
    int GetAxis() const { return m_nAxis; }

private:
    QPointer<QWidget> m_graph;                   // the graph window's widget
    CGraphWnd* m_pGraphWnd = nullptr;            // valid while m_graph is
    CGraphCurveChildDlg* m_pCurveDlg = nullptr;  // not owned
    int m_nCurveIndex = -1;
    int m_nAxis = -1;
    QPointer<QDialog> m_window;
    QPointer<QTabWidget> m_pages;                // inside the window
};
