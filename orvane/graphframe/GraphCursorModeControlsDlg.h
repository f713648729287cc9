#pragma once
// The read-outs of one pane on the cursor-mode page: the cursor values, the two peaks between the
// vertical lines and their mean, with buttons that place the lines on the peaks, show the page's
// status and, in real-time sweep graphs, pick a cursor point. Shown and hidden by the cursor-line
// flags of the graph window. User-interface thread only.

#include <functional>
#include <string>

#include <QWidget>

#include "orvane/controls/NumEdit.h"
#include "platform/WinTypes.h"
#include "zam/TWin.h"

class CKyvGraphChart;
class CKyvGraphWnd;
class IGraphFrameHost;
class QComboBox;
class QLabel;
class QPushButton;

class CGraphCursorModeControlsDlg : public QWidget, public CTWin {
public:
    static constexpr UINT IDD = 134;
    // Controls.
    static constexpr UINT IDC_PAGE_STATUS = 0x285C;
    static constexpr UINT IDC_PANE_LABEL = 0x285D;
    static constexpr UINT IDC_LABEL1 = 0x285F;
    static constexpr UINT IDC_VALUE1 = 0x2860;
    static constexpr UINT IDC_LABEL2 = 0x2861;
    static constexpr UINT IDC_VALUE2 = 0x2862;
    static constexpr UINT IDC_LABEL3 = 0x2863;
    static constexpr UINT IDC_VALUE3 = 0x2864;
    static constexpr UINT IDC_LABEL4 = 0x2865;
    static constexpr UINT IDC_VALUE4 = 0x2866;
    static constexpr UINT IDC_MID_LABEL = 0x2867;
    static constexpr UINT IDC_PEAK1_LABEL = 0x2868;
    static constexpr UINT IDC_PEAK2_LABEL = 0x2869;
    static constexpr UINT IDC_MID_VALUE = 0x286A;
    static constexpr UINT IDC_PEAK1 = 0x286B;
    static constexpr UINT IDC_PEAK2 = 0x286C;
    static constexpr UINT IDC_AXIS = 0x286E;
    static constexpr UINT IDC_X_INCREMENT = 0x2875;
    static constexpr UINT IDC_X_INCREMENT_LABEL = 0x2876;
    static constexpr UINT IDC_PEAK = 0x1C1D;
    static constexpr UINT IDC_CURSOR_VALUE = 0xE83D;
    static constexpr float kXIncrementLimit = 1e38F;

    // The texts the page shows for the visible panes: line 1, line 2 and their distance.
    struct SSummary {
        std::wstring strLine1;
        std::wstring strLine2;
        std::wstring strDistance;
    };

    explicit CGraphCursorModeControlsDlg(QWidget* parent = nullptr);
    ~CGraphCursorModeControlsDlg() override;
    CGraphCursorModeControlsDlg(const CGraphCursorModeControlsDlg&) = delete;
    CGraphCursorModeControlsDlg& operator=(const CGraphCursorModeControlsDlg&) = delete;

    void SetGraphWnd(CKyvGraphWnd* graph) { m_pGraphWnd = graph; }
    CKyvGraphWnd* GetGraphWnd() const { return m_pGraphWnd; }
    void SetPaneIndex(int pane) { m_nPane = pane; }
    int GetPaneIndex() const { return m_nPane; }
    // Called on the user-interface thread after the buttons changed what the page's read-outs show.
    void SetReadoutsChanged(std::function<void()> changed) { m_readoutsChanged = std::move(changed); }

    // Labels, visibility, peaks and cursor values of the pane; the summary for the page.
    SSummary UpdateReadouts();
    // Real-time sweep graphs are those whose frame shows a real-time graph of type 2.
    static constexpr int kSweepGraphType = 2;
    // Whether the graph's frame is a real-time frame of a sweep graph.
    bool IsRealTimeSweepGraph() const;
    // The graph's frame when it is a real-time sweep frame; null for any other.
    IGraphFrameHost* GetSweepFrame() const;

    // Buttons and the axis combo.
    void OnPeakButton();
    void OnPageStatus();
    void OnCursorValue();
    void OnAxisChosen(int index);

    QWidget* GetControl(UINT id) const;
    QString GetText(UINT id) const;
    CKyvEditEx& GetXIncrementEdit() { return m_xIncrement; }

private:
    CKyvGraphChart* GetPaneChart() const;
    void SetText(UINT id, const std::wstring& text);
    void ShowControl(UINT id, bool show);
    void EnableControl(UINT id, bool enable);
    void FillAxisCombo();

    CKyvGraphWnd* m_pGraphWnd = nullptr;   // not owned
    int m_nPane = -1;
    CKyvEditEx m_xIncrement;
    QComboBox* m_pAxis = nullptr;          // children
    std::function<void()> m_readoutsChanged;
    bool m_bXIncrementTaken = false;       // the edit took the frame's remembered value
};
