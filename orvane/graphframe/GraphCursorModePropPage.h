#pragma once
// The cursor-mode page of the graph property sheet: switches the graph window into cursor mode
// when it becomes active, chooses the pane and axis the cursors measure, shows the page status,
// and stacks one read-out dialog per visible pane. User-interface thread only.

#include <array>
#include <memory>
#include <string>

#include "orvane/foundation/Event.h"
#include "orvane/frames/FrameListenerConnection.h"
#include "orvane/graphframe/GraphPageRules.h"
#include "orvane/graphframe/TracelPropPage.h"
#include "platform/WinTypes.h"

class CGraphCursorModeControlsDlg;
class CKyvGraphChart;
class CKyvGraphWnd;
class CMutationEvent;
class CWnd;
class QComboBox;

// Shows the chart's cursor-mode status in a message box dialog, line ends CR LF; without one the
// message of string 0x757D.
void ShowCursorModePageStatus(CWnd* owner, const CKyvGraphChart* chart);
// The axis combo's choice: selected axis (1 first entry, 2 second), curve and group 0, code 22.
void SelectCursorModeAxis(CKyvGraphWnd& graph, int index);
// The graph window's cursor-line flags.
NGraphPageRules::SCursorLines CursorModeLines(const CKyvGraphWnd& graph);
// The axes of the selected chart ("Primary Axis", "Secondary Axis") into combo, the selected one
// chosen; empty without a selected chart.
void FillCursorModeAxisCombo(QComboBox& combo, CKyvGraphWnd& graph);

class CGraphCursorModePropPage : public CTracelPropPage, public IGraphWndPage {
public:
    static constexpr UINT IDD = 90;
    static constexpr UINT IDC_PANE = 0x27DA;
    static constexpr UINT IDC_AXIS = 0x27DB;
    static constexpr UINT IDC_PAGE_STATUS = 0x228F;
    static constexpr UINT IDC_FRAME = 0x2872;
    static constexpr UINT IDC_SUMMARY1 = 0x286F;
    static constexpr UINT IDC_SUMMARY2 = 0x2870;
    static constexpr UINT IDC_SUMMARY3 = 0x2871;
    static constexpr UINT IDC_SUMMARY2_LABEL = 0x2873;
    static constexpr UINT IDC_SUMMARY3_LABEL = 0x2874;
    // The caption of the hidden-pane warning; the page-status message without status.
    static constexpr UINT IDS_PANE_WARNING_CAPTION = 0x753A;
    static constexpr UINT IDS_NO_PAGE_STATUS = 0x757D;
    static const wchar_t* const kPaneNotVisible;
    // Tells the graph child frame that the cursor mode changed.
    static constexpr UINT WM_CURSOR_MODE_CHANGE = 0x0400 + 0x12C;
    static constexpr int kDialogTop = 30;
    static constexpr int kMaxPanes = 4;
    static const wchar_t* const kCaption;   // "Cursor Mode"

    explicit CGraphCursorModePropPage(QWidget* parent = nullptr);
    ~CGraphCursorModePropPage() override;
    CGraphCursorModePropPage(const CGraphCursorModePropPage&) = delete;
    CGraphCursorModePropPage& operator=(const CGraphCursorModePropPage&) = delete;

    void SetGraphWnd(CKyvGraphWnd* graph) override;
    CKyvGraphWnd* GetGraphWnd() const { return m_pGraphWnd; }

    // Controls filled, read-outs, dialogs laid out, cursor mode on, the frame told; TRUE.
    BOOL OnSetActive() override;
    void FillControls();
    void UpdateReadouts();
    void LayoutDialogs();
    void OnPaneChosen(int index);
    void OnAxisChosen(int index);
    void OnPageStatus();

    CGraphCursorModeControlsDlg* GetControlsDlg(int pane) const;
    QWidget* GetControl(UINT id) const;

    // Listens for data changes at node (the MDI main frame's), capturing and bubbling; null stops.
    void ListenAt(CEventNode* node) { m_connection.ConnectTo(node); }
    // Listens at the MDI main frame above the page.
    void ConnectListner() { m_connection.ConnectToMainFrame(this); }
    const EVENT_CONNECTION* GetEventConnection() const override;
    static const EVENT_CONNECTION& GetClassEventConnection();

private:
    void OnGraphWndSet(CMutationEvent& event);
    void OnReadoutsEvent(CMutationEvent& event);
    void OnCursorModeEvent(CMutationEvent& event);
    void OnSelectedChartEvent(CMutationEvent& event);
    void OnPaneVisibilityEvent(CMutationEvent& event);
    void EnablePageStatus();

    CKyvGraphWnd* m_pGraphWnd = nullptr;   // not owned
    std::array<CGraphCursorModeControlsDlg*, kMaxPanes> m_dialogs{};   // children
    QComboBox* m_pPane = nullptr;
    QComboBox* m_pAxis = nullptr;
    CFrameListenerConnection m_connection{*this, {CMutationEvent::DOMDataModified}, CFrameListenerConnection::Phase::Both};
    bool m_bFilling = false;               // the combos are being filled: their signals are not choices
};
