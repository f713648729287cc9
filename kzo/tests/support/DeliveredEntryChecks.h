#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "kzo/model/ItemProfile.h"
#include "kzo/model/KzoItemInfo.h"
#include "kzo/model/KzoItemManager.h"
#include "kzo/model/KzoPinInfo.h"

// Checks that a delivered palette entry has exactly the given pin types and at least the given
// parameters, then builds its item through the factory. Returns null (with a failure) when the
// palette lacks the entry.
inline std::unique_ptr<CKzoItem> ExpectDeliveredEntry(const CItemProfile& profile, EKzoItemType eType,
                                                      const std::vector<EKzoPinType>& inputs,
                                                      const std::vector<EKzoPinType>& outputs,
                                                      const std::vector<int32_t>& params)
{
    CKzoItemInfo* pInfo = profile.GetItemInfoFromType(eType);
    if (pInfo == nullptr) {
        ADD_FAILURE() << "no delivered entry " << eType;
        return nullptr;
    }
    auto types = [](const CKzoPinInfoList& pins) {
        std::vector<EKzoPinType> out;
        for (const auto& pPin : pins)
            out.push_back(pPin->m_ePinType);
        return out;
    };
    EXPECT_EQ(types(pInfo->GetInPinInfo()), inputs);
    EXPECT_EQ(types(pInfo->GetOutPinInfo()), outputs);
    for (int32_t nID : params)
        EXPECT_NE(pInfo->GetParamInfo(nID), nullptr) << nID;
    return CKzoItemManager::Instance()->CreateItem(pInfo);
}
