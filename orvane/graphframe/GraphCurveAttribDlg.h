#pragma once
// One page of the curve-attribute sheet: one curve group of one Y axis. Which curves show (all,
// none or a typed list), which are averaged into the group's average curve, the threshold of the
// density-of-states mode, and per curve its colour, line style and weight in a list whose row
// controls exist only for the rows in view. User-interface thread only.

#include <string>
#include <vector>

#include "orvane/controls/NumEdit.h"
#include "orvane/foundation/ChildNotify.h"
#include "orvane/foundation/Event.h"
#include "orvane/foundation/PrivateMessage.h"
#include "orvane/frames/FrameListenerConnection.h"
#include "orvane/graphframe/TracelPropPage.h"

class CChartCurve;
class CChartCurveGroup;
class CKyvPageChartYAxis;
class CMsgButton;
class CMsgColorButton;
class CMsgComboBox;
class CMutationEvent;
class CReportList;
class QButtonGroup;
class QCheckBox;
class QLabel;
class QLineEdit;
struct SPersistanceInfo;

// A row of the attribute list.
struct CLVRowInfo {
    std::wstring strLabel;
    int bCheck = 0;
    COLORREF crColor = 0;
    int nStyle = 0;      // line style - 1
    int nWeight = 0;     // weight - 1
    int nListRow = -1;   // the list row that shows it, -1 none
    int nCurve = -1;     // -1 for the average curve
};

class CGraphCurveAttribDlg : public CTracelPropPage, public IPrivateMessageReceiver, public IChildNotify {
public:
    static constexpr UINT IDD = 0x413;
    static constexpr UINT IDC_SHOW_ALL = 0xE7CE;
    static constexpr UINT IDC_SHOW_NONE = 0xE7CF;
    static constexpr UINT IDC_SHOW_LIST = 0xE7D0;
    static constexpr UINT IDC_SHOW_TEXT = 0xE7C8;
    static constexpr UINT IDC_AVERAGE = 0xE7D1;
    static constexpr UINT IDC_AVERAGE_ALL = 0xE7D2;
    static constexpr UINT IDC_AVERAGE_SHOWN = 0xE7D3;
    static constexpr UINT IDC_AVERAGE_LIST = 0xE7D4;
    static constexpr UINT IDC_AVERAGE_TEXT = 0xE7D5;
    static constexpr UINT IDC_THRESHOLD = 0x2800;
    static constexpr UINT IDC_LIST = 0xE7C7;
    // The caption of the range message.
    static constexpr UINT IDS_RANGE_CAPTION = 0x178A;
    static const wchar_t* const kInvalidRange;   // "This is not a valid Curve Range."
    static const wchar_t* const kAverageLabel;   // "Avg"
    static constexpr COLORREF kGridColour = 0xC0C0C0;
    static constexpr int kRowHeight = 30;
    static constexpr int kHeaderHeight = 25;
    // Row controls' messages (wParam the column, lParam the list row).
    static constexpr UINT WM_ROW_SHOW = 0x0400 + 0x4301;
    static constexpr UINT WM_ROW_COLOUR = 0x0400 + 0x4302;
    static constexpr UINT WM_ROW_STYLE = 0x0400 + 0x4303;
    static constexpr UINT WM_ROW_WEIGHT = 0x0400 + 0x4304;

    explicit CGraphCurveAttribDlg(const std::wstring& caption = {}, QWidget* parent = nullptr);
    // Leaves the sheet's event tree first.
    ~CGraphCurveAttribDlg() override;

    // The group this page edits.
    void SetChartInfo(CKyvGraphWnd* graph, int pane, int axis, int group);
    CKyvGraphWnd* GetGraphWnd() const { return m_pGraphWnd; }
    int GetPane() const { return m_nPane; }
    int GetAxis() const { return m_nAxis; }
    int GetGroupIndex() const { return m_nGroup; }
    CChartCurveGroup* GetGroup() const;

    // Remembered settings in and out.
    void SetPageInfo(const SPersistanceInfo& info);
    void GetPageInfo(SPersistanceInfo& info) const;

    // The rows and every control from the group; nothing without a window or chart.
    void UpdateControls();
    // The typed lists applied; false (after the range message) keeps the page.
    bool Validate();
    BOOL OnKillActive() override;

    // Radios, texts and the average box.
    void OnShowMode(int mode);
    void OnShowTextEdited();
    void OnShowTextFocus(bool gained);
    void OnAverageCheck();
    void OnAverageMode(int mode);
    void OnAverageTextFocus(bool gained);
    void OnThresholdChanged(float value);
    // Row edits by list row.
    void OnRowShow(int row);
    void OnRowColour(int row);
    void OnRowStyle(int row);
    void OnRowWeight(int row);
    // Binds the row controls to the rows first to last (exclusive).
    void BindRows(int first, int last);

    int GetShowMode() const { return m_nShowMode; }
    int GetAverageMode() const { return m_nAverageMode; }
    const std::wstring& GetShowText() const { return m_strShowText; }
    const std::wstring& GetAverageText() const { return m_strAverageText; }
    BOOL GetModified() const { return m_bModified; }
    const std::vector<CLVRowInfo>& GetRows() const { return m_records; }
    CReportList* GetList() const { return m_pList; }
    QWidget* GetControl(UINT id) const;
    CKyvEditEx& GetThresholdEdit() { return m_threshold; }
    // The controls bound to list row; null when the row has none.
    CMsgButton* GetRowShowBox(int row) const;
    CMsgComboBox* GetRowStyleCombo(int row) const;
    CMsgComboBox* GetRowWeightCombo(int row) const;
    CMsgColorButton* GetRowColourButton(int row) const;

    LRESULT OnPrivateMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    intptr_t OnNotify(const NMHDR& header, void* record) override;
    void OnCommand(UINT id, UINT code, CWnd* from) override;

    void ListenAt(CEventNode* node) { m_connection.ConnectTo(node); }
    void ConnectListner() { m_connection.ConnectToMainFrame(this); }
    const EVENT_CONNECTION* GetEventConnection() const override;
    static const EVENT_CONNECTION& GetClassEventConnection();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct SRowControls {
        QLabel* pLabel = nullptr;   // children of the list's view
        CMsgButton* pShow = nullptr;
        CMsgColorButton* pColour = nullptr;
        CMsgComboBox* pStyle = nullptr;
        CMsgComboBox* pWeight = nullptr;
        int nRow = -1;
    };

    CKyvPageChartYAxis* GetYAxis() const;
    // The curve of a record (the average curve for -1).
    CChartCurve* CurveOf(const CLVRowInfo& record) const;
    CLVRowInfo* RecordOfRow(int row);
    int AverageRow() const;
    // The controls bound to list row; null when the row has none.
    const SRowControls* ControlsOfRow(int row) const;
    int StartIndex() const;
    std::vector<int> CheckedCurves() const;
    // A curve record's check, with its curve's visibility and its row's box.
    void SetCurveCheck(CLVRowInfo& record, bool check);
    void ApplyShowText(const std::vector<int>& indices);
    // After checks changed by hand: mode and text from the checks, then the average.
    void ChecksChanged();
    // The average curve from the box, mode and text.
    void UpdateAverage();
    void UpdateRadios();
    void UpdateHighlight();
    void UpdateThreshold();
    void ShowRangeMessage();
    void FillRowControls(SRowControls& controls, const CLVRowInfo& record);
    void RedrawChart();

    void OnSelectedCurveEvent(CMutationEvent& event);
    void OnDataModeEvent(CMutationEvent& event);

    CKyvGraphWnd* m_pGraphWnd = nullptr;   // not owned
    int m_nPane = -1;
    int m_nAxis = 1;
    int m_nGroup = 0;
    int m_nCurveCount = 0;
    std::vector<CLVRowInfo> m_records;     // the average row first when there is one
    std::vector<SRowControls> m_pool;      // one set per row in view
    int m_nFirstBound = -1;
    int m_nLastBound = -1;
    int m_nShowMode = 0;
    int m_nAverageMode = -1;
    std::wstring m_strShowText;
    std::wstring m_strAverageText;
    int m_nShowModeAtFocus = 0;            // the radio set when the show edit got the focus
    bool m_bListChosen = false;            // the user chose the list radio or typed a list
    bool m_bRangeMessageShown = false;     // once per focus
    BOOL m_bModified = FALSE;
    bool m_bFilling = false;
    QButtonGroup* m_pShowGroup = nullptr;  // children
    QButtonGroup* m_pAverageGroup = nullptr;
    QLineEdit* m_pShowText = nullptr;
    QLineEdit* m_pAverageText = nullptr;
    QCheckBox* m_pAverage = nullptr;
    CKyvEditEx m_threshold;
    CReportList* m_pList = nullptr;
    CFrameListenerConnection m_connection{*this, {CMutationEvent::DOMDataModified}, CFrameListenerConnection::Phase::Both};
};
