#pragma once
// Which pages the property sheet of a model-editor form shows for an item: by the form and the
// item type, in their order, each with its tab text, the place of the descriptor's parameters it
// shows and whether it is dropped when it got no property.
//
// Threads: any (pure).

#include <cstdint>
#include <string>
#include <vector>

#include "app/EditorFormKind.h"
#include "kzo/model/KzoTypes.h"

class CKzoItemInfo;

namespace App {

// The page classes of the sheet (KzoItemPropertySheet::MakePage makes them).
enum class EItemPageClass {
    ItemPage,              // the generated page of one place of the parameters
    ADCPage,               // the converters' public page
    CompositePage,         // a composite's public page
    LabviewPage,           // the external program item's public page
    PinConfigurationPage,  // a general item page holding the item's pin configuration
    ActivatePage,          // the activate item's hardware page
    ConditionPage,         // the condition and watch items' public page
    PinPropertyGroup,      // the pin property pages of an item, as one page
};

// The places of the parameters (the descriptor's property types).
inline constexpr int kPublicPage = 1;
inline constexpr int kPrivatePage = 2;
inline constexpr int kGeneralPage = 4;

struct SItemPageChoice {
    std::wstring strCaption;
    EItemPageClass ePage = EItemPageClass::ItemPage;
    int nLocation = kGeneralPage;
    bool bOnlyWithProperty = false;   // dropped when the page got no property
    bool operator==(const SItemPageChoice&) const = default;
};

// The pages for the form and type; the pin property group that the workbench and the
// microscope-configuration form add last is not among them. bCompositeDiagram: the form edits a
// composite's inner diagram.
std::vector<SItemPageChoice> ItemPageChoices(EEditorFormKind eForm, EKzoItemType eType, const CKzoItemInfo& info,
                                             bool bCompositeDiagram);

}  // namespace App
