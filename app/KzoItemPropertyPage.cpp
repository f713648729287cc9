/*
 * Chooses the page that shows an item at a given place and builds the generated ones.
 * GetDashBoardPage looks the kind up in a fixed table whose row names one way for the dashboard
 * and one for other places; a kind without a row gets the generated page if its descriptor shows
 * something there. Hand-made pages come from a creator map that must be filled before the choice
 * is made, since a missing creator yields no page. The procedure page bypasses the table and uses
 * a single creator of its own.
 */
#include "app/KzoItemPropertyPage.h"

#include <map>
#include <utility>

#include <QString>

#include "app/KzoItemObject.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/KzoItem.h"
#include "kzo/model/KzoItemInfo.h"

namespace App {

namespace {

// The place of the public page, where a condition's hand-made page goes outside the dashboard.
constexpr int kPublicLocation = 1;

enum class EPage {
    eNone,            // no page
    eCreator,         // the kind's registered page
    eCreatorIfShown,  // the registered page for the public place, when the descriptor shows something there
    eLayout,          // the generated page, when the descriptor shows something there
    eItemPage,        // the generated page, always
};

struct SRow {
    EKzoItemType eType;
    EPage atDashboard;
    EPage elsewhere;
    const wchar_t* pTitle;   // of the registered page; null keeps the page's own
};

constexpr const wchar_t* kDash = KzoItemPropertyPage::kDashBoardTitle;

// Example: kItemBias gives its registered page at place 8, and at place 2 the generated page, if
// the descriptor shows something there. The first row of a kind wins, so a second one for it would
// have no effect.
constexpr SRow kRows[] = {
    {kItemState, EPage::eItemPage, EPage::eNone, nullptr},
    {kItemActivate, EPage::eCreator, EPage::eCreator, kDash},
    {kItemActionComposite, EPage::eCreator, EPage::eCreator, kDash},
    {kItemHWComposite, EPage::eCreator, EPage::eCreator, kDash},
    {kItemMicroscopeConfigurator, EPage::eCreator, EPage::eCreator, kDash},
    {kItemCondition, EPage::eCreator, EPage::eCreatorIfShown, nullptr},
    {kItemWatch, EPage::eCreator, EPage::eCreatorIfShown, nullptr},
    {kItemChart, EPage::eNone, EPage::eNone, nullptr},
    {kItemHWScanStage, EPage::eNone, EPage::eNone, nullptr},
    {kItemRetired8219, EPage::eNone, EPage::eNone, nullptr},  // no page
    {kItemPllNSOMHead, EPage::eNone, EPage::eNone, nullptr},
    {kItemPllAFMHead, EPage::eNone, EPage::eNone, nullptr},
    {kItemMonitor, EPage::eCreator, EPage::eNone, nullptr},
    {kItemADC1, EPage::eCreator, EPage::eCreator, nullptr},
    {kItemADC2, EPage::eCreator, EPage::eCreator, nullptr},
    {kItemExternalLabVIEW, EPage::eCreator, EPage::eCreator, kDash},
    {kItemScanMonitor, EPage::eCreator, EPage::eNone, nullptr},
    {kItemScanAreaWindow, EPage::eCreator, EPage::eLayout, nullptr},
    {kItemKyvMotrak, EPage::eCreator, EPage::eLayout, nullptr},
    {kItemKyvPulvor, EPage::eCreator, EPage::eLayout, nullptr},
    {kItemBias, EPage::eCreator, EPage::eLayout, nullptr},
    {kItemPsdAlignmentWindow, EPage::eCreator, EPage::eNone, nullptr},
    {kItemLmqPLL, EPage::eCreator, EPage::eLayout, nullptr},
};

// The map is built on the first call, so a registration made during static initialisation
// elsewhere cannot meet an unconstructed map.
std::map<EKzoItemType, KzoItemPropertyPage::PageCreator>& Creators()
{
    static std::map<EKzoItemType, KzoItemPropertyPage::PageCreator> creators;
    return creators;
}

KzoItemPropertyPage::ProcedurePageCreator& ProcedureCreator()
{
    static KzoItemPropertyPage::ProcedurePageCreator creator;
    return creator;
}

const SRow* RowOf(EKzoItemType eType)
{
    for (const SRow& row : kRows) {
        if (row.eType == eType)
            return &row;
    }
    return nullptr;
}

// An object without an item, or an item without a descriptor, shows nothing. The place is narrowed
// to 8 bits, so it must lie within 0 to 255 to keep its value.
bool ShowsSomethingAt(const CKzoItemObject& object, int nPosition)
{
    const CKzoItem* pItem = object.GetItem();
    const CKzoItemInfo* pInfo = pItem != nullptr ? pItem->GetItemInfo() : nullptr;
    return pInfo != nullptr && pInfo->HasPropertyType(static_cast<uint8_t>(nPosition));
}

std::unique_ptr<KzoItemPropertyPage> MakeItemPage(CKzoItemObject& object, int nPosition)
{
    auto pPage = std::make_unique<KzoItemPropertyPage>(nPosition);
    pPage->CreatePropetyPage(&object);
    return pPage;
}

// A null result stands for two cases, no creator registered or a creator that returned none, and
// the caller passes it on unchanged.
std::unique_ptr<KzoItemPropertyPageBase> Registered(CKzoItemObject& object, EKzoItemType eType, int nPosition,
                                                    const wchar_t* pTitle)
{
    const auto found = Creators().find(eType);
    if (found == Creators().end() || !found->second)
        return nullptr;
    std::unique_ptr<KzoItemPropertyPageBase> pPage = found->second(object, nPosition);
    if (pPage != nullptr && pTitle != nullptr)
        pPage->setWindowTitle(QString::fromWCharArray(pTitle));
    return pPage;
}

}  // namespace

KzoItemPropertyPage::KzoItemPropertyPage(int nPosition, QWidget* pParent) : KzoLayoutPropertyPage(pParent)
{
    SetDisplayLocation(nPosition);
}

std::unique_ptr<KzoItemPropertyPage> KzoItemPropertyPage::CreateLayoutPage(CKzoItemObject& object, int nPosition)
{
    if (!ShowsSomethingAt(object, nPosition))
        return nullptr;
    std::unique_ptr<KzoItemPropertyPage> pPage = MakeItemPage(object, nPosition);
    pPage->setWindowTitle(QString::fromWCharArray(kDashBoardTitle));
    return pPage;
}

std::unique_ptr<KzoItemPropertyPageBase> KzoItemPropertyPage::GetDashBoardPage(CKzoItemObject* pObject,
                                                                                 EKzoItemType eType, int nPosition)
{
    if (pObject == nullptr)
        return nullptr;
    const SRow* pRow = RowOf(eType);
    if (pRow == nullptr)
        return CreateLayoutPage(*pObject, nPosition);
    switch (nPosition == kDashboardLocation ? pRow->atDashboard : pRow->elsewhere) {
    case EPage::eNone:
        return nullptr;
    case EPage::eCreator:
        return Registered(*pObject, eType, nPosition, pRow->pTitle);
    case EPage::eCreatorIfShown:
        if (!ShowsSomethingAt(*pObject, nPosition))
            return nullptr;
        // The descriptor is asked about nPosition, but the page is made for place 1 and titled
        // Public: a kItemWatch at place 3 is tested with 3 and its creator gets 1.
        return Registered(*pObject, eType, kPublicLocation, kPublicTitle);
    case EPage::eLayout:
        return CreateLayoutPage(*pObject, nPosition);
    case EPage::eItemPage:
        // Skips the descriptor test, so this page is made even when the descriptor shows nothing
        // there, and it gets no DashBoard title.
        return MakeItemPage(*pObject, nPosition);
    }
    return nullptr;
}

std::unique_ptr<KzoItemPropertyPageBase> KzoItemPropertyPage::GetProcedurePage(CKzoItemObject* pObject, int nPosition)
{
    // A null pObject is passed on, so a procedure creator must accept one, unlike the page
    // creators, which take a reference.
    return ProcedureCreator() ? ProcedureCreator()(pObject, nPosition) : nullptr;
}

void KzoItemPropertyPage::RegisterProcedurePageCreator(ProcedurePageCreator creator)
{
    ProcedureCreator() = std::move(creator);
}

void KzoItemPropertyPage::RegisterPageCreator(EKzoItemType eType, PageCreator creator)
{
    // An empty function erases the entry instead of being stored; registering a kind again
    // replaces its creator.
    if (creator)
        Creators()[eType] = std::move(creator);
    else
        Creators().erase(eType);
}

}  // namespace App
