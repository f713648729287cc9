/*
 * Shows three parameters of an item as a file edit and two check boxes. User edits go from the
 * control signals through m_handler to the item; changes made elsewhere come back through
 * OnItemPropertyChanged, which reads the values again. CreatePropetyPage has to run before there
 * is anything to show.
 */
#include "app/KzoLabviewItemPage.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QToolButton>

#include "app/KzoItemPropertyPage.h"
#include "app/KzoParamControls.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/ItemParams.h"

namespace App {

namespace {

using namespace KzoParams::ExternalLabVIEW;

}  // namespace

// The handler takes functions instead of values because no item is bound yet at construction.
KzoLabviewItemPage::KzoLabviewItemPage(int nPosition, QWidget* pParent)
    : KzoItemPropertyPageBase(pParent),
      m_handler([this] { return GetKzoItem(); }, [this] { return GetSender(); }, [this] { return IsUpdatingControls(); })
{
    SetDisplayLocation(nPosition);
    auto* pGrid = new QGridLayout(this);
    pGrid->setContentsMargins(4, 4, 4, 4);
    pGrid->addWidget(new QLabel(QStringLiteral("VI File Name"), this), 0, 0, 1, 2);
    m_pFile = new QLineEdit(this);
    m_pBrowse = new QToolButton(this);
    m_pBrowse->setText(QStringLiteral("..."));
    pGrid->addWidget(m_pFile, 1, 0);
    pGrid->addWidget(m_pBrowse, 1, 1);
    m_pEnable = new QCheckBox(QStringLiteral("Enable"), this);
    m_pWait = new QCheckBox(QStringLiteral("Wait for Completion"), this);
    pGrid->addWidget(m_pEnable, 2, 0, 1, 2);
    pGrid->addWidget(m_pWait, 3, 0, 1, 2);
    pGrid->setRowStretch(4, 1);
    resize(240, 110);

    // editingFinished comes on Enter or loss of focus, so a half-typed path is not written at each
    // key.
    QObject::connect(m_pFile, &QLineEdit::editingFinished, this,
                     [this] { m_handler.WriteText(kVIFileName, m_pFile->text().toStdWString()); });
    QObject::connect(m_pBrowse, &QToolButton::clicked, this, [this] { Browse(); });
    // clicked comes from the user, not from setChecked, so filling the boxes in ShowValues writes
    // nothing back.
    QObject::connect(m_pEnable, &QCheckBox::clicked, this,
                     [this](bool bOn) { m_handler.WriteValue(kEnable, KYVVARIANT(bOn)); });
    QObject::connect(m_pWait, &QCheckBox::clicked, this,
                     [this](bool bOn) { m_handler.WriteValue(kWaitForCompletion, KYVVARIANT(bOn)); });
}

void KzoLabviewItemPage::CreatePropetyPage(CKzoItemObject* pObject)
{
    // Binding comes first, since ShowValues reads from the bound item.
    SetPagePtr(pObject);
    SetHasProperties(true);
    ShowValues();
}

void KzoLabviewItemPage::ShowValues()
{
    CKzoParam param;
    // A parameter that cannot be read leaves its control as it was.
    if (GetProperty(kVIFileName, param)) {
        // Mutes the edit's signals until the end of this block.
        const QSignalBlocker blocker(m_pFile);
        m_pFile->setText(QString::fromStdWString(param.GetStringValue()));
    }
    if (GetProperty(kEnable, param))
        m_pEnable->setChecked(param.m_vtValue.GetValue<bool>());
    if (GetProperty(kWaitForCompletion, param))
        m_pWait->setChecked(param.m_vtValue.GetValue<bool>());
}

void KzoLabviewItemPage::Browse()
{
    const std::wstring strPath = ChooseFileInto(*m_pFile, false, L"vi", L"VI Files (*.vi)|*.vi||");
    // Text set by code does not raise editingFinished, so the chosen path is written here; an
    // empty path writes nothing.
    if (!strPath.empty())
        m_handler.WriteText(kVIFileName, strPath);
}

int KzoLabviewItemPage::OnItemPropertyChanged(intptr_t nIdentifier, const CKzoParam& param, const SSenderInfo& sender)
{
    // A change the base drops, such as the page's own, ends here and does not refill the controls
    // being edited.
    if (KzoItemPropertyPageBase::OnItemPropertyChanged(nIdentifier, param, sender) == 0)
        return 0;
    if (nIdentifier == kVIFileName || nIdentifier == kEnable || nIdentifier == kWaitForCompletion)
        ShowValues();
    return 1;
}

void KzoLabviewItemPage::Register()
{
    // Must run before a page of this kind is asked for; until then MakePage falls back to the
    // generated page.
    KzoItemPropertyPage::RegisterPageClass<KzoLabviewItemPage>(kItemExternalLabVIEW);
}

}  // namespace App
