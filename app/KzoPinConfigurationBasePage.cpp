/*
 * Builds two checked lists, one for input pins and one for output pins, and keeps each side's
 * select-all button in step with its entries. A new object leads to LoadData, where the derived
 * class fills the lists through PopulatePin before the button labels are worked out. Set is handed
 * on to the derived class, while the select-all code here touches check states only.
 */
#include "app/KzoPinConfigurationBasePage.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/KzoItemObject.h"

namespace App {

namespace {

const QString kSelectAll = QStringLiteral("Select All");
const QString kClearAll = QStringLiteral("Clear All");

}  // namespace

KzoPinConfigurationBasePage::KzoPinConfigurationBasePage(QWidget* pParent) : QWidget(pParent), CTWin(this)
{
    setObjectName(QStringLiteral("KzoPinConfigurationBasePage"));
    auto* const pLayout = new QVBoxLayout(this);
    auto* const pGroup = new QGroupBox(QStringLiteral("Set Pin Configuration"), this);
    auto* const pSides = new QHBoxLayout(pGroup);
    pSides->addWidget(MakeSide(m_inputs, QStringLiteral("Input")));
    pSides->addWidget(MakeSide(m_outputs, QStringLiteral("Output")));
    pLayout->addWidget(pGroup);
}

// The click handlers hold the side by reference, so it must live as long as the page; both callers
// pass a member. The title also starts the object names: Input gives InputSet and InputSelectAll.
QWidget* KzoPinConfigurationBasePage::MakeSide(SSide& side, const QString& title)
{
    auto* const pBox = new QGroupBox(title, this);
    auto* const pLayout = new QVBoxLayout(pBox);
    side.pList = new QListWidget(pBox);
    side.pList->setObjectName(title);
    pLayout->addWidget(side.pList, 1);
    auto* const pButtons = new QHBoxLayout;
    side.pSet = new QPushButton(QStringLiteral("Set"), pBox);
    side.pSet->setObjectName(title + QStringLiteral("Set"));
    side.pSelectAll = new QPushButton(kSelectAll, pBox);
    side.pSelectAll->setObjectName(title + QStringLiteral("SelectAll"));
    pButtons->addWidget(side.pSelectAll);
    pButtons->addStretch(1);
    pButtons->addWidget(side.pSet);
    pLayout->addLayout(pButtons);
    QObject::connect(side.pSet, &QPushButton::clicked, this, [this, &side] { OnPinConfigurationChange(side); });
    QObject::connect(side.pSelectAll, &QPushButton::clicked, this, [this, &side] { OnSelectAll(side); });
    return pBox;
}

void KzoPinConfigurationBasePage::SetItemObject(CKzoItemObject* pObject)
{
    m_pObject = CTRefPtr<CKzoItemObject>(pObject);
    LoadData();
}

void KzoPinConfigurationBasePage::LoadData()
{
    if (!m_pObject)
        return;
    // Filling comes first, because the button update reads the check states of the entries.
    PopulatePin(m_inputs, true);
    PopulatePin(m_outputs, false);
    UpdateSelectAllButton(m_inputs);
    UpdateSelectAllButton(m_outputs);
}

void KzoPinConfigurationBasePage::UpdateSelectAllButton(SSide& side)
{
    // An empty list counts as not all checked and so offers Select All. With two of three entries
    // checked, bAll ends false and the next press is set to check.
    bool bAll = side.pList->count() > 0;
    for (int i = 0; i < side.pList->count(); ++i)
        bAll = bAll && side.pList->item(i)->checkState() == Qt::Checked;
    side.bSelectAllNext = !bAll;
    side.pSelectAll->setText(bAll ? kClearAll : kSelectAll);
}

void KzoPinConfigurationBasePage::OnSelectAll(SSide& side)
{
    if (side.pList->count() == 0)
        return;
    const Qt::CheckState state = side.bSelectAllNext ? Qt::Checked : Qt::Unchecked;
    for (int i = 0; i < side.pList->count(); ++i) {
        QListWidgetItem* const pEntry = side.pList->item(i);
        if (pEntry->flags().testFlag(Qt::ItemIsEnabled))
            pEntry->setCheckState(state);
    }
    // The label is chosen before the flag flips: a press that checked the entries leaves Clear All
    // showing and bSelectAllNext false.
    side.pSelectAll->setText(side.bSelectAllNext ? kClearAll : kSelectAll);
    side.bSelectAllNext = !side.bSelectAllNext;
}

}  // namespace App
