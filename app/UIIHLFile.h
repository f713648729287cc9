#pragma once
// The application's IHL document: the context the diagrams are read and written through, and the
// factory that gives each model item type its item-object class.
//
// Threads: the user-interface thread.

#include "kzo/model/IHLFile.h"
#include "kzo/model/KzoTypes.h"
#include "zam/TBase.h"

class CKzoItemInfo;

namespace App {

class CKzoItemObject;

class CUIIHLFile : public CIHLFile {
public:
    CUIIHLFile() = default;
    ~CUIIHLFile() override = default;

    // A new, empty object of the class the type is shown by; a plain item object for a type
    // without a class of its own. A composite's object takes the descriptor's composite GUID.
    static CTRefPtr<CKzoItemObject> CreateItemObject(EKzoItemType eType, CKzoItemInfo* pInfo);

    // No other items are known before a document is read.
    CKzoItem* GetActivatableItemFromId(int nItemID, EKzoItemType eType, bool bInComposite, int nParentCompID) override;
    CKzoItem* GetHwItemFromId(int nItemID, EKzoItemType eType, bool bInComposite, int nParentCompID) override;
};

}  // namespace App
