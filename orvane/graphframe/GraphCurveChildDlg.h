#pragma once
// One axis of one pane on the curve-attribute page: which page of the graph window the axis
// shows, its data mode (raw, smoothed, derivatives, integral, density of states) and AC/DC mode,
// and the button that opens the curve-attribute sheet for its curve groups. It remembers the
// sheet's settings of every group of the axis. User-interface thread only.

#include <array>
#include <string>
#include <vector>

#include <QWidget>

#include "orvane/foundation/Event.h"
#include "orvane/foundation/EventNode.h"
#include "orvane/frames/FrameListenerConnection.h"
#include "platform/WinTypes.h"
#include "zam/TWin.h"
#include "zam/Wnd.h"

class CDropDownButton;
class CGraphCurveAttribPropPage;
class CKyvGraphWnd;
class CKyvPageChartYAxis;
class CMutationEvent;
class CToolTipComboBox;
class QPushButton;

// The curve-attribute sheet's settings of one curve group, kept while the sheet is closed.
struct SPersistanceInfo {
    std::wstring strShowCurves;
    int nShowMode = -1;
    std::wstring strAverage;
    int nAverageMode = 0;
    int bAverageVisible = 0;
    int bSpare = 0;
    int nCurveCount = 0;
};

class CGraphCurveChildDlg : public QWidget, public CTWin, public CEventNode {
public:
    static constexpr UINT IDD = 0x412;
    static constexpr UINT IDC_PAGE = 0xE7D6;
    static constexpr UINT IDC_DATA_MODE = 0xE7D7;
    static constexpr UINT IDC_ACDC = 0xE80D;
    static constexpr UINT IDC_CURVE_ATTRIBUTES = 0xE7C6;
    static constexpr UINT IDM_DATA_MODE = 87;
    static constexpr UINT IDM_ACDC = 92;
    // The button images of data modes 0 to 5 and AC/DC modes 0 to 3.
    static constexpr std::array<UINT, 6> kDataModeImages = {88, 0x22CD, 0x22CE, 0x22CF, 0x22D0, 96};
    static constexpr std::array<UINT, 4> kAcDcImages = {0xE80E, 0xE80F, 0xE810, 0xE811};
    // The plot settings' field that holds the high-pass point (the 23rd).
    static constexpr int kPlotSetHighPassField = 22;
    static const wchar_t* const kNone;   // "None", first on the secondary axis

    explicit CGraphCurveChildDlg(QWidget* parent = nullptr);
    ~CGraphCurveChildDlg() override;
    CGraphCurveChildDlg(const CGraphCurveChildDlg&) = delete;
    CGraphCurveChildDlg& operator=(const CGraphCurveChildDlg&) = delete;

    void SetGraphWnd(CKyvGraphWnd* graph) { m_pGraphWnd = graph; }
    CKyvGraphWnd* GetGraphWnd() const { return m_pGraphWnd; }
    void SetPaneIndex(int pane) { m_nPane = pane; }
    int GetPaneIndex() const { return m_nPane; }
    // 1 primary, 2 secondary.
    void SetAxis(int axis) { m_nAxis = axis; }
    int GetAxis() const { return m_nAxis; }
    void SetPageIndex(int page) { m_nPageIndex = page; }
    int GetPageIndex() const { return m_nPageIndex; }
    void SetOwnerPage(CGraphCurveAttribPropPage* page) { m_pOwner = page; }
    CGraphCurveAttribPropPage* GetOwnerPage() const { return m_pOwner; }

    // One record per curve group of the axis, as the curve-attribute sheet left them.
    std::vector<SPersistanceInfo>& GetPersistanceInfo() { return m_persistance; }
    void ResetPersistanceInfo() { m_persistance.clear(); }

    // The page selector, the enabling and the button images from the graph window.
    void UpdateControls();
    void UpdateButtonImages();
    // The page chosen in the selector becomes the axis's page ("None" removes the secondary axis).
    void UpdateChart();
    // The pane's Show box changed: redraw the chart when shown, disable the controls when hidden.
    void OnPaneShown(bool shown);

    // The data-mode menu (ids of menu 87, the axis's mode carrying the mark) and its choice.
    CMenu BuildDataModeMenu() const;
    void OnDataModeButton();
    void OnDataModeCommand(UINT id);
    // The AC/DC menu (menu 92) and its choice; the high-pass cut-off is stored in the plot settings.
    CMenu BuildAcDcMenu() const;
    void OnAcDcButton();
    void OnAcDcCommand(UINT id);
    // Opens the main frame's curve-attribute sheet for this axis.
    void OnCurveAttributes();

    // The page axis this dialog edits; null without one.
    CKyvPageChartYAxis* GetYAxis() const;
    QWidget* GetControl(UINT id) const;
    CToolTipComboBox* GetPageSelector() const { return m_pPage; }

    // The stored high-pass point of the plot settings.
    static int GetHighPassPoint();
    static void SetHighPassPoint(int point);

    // Listens for data changes at node (the MDI main frame's); null stops.
    void ListenAt(CEventNode* node) { m_connection.ConnectTo(node); }
    void ConnectListner() { m_connection.ConnectToMainFrame(this); }
    const EVENT_CONNECTION* GetEventConnection() const override;
    static const EVENT_CONNECTION& GetClassEventConnection();

private:
    void OnGraphWndSet(CMutationEvent& event);
    void OnIgnored(CMutationEvent& event);
    void OnGraphTypeChanged(CMutationEvent& event);
    bool IsPaneShown() const;

    CKyvGraphWnd* m_pGraphWnd = nullptr;         // not owned
    int m_nPane = -1;
    int m_nAxis = 1;
    int m_nPageIndex = -1;
    CGraphCurveAttribPropPage* m_pOwner = nullptr;   // not owned
    std::vector<SPersistanceInfo> m_persistance;
    CToolTipComboBox* m_pPage = nullptr;         // children
    CDropDownButton* m_pDataMode = nullptr;
    CDropDownButton* m_pAcDc = nullptr;
    QPushButton* m_pAttributes = nullptr;
    bool m_bFilling = false;                     // the selector is being filled
    CFrameListenerConnection m_connection{*this, {CMutationEvent::DOMDataModified}, CFrameListenerConnection::Phase::Both};
};
