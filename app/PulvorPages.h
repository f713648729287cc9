#pragma once
// The dashboard pages of the switch board item, which moves the coarse positioner by running an
// "Approach" procedure: the tile with "Open XYZ..." and "Config Settings...", the positioner
// form's XYZ page (a move per ± click with a step counter per axis) and the configuration page
// (the approach procedure and the step counts). A move writes the direction and the axis to the
// item, then runs the chosen procedure; the ± buttons stay disabled until a procedure stops.
//
// Threads: the user-interface thread; the procedure-stopped listener is told on the notifier's
// thread and hands off to the page.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "app/KzoItemPageInterfaces.h"
#include "app/KzoItemPropertyPageBase.h"
#include "platform/Guid.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;

namespace App {

class CKzoModelDiagram;
class CKzoPageForm;
class CProcedureSpaceListener;
class CompositeEditControl;

// The main form's procedure spaces of type "Approach", in its order.
std::vector<CKzoModelDiagram*> ApproachProcedures();

// The positioner: ± buttons of X, Y (and Z), a step counter per axis with "Reset", and "Close".
class KzoXYZMotorPage : public KzoItemPropertyPageBase {
public:
    enum EAxis { kAxisX = 1, kAxisY = 2, kAxisZ = 3 };
    static constexpr int kAxisCount = 3;

    explicit KzoXYZMotorPage(QWidget* pParent = nullptr);

    // Enables or disables the ± buttons; without bApplyNow only the state is kept for later.
    void EnableButtonState(bool bEnable, bool bApplyNow);
    bool IsBtnsDisabled() const { return m_bDisabled; }
    void ResetBtnsStateVariable() { m_bDisabled = false; }
    // Hides the Z buttons, label, counter and reset.
    void HideButton();
    // A ± click on the axis: the procedure check, the writes, the counter and the run.
    void Move(EAxis eAxis, bool bPlus);

    QPushButton* GetPlusButton(EAxis eAxis) const { return m_plus[Slot(eAxis)]; }
    QPushButton* GetMinusButton(EAxis eAxis) const { return m_minus[Slot(eAxis)]; }
    QPushButton* GetResetButton(EAxis eAxis) const { return m_reset[Slot(eAxis)]; }
    QLabel* GetCounterLabel(EAxis eAxis) const { return m_counterLabels[Slot(eAxis)]; }
    int32_t GetCounter(EAxis eAxis) const { return m_counters[Slot(eAxis)]; }
    void SetCounter(EAxis eAxis, int32_t nValue);
    QPushButton* GetCloseButton() const { return m_pClose; }

private:
    static size_t Slot(EAxis eAxis) { return static_cast<size_t>(eAxis) - 1; }
    void ApplyButtonState();
    bool RunApproachProcedure(const GUID& guid);

    std::array<QPushButton*, kAxisCount> m_plus{};   // children
    std::array<QPushButton*, kAxisCount> m_minus{};
    std::array<QPushButton*, kAxisCount> m_reset{};
    std::array<QLabel*, kAxisCount> m_axisLabels{};
    std::array<QLabel*, kAxisCount> m_counterLabels{};
    std::array<int32_t, kAxisCount> m_counters{};
    QPushButton* m_pClose = nullptr;
    bool m_bDisabled = false;
};

// The approach procedure and the step counts.
class KzoPulvorConfigurePage : public KzoItemPropertyPageBase {
public:
    explicit KzoPulvorConfigurePage(QWidget* pParent = nullptr);

    void CreatePropetyPage(CKzoItemObject* pObject) override;
    // The counts and the procedure list.
    void UpdateControls();
    // The "Approach" procedures but the one left out (may be null); the one parameter 101 names
    // selected, else none and the null GUID written.
    void LoadProcedureList(CKzoModelDiagram* pLeaveOut);

    QComboBox* GetProcedureCombo() const { return m_pProcedure; }
    CompositeEditControl* GetApproachStepEdit() const { return m_pApproachSteps; }
    CompositeEditControl* GetRetractStepEdit() const { return m_pRetractSteps; }
    QPushButton* GetOKButton() const { return m_pOK; }

private:
    void OnProcedureChosen(int nIndex);

    QComboBox* m_pProcedure = nullptr;   // children
    CompositeEditControl* m_pApproachSteps = nullptr;
    CompositeEditControl* m_pRetractSteps = nullptr;
    QPushButton* m_pOK = nullptr;
};

// The tile: the buttons that open the two forms.
class KzoPulvorPropertyPage : public KzoItemPropertyPageBase {
public:
    explicit KzoPulvorPropertyPage(QWidget* pParent = nullptr);
    ~KzoPulvorPropertyPage() override;

    // Binds the page, registers for the object's notifications and turns a stored index into
    // the procedure's GUID.
    void CreatePropetyPage(CKzoItemObject* pObject) override;
    // A stored "n" (no braces) becomes the GUID text of the n-th "Approach" procedure, or the
    // null GUID.
    void FixPulvorProcedureSelection();
    void CloseChildForms();
    void OpenPositioner();
    void OpenConfiguration();
    // A procedure stopped: the ± buttons of a visible positioner enabled now, of a hidden one on
    // its next opening.
    void OnProcedureStopped();
    bool IsEnableOnActivate() const { return m_bEnableOnActivate; }

    QPushButton* GetOpenButton() const { return m_pOpen; }
    QPushButton* GetConfigButton() const { return m_pConfig; }
    CKzoPageForm* GetPositionerForm() const { return m_pPositionerForm.get(); }
    CKzoPageForm* GetConfigureForm() const { return m_pConfigureForm.get(); }
    KzoXYZMotorPage* GetPositionerPage() const { return m_pPositionerPage; }
    KzoPulvorConfigurePage* GetConfigurePage() const { return m_pConfigurePage; }

private:
    QPushButton* m_pOpen = nullptr;   // children
    QPushButton* m_pConfig = nullptr;
    std::unique_ptr<CKzoPageForm> m_pPositionerForm;
    std::unique_ptr<CKzoPageForm> m_pConfigureForm;
    KzoXYZMotorPage* m_pPositionerPage = nullptr;   // the forms' children
    KzoPulvorConfigurePage* m_pConfigurePage = nullptr;
    bool m_bEnableOnActivate = false;
};

// The dashboard page of the board kind: one property page, the item object's page, and the
// listener of stopped procedures.
class KzoPulvorSettingsPage : public KzoItemPropertyPageBase, public IKzoPulvorPage {
public:
    explicit KzoPulvorSettingsPage(int nPosition, QWidget* pParent = nullptr);
    ~KzoPulvorSettingsPage() override;

    void CreatePropetyPage(CKzoItemObject* pObject) override;
    void CloseChildForms() override;
    using KzoItemPropertyPageBase::UpdateProcedure;
    // The main form's procedure bookkeeping: change 0 added, 1 removed, 2 renamed, 3 type changed.
    void UpdateProcedure(CKzoModelDiagram* pDiagram, int nIndex, int nChange);
    KzoPulvorPropertyPage* GetPropertyPage() const { return m_pProperty; }

    static void Register();

private:
    class CListener;

    KzoPulvorPropertyPage* m_pProperty = nullptr;   // child
    std::shared_ptr<CListener> m_pListener;
    std::unique_ptr<CProcedureSpaceListener> m_pSpaces;   // the main form's procedure bookkeeping
};

}  // namespace App
