/*
 * Wraps the scope page in a property sheet with OK and Cancel below it. The dialog holds no
 * preference values itself: OnInitDialog has the page load its value and OnOK has it store it, so
 * Cancel has no storing step here.
 */
#include "orvane/analysis/UserPreferencesDlg.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "orvane/analysis/UserPreferenceScopePage.h"
#include "orvane/controls/ChildPropertySheet.h"
#include "orvane/controls/ControlCodes.h"

CUserPreferencesDlg::CUserPreferencesDlg(QWidget* parent) : CDialogBody(parent)
{
    setWindowTitle(QStringLiteral("User Preference"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(kButtonMargin, kButtonMargin, kButtonMargin, kButtonMargin);
    m_pSheet = new CChildPropertySheet;
    m_pSheet->Create(this);
    m_pScopePage = new CUserPreferenceScopePage;
    m_pSheet->AddPage(m_pScopePage, QString::fromStdWString(m_pScopePage->GetCaption()));
    // The sheet was made without a parent; adding it to the dialog's layout makes it a child of
    // the dialog, which then deletes it.
    layout->addWidget(m_pSheet);

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 0, 0, 0);
    // The stretch comes first and takes the spare width, which keeps both buttons at the right
    // edge.
    buttons->addStretch(1);
    m_pOk = new QPushButton(QStringLiteral("&OK"), this);
    SetControlId(m_pOk, IDOK);
    m_pOk->setDefault(true);
    m_pCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    SetControlId(m_pCancel, IDCANCEL);
    buttons->addWidget(m_pOk);
    buttons->addWidget(m_pCancel);
    layout->addLayout(buttons);
    ConnectOkCancel(m_pOk, m_pCancel);
    InstallHelpTopics(EHelpFile::RealTime,
                      {{CUserPreferenceScopePage::IDC_SCOPE_RANGE, CUserPreferenceScopePage::kScopeRangeHelpTopic}});
    resize(360, 180);
}

BOOL CUserPreferencesDlg::OnInitDialog()
{
    m_pScopePage->OnInitDialog();
    return TRUE;
}

void CUserPreferencesDlg::OnOK()
{
    // The page stores before the base class goes on with its own OK handling.
    m_pScopePage->OnOK();
    CDialogBody::OnOK();
}
