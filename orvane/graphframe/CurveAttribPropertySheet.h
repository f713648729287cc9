#pragma once
// The curve-attribute sheet a main frame shares among its graphs (the frame's curve-attribute
// service, registered with the frames when the library loads): the graph window, curve dialog,
// pane (curve index) and axis the frame stores in it, and its window, a modeless dialog over the
// frame captioned "Curve Attributes" with one page per curve group of that axis. The pages'
// settings are remembered in the curve dialog while the sheet is closed. User-interface thread
// only.

#include <vector>

#include <QDialog>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>

#include "orvane/foundation/EventNode.h"
#include "orvane/frames/CurveAttributeService.h"
#include "platform/WinTypes.h"

class CGraphCurveAttribDlg;
class CGraphCurveChildDlg;
class CGraphWnd;
class CKyvGraphWnd;
class IFrameServices;
struct SPersistanceInfo;

class CCurveAttribPropertySheet : public CEventNode, public ICurveAttributeService {
public:
    static constexpr const wchar_t* kCaption = L"Curve Attributes";
    static constexpr const wchar_t* kCloseText = L"Cl&ose";
    static constexpr int kCloseRightMargin = 7;

    CCurveAttribPropertySheet();
    ~CCurveAttribPropertySheet() override;   // destroys the window
    CCurveAttribPropertySheet(const CCurveAttribPropertySheet&) = delete;
    CCurveAttribPropertySheet& operator=(const CCurveAttribPropertySheet&) = delete;

    // The frame's sheet; null before its first use or when the frame's is another kind.
    static CCurveAttribPropertySheet* Of(const IFrameServices& frame);

    void Open(QWidget* frame, CGraphWnd* graph, CGraphCurveChildDlg* curveDlg, int curveIndex, int axis) override;
    void Reset(CGraphWnd* graph, CGraphCurveChildDlg* curveDlg, int curveIndex, int axis) override;

    // One page per curve group of the stored chart's axis, each with its remembered settings and
    // refreshed, tabs named after the groups; nothing without graph window, chart or axis.
    void CommonConstruct();
    // The pages' settings into the curve dialog's records and the groups; nothing without a
    // curve dialog or when its record count differs from the page count.
    void SavePersistance() override;
    // The page's remembered settings; a record whose curve count is not the group's is rebuilt.
    void SetPageInfo(CGraphCurveAttribDlg& page, SPersistanceInfo& info);
    // Asks every page to refresh its controls.
    void UpdateControls() override;
    int GetPageCount() const { return static_cast<int>(m_pageList.size()); }
    CGraphCurveAttribDlg* GetPage(int index) const;
    // Validates the page shown; false keeps it.
    bool ValidateActivePage();
    // Validates, saves and hides (the Close button, the close box and Escape).
    void OnClose();
    // Runs the sheet modally through the dialogs in place, then saves.
    int DoModal();

    // Makes the window as a modeless child dialog of parent; 0 when it exists or parent is null.
    BOOL Create(QWidget* parent);
    void DestroyWindow() override;
    // The window; null before Create and after it went.
    QDialog* GetWindow() const override { return m_window.data(); }
    QTabWidget* GetTabs() const { return m_pages.data(); }
    QPushButton* GetCloseButton() const { return m_close.data(); }
    void SetActivePage(int index);
    int GetActiveIndex() const;

    // The graph window is guarded: it may go while the sheet lives.
    void SetGraphWnd(CGraphWnd* graph);
    CGraphWnd* GetGraphWnd() const override;
    void SetCurveDlg(CGraphCurveChildDlg* curveDlg) { m_pCurveDlg = curveDlg; }
    CGraphCurveChildDlg* GetCurveDlg() const override { return m_pCurveDlg; }
    void SetCurveIndex(int index) { m_nCurveIndex = index; }
    int GetCurveIndex() const { return m_nCurveIndex; }
    void SetAxis(int axis) { m_nAxis = axis; }
    int GetAxis() const { return m_nAxis; }

private:
    CKyvGraphWnd* GetKyvGraphWnd() const;
    void PlaceCloseButton();
    // Forgets the pages the window took with it.
    void DropGonePages();

    QPointer<QWidget> m_graph;                   // the graph window's widget
    CGraphWnd* m_pGraphWnd = nullptr;            // valid while m_graph is
    CGraphCurveChildDlg* m_pCurveDlg = nullptr;  // not owned
    int m_nCurveIndex = -1;
    int m_nAxis = -1;
    QPointer<QDialog> m_window;
    QPointer<QTabWidget> m_pages;                // inside the window
    QPointer<QPushButton> m_close;
    std::vector<QPointer<CGraphCurveAttribDlg>> m_pageList;   // the sheet's; a window deleted from outside takes them with it
};
