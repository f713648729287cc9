#pragma once
// The curve-attribute page of the graph property sheet: one row per pane with its Show box and
// two curve child dialogs, one for the primary and one for the secondary Y axis. Sweep graphs get
// their default curves here. User-interface thread only.

#include <vector>

#include "orvane/foundation/Event.h"
#include "orvane/foundation/PrivateMessage.h"
#include "orvane/frames/FrameListenerConnection.h"
#include "orvane/graphframe/TracelPropPage.h"

class CGraphCurveChildDlg;
class CMsgButton;
class CMutationEvent;
class CReportList;

class CGraphCurveAttribPropPage : public CTracelPropPage, public IGraphWndPage, public IPrivateMessageReceiver {
public:
    static constexpr UINT IDD = 0x411;
    static constexpr UINT IDC_LIST = 0x414;
    static const wchar_t* const kCaption;   // "Curves"
    static constexpr UINT WM_SHOW_PANE = 0x0400 + 0x5001;   // wParam the column, lParam the row
    static constexpr int kRowHeight = 76;
    static constexpr int kHeaderHeight = 25;
    // Graph kinds with default curves.
    static constexpr int kFrequencySweep = 1;
    static constexpr int kFibreSweep = 2;

    explicit CGraphCurveAttribPropPage(QWidget* parent = nullptr);
    // The rows' controls go before the list.
    ~CGraphCurveAttribPropPage() override;

    // Refreshes the rows when the page had a window already.
    void SetGraphWnd(CKyvGraphWnd* graph) override;
    CKyvGraphWnd* GetGraphWnd() const { return m_pGraphWnd; }

    // The rows for the graph window's panes (made again when their number changed), then code 1.
    void BuildList();
    // Every row from the graph window.
    void UpdateControls();
    void UpdateRow(int row);
    BOOL IsRowChecked(int row) const;
    // The Show box of row was clicked.
    void OnShowPane(int row);
    // Default curves of the sweep graphs where the user has chosen none.
    void ApplySweepDefaults();

    int GetRowCount() const { return static_cast<int>(m_rows.size()); }
    CReportList* GetList() const { return m_pList; }
    CMsgButton* GetShowBox(int row) const;
    // Axis 1 primary, 2 secondary; null outside.
    CGraphCurveChildDlg* GetChildDlg(int row, int axis) const;

    LRESULT OnPrivateMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

    void ListenAt(CEventNode* node);
    void ConnectListner();
    const EVENT_CONNECTION* GetEventConnection() const override;
    static const EVENT_CONNECTION& GetClassEventConnection();
    // Events the page's table does not take go on to the child dialogs.
    int HandleEvent(CEvent& event) override;

private:
    struct SRow {
        CMsgButton* pShow = nullptr;             // children of the list's view
        CGraphCurveChildDlg* pPrimary = nullptr;
        CGraphCurveChildDlg* pSecondary = nullptr;
    };

    void DeleteRows();
    // A page that hears its events through its sheet hands them to its child dialogs.
    void ForwardToChildren(CEvent& event);
    // Makes the pane's primary axis show channel (shown, its box checked); false when it cannot.
    bool DefaultCurve(int row, int channel);

    void OnGraphWndSet(CMutationEvent& event);
    void OnPageControlsEvent(CMutationEvent& event);

    CKyvGraphWnd* m_pGraphWnd = nullptr;   // not owned
    CReportList* m_pList = nullptr;        // a child
    std::vector<SRow> m_rows;
    CFrameListenerConnection m_connection{*this, {CMutationEvent::DOMDataModified}, CFrameListenerConnection::Phase::Both};
};
