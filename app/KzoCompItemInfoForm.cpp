/*
 * Asks for the name of a composite item and lets OK through when the name differs from the
 * existing one and passes the composite name rule. Ask runs the whole exchange: it fills the
 * dialog, shows it modally and returns the accepted name, or an empty string.
 */
#include "app/KzoCompItemInfoForm.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/LItemProfile.h"
#include "app/MainFormMessages.h"
#include "orvane/foundation/UserDialogs.h"

namespace App {

CKzoCompItemInfoForm::CKzoCompItemInfoForm(QWidget* pParent) : CDialogBodyT<QDialog>(pParent)
{
    setObjectName(QStringLiteral("CKzoCompItemInfoForm"));
    setWindowTitle(QStringLiteral("Composite Item Name"));
    auto* const pLayout = new QVBoxLayout(this);
    auto* const pForm = new QFormLayout;
    m_pName = new QLineEdit(this);
    m_pName->setObjectName(QStringLiteral("CompositeItemName"));
    m_pName->setMinimumWidth(260);
    pForm->addRow(QStringLiteral("Enter New Composite Item Name"), m_pName);
    pLayout->addLayout(pForm);
    auto* const pButtons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_pOK = pButtons->button(QDialogButtonBox::Ok);
    m_pOK->setText(QStringLiteral("OK"));
    pLayout->addWidget(pButtons);
    ConnectOkCancel(m_pOK, pButtons->button(QDialogButtonBox::Cancel));
}

// The existing name is the one OnOK refuses; the proposed one just fills the edit.
void CKzoCompItemInfoForm::SetTempName(const std::wstring& strExisting, const std::wstring& strProposed)
{
    m_strExisting = strExisting;
    m_pName->setText(QString::fromStdWString(strProposed));
}

void CKzoCompItemInfoForm::OnOK()
{
    const std::wstring strName = m_pName->text().toStdWString();
    // The comparison is exact: with "Filter" existing, "Filter" is refused here but "filter" goes
    // on to the next check.
    if (strName == m_strExisting) {
        GetUserDialogs().MessageBox(this, kExists, kAppCaption, MB_OK);
        return;
    }
    // The rule of composite file names tells the user itself.
    if (!CLItemProfile::IsValidCompositeName(strName))
        return;
    // Set after both checks, so a refused name leaves the dialog open and GetNewName still gives
    // an empty string.
    m_bOKPressed = true;
    CDialogBodyT<QDialog>::OnOK();
}

void CKzoCompItemInfoForm::GetNewName(std::wstring& strName) const
{
    strName = m_bOKPressed ? m_pName->text().toStdWString() : std::wstring();
}

std::wstring CKzoCompItemInfoForm::Ask(QWidget* pParent, const std::wstring& strExisting, const std::wstring& strProposed)
{
    CKzoCompItemInfoForm dialog(pParent);
    dialog.SetTempName(strExisting, strProposed);
    std::wstring strName;
    // Cancelling leaves the name empty, which callers must treat as no answer.
    if (dialog.DoModal() == IDOK)
        dialog.GetNewName(strName);
    return strName;
}

}  // namespace App
