#pragma once
// A procedure selector of the workbench page: the procedure spaces of one procedure type
// ("Post-Initialize" or "Pre-Shutdown"), "None" first, and the record of the chosen one that it
// shares with the workbench form.
//
// Threads: the user-interface thread.

#include <functional>
#include <string>
#include <vector>

#include <QPointer>
#include <QWidget>

#include "app/KzoModelDiagram.h"
#include "app/ProcSpaceForm.h"
#include "zam/TBase.h"
#include "zam/TWin.h"

class QComboBox;
class QGroupBox;

namespace App {

// The procedure chosen for a selector: the form and its model; both empty for none.
struct SProcedureSelection {
    QPointer<ProcSpaceForm> pForm;
    CTRefPtr<CKzoModelDiagram> pModel;
    void Clear()
    {
        pForm = nullptr;
        pModel = {};
    }
};

// Changes of a procedure space the selectors follow.
enum EProcedureSpaceChange { kProcedureAdded = 0, kProcedureRemoved = 1, kProcedureRenamed = 2, kProcedureTypeChanged = 3 };

class WBInitSDConfUserCtrl : public QWidget, public CTWin {
public:
    static constexpr const wchar_t* kNone = L"None";

    explicit WBInitSDConfUserCtrl(QWidget* pParent = nullptr);

    // The procedure type the selector lists; "Pre-Initialize" until set.
    const std::wstring& ConfigurationName() const { return m_strConfigurationName; }
    void SetConfigurationName(const std::wstring& strName);
    // The record (the workbench form's) and what lists the main form's procedure-space forms.
    using FormsProvider = std::function<std::vector<ProcSpaceForm*>()>;
    void Bind(SProcedureSelection* pRecord, FormsProvider forms);

    // The list anew: "None", then each form of the type; the record's selected.
    void UpdateControls();
    void OnProcedureSpaceChanged(ProcSpaceForm* pForm, int nChange);
    // 0 for "None", else the entry's place in the list.
    int GetSelectedProcedureIndex() const;
    CKzoModelDiagram* GetModelDiagram() const;
    ProcSpaceForm* GetProcedureForm() const;
    QComboBox* ProcedureList() const { return m_pList; }

private:
    bool Matches(ProcSpaceForm* pForm) const;
    int IndexOf(ProcSpaceForm* pForm) const;
    void OnSelected(int nIndex);

    std::wstring m_strConfigurationName = L"Pre-Initialize";
    QGroupBox* m_pGroup = nullptr;
    QComboBox* m_pList = nullptr;
    SProcedureSelection* m_pRecord = nullptr;   // the workbench form's
    FormsProvider m_forms;
    bool m_bFilling = false;
};

}  // namespace App
