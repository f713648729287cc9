#pragma once
// The sheet of the graph property bar: tabbed pages that edit the graph window of their frame live.
// Its tab bar colours and disables tabs one by one; the sheet is an event node (the pages' nodes
// below its own) that listens on its MDI main frame while it lives. The pages join in the order
// curve attributes, layout, cursor mode. User-interface thread only.

#include <string>

#include <QTabWidget>

#include "orvane/controls/TabCtrlEx.h"
#include "orvane/foundation/Event.h"
#include "orvane/foundation/EventNode.h"
#include "orvane/frames/FrameListenerConnection.h"
#include "zam/TWin.h"

class CGraphCurveAttribPropPage;
class CGraphCursorModePropPage;
class CGraphLayoutPropPage;
class CGraphMDIChildFrm;
class CKyvGraphWnd;
class CTracelPropPage;

class CGraphPropertySheet : public QTabWidget, public CTWin, public CEventNode {
public:
    static const wchar_t* const NODE_NAME;   // "CGraphPropertySheet"
    // The sheet's own pages come first: curve attributes, layout, cursor mode.
    static constexpr int kOwnPages = 3;

    // The caption from the catalogue or as given; selectPage is the page shown first.
    explicit CGraphPropertySheet(UINT captionId, QWidget* parent = nullptr, UINT selectPage = 0);
    explicit CGraphPropertySheet(const std::wstring& caption, QWidget* parent = nullptr, UINT selectPage = 0);
    ~CGraphPropertySheet() override;
    CGraphPropertySheet(const CGraphPropertySheet&) = delete;
    CGraphPropertySheet& operator=(const CGraphPropertySheet&) = delete;

    static const EVENT_CONNECTION& GetClassEventConnection();
    const EVENT_CONNECTION* GetEventConnection() const override { return &GetClassEventConnection(); }

    // Places the sheet under parent and listens on its MDI main frame. 1.
    int Create(QWidget* parent);
    // Adds page (the sheet takes it) as the next tab, its node below the sheet's.
    void AddPage(CTracelPropPage* page);
    int GetPageCount() const { return count(); }
    CTracelPropPage* GetPage(int index) const;
    int GetPageIndex(const CTracelPropPage* page) const;
    const std::wstring& GetCaption() const { return m_strCaption; }

    // Hands the graph window to every page that edits one.
    void SetGraphWnd(CKyvGraphWnd* graph);
    CKyvGraphWnd* GetGraphWnd() const { return m_pGraphWnd; }
    // The graph child frame whose property bar holds the sheet; null elsewhere.
    CGraphMDIChildFrm* GetGraphChildFrame() const;
    CTabCtrlEx* GetTabCtrlEx() const { return m_pTabCtrl; }

    // One field of a tab's record (background button face, text button text and enabled when the
    // tab has none yet), by tab index or by page.
    void SetTabCtrlBkColor(int tab, COLORREF colour);
    void SetTabCtrlBkColor(const CTracelPropPage* page, COLORREF colour);
    void SetTabCtrlTextColor(int tab, COLORREF colour);
    void SetTabCtrlTextColor(const CTracelPropPage* page, COLORREF colour);
    void SetTabCtrlDisable(int tab, BOOL disable);
    void SetTabCtrlDisable(const CTracelPropPage* page, BOOL disable);
    // The tab's record as the setters see it.
    CTabCtrlEx::tagITEMINFO GetTabInfo(int tab) const;

    void OnGraphWindowSet(CMutationEvent& event);
    // The pages hear what the sheet hears from its main frame.
    int HandleEvent(CEvent& event) override;

    CGraphCurveAttribPropPage* GetCurveAttribPage() const { return m_pCurveAttribPage; }
    CGraphLayoutPropPage* GetLayoutPage() const { return m_pLayoutPage; }
    CGraphCursorModePropPage* GetCursorModePage() const { return m_pCursorModePage; }

protected:
    // Escape goes to the frame as its own key press before the sheet handles it.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void Init(UINT selectPage);
    void ConnectListener() { m_frameListening.ConnectToMainFrame(this); }
    void RemoveListener() { m_frameListening.Disconnect(); }
    void ActivatePage(int index);
    void ForwardToPages(CEvent& event);
    // Sets one field of the tab's record, the others as GetTabInfo has them.
    template <class T>
    void SetTabField(int tab, T CTabCtrlEx::tagITEMINFO::*field, T value);

    std::wstring m_strCaption;
    CTabCtrlEx* m_pTabCtrl = nullptr;       // the tab bar, a child of the sheet
    CKyvGraphWnd* m_pGraphWnd = nullptr;    // not owned
    CGraphCurveAttribPropPage* m_pCurveAttribPage = nullptr;   // pages: children of the sheet
    CGraphLayoutPropPage* m_pLayoutPage = nullptr;
    CGraphCursorModePropPage* m_pCursorModePage = nullptr;
    UINT m_nSelectPage = 0;
    int m_nActivePage = -1;
    CFrameListenerConnection m_frameListening{*this, {CWindowEvent::COMMAND, CMutationEvent::DOMDataModified},
                                              CFrameListenerConnection::Phase::Bubbling};
};
