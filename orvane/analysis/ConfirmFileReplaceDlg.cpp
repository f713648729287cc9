/*
 * Shows a modal question with four buttons and keeps the choice as a result code separate from the
 * dialog's own return value. Yes and No go straight to Answer, while Yes to All and Cancel use the
 * base class's OK and Cancel route and arrive in OnOK and OnCancel. The caller reads GetResult
 * after the dialog has closed.
 */
#include "orvane/analysis/ConfirmFileReplaceDlg.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "orvane/controls/ControlCodes.h"
#include "platform/Format.h"

namespace orq_confirm_replace {

constexpr const wchar_t* kMessage = L"File `%s' already exists in the folder. Do you want to over write ?";

}  // namespace orq_confirm_replace

CConfirmFileReplaceDlg::CConfirmFileReplaceDlg(const std::wstring& target, QWidget* parent)
    : CDialogBody(parent), m_strTarget(target)
{
    setWindowTitle(QStringLiteral("Confirm File Replace"));
    auto* layout = new QVBoxLayout(this);
    m_pMessage = new QLabel(this);
    SetControlId(m_pMessage, IDC_MESSAGE);
    m_pMessage->setWordWrap(true);
    m_pMessage->setMinimumWidth(360);
    layout->addWidget(m_pMessage);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    const auto button = [&](const char* text, int id) {
        auto* made = new QPushButton(QString::fromLatin1(text), this);
        SetControlId(made, id);
        // Otherwise a focused button would take over as the default; this way Enter on the dialog
        // means Yes, set as default below.
        made->setAutoDefault(false);
        row->addWidget(made);
        return made;
    };
    m_pYes = button("&Yes", IDYES);
    // Carries IDOK because it takes the OK route, where OnOK turns it into kYesToAll.
    m_pYesToAll = button("Yes to &All", IDOK);
    m_pNo = button("&No", IDNO);
    m_pCancel = button("Cancel", IDCANCEL);
    m_pYes->setDefault(true);
    layout->addLayout(row);
    connect(m_pYes, &QPushButton::clicked, this, [this] { Answer(kYes); });
    connect(m_pNo, &QPushButton::clicked, this, [this] { Answer(kNo); });
    ConnectOkCancel(m_pYesToAll, m_pCancel);
}

std::wstring CConfirmFileReplaceDlg::MessageFor(const std::wstring& target)
{
    return platform::Format(orq_confirm_replace::kMessage, target.c_str());
}

BOOL CConfirmFileReplaceDlg::OnInitDialog()
{
    m_pMessage->setText(QString::fromStdWString(MessageFor(m_strTarget)));
    return TRUE;
}

void CConfirmFileReplaceDlg::Answer(int result)
{
    // Stored before done() closes the dialog. Yes, Yes to All and No all close with IDOK, so only
    // this value tells them apart.
    m_nResult = result;
    done(IDOK);
}

void CConfirmFileReplaceDlg::OnOK()
{
    Answer(kYesToAll);
}

void CConfirmFileReplaceDlg::OnCancel()
{
    m_nResult = kCancel;
    CDialogBody::OnCancel();
}

QPushButton* CConfirmFileReplaceDlg::GetButton(int answer) const
{
    switch (answer) {
    case kYes:
        return m_pYes;
    case kYesToAll:
        return m_pYesToAll;
    case kNo:
        return m_pNo;
    default:
        return m_pCancel;
    }
}
