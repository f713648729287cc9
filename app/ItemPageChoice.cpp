/*
 * Builds the ordered page list of a property sheet without touching any window or keeping any
 * state. ItemPageChoices dispatches on the form to one of three builders, and each fills a vector
 * from the item type and from what the descriptor says about its parameter places. The order of
 * the push_back calls is the order of the result. An item type with a special page is tested
 * before the generic case, so it never gets the plain public page as well.
 */
#include "app/ItemPageChoice.h"

#include "kzo/model/ItemKinds.h"
#include "kzo/model/KzoItemInfo.h"

namespace App {

namespace {

const wchar_t* const kPublic = L"Public";
const wchar_t* const kPrivate = L"Private";
const wchar_t* const kGeneral = L"General";

// The places 1, 2 and 4 fit the uint8_t that HasPropertyType takes; a new place has to stay below
// 256 or the cast cuts it.
bool Has(const CKzoItemInfo& info, int nLocation) { return info.HasPropertyType(static_cast<uint8_t>(nLocation)); }

// Converters and composites get their public page without a look at the descriptor; the other
// types need parameters in that place. General is added in every branch, so the list is never
// empty. A converter with no private parameters gives Public, General.
std::vector<SItemPageChoice> WorkbenchPages(EKzoItemType eType, const CKzoItemInfo& info, bool bCompositeDiagram)
{
    std::vector<SItemPageChoice> pages;
    const SItemPageChoice general{kGeneral, EItemPageClass::ItemPage, kGeneralPage, false};
    if (eType == kItemADC1 || eType == kItemADC2) {
        pages.push_back({kPublic, EItemPageClass::ADCPage, kPublicPage, false});
        if (Has(info, kPrivatePage))
            pages.push_back({kPrivate, EItemPageClass::ItemPage, kPrivatePage, false});
        pages.push_back(general);
    } else if (eType == kItemHWComposite || eType == kItemMicroscopeConfigurator) {
        pages.push_back({kPublic, EItemPageClass::CompositePage, kPublicPage, false});
        pages.push_back(general);
    } else if (eType == kItemExternalLabVIEW) {
        if (Has(info, kPublicPage))
            pages.push_back({kPublic, EItemPageClass::LabviewPage, kPublicPage, false});
        pages.push_back(general);
    } else {
        if (Has(info, kPublicPage))
            pages.push_back({kPublic, EItemPageClass::ItemPage, kPublicPage, false});
        if (Has(info, kPrivatePage))
            pages.push_back({kPrivate, EItemPageClass::ItemPage, kPrivatePage, false});
        pages.push_back(general);
        // This page carries the same place as General, so the place alone does not tell the two
        // apart; the page class does.
        if (!bCompositeDiagram)
            pages.push_back({L"Pin Configuration", EItemPageClass::PinConfigurationPage, kGeneralPage, false});
    }
    return pages;
}

std::vector<SItemPageChoice> ProcedureSpacePages(EKzoItemType eType, const CKzoItemInfo& info)
{
    std::vector<SItemPageChoice> pages;
    if (eType == kItemActivate)
        pages.push_back({L"Hardware Item", EItemPageClass::ActivatePage, kPublicPage, false});
    else if (eType == kItemActionComposite)
        pages.push_back({kPublic, EItemPageClass::CompositePage, kPublicPage, false});
    else if (eType == kItemCondition || eType == kItemWatch)
        pages.push_back({kPublic, EItemPageClass::ConditionPage, kPublicPage, false});
    else if (Has(info, kPublicPage))
        pages.push_back({kPublic, EItemPageClass::ItemPage, kPublicPage, false});
    // An action composite gets no private page even when its descriptor has private parameters. A
    // watch item with private parameters gives Public, Private, General, the first as a
    // ConditionPage.
    if (eType != kItemActionComposite && Has(info, kPrivatePage))
        pages.push_back({kPrivate, EItemPageClass::ItemPage, kPrivatePage, false});
    pages.push_back({kGeneral, EItemPageClass::ItemPage, kGeneralPage, false});
    return pages;
}

// Every choice made here sets bOnlyWithProperty. General depends on the descriptor too, except for
// the composite, so the list can come out empty.
std::vector<SItemPageChoice> MicroscopeConfigurationPages(EKzoItemType eType, const CKzoItemInfo& info)
{
    std::vector<SItemPageChoice> pages;
    if (eType == kItemHWComposite) {
        pages.push_back({kPublic, EItemPageClass::CompositePage, kPublicPage, true});
        pages.push_back({kGeneral, EItemPageClass::ItemPage, kGeneralPage, true});
        return pages;
    }
    for (const auto& [caption, nLocation] :
         {std::pair{kPublic, kPublicPage}, std::pair{kPrivate, kPrivatePage}, std::pair{kGeneral, kGeneralPage}})
        if (Has(info, nLocation))
            pages.push_back({caption, EItemPageClass::ItemPage, nLocation, true});
    return pages;
}

}  // namespace

std::vector<SItemPageChoice> ItemPageChoices(EEditorFormKind eForm, EKzoItemType eType, const CKzoItemInfo& info,
                                             bool bCompositeDiagram)
{
    switch (eForm) {
    case EEditorFormKind::Workbench:
        return WorkbenchPages(eType, info, bCompositeDiagram);
    case EEditorFormKind::ProcedureSpace:
        return ProcedureSpacePages(eType, info);
    case EEditorFormKind::MicroscopeConfiguration:
        return MicroscopeConfigurationPages(eType, info);
    }
    // Reached only by a value outside the three forms; the caller then gets an empty list.
    return {};
}

}  // namespace App
