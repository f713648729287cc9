#pragma once
// The page of the phase-locked-loop item: its frequency, drive, amplitude and PI values, its lock
// state, and the procedure buttons that switch the PLL, its lock guard and its amplitude mode by
// running the procedures chosen for them ("PLL Procedure Configuration"). The runs go through the
// workspaces with the page's initiator record; the page hears their end on the workspaces' message 0.
//
// Threads: the user-interface thread, except the workspaces' listener (any thread: it hands off to
// the page) and the clipping report, which the item object already queues.

#include <array>
#include <map>
#include <memory>

#include "app/KzoItemPageInterfaces.h"
#include "app/KzoItemPropertyPageBase.h"
#include "app/KzoParamControlHandler.h"
#include "app/LWorkspaces.h"
#include "app/PLLProcedureConfigForm.h"
#include "app/WorkspaceStateListener.h"

class CTXmlReader;
class IXmlWriter;
class QComboBox;
class QLabel;
class QPushButton;

namespace App {

class CompositeEditControl;
class CProcedureButton;
class CProcedureButtonPair;

class KzoPLLItemPropertyPage : public KzoItemPropertyPageBase, public IKzoPLLItemPage {
public:
    static constexpr QSize kCollapsedSize{266, 330};
    static constexpr QSize kExpandedSize{536, 428};

    // What the workspaces carry as a run's initiator object: the button that started it and the
    // page's window. The page owns it until the end of its run has been handled.
    struct SInitiatorRecord {
        CProcedureButton* pButton = nullptr;
        QWidget* pWindow = nullptr;
    };

    explicit KzoPLLItemPropertyPage(int nPosition, QWidget* pParent = nullptr);
    ~KzoPLLItemPropertyPage() override;

    // Binds the page to the object, fills the controls, resolves the procedures and registers
    // with the workspaces.
    void CreatePropetyPage(CKzoItemObject* pObject) override;
    int OnItemPropertyChanged(intptr_t nIdentifier, const CKzoParam& param, const SSenderInfo& sender) override;
    int OnItemPropertyMinMaxChanged(intptr_t nIdentifier, const CKzoParam& param, const SSenderInfo& sender) override;
    QWidget* GetPropertyControl(const std::wstring& strName) override;
    void UpdateInputClippingStatus(bool bClipping) override;

    // "Persistence" with "PllmoreButton".
    using KzoItemPropertyPageBase::ReadLayout;
    using KzoItemPropertyPageBase::WriteLayout;
    void WriteLayout(IXmlWriter& writer) const;
    // False for an element that is not "Persistence".
    bool ReadLayout(CTXmlReader& reader);

    // Runs the button's procedure as the page's (kind 19) when the hardware and the global state
    // run and the workspaces can start; otherwise releases the button. True when it started.
    bool ExecuteToggleProcedure(CProcedureButton& button);
    // "Procedures": stops the page's run and shows the configuration form; OK applies it.
    void ShowProcedureConfiguration();
    // Each role's procedure (null for none) onto its button and parameter.
    void ApplyProcedures(const std::array<CKzoModelDiagram*, CPLLProcedureConfigForm::kRoleCount>& procedures);
    void SetExpanded(bool bExpanded);
    bool IsExpanded() const;

    // Makes the page of the PLL kind for the page choice.
    static void Register();

    // --- What the tests look at ---
    CompositeEditControl* GetEdit(int32_t nID) const;
    QComboBox* GetAttenuationCombo() const { return m_pAttenuation; }
    QLabel* GetLockLabel() const { return m_pLockState; }
    QLabel* GetClippingLabel() const { return m_pClipping; }
    QLabel* GetDriveRangeLabel() const { return m_pDriveRange; }
    QLabel* GetSetpointLabel() const { return m_pSetpoint; }
    CProcedureButtonPair* GetPLLPair() const { return m_pPLLPair; }
    CProcedureButtonPair* GetLockGuardPair() const { return m_pLockGuardPair; }
    CProcedureButtonPair* GetAmplitudePair() const { return m_pAmplitudePair; }
    CProcedureButton* GetTuneFrequencyButton() const { return m_pTuneFrequency; }
    CProcedureButton* GetTuneAmplitudeButton() const { return m_pTuneAmplitude; }
    QPushButton* GetProceduresButton() const { return m_pProcedures; }
    QPushButton* GetMoreButton() const { return m_pMore; }
    CPLLProcedureConfigForm* GetConfigForm() const { return m_pConfigForm.get(); }
    CProcedureButton* GetRunningButton() const { return m_pRunning; }
    const SInitiatorRecord* GetInitiatorRecord() const { return m_pRecord.get(); }

private:
    void BuildControls();
    void InitControls();
    void ShowEdit(int32_t nID);
    void ShowLimits(int32_t nID);
    void ShowDriveRange();
    void ShowSetpoint();
    void ShowLockState();
    void ShowAttenuation();
    void OnPLLStateChange();
    void OnLockGuardStateChange();
    void OnAmplitudeControlStateChange();
    void UpdateTuneButtons();
    void WriteEdit(int32_t nID, double dValue);
    void OnButtonClicked(CProcedureButton& button);
    // The workspaces' state as a listener heard it, on the user-interface thread.
    void OnExecutionState(int nKind, void* pObject);
    void StopRunningProcedure();
    int32_t StateOf(int32_t nID) const;
    QWidget* SizedWidget();

    KzoParamControlHandler m_handler;
    std::map<int32_t, CompositeEditControl*> m_edits;   // children, by parameter id
    QLabel* m_pDriveRange = nullptr;
    QLabel* m_pSetpoint = nullptr;
    QLabel* m_pLockState = nullptr;
    QLabel* m_pClipping = nullptr;
    QLabel* m_pDriveAmplitudeLabel = nullptr;
    QLabel* m_pPISetpointLabel = nullptr;
    QComboBox* m_pAttenuation = nullptr;
    CProcedureButtonPair* m_pPLLPair = nullptr;
    CProcedureButtonPair* m_pLockGuardPair = nullptr;
    CProcedureButtonPair* m_pAmplitudePair = nullptr;
    CProcedureButton* m_pTuneFrequency = nullptr;
    CProcedureButton* m_pTuneAmplitude = nullptr;
    QPushButton* m_pProcedures = nullptr;
    QPushButton* m_pMore = nullptr;
    QWidget* m_pMorePanel = nullptr;
    // The role of each procedure button: its parameter.
    std::map<CProcedureButton*, int32_t> m_procedureParams;

    CProcedureButton* m_pRunning = nullptr;      // the button whose procedure runs, or null
    std::unique_ptr<SInitiatorRecord> m_pRecord;  // of the page's run, until its end is handled
    bool m_bRunSeen = false;                      // the workspaces reported the record running
    std::unique_ptr<CPLLProcedureConfigForm> m_pConfigForm;
    CWorkspaceStateListener m_listener;
};

}  // namespace App
