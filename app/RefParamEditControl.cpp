/*
 * Edits a parameter either as a value or as a reference to another item's parameter, switching
 * between the caller's value control and a list. The static helpers walk the items and gather the
 * referable parameters; the caller passes such entries to SetEntries, and the list's rows then
 * match m_entries by index. User actions are reported through onStyleChanged and
 * onReferenceChosen, while changes made by code stay silent.
 */
#include "app/RefParamEditControl.h"

#include <utility>

#include <QComboBox>
#include <QHBoxLayout>
#include <QSignalBlocker>
#include <QStackedLayout>
#include <QString>
#include <QToolButton>

#include "kzo/items/ActionSubKzoItem.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/ItemParams.h"
#include "kzo/model/KzoItem.h"
#include "kzo/model/KzoItemInfo.h"
#include "kzo/model/KzoParam.h"
#include "kzo/model/KzoParamInfo.h"
#include "kzo/model/SubKzoItem.h"

namespace App {

RefParamEditControl::RefParamEditControl(QWidget* pValueControl, int nValueStyle, QWidget* pParent)
    : QWidget(pParent), CTWin(this), m_pValueControl(pValueControl), m_nValueStyle(nValueStyle)
{
    auto* pRow = new QHBoxLayout(this);
    pRow->setContentsMargins(0, 0, 0, 0);
    pRow->setSpacing(1);
    auto* pStackHolder = new QWidget(this);
    m_pStack = new QStackedLayout(pStackHolder);
    m_pStack->setContentsMargins(0, 0, 0, 0);
    m_pList = new QComboBox(pStackHolder);
    // SetStyle uses the style as the page index, so the order of these two additions must agree
    // with the values of eValue and eReference.
    m_pStack->addWidget(m_pValueControl);
    m_pStack->addWidget(m_pList);
    pRow->addWidget(pStackHolder, 1);
    m_pStyleButton = new QToolButton(this);
    m_pStyleButton->setCheckable(true);
    m_pStyleButton->setText(QStringLiteral("R"));
    m_pStyleButton->setToolTip(QStringLiteral("Refer to another parameter"));
    pRow->addWidget(m_pStyleButton);

    // The clicked signal comes from the user only, so a direct call of SetStyle does not invoke
    // onStyleChanged.
    connect(m_pStyleButton, &QToolButton::clicked, this, [this](bool bChecked) {
        SetStyle(bChecked ? eReference : eValue);
        if (onStyleChanged)
            onStyleChanged(*this, m_nStyle);
    });
    connect(m_pList, &QComboBox::activated, this, [this](int) {
        if (const SEntry* pEntry = GetSelectedEntry(); pEntry != nullptr && onReferenceChosen)
            onReferenceChosen(*this, *pEntry);
    });
}

// Appends depth first: a composite item contributes only its inner items, and any other item its
// embedded items before its own parameters.
void RefParamEditControl::Collect(CKzoItem* pItem, std::vector<SEntry>& entries)
{
    if (pItem == nullptr)
        return;
    if (pItem->IsCompositeItem()) {
        if (auto* pComposite = dynamic_cast<CSubKzoItem*>(pItem)) {
            for (CKzoItem* pInner : pComposite->GetSubKzoItemList())
                Collect(pInner, entries);
        }
        return;
    }
    std::list<CKzoItem*> embedded;
    pItem->GetEmbeddedItems(embedded);
    for (CKzoItem* pEmbedded : embedded)
        Collect(pEmbedded, entries);
    CKzoItemInfo* pInfo = pItem->GetItemInfo();
    if (pInfo == nullptr)
        return;
    const std::wstring strItem = pItem->GetName() + L" -> ";
    for (const auto& [nID, pParamInfo] : pInfo->GetParamInfoMap()) {
        CKzoParam param;
        if (!pItem->GetProperty(nID, param))
            continue;
        // A composite parameter is not offered itself, only its referable parts. Part 3 of
        // parameter 20 is stored as parameter 3 with composite 20, while a plain parameter 20 is
        // stored with composite -1.
        if (param.m_vtValue.IsComposite() && (param.m_bReferable || param.IsReferableCompositeParam())) {
            if (!pParamInfo || pParamInfo->m_pSubParamInfos == nullptr)
                continue;
            for (const auto& [nSubID, pSubInfo] : *pParamInfo->m_pSubParamInfos) {
                CKzoParam sub;
                if (param.GetParameter(nSubID, sub) && sub.m_bReferable)
                    entries.push_back({pItem, nSubID, nID, strItem + sub.m_strName});
            }
        } else if (param.m_bReferable || IsLoopIndex(*pItem, nID)) {
            entries.push_back({pItem, nID, -1, strItem + param.m_strName});
        }
    }
}

// A loop's index is offered even when it is not flagged as referable.
bool RefParamEditControl::IsLoopIndex(const CKzoItem& item, int32_t nParamID)
{
    return item.GetType() == kItemLoop && nParamID == KzoParams::Loop::kIndex;
}

// Climbs from the item's container outwards, so the innermost loop comes first and the item itself
// is not included. An item that is no action gives an empty list.
std::list<CKzoItem*> RefParamEditControl::EnclosingLoops(CKzoItem* pItem)
{
    std::list<CKzoItem*> loops;
    const auto* pAction = dynamic_cast<const CActionPrimitive*>(pItem);
    for (CActionSubKzoItem* pContainer = pAction != nullptr ? pAction->GetActionContainer() : nullptr;
         pContainer != nullptr; pContainer = pContainer->GetActionContainer()) {
        if (pContainer->GetType() == kItemLoop)
            loops.push_back(pContainer);
    }
    return loops;
}

std::vector<RefParamEditControl::SEntry> RefParamEditControl::ReferableParameters(const std::list<CKzoItem*>& items)
{
    std::vector<SEntry> entries;
    for (CKzoItem* pItem : items)
        Collect(pItem, entries);
    return entries;
}

void RefParamEditControl::SetEntries(std::vector<SEntry> entries)
{
    m_entries = std::move(entries);
    const QSignalBlocker blocker(m_pList);
    m_pList->clear();
    for (const SEntry& entry : m_entries)
        m_pList->addItem(QString::fromStdWString(entry.strText));
    // A combo box selects its first entry when filled; this leaves the list without a choice until
    // one is made.
    m_pList->setCurrentIndex(-1);
}

// All three parts must match; otherwise the list shows no selection.
void RefParamEditControl::SelectReference(const CKzoItem* pItem, int32_t nParamID, int32_t nCompParamID)
{
    int nFound = -1;
    for (size_t i = 0; i < m_entries.size(); ++i) {
        const SEntry& entry = m_entries[i];
        if (entry.pItem == pItem && entry.nParamID == nParamID && entry.nCompParamID == nCompParamID) {
            nFound = static_cast<int>(i);
            break;
        }
    }
    const QSignalBlocker blocker(m_pList);
    m_pList->setCurrentIndex(nFound);
}

const RefParamEditControl::SEntry* RefParamEditControl::GetSelectedEntry() const
{
    const int nIndex = m_pList->currentIndex();
    if (nIndex < 0 || static_cast<size_t>(nIndex) >= m_entries.size())
        return nullptr;
    // Points into m_entries, so it is valid only until the next SetEntries.
    return &m_entries[static_cast<size_t>(nIndex)];
}

void RefParamEditControl::SetStyle(int nStyle)
{
    // Any style other than eReference falls back to eValue, which keeps the page index valid.
    m_nStyle = nStyle == eReference ? eReference : eValue;
    m_pStack->setCurrentIndex(m_nStyle);
    const QSignalBlocker blocker(m_pStyleButton);
    m_pStyleButton->setChecked(m_nStyle == eReference);
}

}  // namespace App
