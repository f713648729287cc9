/*
 * Offers the workbench's activatable hardware items in a combo box and holds a child page for the
 * chosen one. A choice in the list goes through OnSelected to the CExcite item and then rebuilds
 * the child; a choice made elsewhere arrives through OnHWItemChanged. m_bFilling and m_bChoosing
 * keep these two paths from setting each other off. Entries are matched by a tag of id and type,
 * so renaming an item does not lose its entry. Sizes travel outwards: a resized child makes
 * FitToChildPage size the tile, then the page, and then tell the container.
 */
#include "app/ActivateItemPublicPropPage.h"

#include <algorithm>
#include <list>

#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QShowEvent>
#include <QSignalBlocker>

#include "app/ActivateItemChildPage.h"
#include "app/KzoExciteItemObject.h"
#include "app/KzoItemPropertyPage.h"
#include "app/MainFormCallbacks.h"
#include "kzo/blocks/HWItem.h"
#include "kzo/items/Excite.h"
#include "kzo/model/ConfigVector.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/SubKzoItem.h"

namespace App {

namespace {

constexpr int kMargin = 4;
constexpr int kListWidth = 200;
constexpr int kListHeight = 20;
// The label starts at 2 and ends at 18, and the list ends at 38, which leaves 4 of kChoiceHeight's
// 42 free above the tile.
constexpr int kLabelHeight = 16;
// The child page's place inside a titled tile, and what the tile adds around it.
constexpr int kTileTitleHeight = 18;
constexpr int kTileBorder = 2;

// Empty when there is no main form or when it has no workbench list.
std::list<CKzoItem*> ActivatableWorkbenchItems()
{
    std::list<CKzoItem*> items;
    IMainFormCallbacks* pForm = GetMainFormCallbacks();
    const std::list<CKzoItem*>* pWorkbench = pForm != nullptr ? pForm->GetWBItemList() : nullptr;
    if (pWorkbench != nullptr)
        CConfigVector::GetActivatableItems(pWorkbench, &items);
    return items;
}

// A composite's inner items, else the item itself.
std::list<CKzoItem*> ItemsOf(CKzoItemObject* pObject)
{
    CKzoItem* pItem = pObject != nullptr ? pObject->GetItem() : nullptr;
    if (pItem == nullptr)
        return {};
    // A composite is never listed itself; its inner items stand for it. If the cast fails, the
    // item is treated as a single one.
    if (pItem->GetType() == kItemHWComposite) {
        if (auto* pComposite = dynamic_cast<CSubKzoItem*>(pItem))
            return {pComposite->GetSubKzoItemList().begin(), pComposite->GetSubKzoItemList().end()};
    }
    return {pItem};
}

}  // namespace

ActivateItemPublicPropPage::ActivateItemPublicPropPage(int nPosition, QWidget* pParent)
    : KzoItemPropertyPageBase(pParent)
{
    SetDisplayLocation(nPosition);
    m_pLabel = new QLabel(QStringLiteral(" Selected H/W Item"), this);
    m_pLabel->setGeometry(kMargin, 2, kListWidth, kLabelHeight);
    m_pList = new QComboBox(this);
    m_pList->setGeometry(kMargin, 2 + kLabelHeight, kListWidth, kListHeight);
    m_pTile = new QGroupBox(QStringLiteral("H/w Item Properties"), this);
    // The signal also fires when code changes the index, not just the user, which is why code that
    // moves the selection sets m_bFilling or blocks signals.
    QObject::connect(m_pList, &QComboBox::currentIndexChanged, this, [this](int nIndex) { OnSelected(nIndex); });
    // On the dashboard the label and list are hidden, not left out, so filling and selecting need
    // no separate case.
    if (IsDashboardTile()) {
        m_pLabel->hide();
        m_pList->hide();
        m_pTile->setTitle({});
        m_pTile->setFlat(true);
        m_pTile->setStyleSheet(QStringLiteral("QGroupBox { border: 0px; margin: 0px; padding: 0px; }"));
    }
    resize(kListWidth + 2 * kMargin, kChoiceHeight + kTileTitleHeight);
}

// The child page leaves the activate item's object before the tile goes.
ActivateItemPublicPropPage::~ActivateItemPublicPropPage() = default;

// An id of 12 and a type of 7 give "12_7".
QString ActivateItemPublicPropPage::EntryTag(CKzoItem& item)
{
    return QStringLiteral("%1_%2").arg(item.GetId()).arg(static_cast<int>(item.GetType()));
}

// "Sweep (Z)" is cut at the bracket to "Sweep " and trimmed to "Sweep". Without a bracket the
// whole title is trimmed, and a blank title gives an empty string.
std::wstring ActivateItemPublicPropPage::TitleStem(const std::wstring& strTitle)
{
    std::wstring strStem = strTitle.substr(0, strTitle.find(L'('));
    const size_t nEnd = strStem.find_last_not_of(L" \t");
    strStem.erase(nEnd == std::wstring::npos ? 0 : nEnd + 1);
    const size_t nStart = strStem.find_first_not_of(L" \t");
    return nStart == std::wstring::npos ? std::wstring() : strStem.substr(nStart);
}

CExcite* ActivateItemPublicPropPage::GetExcite() const
{
    return dynamic_cast<CExcite*>(GetKzoItem());
}

void ActivateItemPublicPropPage::CreatePropetyPage(CKzoItemObject* pObject)
{
    if (pObject == nullptr)
        return;
    SetPagePtr(pObject);
    SetHasProperties(true);
    // Clearing the list resets its index, and OnSelected must not take that for a choice.
    m_bFilling = true;
    m_pList->clear();
    for (CKzoItem* pItem : ActivatableWorkbenchItems())
        AddEntry(*pItem);
    m_bFilling = false;
    SelectHWItem();
    BuildChildPage();
}

void ActivateItemPublicPropPage::AddEntry(CKzoItem& item)
{
    const QString tag = EntryTag(item);
    if (m_pList->findData(tag) >= 0)
        return;
    // The first entry added to an empty combo box becomes the current one by itself. Blocking the
    // signal keeps that from choosing a hardware item, also when OnHWItemAdded calls here without
    // m_bFilling set.
    const QSignalBlocker blocker(m_pList);
    m_pList->addItem(QString::fromStdWString(item.GetName()), tag);
}

void ActivateItemPublicPropPage::SelectHWItem()
{
    CExcite* pExcite = GetExcite();
    CHWItem* pHardware = pExcite != nullptr ? pExcite->GetHWItem() : nullptr;
    m_bFilling = true;
    // findData gives -1 for an item that is not listed, which clears the selection just as having
    // no hardware item does.
    m_pList->setCurrentIndex(pHardware != nullptr ? m_pList->findData(EntryTag(*pHardware)) : -1);
    m_bFilling = false;
}

void ActivateItemPublicPropPage::OnSelected(int nIndex)
{
    CExcite* pExcite = GetExcite();
    if (m_bFilling || IsUpdatingControls() || pExcite == nullptr || nIndex < 0)
        return;
    const QString tag = m_pList->itemData(nIndex).toString();
    // The list holds tags, not pointers, so the item is looked up in the workbench as it is now.
    // If it is no longer there, nothing changes.
    for (CKzoItem* pItem : ActivatableWorkbenchItems()) {
        if (EntryTag(*pItem) != tag)
            continue;
        // The activate item tells its pages of the change; this one builds its page itself.
        m_bChoosing = true;
        pExcite->SetHWItem(dynamic_cast<CHWItem*>(pItem));
        m_bChoosing = false;
        BuildChildPage();
        return;
    }
}

void ActivateItemPublicPropPage::BuildChildPage()
{
    CExcite* pExcite = GetExcite();
    // The old child goes before the new one is made, so that the two do not share the tile.
    m_pChild.reset();
    m_pShown = pExcite != nullptr ? pExcite->GetHWItem() : nullptr;
    const bool bDashboard = IsDashboardTile();
    m_pChild = std::make_unique<ActivateItemChildPage>(GetDisplayLocation(), m_pTile);
    m_pChild->CreatePropetyPage(GetItemObject());
    // Without a hardware item the flag stays unset, so the layout waits for the first child page
    // that has one. Children built later for other hardware items do not get it.
    if (bDashboard && !m_bLayoutApplied && m_pShown != nullptr) {
        // A layout read from the document is the dashboard's once, when the page is first built.
        auto* pObject = dynamic_cast<CKzoExciteItemObject*>(GetItemObject());
        if (pObject != nullptr && pObject->GetChildLayout() != nullptr)
            m_pChild->SetLayout(*pObject->GetChildLayout());
        m_bLayoutApplied = true;
    }
    m_pChild->setVisible(m_pShown != nullptr);
    // Installed once the child is filled, so resizes during the filling are not followed one by
    // one; the FitToChildPage call below makes the first fit.
    m_pChild->installEventFilter(this);
    TitleWithHWItem();
    FitToChildPage();
}

// Off the dashboard, a child of 300 by 100 gives a tile of 304 by 120 and a page of 304 by 162. A
// child only 150 wide still gets a tile of 208, the width of the list with its margins. On the
// dashboard, tile and page take exactly the child's size.
void ActivateItemPublicPropPage::FitToChildPage()
{
    if (!m_pChild)
        return;
    const QSize child = m_pChild->size();
    if (IsDashboardTile()) {
        m_pChild->move(0, 0);
        m_pTile->setGeometry(0, 0, child.width(), child.height());
        resize(m_pTile->size());
    } else {
        m_pTile->setTitle(m_pShown != nullptr ? QString::fromStdWString(m_pShown->GetName())
                                              : QStringLiteral("H/w Item Properties"));
        m_pChild->move(kTileBorder, kTileTitleHeight);
        m_pTile->setGeometry(0, kChoiceHeight, std::max(child.width() + 2 * kTileBorder, kListWidth + 2 * kMargin),
                             child.height() + kTileTitleHeight + kTileBorder);
        resize(m_pTile->width(), m_pTile->height() + kChoiceHeight);
    }
    if (m_eventAdjustContainerSize)
        m_eventAdjustContainerSize(*this);
}

bool ActivateItemPublicPropPage::eventFilter(QObject* pWatched, QEvent* pEvent)
{
    // The child page takes the size of its shown controls; the tile and the page follow.
    if (m_pChild && pWatched == m_pChild.get() && pEvent->type() == QEvent::Resize)
        FitToChildPage();
    // The resize is only observed; the event goes on to the base class and reaches the child as
    // usual.
    return KzoItemPropertyPageBase::eventFilter(pWatched, pEvent);
}

// Empty off the dashboard and also while no dashboard control holds the page.
std::wstring ActivateItemPublicPropPage::GetDashboardTitle() const
{
    QWidget* pControl = IsDashboardTile() ? DashboardControl() : nullptr;
    return pControl != nullptr ? pControl->windowTitle().toStdWString() : std::wstring();
}

void ActivateItemPublicPropPage::SetDashboardTitle(const std::wstring& strTitle)
{
    if (QWidget* pControl = IsDashboardTile() ? DashboardControl() : nullptr)
        pControl->setWindowTitle(QString::fromStdWString(strTitle));
}

void ActivateItemPublicPropPage::TitleWithHWItem()
{
    CExcite* pExcite = GetExcite();
    if (pExcite == nullptr || !IsDashboardTile())
        return;
    CHWItem* pHardware = pExcite->GetHWItem();
    SetDashboardTitle(pHardware != nullptr ? pExcite->GetName() + L" (" + pHardware->GetName() + L")"
                                           : pExcite->GetName());
}

int ActivateItemPublicPropPage::OnItemPropertyChanged(intptr_t nIdentifier, const CKzoParam& param,
                                                      const SSenderInfo& sender)
{
    // Read first, so that the bracketed part is kept whatever the base class does with the title.
    const std::wstring strOld = GetDashboardTitle();
    if (KzoItemPropertyPageBase::OnItemPropertyChanged(nIdentifier, param, sender) == 0)
        return 0;
    // A new name keeps the hardware item's part of the title.
    if (nIdentifier == 1 && IsDashboardTile() && GetKzoItem() != nullptr) {
        // With "Sweep (Z)" as the old title and "Ramp" as the new name, the part from the bracket
        // on is kept and the title becomes "Ramp (Z)". An old title without a bracket gives just
        // "Ramp".
        const size_t nBracket = strOld.find(L'(');
        SetDashboardTitle(GetKzoItem()->GetName() + (nBracket != std::wstring::npos ? L" " + strOld.substr(nBracket) : L""));
    }
    return 1;
}

void ActivateItemPublicPropPage::OnHWItemAdded(CKzoItemObject* pObject)
{
    for (CKzoItem* pItem : ItemsOf(pObject)) {
        if (pItem != nullptr && pItem->IsActivatableHWItem())
            AddEntry(*pItem);
    }
}

void ActivateItemPublicPropPage::OnHWItemRemoving(CKzoItemObject* pObject)
{
    CExcite* pExcite = GetExcite();
    CHWItem* pChosen = pExcite != nullptr ? pExcite->GetHWItem() : nullptr;
    for (CKzoItem* pItem : ItemsOf(pObject)) {
        if (pItem == nullptr)
            continue;
        const int nIndex = m_pList->findData(EntryTag(*pItem));
        if (nIndex >= 0) {
            // Removing the current entry makes the combo box select another one. Without the flag,
            // OnSelected would hand that neighbour to the CExcite as its new hardware item.
            m_bFilling = true;
            m_pList->removeItem(nIndex);
            m_bFilling = false;
        }
        // The bracketed name is dropped when the chosen item goes and also when nothing is chosen;
        // the removal of some other item leaves the title alone.
        if (pChosen == nullptr || static_cast<CKzoItem*>(pChosen) == pItem)
            SetDashboardTitle(TitleStem(GetDashboardTitle()));
    }
}

// The name handed in is used instead of the item's own, so it does not matter whether the item
// already carries it. The entry is renamed for any listed item, the title only for the chosen one.
void ActivateItemPublicPropPage::OnHWItemNameChanged(CKzoItemObject* pObject, const std::wstring& strNewName)
{
    CKzoItem* pItem = pObject != nullptr ? pObject->GetItem() : nullptr;
    if (pItem == nullptr)
        return;
    const int nIndex = m_pList->findData(EntryTag(*pItem));
    if (nIndex >= 0)
        m_pList->setItemText(nIndex, QString::fromStdWString(strNewName));
    CExcite* pExcite = GetExcite();
    if (pExcite == nullptr || static_cast<CKzoItem*>(pExcite->GetHWItem()) != pItem)
        return;
    if (IsDashboardTile()) {
        const std::wstring strOld = GetDashboardTitle();
        SetDashboardTitle(TitleStem(strOld) + L" (" + strNewName + L")");
    } else {
        m_pTile->setTitle(QString::fromStdWString(strNewName));
    }
}

void ActivateItemPublicPropPage::OnHWItemChanged(const SSenderInfo& sender)
{
    if (m_bChoosing || IsOwnChange(sender))
        return;
    SelectHWItem();
    CExcite* pExcite = GetExcite();
    // When the item is the one already shown, the child page stays with its controls as they are
    // and only the list's selection is refreshed.
    if (pExcite != nullptr && pExcite->GetHWItem() != m_pShown)
        BuildChildPage();
}

void ActivateItemPublicPropPage::showEvent(QShowEvent* pEvent)
{
    KzoItemPropertyPageBase::showEvent(pEvent);
    // Repeated on showing because BuildChildPage may have run before a dashboard control held the
    // page, when there was no title to set.
    TitleWithHWItem();
}

void ActivateItemPublicPropPage::Register()
{
    KzoItemPropertyPage::RegisterPageClass<ActivateItemPublicPropPage>(kItemActivate);
}

}  // namespace App
