#pragma once
// The fibre-sweep page of the spectroscopy display: the fibre-sweep and select-setpoint
// procedure buttons, the sweep range, and the setpoint the third cursor picks with the cursor
// bounds and the slope's polarity, written to the fibre sweep settings item for the procedures.
//
// Threads: the user-interface thread (see CSweepPropPageBase for the workspaces' notices).

#include <string>

#include "app/SweepPropPageBase.h"
#include "orvane/controls/NumEdit.h"

class QLabel;
class QPushButton;

class CGraphFiberSweepPropPage : public CSweepPropPageBase {
public:
    static constexpr UINT IDD = 123;
    static constexpr UINT IDC_START = 59461;
    static constexpr UINT IDC_END = 59462;
    static constexpr UINT IDC_STEP = 59463;
    static constexpr UINT IDC_SETPOINT_TEXT = 59464;
    static constexpr UINT IDC_LEFT_TEXT = 59465;
    static constexpr UINT IDC_RIGHT_TEXT = 59466;
    static constexpr UINT IDC_FIBER_SWEEP = 59467;
    static constexpr UINT IDC_CONFIGURE = 59468;
    static constexpr UINT IDC_SELECT_SETPOINT = 59469;
    static constexpr float kEditLimit = 1.0e32f;

    explicit CGraphFiberSweepPropPage(QWidget* parent = nullptr);
    ~CGraphFiberSweepPropPage() override;

    void OnInitDialog() override;
    // The setpoint and bounds from the chart's cursors.
    void UpdateControls();
    void GetValuesFromFiberSweepItem();
    void GetMinMaxValuesFromFiberSweepItem();

    // Data-modified 24, 47 and 50.
    void OnUpdateCursormodeCurveStatus(CMutationEvent& event);
    void GetValuesFromFiberSweepItemEvent(CMutationEvent& event);
    void GetMinMaxValuesFromFiberSweepItemEvent(CMutationEvent& event);
    const EVENT_CONNECTION* GetEventConnection() const override;
    static const EVENT_CONNECTION& GetClassEventConnection();

    intptr_t OnNotify(const NMHDR& /*header*/, void* /*record*/) override { return 0; }

    // --- What the tests look at ---
    App::CProcedureButton* GetFiberSweepButton() const { return m_pFiberSweep; }
    App::CProcedureButton* GetSelectSetpointButton() const { return m_pSelectSetpoint; }
    QPushButton* GetConfigureButton() const { return m_pConfigure; }
    QLabel* GetText(UINT nId) const;
    CKyvEditEx& GetStartEdit() { return m_start; }
    CKyvEditEx& GetEndEdit() { return m_end; }
    CKyvEditEx& GetStepEdit() { return m_step; }

protected:
    std::unique_ptr<CSweepProcConfigDlg> CreateConfigDialog() override;
    void OnButtonClicked(App::CProcedureButton& button) override;

private:
    void Layout();

    App::CProcedureButton* m_pFiberSweep = nullptr;   // children
    App::CProcedureButton* m_pSelectSetpoint = nullptr;
    QPushButton* m_pConfigure = nullptr;
    CKyvEditEx m_start;
    CKyvEditEx m_end;
    CKyvEditEx m_step;
    bool m_bInitialised = false;

    // The results.
    double m_dCursorX = 0.0;
    double m_dSetpoint = 0.0;
    double m_dLeft = 0.0;
    double m_dRight = 0.0;
    int m_nPolarity = 0;
};
