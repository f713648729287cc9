/*
 * Offers the procedure-space forms of one procedure type in a combo box and writes the chosen form
 * and its model into a record that belongs to the workbench form. Bind supplies the record and the
 * source of forms and fills the list; afterwards a user's choice runs through OnSelected into the
 * record, while changes of single forms patch the list in place. Entries after the first carry
 * their form pointer as item data. m_bFilling mutes the index signal while code, not the user,
 * rearranges the list.
 */
#include "app/WBInitSDConfUserCtrl.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QVBoxLayout>

#include "app/KzoModelDiagram.h"
#include "app/ProcSpaceForm.h"
#include "platform/Text.h"

namespace App {

namespace {

// The pointer travels as void*, so FormOf must cast back to the same type. An entry without data,
// such as "None", gives null.
QVariant Tag(ProcSpaceForm* pForm) { return QVariant::fromValue(static_cast<void*>(pForm)); }
ProcSpaceForm* FormOf(const QVariant& tag) { return static_cast<ProcSpaceForm*>(tag.value<void*>()); }

}  // namespace

WBInitSDConfUserCtrl::WBInitSDConfUserCtrl(QWidget* pParent) : QWidget(pParent), CTWin(this)
{
    auto* const pLayout = new QVBoxLayout(this);
    pLayout->setContentsMargins(0, 0, 0, 0);
    m_pGroup = new QGroupBox(QString::fromStdWString(m_strConfigurationName), this);
    auto* const pForm = new QFormLayout(m_pGroup);
    m_pList = new QComboBox(m_pGroup);
    m_pList->setObjectName(QStringLiteral("Procedure Space"));
    m_pList->addItem(QString::fromWCharArray(kNone));
    pForm->addRow(QStringLiteral("Procedure Space"), m_pList);
    pLayout->addWidget(m_pGroup);
    // Connected after "None" went in, because adding to an empty combo box changes the current
    // index and would count as a choice.
    QObject::connect(m_pList, &QComboBox::currentIndexChanged, this, [this](int nIndex) {
        if (!m_bFilling)
            OnSelected(nIndex);
    });
}

void WBInitSDConfUserCtrl::SetConfigurationName(const std::wstring& strName)
{
    m_strConfigurationName = strName;
    m_pGroup->setTitle(QString::fromStdWString(strName));
    setObjectName(QString::fromStdWString(strName));
}

void WBInitSDConfUserCtrl::Bind(SProcedureSelection* pRecord, FormsProvider forms)
{
    m_pRecord = pRecord;
    m_forms = std::move(forms);
    UpdateControls();
}

bool WBInitSDConfUserCtrl::Matches(ProcSpaceForm* pForm) const
{
    return pForm != nullptr && pForm->GetModelDiagram() != nullptr &&
           pForm->GetModelDiagram()->GetProcedureType() == m_strConfigurationName;
}

int WBInitSDConfUserCtrl::IndexOf(ProcSpaceForm* pForm) const
{
    // Starts at 1 because entry 0 holds no form; the -1 for an unlisted form is what lets add()
    // avoid duplicates.
    for (int i = 1; i < m_pList->count(); ++i)
        if (FormOf(m_pList->itemData(i)) == pForm)
            return i;
    return -1;
}

void WBInitSDConfUserCtrl::UpdateControls()
{
    if (m_pRecord == nullptr || !m_forms)
        return;
    // Clearing moves the index to -1. Unmuted, that would reach OnSelected and empty the record
    // before the loop below compares against it.
    m_bFilling = true;
    m_pList->clear();
    m_pList->addItem(QString::fromWCharArray(kNone));
    int nSelected = 0;
    for (ProcSpaceForm* pForm : m_forms()) {
        if (!Matches(pForm))
            continue;
        m_pList->addItem(QString::fromStdWString(pForm->GetModelDiagram()->GetSpaceName()), Tag(pForm));
        // With "None" and two forms listed, the count is 3, so the second form gets index 2.
        if (m_pRecord->pForm != nullptr && pForm->GetModelDiagram() == m_pRecord->pModel.Get())
            nSelected = m_pList->count() - 1;
    }
    m_pList->setCurrentIndex(nSelected);
    m_pGroup->setTitle(QString::fromStdWString(m_strConfigurationName));
    m_bFilling = false;
}

void WBInitSDConfUserCtrl::OnSelected(int nIndex)
{
    if (m_pRecord == nullptr)
        return;
    ProcSpaceForm* const pForm = nIndex > 0 ? FormOf(m_pList->itemData(nIndex)) : nullptr;
    if (pForm == nullptr) {
        m_pRecord->Clear();
        return;
    }
    m_pRecord->pForm = pForm;
    m_pRecord->pModel = CTRefPtr<CKzoModelDiagram>(pForm->GetModelDiagram());
}

void WBInitSDConfUserCtrl::OnProcedureSpaceChanged(ProcSpaceForm* pForm, int nChange)
{
    if (pForm == nullptr)
        return;
    const int nIndex = IndexOf(pForm);
    // Taken before the list changes, since removeItem moves the current index to a neighbour by
    // itself; remove() uses this to fall back to "None" instead.
    const bool bSelected = nIndex > 0 && nIndex == m_pList->currentIndex();
    const auto remove = [&] {
        if (nIndex <= 0)
            return;
        m_bFilling = true;
        m_pList->removeItem(nIndex);
        if (bSelected) {
            m_pList->setCurrentIndex(0);
            if (m_pRecord != nullptr)
                m_pRecord->Clear();
        }
        m_bFilling = false;
    };
    const auto add = [&] {
        // No muting here: appending to a list that already holds "None" leaves the current index
        // alone.
        if (nIndex < 0 && pForm->GetModelDiagram() != nullptr)
            m_pList->addItem(QString::fromStdWString(pForm->GetModelDiagram()->GetSpaceName()), Tag(pForm));
    };
    switch (nChange) {
    case kProcedureAdded:
        if (Matches(pForm))
            add();
        break;
    case kProcedureRemoved:
        remove();
        break;
    case kProcedureRenamed:
        if (nIndex > 0 && pForm->GetModelDiagram() != nullptr) {
            m_bFilling = true;
            m_pList->setItemText(nIndex, QString::fromStdWString(pForm->GetModelDiagram()->GetSpaceName()));
            if (bSelected)
                m_pList->setCurrentIndex(nIndex);
            m_bFilling = false;
        }
        break;
    case kProcedureTypeChanged:
        // A form going from "Post-Initialize" to "Pre-Shutdown" is removed from the one selector
        // and added to the other, as each tests its own type.
        if (Matches(pForm))
            add();
        else
            remove();
        break;
    default:
        break;
    }
}

int WBInitSDConfUserCtrl::GetSelectedProcedureIndex() const { return std::max(m_pList->currentIndex(), 0); }

CKzoModelDiagram* WBInitSDConfUserCtrl::GetModelDiagram() const
{
    return m_pRecord != nullptr ? m_pRecord->pModel.Get() : nullptr;
}

// Also null once the chosen form has been destroyed, as QPointer resets itself.
ProcSpaceForm* WBInitSDConfUserCtrl::GetProcedureForm() const
{
    return m_pRecord != nullptr ? m_pRecord->pForm.data() : nullptr;
}

}  // namespace App
