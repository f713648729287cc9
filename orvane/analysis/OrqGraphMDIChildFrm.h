#pragma once
// The analysis program's graph window on the page graph: line, spectrum and cross-graph pages in
// the graph child frame, a drift page in its property sheet, and a history tool bar whose button
// opens the history viewer on the stretch of the recording behind the selected curve. The pages the
// viewer hands back open in a new graph window of the main frame. The main frame makes it through
// its creator table and owns it in its MDI area. User-interface thread only.

#include <list>
#include <memory>
#include <vector>

#include "chronel/History.h"
#include "orvane/analysis/OrqChildFactory.h"
#include "orvane/graphframe/GraphMDIChildFrm.h"

class CHiColorToolBar;
class CImageGraphLink;
class COrqDriftSpecPropPage;
class COrqMDIFrameWnd;
class QAction;

class COrqGraphMDIChildFrm : public CGraphMDIChildFrm, public IHistory, public IOrqChildWindow {
public:
    static constexpr UINT IDR_HISTORY_TOOLBAR = 82;
    static constexpr UINT ID_HISTORY_TOOLBAR = 0xE80E;
    static constexpr UINT ID_SHOW_HISTORY_BUTTON = 59405;
    static constexpr UINT IDR_GRAPH_MENU = 7056;

    explicit COrqGraphMDIChildFrm(COrqMDIFrameWnd* pFrame = nullptr, QWidget* parent = nullptr);
    ~COrqGraphMDIChildFrm() override;
    COrqGraphMDIChildFrm(const COrqGraphMDIChildFrm&) = delete;
    COrqGraphMDIChildFrm& operator=(const COrqGraphMDIChildFrm&) = delete;

    // The graph child frame, then the history tool bar docked at the top and the drift page.
    int OnCreate() override;
    // The viewer forgets this window, which leaves the main frame's list.
    void OnDestroy() override;
    void ConnectEventNode() override;
    void DisconnectEventNode() override;
    void SelectPrm() override {}
    // The frame's menu (7056): the history command and the history bar's switch.
    void LoadFrameMenu() override { m_nFrameMenu = IDR_GRAPH_MENU; }
    UINT GetFrameMenuId() const { return m_nFrameMenu; }

    // One page: title, line type and Y label from the page, then every curve. 1 when loaded.
    BOOL OpenGraph(CKyvPage* page);
    // A channel per page, the second pages (may be empty or hold nulls) after the first ones in
    // their channels, each page's line selection (one entry per line) when given. 1 when loaded.
    BOOL OpenGraph(const std::vector<CKyvPage*>& pages, const std::vector<CKyvPage*>& secondPages,
                   const std::vector<std::vector<int>>& lineSelections);
    // The graph pages of the file, the page of that id selected. 1 when loaded.
    BOOL OpenGraph(const std::wstring& path, const GUID& selectedPage);
    // The Y page's lines against the X page; 1 when the cross graph was built.
    BOOL OpenCrossGraph(CKyvPage* xPage, CKyvPage* yPage);
    // The channels take these pages in place of theirs; 0 without a graph.
    BOOL UpdateGraph(const std::vector<CKyvPage*>& pages, const std::vector<CKyvPage*>& secondPages);
    BOOL UpdateGraph(CKyvPage* page);
    // The previous link leaves its image window, forgets this frame and is released; the new one
    // (may be null) gains a reference and this frame as its target.
    void SetImageGraphLink(CImageGraphLink* link);
    CImageGraphLink* GetImageGraphLink() const { return m_pImageGraphLink; }
    // The page of the selected curve's group; null when any part is missing.
    CKyvPage* SelectPage() const;
    BOOL IsCrossGraph() const { return m_bCrossGraph; }

    // The history button: enabled with a selected curve whose page holds a history.
    bool CanShowHistory() const;
    void OnShowHistoryButton();
    void OnUpdateShowHistoryButton(QAction& action) const;
    QAction* GetHistoryAction() const { return m_pHistoryAction; }
    QAction* GetHistoryMenuAction() const { return m_pHistoryMenuAction; }
    CHiColorToolBar* GetHistoryToolBar() const { return m_pHistoryToolBar; }
    COrqDriftSpecPropPage* GetDriftPage() const { return m_pDriftPage; }

    // IHistory: the pages open in one new graph window of the main frame; 0 for none.
    int OnOpenZommPage(std::list<CKyvPage*> pages) override;

    // IOrqChildWindow
    EOrqChildKind GetOrqChildKind() const override
    {
        return m_bCrossGraph ? EOrqChildKind::GraphFrameCrossGraph : EOrqChildKind::GraphFrame;
    }
    int GetListPosition() const override { return m_nListPosition; }
    void SetListPosition(int position) override { m_nListPosition = position; }
    CKyvPage* GetPage() override { return SelectPage(); }
    std::vector<CKyvPage*> GetPages() override;

    // The session record (OrqGraphMDIChildFrmSession.cpp): a cross-graph record for a cross
    // graph, else a graph-frame record, with the pages, the charts' page groups, the cursor
    // selection and the image link; a linked graph names its image's page, from which it is made
    // again. SetSession takes the placement, the selection and the link back.
    CKyvDataNode* GetSession() override;
    void SetSession(CKyvDataNode& record) override;

    BOOL OnCmdMsg(UINT id) override;
    BOOL OnUpdateCmdUI(UINT id, QAction& action) override;

protected:
    // Opens the viewer on pixels first to last of the page.
    virtual void ShowHistory(CKyvPage* page, int firstPixel, int lastPixel);

private:
    void CreateHistoryToolBar();
    void CreateFrameMenu();
    // The curve-attribute page is pointed at the graph after a load.
    BOOL FinishLoad(int loaded);

    COrqMDIFrameWnd* m_pOrqFrame = nullptr;           // the main frame, not owned
    CHiColorToolBar* m_pHistoryToolBar = nullptr;     // the inner window's
    QAction* m_pHistoryAction = nullptr;              // the bar's
    QAction* m_pHistoryMenuAction = nullptr;          // the menu's
    UINT m_nFrameMenu = 0;
    COrqDriftSpecPropPage* m_pDriftPage = nullptr;    // the property sheet's
    std::unique_ptr<CHistory> m_pHistory;             // made on first use
    CImageGraphLink* m_pImageGraphLink = nullptr;     // one reference
    std::unique_ptr<CKyvPage> m_pCrossXPage;          // the cross graph's pages
    std::unique_ptr<CKyvPage> m_pCrossYPage;
    BOOL m_bCrossGraph = FALSE;
    int m_nListPosition = 0;
    bool m_bLeftList = false;
};
