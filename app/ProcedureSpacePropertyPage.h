#pragma once
// A procedure space's own page: its name, its procedure type (chosen, or a new one typed in),
// whether it compiles on initialising, and the validation.
//
// Threads: the user-interface thread.

#include <string>

#include "app/KzoModelPropertyPage.h"

class QCheckBox;
class QComboBox;
class QPushButton;
class QToolButton;

namespace App {

class ProcedureSpacePropertyPage : public KzoModelPropertyPage {
public:
    static constexpr const wchar_t* kNewTypeTip = L"Enter new Procedure type and Press Enter Key";

    explicit ProcedureSpacePropertyPage(QWidget* pParent = nullptr);

    void SetDiagram(CKzoModelDiagram* pDiagram, KzoModelEditorForm* pForm) override;

    // The name up to the first of \ / : * ? " < > |.
    static std::wstring CutProcedureName(const std::wstring& strText);
    void OnNameEdited(const std::wstring& strText);
    void OnTypeChosen(const std::wstring& strType);
    // The new-type mode: the text field in place of the drop-down.
    void SetNewTypeMode(bool bOn);
    bool IsNewTypeMode() const { return m_bNewTypeMode; }
    // Enter in the new-type field: a new type becomes the model's; an existing one is refused.
    void OnNewTypeEntered();

    QLineEdit* NameField() const { return m_pName; }
    QComboBox* TypeList() const { return m_pType; }
    QToolButton* NewTypeButton() const { return m_pNewType; }
    QLineEdit* NewTypeField() const { return m_pNewTypeText; }
    QCheckBox* CompileOnInitialize() const { return m_pCompile; }
    QPushButton* ValidateButton() const { return m_pValidate; }
    void DisableValidateButton() override;

protected:
    bool eventFilter(QObject* pWatched, QEvent* pEvent) override;
    void leaveEvent(QEvent* pEvent) override;

private:
    void ReloadTypes();
    void Tell(int nChange);

    QLineEdit* m_pName = nullptr;
    QComboBox* m_pType = nullptr;
    QToolButton* m_pNewType = nullptr;
    QLineEdit* m_pNewTypeText = nullptr;
    QCheckBox* m_pCompile = nullptr;
    QPushButton* m_pValidate = nullptr;
    bool m_bNewTypeMode = false;
    bool m_bFilling = false;
};

}  // namespace App
