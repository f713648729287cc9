#pragma once
// Reading an item's parameters in tests, where a missing parameter is itself a failure.

#include <gtest/gtest.h>

#include <cstdint>

#include "kzo/model/KzoItem.h"

// The item's parameter nID; an empty one, and a failed expectation, when the item has none.
inline CKzoParam ExpectParam(CKzoItem& item, int32_t nID)
{
    CKzoParam param;
    EXPECT_TRUE(item.GetProperty(nID, param)) << nID;
    return param;
}

inline double ExpectDouble(CKzoItem& item, int32_t nID)
{
    return ExpectParam(item, nID).m_vtValue.GetValue<double>();
}
