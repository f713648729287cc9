#pragma once
// The dialog that names a new composite: the proposal in the field, a name taken only when it
// differs from the existing one and makes a composite file name. Cancel leaves the caller's
// proposal (the dialog then answers the empty name).
//
// Threads: the user-interface thread.

#include <string>

#include <QDialog>

#include "orvane/controls/DialogBody.h"

class QLineEdit;
class QPushButton;

namespace App {

class CKzoCompItemInfoForm : public CDialogBodyT<QDialog> {
public:
    static constexpr const wchar_t* kExists = L"This name already exists. Please enter another name";

    explicit CKzoCompItemInfoForm(QWidget* pParent = nullptr);

    // The existing name and the proposal shown in the field.
    void SetTempName(const std::wstring& strExisting, const std::wstring& strProposed);
    // The typed name after OK; empty when the dialog ended any other way.
    void GetNewName(std::wstring& strName) const;
    // The dialog and the name it gave: the proposal's replacement, or empty.
    static std::wstring Ask(QWidget* pParent, const std::wstring& strExisting, const std::wstring& strProposed);

    void OnOK() override;
    QLineEdit* NameField() const { return m_pName; }
    QPushButton* OKButton() const { return m_pOK; }

private:
    QLineEdit* m_pName = nullptr;
    QPushButton* m_pOK = nullptr;
    std::wstring m_strExisting;
    bool m_bOKPressed = false;
};

}  // namespace App
