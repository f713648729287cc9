#pragma once
// Blocks built through the item factory from the delivered palette, with plain items from
// test descriptors around them; the blocks belong to the model's document and go with it.

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "kzo/model/ILUtility.h"
#include "kzo/model/ItemProfile.h"
#include "kzo/model/KzoDocumentItems.h"
#include "kzo/model/KzoItemManager.h"
#include "kzo/model/KzoPin.h"
#include "kzo/tests/ModelTestItems.h"

class CPaletteBlockModel {
public:
    CPaletteBlockModel()
    {
        const std::wstring path = CILUtility::GetModuleFolder() + L"defaultpalette.xml";
        m_bLoaded = m_profile.LoadPalette(path.c_str()) == 1;
    }
    ~CPaletteBlockModel() { m_items.Clear(); }

    bool Loaded() const { return m_bLoaded; }
    CItemProfile& Profile() { return m_profile; }

    // The delivered kind through the factory, cast to the class the test expects; null when
    // the palette lacks the type or the factory built another class.
    template <typename T>
    T* Block(EKzoItemType eType)
    {
        std::unique_ptr<CKzoItem> pItem = NewBlock(eType);
        T* pBlock = dynamic_cast<T*>(pItem.get());
        if (pBlock != nullptr)
            m_items.Add(std::move(pItem));
        return pBlock;
    }

    // The delivered kind through the factory, for the caller to own (to embed it, say); null when
    // the palette lacks the type.
    std::unique_ptr<CKzoItem> NewBlock(EKzoItemType eType)
    {
        CKzoItemInfo* pInfo = m_profile.GetItemInfoFromType(eType);
        return pInfo != nullptr ? CKzoItemManager::Instance()->CreateItem(pInfo) : nullptr;
    }

    CKzoDocumentItems& Document() { return m_items; }

    // An item of a test descriptor (for example a source or a target of a block).
    template <typename T = CScriptedTestItem>
    T* Plain(CClassRefPtr<CKzoItemInfo> info)
    {
        return m_plain.Make<T>(std::move(info));
    }

private:
    CItemProfile m_profile;
    bool m_bLoaded = false;
    CTestModel m_plain;
    CKzoDocumentItems m_items;
};
