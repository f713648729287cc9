#pragma once
// The layout page of the graph property sheet: the graph's title and X label with their fonts,
// its grid, axis and background colours, the shared X range with auto-scale, logarithmic X and
// zoom steps, and per pane the Y labels and the Y range with auto-scale and logarithmic Y, all
// edited live on the graph window. User-interface thread only.

#include <memory>
#include <string>
#include <vector>

#include "orvane/controls/NumEdit.h"
#include "orvane/foundation/ChildNotify.h"
#include "orvane/foundation/Event.h"
#include "orvane/foundation/PrivateMessage.h"
#include "orvane/frames/FrameListenerConnection.h"
#include "orvane/graphframe/GraphPageRules.h"
#include "orvane/graphframe/TracelPropPage.h"

class CColorButton;
class CGraphChart;
class CKyvMsgEdit;
class CMsgButton;
class CMsgEdit;
class CMutationEvent;
class CReportList;
class CToolTipCtrlEx;
class QCheckBox;
class QLineEdit;

// A font as the font dialog takes it and back.
QFont FontOfLogFont(const LOGFONTW& font);
LOGFONTW LogFontOfFont(const QFont& font);

class CGraphLayoutPropPage : public CTracelPropPage,
                             public IGraphWndPage,
                             public IPrivateMessageReceiver,
                             public IChildNotify {
public:
    static constexpr UINT IDD = 0x410;
    static const wchar_t* const kCaption;   // "Layout"
    // Controls.
    static constexpr UINT IDC_TITLE = 0xE7B3;
    static constexpr UINT IDC_TITLE_FONT = 0xE7B4;
    static constexpr UINT IDC_X_LABEL = 0xE7B5;
    static constexpr UINT IDC_X_LABEL_FONT = 0xE7B6;
    static constexpr UINT IDC_Y_LABEL_LIST = 0xE7B7;
    static constexpr UINT IDC_GRID_COLOUR = 0xE7B8;
    static constexpr UINT IDC_AXIS_COLOUR = 0xE7B9;
    static constexpr UINT IDC_BACK_COLOUR = 0xE7BA;
    static constexpr UINT IDC_X_MIN = 0xE7BB;
    static constexpr UINT IDC_X_MAX = 0xE7BC;
    static constexpr UINT IDC_X_AUTO = 0xE7BD;
    static constexpr UINT IDC_X_LOG = 0xE7BE;
    static constexpr UINT IDC_Y_SCALE_LIST = 0xE7BF;
    static constexpr UINT IDC_INTERACTIVE_ZOOM = 0xE7C0;
    static constexpr UINT IDC_ZOOM_IN = 0xE7C1;
    static constexpr UINT IDC_ZOOM_OUT = 0xE7C2;
    static constexpr UINT IDC_AUTO = 0xE7C4;
    // Row controls' messages (wParam the column, lParam the row).
    static constexpr UINT WM_Y_AUTO = 0x0400 + 0x2301;
    static constexpr UINT WM_Y_LOG = 0x0400 + 0x2302;
    static constexpr UINT WM_Y_RANGE = 0x0400 + 0x2303;
    static constexpr UINT WM_Y_LABEL = 0x0400 + 0x2304;
    static constexpr UINT WM_REFRESH_X = 0x0400 + 0x3400;
    static constexpr int kRowHeight = 30;
    static constexpr int kHeaderHeight = 25;
    static constexpr float kRangeLimit = 1e32F;
    static constexpr float kSpinStep = 0.5F;

    explicit CGraphLayoutPropPage(QWidget* parent = nullptr);
    // The lists' row controls go before the lists.
    ~CGraphLayoutPropPage() override;

    void SetGraphWnd(CKyvGraphWnd* graph) override { m_pGraphWnd = graph; }
    CKyvGraphWnd* GetGraphWnd() const { return m_pGraphWnd; }
    // Fills every control from the graph window.
    void UpdateControls();
    // Both lists and the X label.
    BOOL OnSetActive() override;

    // Title and X label.
    void OnTitleChanged();
    void OnTitleFont();
    void OnXLabelChanged();
    void OnXLabelFont();
    // The three colour buttons' colours go to the graph window.
    void OnColourChosen();
    // A new X min or max; false refuses it (the range stays).
    bool OnXRangeChanging(UINT id, float value);
    void OnXAuto();
    void OnXLog();
    void OnZoom(bool zoomIn);
    void OnInteractiveZoom();
    void OnAutoScale();
    // Row edits of the Y lists.
    void OnYLabelChanged(int column, int row);
    void OnYRangeChanged(int row);
    void OnYAuto(int row);
    void OnYLog(int row);

    void UpdateXControls();
    void UpdateYLabelList();
    void UpdateYScaleList();
    void UpdateYScaleRow(int row);
    void UpdateColours();

    int GetRowCount() const { return static_cast<int>(m_rows.size()); }
    CReportList* GetYLabelList() const { return m_pYLabelList; }
    CReportList* GetYScaleList() const { return m_pYScaleList; }
    QWidget* GetControl(UINT id) const;
    CKyvEditEx& GetXMinEdit() { return m_xMin; }
    CKyvEditEx& GetXMaxEdit() { return m_xMax; }
    // The row controls of pane row; null outside.
    CMsgEdit* GetYLabelEdit(int row, int column) const;
    CKyvMsgEdit* GetYRangeEdit(int row, int column) const;
    CMsgButton* GetYAutoBox(int row) const;
    CMsgButton* GetYLogBox(int row) const;

    LRESULT OnPrivateMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    intptr_t OnNotify(const NMHDR& header, void* record) override;
    void OnCommand(UINT id, UINT code, CWnd* from) override;

    void ListenAt(CEventNode* node) { m_connection.ConnectTo(node); }
    void ConnectListner() { m_connection.ConnectToMainFrame(this); }
    const EVENT_CONNECTION* GetEventConnection() const override;
    static const EVENT_CONNECTION& GetClassEventConnection();

private:
    struct SRow {
        CMsgEdit* pPrimary = nullptr;          // children of the lists' views
        CMsgEdit* pSecondary = nullptr;
        std::unique_ptr<CKyvMsgEdit> pMin;
        std::unique_ptr<CKyvMsgEdit> pMax;
        CMsgButton* pAuto = nullptr;
        CMsgButton* pLog = nullptr;
    };

    void BuildLists();
    void BuildRows();
    void DeleteRows();
    CGraphChart* ChartOfRow(int row) const;
    // The chart's Y range as the edits show it: 0 and 1 when it has none.
    static NGraphPageRules::SRange RowRange(CGraphChart& chart);
    QCheckBox* CheckBox(UINT id) const;

    void OnGraphWndSet(CMutationEvent& event);
    void OnTitleTextEvent(CMutationEvent& event);
    void OnXLabelEvent(CMutationEvent& event);
    void OnPageControlsEvent(CMutationEvent& event);
    void OnXScaleEvent(CMutationEvent& event);
    void OnYRangeEvent(CMutationEvent& event);
    void OnAutoScaleEvent(CMutationEvent& event);
    void OnZoomEvent(CMutationEvent& event);
    void OnColoursEvent(CMutationEvent& event);

    CKyvGraphWnd* m_pGraphWnd = nullptr;   // not owned
    CColorButton* m_pGrid = nullptr;       // children
    CColorButton* m_pAxis = nullptr;
    CColorButton* m_pBack = nullptr;
    QLineEdit* m_pTitle = nullptr;
    QLineEdit* m_pXLabel = nullptr;
    CKyvEditEx m_xMin;
    CKyvEditEx m_xMax;
    int m_nZoomStep = NGraphPageRules::kZoomStepPercent;
    CReportList* m_pYLabelList = nullptr;   // children
    CReportList* m_pYScaleList = nullptr;
    std::unique_ptr<CToolTipCtrlEx> m_pToolTip;
    std::vector<SRow> m_rows;
    bool m_bFilling = false;                // controls are being filled: their changes are not edits
    CFrameListenerConnection m_connection{*this, {CMutationEvent::DOMDataModified}, CFrameListenerConnection::Phase::Both};
};
