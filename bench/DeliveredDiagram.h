#pragma once
// What the model benchmarks share: the delivered palette beside the program made the workspace's,
// its kinds that the factory makes, a hardware space of their objects in turn, and one connector.

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/KzoConnectorObject.h"
#include "app/KzoItemObject.h"
#include "app/KzoModelDiagram.h"
#include "app/LItemProfile.h"
#include "app/LWorkspaces.h"
#include "app/UIIHLFile.h"
#include "kzo/model/ILUtility.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/KzoItemInfo.h"
#include "kzo/model/KzoItemManager.h"
#include "kzo/model/KzoValidationInfoFile.h"
#include "yod/ExecutionManager.h"
#include "zam/TMBlockPin.h"

namespace bench {

// The delivered palette, read after the connection rules (its pins take theirs while it loads),
// handed to the workspaces; the factory makes as many of each kind as asked.
inline CLItemProfile* LoadDeliveredPalette()
{
    CKzoItemManager::EnableInstacneCounting(0);
    CKzoValidationInfoFile().ReadValidationInfoFile(CILUtility::GetModuleFolder() + L"Validation/ValidationRule.xml");
    auto palette = std::make_unique<CLItemProfile>();
    const std::wstring path = CILUtility::GetModuleFolder() + L"defaultpalette.xml";
    if (palette->LoadPalette(path.c_str()) != 1)
        std::abort();
    CLItemProfile* const pPalette = palette.get();
    CLWorkspaces::Instance()->SetPaletteForTesting(CLWorkspaces::kDefaultPalette, std::move(palette));
    IExecutionManager::GetInstance();
    return pPalette;
}

// Every kind of the palette but the composites that the factory makes.
inline std::vector<CKzoItemInfo*> MadeKinds(CLItemProfile& palette)
{
    std::vector<CKzoItemInfo*> kinds;
    for (EKzoItemType eType = 1; eType < 20000; ++eType) {
        const bool bComposite =
            eType == kItemActionComposite || eType == kItemHWComposite || eType == kItemMicroscopeConfigurator;
        CKzoItemInfo* pInfo = palette.GetItemInfoFromType(eType);
        if (pInfo != nullptr && !bComposite && CKzoItemManager::Instance()->CreateItem(pInfo))
            kinds.push_back(pInfo);
    }
    if (kinds.empty())
        std::abort();
    return kinds;
}

// nItems objects of the kinds in turn, 50 a row, their pins laid out; the diagram owns them.
inline std::vector<App::CKzoItemObject*> PlaceKindsInTurn(App::CKzoModelDiagram& diagram,
                                                          const std::vector<CKzoItemInfo*>& kinds, int nItems)
{
    std::vector<App::CKzoItemObject*> objects;
    for (int n = 0; n < nItems; ++n) {
        CKzoItemInfo* pInfo = kinds[static_cast<size_t>(n) % kinds.size()];
        CTRefPtr<App::CKzoItemObject> object = App::CUIIHLFile::CreateItemObject(pInfo->m_eItemType, pInfo);
        if (!object || !object->CreateItem(diagram.GetNextUID(), pInfo))
            std::abort();
        object->Move(static_cast<float>(n % 50) * 120.0f, static_cast<float>(n / 50) * 90.0f);
        diagram.GetBlockLayer().AppendChild(*object);
        object->UpdatePinInfo();
        objects.push_back(object.Get());
    }
    return objects;
}

// A connector from the start's pin to the end's, in the diagram's connector layer.
inline void Connect(App::CKzoModelDiagram& diagram, App::CKzoItemObject* pStart, CTMBlockPin* pStartPin,
                    App::CKzoItemObject* pEnd, CTMBlockPin* pEndPin)
{
    CTRefPtr<App::CKzoConnectorObject> connector(new App::CKzoConnectorObject);
    connector->SetSource(pStart, pStartPin);
    connector->SetTarget(pEnd, pEndPin);
    pStartPin->AddConnector(connector.Get());
    pEndPin->AddConnector(connector.Get());
    diagram.GetConnectorLayer().AppendChild(*connector);
}

}  // namespace bench
