#pragma once
// The process-wide item factory: gives every item its id from one counter and keeps the count of
// items per kind while instance counting is on.

#include <atomic>
#include <cstdint>
#include <memory>

#include "kzo/model/KzoTypes.h"

class CKzoItem;
class CKzoItemInfo;

class CKzoItemManager {
public:
    // Made on the first call.
    static CKzoItemManager* Instance();
    // The next Instance makes a new one.
    static void Destroy();

    CKzoItemManager(const CKzoItemManager&) = delete;
    CKzoItemManager& operator=(const CKzoItemManager&) = delete;

    // A new item of the class the descriptor's type selects, with the next id, its pins and its
    // parameters; null when instance counting refuses (the counter does not move then).
    std::unique_ptr<CKzoItem> CreateItem(CKzoItemInfo* pInfo, bool bCreationFlag);
    std::unique_ptr<CKzoItem> CreateItem(CKzoItemInfo* pInfo);   // out of line: CKzoItem is incomplete here
    // Through the hub's default item profile; null without one or without a descriptor of the type.
    std::unique_ptr<CKzoItem> CreateItemFromType(EKzoItemType eType);
    // The measurement display kinds only; null for every other type.
    std::unique_ptr<CKzoItem> CreateMeasureDisplayItem(CKzoItemInfo* pInfo);
    static bool IsMeasureDisplayType(EKzoItemType eType);

    static void EnableInstacneCounting(int32_t bEnable) { s_bInstanceCounting = bEnable; }
    static int32_t GetEnableInstacneCounting() { return s_bInstanceCounting; }

    // A new, empty descriptor of the class the type needs, holding no reference.
    static CKzoItemInfo* CreateItemInfo(EKzoItemType eType);

    static void Reset() { s_nItemCounter = 0; }
    static void SetCounterValue(int32_t nValue) { s_nItemCounter = nValue; }
    static int32_t GetCounterValue() { return s_nItemCounter; }

    // The id that the next item gets; items are made on several threads.
    static std::atomic<int32_t> s_nItemCounter;

private:
    CKzoItemManager() = default;
    virtual ~CKzoItemManager() = default;
    friend struct std::default_delete<CKzoItemManager>;

    static std::atomic<int32_t> s_bInstanceCounting;
};
