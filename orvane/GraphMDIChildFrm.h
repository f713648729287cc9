#pragma once
// The MDI child frame that hosts one page graph, with its tool bar, status bar and docking
// property bar. Graph windows below it find it by its node name. User-interface thread only.

#include "orvane/EventNode.h"
#include "orvane/OrvaneMDIChildWnd.h"

class CKyvPage;

class CGraphMDIChildFrm : public COrvaneMDIChildWnd, public CEventNode {
public:
    static const wchar_t* const NODE_NAME;   // "CGraphMDIChildFrm"

    explicit CGraphMDIChildFrm(QWidget* parent = nullptr);
    ~CGraphMDIChildFrm() override;
    CGraphMDIChildFrm(const CGraphMDIChildFrm&) = delete;
    CGraphMDIChildFrm& operator=(const CGraphMDIChildFrm&) = delete;

    // The X page of a cross graph (not owned; null for other graphs).
    CKyvPage* GetCrossGraphPage() const { return m_pCrossGraphPage; }
    void SetCrossGraphPage(CKyvPage* page) { m_pCrossGraphPage = page; }

    BOOL GetPropSheetBarVisible() const { return m_bPropSheetBarVisible; }
    void SetPropSheetBarVisible(BOOL visible) { m_bPropSheetBarVisible = visible; }
    virtual BOOL GetGraphToolBarVisible() const { return m_bToolBarVisible; }
    virtual void SetGraphToolBarVisible(BOOL visible) { m_bToolBarVisible = visible; }
    virtual BOOL GetGraphStatusBarVisible() const { return m_bStatusBarVisible; }
    virtual void SetGraphStatusBarVisible(BOOL visible) { m_bStatusBarVisible = visible; }

private:
    CKyvPage* m_pCrossGraphPage = nullptr;
    BOOL m_bPropSheetBarVisible = 1;
    BOOL m_bToolBarVisible = 1;
    BOOL m_bStatusBarVisible = 1;
};
