#pragma once
// The MDI child frame that hosts one page graph: a graph view, a graph tool bar with curve
// navigation, zoom, pan, cursor-mode and export buttons and four cursor-line check boxes, a
// status bar with the cursor read-outs and a docking property bar. Its bars live in a
// QMainWindow inside the sub-window. Graph windows below it find it by its node name as their
// IGraphFrameHost; real-time and analysis graph frames derive from it. User-interface thread only.

#include <memory>
#include <string>

#include <QPointer>
#include <QRect>

#include "orvane/foundation/ChildNotify.h"
#include "orvane/foundation/Event.h"
#include "orvane/foundation/EventNode.h"
#include "orvane/foundation/PrivateMessage.h"
#include "orvane/frames/FrameListenerConnection.h"
#include "orvane/frames/OrvaneMDIChildWnd.h"
#include "orvane/pagegraph/GraphFrameHost.h"
#include "orvane/graphframe/GraphFrameRules.h"

class CCustomStatusBar;
class CGraphPropSheetBar;
class CGraphView;
class CHiColorToolBar;
class CKyvGraphChart;
class CKyvGraphWnd;
class CKyvPage;
class QAbstractButton;
class QAction;
class QLineEdit;
class QMainWindow;
class QMdiArea;
class QMenu;
class QTimer;
class QToolBar;

class CGraphMDIChildFrm : public COrvaneMDIChildWnd,
                          public CEventNode,
                          public IChildNotify,
                          public IPrivateMessageReceiver,
                          public IGraphFrameHost {
public:
    static const wchar_t* const NODE_NAME;   // "CGraphMDIChildFrm", IGraphFrameHost's

    // Bars, panes and the view.
    static constexpr UINT ID_GRAPH_TOOLBAR = 0xE800;
    static constexpr UINT ID_GRAPH_STATUSBAR = 0xE801;
    static constexpr UINT IDR_GRAPH_TOOLBAR = 81;
    static constexpr UINT ID_PROP_SHEET_BAR = 1000;
    static constexpr UINT ID_VIEW_PANE = 0xE900;
    static constexpr UINT ID_INDICATOR_X = 0xE7D8;
    static constexpr UINT ID_INDICATOR_Y = 0xE7D9;
    static constexpr UINT ID_INDICATOR_DX = 0xE816;
    static constexpr UINT ID_INDICATOR_DY = 0xE817;
    static constexpr UINT ID_INDICATOR_TIME = 0xE818;
    // Tool-bar controls.
    static constexpr UINT ID_EDIT_CURVE_COUNT = 0xE830;
    static constexpr UINT ID_EDIT_CURVE_START = 0xE831;
    static constexpr UINT ID_CHECK_VLINE1 = 0xF006;
    static constexpr UINT ID_CHECK_VLINE2 = 0xF007;
    static constexpr UINT ID_CHECK_DIAGONAL = 0xF008;
    static constexpr UINT ID_CHECK_HORIZONTAL = 0xF009;
    static constexpr int EDIT_SLOT_WIDTH = 42;
    // Commands.
    static constexpr UINT ID_PREV_CURVE = 0xE765;
    static constexpr UINT ID_NEXT_CURVE = 0xE766;
    static constexpr UINT ID_CURSOR_MODE = 0xE767;
    static constexpr UINT ID_INTER_ZOOM = 0xE768;
    static constexpr UINT ID_AUTO_SCALE = 0xE769;
    static constexpr UINT ID_EDIT_COPY = 0xE122;
    static constexpr UINT ID_EXPORT_BTN = 0xAD20;
    static constexpr UINT ID_SHOW_HIDE_DLG_BAR = 0xE7DA;
    static constexpr UINT ID_PAN = 0xE80C;
    static constexpr UINT ID_CURVE_GROUP_PREV = 0xE82E;
    static constexpr UINT ID_CURVE_GROUP_NEXT = 0xE82F;
    static constexpr UINT ID_FILE_SAVE_AS = 0xE104;
    static constexpr UINT ID_CROSS_GRAPH_PRIMARY = 0xE832;
    static constexpr UINT ID_CROSS_GRAPH_SECONDARY = 0xE833;
    static constexpr UINT ID_ADD_PLOT_PRIMARY = 0xE834;
    static constexpr UINT ID_ADD_PLOT_SECONDARY = 0xE835;
    static constexpr UINT ID_SLICE_PRIMARY = 0xE836;
    static constexpr UINT ID_SLICE_SECONDARY = 0xE837;
    static constexpr UINT ID_PAGE_INFO_PRIMARY = 0xE838;
    static constexpr UINT ID_PAGE_INFO_SECONDARY = 0xE839;
    static constexpr UINT ID_MENU_SLICE = 0xE726;
    // Private messages: a check-box click (wParam its code), the cursor mode changed elsewhere,
    // the frequency-sweep mode (lParam nonzero hides the check boxes).
    static constexpr UINT WM_USER = 0x0400;
    static constexpr UINT WM_CHECKBOX_CLICK = WM_USER + 0x5002;
    static constexpr UINT WM_CURSOR_MODE_CHANGE = WM_USER + 0x12C;
    static constexpr UINT WM_FREQUENCY_SWEEP_MODE_CHANGE = WM_USER + 0x190;
    // The frame widens by the bar and this much when the bar is shown.
    static constexpr int BAR_EXTRA_WIDTH = 4;
    // Least height without the property bar, above the extra height.
    static constexpr int MIN_HEIGHT_WITHOUT_BAR = 100;

    explicit CGraphMDIChildFrm(QWidget* parent = nullptr);
    ~CGraphMDIChildFrm() override;
    CGraphMDIChildFrm(const CGraphMDIChildFrm&) = delete;
    CGraphMDIChildFrm& operator=(const CGraphMDIChildFrm&) = delete;

    // Builds the frame (bars, view) at rect, in area when given (the area's frames delete
    // themselves when closed); 0 when created already or when OnCreate fails.
    virtual BOOL LoadFrame(const QRect& rect, QMdiArea* area = nullptr);
    virtual int OnCreate();
    virtual BOOL OnCreateClient();
    virtual void OnDestroy();

    virtual void ConnectEventNode() {}
    virtual void DisconnectEventNode() {}
    virtual std::unique_ptr<CGraphView> CreateView();
    virtual int GetFrameMinHeight() const { return 315; }
    virtual int GetFrameMinWidth() const { return 475; }
    virtual void LoadFrameMenu() {}
    BOOL GetGraphToolBarVisible() const override;
    void SetGraphToolBarVisible(BOOL visible) override;
    BOOL GetGraphStatusBarVisible() const override;
    void SetGraphStatusBarVisible(BOOL visible) override;
    virtual void SelectPrm() {}
    virtual CCustomStatusBar* GetStatusbar() const { return m_pStatusBar; }
    virtual int IsRealTimeGraph() const { return 0; }
    // No real-time graph here, so no sweep: no X increment, no cursor points taken.
    int GetGraphType() const override { return -1; }
    float GetXIncr() const override { return 0.0F; }
    void SetXIncr(float /*increment*/) override {}
    BOOL OnSelectCursorPoints() override { return FALSE; }

    // The view's graph window, null without one.
    CKyvGraphWnd* GetGraphWnd() const;
    CGraphView* GetView() const;
    CGraphPropSheetBar* GetPropSheetBar() const { return m_pPropSheetBar; }
    QToolBar* GetGraphToolBar() const;
    QMainWindow* GetInnerWindow() const { return m_pInner; }

    // The cross graph's X page: borrowed, or owned by the frame when given as unique_ptr.
    CKyvPage* GetCrossGraphPage() const override { return m_pCrossGraphPage; }
    void SetCrossGraphPage(CKyvPage* page);
    void SetCrossGraphPage(std::unique_ptr<CKyvPage> page);

    // Whether the property bar was last set visible; before creation only the flag.
    BOOL GetPropSheetBarVisible() const override { return m_bPropSheetBarVisible; }
    void SetPropSheetBarVisible(BOOL visible) override;
    // The curve-navigation buttons and edits; a derived frame clears it before creation.
    void SetCurveSelection(BOOL show) { m_bCurveSelection = show; }
    BOOL GetCurveSelection() const { return m_bCurveSelection; }
    void ShowCurveSelToolbarButtons(BOOL show);

    // Cursor lines: a box set from outside, the cursor mode switched.
    void SetCheckBoxStatus(int box, BOOL checked);
    void UpdateCursormodeStatus(BOOL enable, BOOL notify);
    void OnCheckBoxClick(int code);
    void OnCursorModeChange();
    void OnFrequencySweepModeChange(LPARAM lParam);
    const CCursorLineBoxes& GetCursorLineBoxes() const { return m_lineBoxes; }

    // Curve window.
    void UpdateCurveDisplyParams(int start, int count);
    void UpdateCurveDisplayEditCtrls();
    void OnNotifyEnterEditMaxCurvesToDisplay();
    void OnNotifyEnterEditcurveStartIndex();
    QLineEdit* GetCountEdit() const { return m_pCountEdit; }
    QLineEdit* GetStartEdit() const { return m_pStartEdit; }
    QAbstractButton* GetCheckBox(int box) const;

    // Commands: the handler of the id (the view's first); TRUE when there is one.
    virtual BOOL OnCmdMsg(UINT id);
    // The update of the action carrying that command; TRUE when the frame has one.
    virtual BOOL OnUpdateCmdUI(UINT id, QAction& action);
    // The idle update: tool-bar buttons and status panes.
    void OnIdleUpdate();
    // The status pane text of the indicator; empty for other ids.
    virtual std::wstring GetStatusText(UINT id) const;
    int GetExportFormat() const { return m_nExportFormat; }

    void OnPrevCurveButton();
    void OnNextCurveButton();
    void StepSelectedCurve(bool next);
    void OnInterZoomOnOffButton();
    void OnCursorMode();
    void OnAutoScale();
    void OnEditCopy();
    void OnExport(UINT id);
    void OnExportBtn();
    void OnShowHideDlgBar();
    void OnPanButton();
    void OnBtnCurveGroupPrev();
    void OnBtnCurveGroupNext();
    void OnFileSaveAs();
    // The "&Page Info..." pop-up with its two entries, made once.
    QMenu* GetPageInfoMenu();
    void OnUpdateMenuSlice(QAction& action);

    // The least size the frame can be dragged to.
    QSize GetMinTrackSize() const;
    void UpdateMinTrackSize();

    // IChildNotify: the status bar's and the edits' notifications; the commands of the bars.
    intptr_t OnNotify(const NMHDR& header, void* record) override;
    void OnCommand(UINT id, UINT code, CWnd* from) override;
    LRESULT OnPrivateMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

    const EVENT_CONNECTION* GetEventConnection() const override;
    static const EVENT_CONNECTION& GetClassEventConnection();

protected:
    // Extra size derived frames add to the least track size.
    int m_nExtraWidth = 0;
    int m_nExtraHeight = 0;

    void closeEvent(QCloseEvent* event) override;

private:
    void CreateStatusBar();
    void CreateGraphToolBar();
    void CreatePropSheetBar();
    // Puts the boxes' state on the check boxes and the line flags on the graph window.
    void ApplyLineBoxes();
    // Takes the graph window's line flags as the boxes' check marks.
    void ReadCursorLineFlags();
    // Redraws the lines after a box changed them; in cursor mode the listeners hear of it.
    void RedrawCursorLines();
    // The selected chart when it exists and is visible.
    CKyvGraphChart* GetSelectedVisibleChart() const;
    BOOL HasChartAxis(int axis) const;
    void OnChartAxisCommand(UINT id);
    void ConnectListner() { m_frameListening.ConnectToMainFrame(this); }
    void RemoveListner() { m_frameListening.Disconnect(); }
    void OnStatusBarUpdateIndicators();
    void OnStatusBarPaneItemChanged();

    CGraphPropSheetBar* m_pPropSheetBar = nullptr;   // children of the inner window
    QPointer<CGraphView> m_pView;                    // the inner window's central widget, owned by it
    CCustomStatusBar* m_pStatusBar = nullptr;
    CHiColorToolBar* m_pGraphToolBar = nullptr;
    int m_nExportFormat = 0;                         // index of the last export format chosen
    std::unique_ptr<CKyvPage> m_pOwnedCrossGraphPage;
    CKyvPage* m_pCrossGraphPage = nullptr;           // the owned page or a borrowed one
    QLineEdit* m_pCountEdit = nullptr;               // in the tool bar
    QLineEdit* m_pStartEdit = nullptr;
    QAbstractButton* m_pCheckBoxes[CCursorLineBoxes::BOX_COUNT] = {};
    std::unique_ptr<QMenu> m_pPageInfoMenu;
    QRect m_rcRememberedPos;                         // before the bar was shown; null when none
    BOOL m_bRememberPos = 0;                         // the next showing remembers the position
    BOOL m_bPropSheetBarVisible = 1;
    BOOL m_bCurveSelection = 1;
    BOOL m_bToolBarVisible = 1;                      // flags until the bars exist
    BOOL m_bStatusBarVisible = 1;
    CCursorLineBoxes m_lineBoxes;
    QMainWindow* m_pInner = nullptr;                 // the sub-window's widget
    QTimer* m_pIdleTimer = nullptr;                  // a child
    bool m_bCreated = false;
    bool m_bDestroyed = false;
    CFrameListenerConnection m_frameListening{*this, {CWindowEvent::COMMAND, CMutationEvent::DOMDataModified},
                                              CFrameListenerConnection::Phase::Capturing};
};
