/*
 * Asks for a colour table name and keeps it in m_strName. SetColorTableName supplies a starting
 * name and SetParentWindow the owner to consult. OK runs accept, which stores the trimmed text
 * only after the tests have passed. A refusal or Cancel leaves the stored name as it was, so
 * GetColorTableName alone does not tell whether OK was chosen.
 */
#include "orvane/image/ColorTableNameDlg.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "orvane/controls/ControlCodes.h"
#include "orvane/foundation/Help.h"
#include "orvane/foundation/UserDialogs.h"
#include "orvane/image/ColorInfo2.h"
#include "qmvfileformat/LoadString.h"

namespace colortablenamedlg {

std::wstring Trimmed(const std::wstring& text)
{
    const auto first = text.find_first_not_of(L" \t\r\n");
    if (first == std::wstring::npos)
        return {};
    // Finds a character for certain, since first did. For "  Red " first is 2 and last is 4, so
    // three characters are copied.
    const auto last = text.find_last_not_of(L" \t\r\n");
    return text.substr(first, last - first + 1);
}

}  // namespace colortablenamedlg

CColorTableNameDlg::CColorTableNameDlg(QWidget* parent) : QDialog(parent), CTWin(this)
{
    setWindowTitle(QStringLiteral("Colour Table Name"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Name of the colour table:"), this));
    m_pEdit = new QLineEdit(this);
    m_pEdit->setMaxLength(kMaxNameLength);
    SetControlId(m_pEdit, kNameEditId);
    layout->addWidget(m_pEdit);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &CColorTableNameDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CColorTableNameDlg::reject);
    layout->addWidget(buttons);
    InstallHelpKey(*this, EHelpFile::Analysis, {{kNameEditId, static_cast<DWORD>(kNameEditId)}});
}

void CColorTableNameDlg::SetParentWindow(CWnd* owner, bool multiColorScale)
{
    m_pOwner = owner;
    m_bMultiColorScale = multiColorScale;
}

bool CColorTableNameDlg::GetColorTableName(std::wstring& name) const
{
    name = m_strName;
    return !m_strName.empty();
}

void CColorTableNameDlg::SetColorTableName(const std::wstring& name)
{
    m_strName = name;
    m_pEdit->setText(QString::fromStdWString(name));
}

void CColorTableNameDlg::accept()
{
    const std::wstring name = colortablenamedlg::Trimmed(m_pEdit->text().toStdWString());
    UINT refusal = 0;
    // The first test that fails picks the message, so the owner is not asked about an empty or
    // reserved name. With no owner, or one that does not implement IColorTableNameCheck, the cast
    // gives null and the uniqueness test is skipped.
    if (name.empty()) {
        refusal = kEmptyNameStringId;
    } else if (name == kUnsavedCLUTName) {
        refusal = kReservedNameStringId;
    } else if (const auto* check = dynamic_cast<const IColorTableNameCheck*>(m_pOwner);
               check != nullptr && !check->IsColorTableNameUnique(name, m_bMultiColorScale)) {
        refusal = kNameInUseStringId;
    }
    if (refusal != 0) {
        GetUserDialogs().MessageBox(this, CLoadString(refusal).GetResourceString(), L"Lumo", MB_OK | MB_ICONEXCLAMATION);
        // Returning before QDialog::accept is what keeps the dialog open for another try.
        return;
    }
    m_strName = name;
    m_pEdit->setText(QString::fromStdWString(name));
    QDialog::accept();
}
