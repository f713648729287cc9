#pragma once
// Small models for the walks over item lists: items of any type built from a descriptor in the
// test, owned by the model and deleted with it.

#include <memory>
#include <vector>

#include "kzo/model/KzoItem.h"
#include "kzo/tests/support/DescriptorBuilder.h"

// An item whose procedure answers the test chooses.
class CScriptedTestItem : public CKzoItem {
public:
    using CKzoItem::CKzoItem;
    bool IsFirstLevelItem() override { return m_bFirstLevel; }
    bool WaitForComplete(int) override { return m_bWaits; }

    bool m_bFirstLevel = true;
    bool m_bWaits = false;
};

class CTestModel {
public:
    // A new item of class T and the given type; ids count from 1 in creation order.
    template <typename T = CScriptedTestItem>
    T* Make(EKzoItemType eType)
    {
        return Make<T>(DescriptorBuilder(eType).Build());
    }

    template <typename T = CScriptedTestItem>
    T* Make(CClassRefPtr<CKzoItemInfo> info)
    {
        auto pItem = New<T>(std::move(info));
        T* pRaw = pItem.get();
        m_items.push_back(std::move(pItem));
        return pRaw;
    }

    // The same, for the caller to own (for example to embed it in another item).
    template <typename T = CScriptedTestItem>
    std::unique_ptr<T> New(CClassRefPtr<CKzoItemInfo> info)
    {
        auto pItem = std::make_unique<T>(m_nNextID++, info.get());
        pItem->Create(-1, nullptr);
        return pItem;
    }

private:
    int32_t m_nNextID = 1;
    std::vector<std::unique_ptr<CKzoItem>> m_items;
};
