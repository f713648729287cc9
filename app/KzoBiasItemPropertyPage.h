#pragma once
// The bias item's page ("Bias Control"): the bias, whose polarity changes only through the
// polarity button, the bias range dialog, and "+" and "-" buttons that run the procedure chosen
// in their menus (the increment and decrement procedures, kept as diagram GUIDs).
//
// Threads: the user-interface thread; the workspaces' state reaches the page there.

#include <string>

#include "app/KzoItemPropertyPageBase.h"
#include "app/WorkspaceStateListener.h"

class QAbstractButton;
class QPushButton;

namespace App {

class CheckDropDownButton;
class CKzoModelDiagram;
class CompositeEditControl;

class KzoBiasItemPropertyPage : public KzoItemPropertyPageBase {
public:
    static constexpr const char* kOppositeSignText = "Please press the polarity button to invert the bias polarity";

    explicit KzoBiasItemPropertyPage(int nPosition, QWidget* pParent = nullptr);
    ~KzoBiasItemPropertyPage() override;

    // Binds the page, chooses default procedures where none is, fills the controls and registers
    // with the workspaces.
    void CreatePropetyPage(CKzoItemObject* pObject) override;
    int OnItemPropertyChanged(intptr_t nIdentifier, const CKzoParam& param, const SSenderInfo& sender) override;
    int OnItemPropertyMinMaxChanged(intptr_t nIdentifier, const CKzoParam& param, const SSenderInfo& sender) override;
    QWidget* GetPropertyControl(const std::wstring& strName) override;

    // The polarity button: the negated bias, flagged, within the new sign's range.
    void SetBiasVoltage();
    // The configure button: "Set Bias Range"; OK writes the limit and the rate.
    void ShowRangeDialog();
    // The first procedure spaces for the buttons that have none.
    void SetDefaultBiasProcedures();
    // A procedure stored by its space id (older files) becomes its GUID.
    void FixBiasProcedureSelection();
    // The procedure of the button's parameter; null for none.
    CKzoModelDiagram* GetChosenProcedure(int32_t nParam) const;
    // The range of the bias's sign: [limit, maximum] or [-maximum, -limit].
    std::pair<double, double> GetSignRange() const { return {m_dSignMin, m_dSignMax}; }

    static void Register();

    // --- What the tests look at ---
    CompositeEditControl* GetValueEdit() const { return m_pValue; }
    QPushButton* GetPolarityButton() const { return m_pPolarity; }
    QPushButton* GetConfigureButton() const { return m_pConfigure; }
    CheckDropDownButton* GetIncrementButton() const { return m_pIncrement; }
    CheckDropDownButton* GetDecrementButton() const { return m_pDecrement; }

private:
    void BuildControls();
    void ShowValue();
    // The sign's range from the limit and the bias's largest magnitude, onto the page, the edit
    // and (bWrite) the bias's limits.
    void ApplySignRange(bool bNegative, bool bWrite);
    void OnValueTyped(double dValue);
    void FillProcedureMenu(CheckDropDownButton& button, int32_t nParam);
    void RunProcedure(CheckDropDownButton& button, int32_t nParam, int nKind);
    void OnExecutionState(int nKind, void* pObject);
    double Number(int32_t nID, double dDefault = 0.0) const;
    // The parameter set to 1, added when the item has none.
    void SetFlag(int32_t nID);
    // The value into the parameter, added when the item has none.
    void WriteExtra(int32_t nID, const KYVVARIANT& value);

    CompositeEditControl* m_pValue = nullptr;   // children
    QPushButton* m_pPolarity = nullptr;
    QPushButton* m_pConfigure = nullptr;
    CheckDropDownButton* m_pIncrement = nullptr;
    CheckDropDownButton* m_pDecrement = nullptr;
    CheckDropDownButton* m_pRunning = nullptr;
    bool m_bRunSeen = false;
    double m_dSignMin = 0.0;
    double m_dSignMax = 0.0;
    CWorkspaceStateListener m_listener;
};

}  // namespace App
