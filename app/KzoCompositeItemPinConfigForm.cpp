/*
 * Hosts the pin configuration page in a dialog whose only button is Close. A descriptor given to
 * the dialog goes straight on to the page, and closing first empties the page, then resets the
 * workbench model, and last runs the base's cancel.
 */
#include "app/KzoCompositeItemPinConfigForm.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/KzoCompositeItemPinConfigPage.h"
#include "app/MainFormCallbacks.h"

namespace App {

KzoCompositeItemPinConfigForm::KzoCompositeItemPinConfigForm(QWidget* pParent) : CDialogBodyT<QDialog>(pParent)
{
    setObjectName(QStringLiteral("KzoCompositeItemPinConfigForm"));
    setWindowTitle(QStringLiteral("Pin Configuration"));
    auto* const pLayout = new QVBoxLayout(this);
    m_pPage = new KzoCompositeItemPinConfigPage(this);
    pLayout->addWidget(m_pPage, 1);
    auto* const pButtons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    pButtons->button(QDialogButtonBox::Close)->setText(QStringLiteral("Close"));
    pLayout->addWidget(pButtons);
    // With no OK button, null takes its place and Close runs OnCancel. That override takes nothing
    // back: pins already set on the page stay set.
    ConnectOkCancel(nullptr, pButtons->button(QDialogButtonBox::Close));
    resize(480, 360);
}

KzoCompositeItemPinConfigForm::~KzoCompositeItemPinConfigForm() = default;

void KzoCompositeItemPinConfigForm::SetItemInfo(CKzoItemInfo* pInfo) { m_pPage->SetItemInfo(pInfo); }

void KzoCompositeItemPinConfigForm::OnCancel()
{
    // The page's own composite goes with the dialog; the workbench shows what the pins are now.
    m_pPage->SetItemInfo(nullptr);
    if (IMainFormCallbacks* const pMain = GetMainFormCallbacks())
        pMain->ResetWorkBenchModel();
    CDialogBodyT<QDialog>::OnCancel();
}

}  // namespace App
