#pragma once
// Small models for the generator tests: one item of a kind from a descriptor of the test's own.

#include <gtest/gtest.h>

#include "kzo/model/KzoConnectionPoint.h"
#include "kzo/model/KzoItem.h"
#include "kzo/model/KzoPin.h"
#include "kzo/tests/support/DescriptorBuilder.h"

namespace forth_test {

template <class TItem = CKzoItem>
class CModelItem {
public:
    explicit CModelItem(DescriptorBuilder builder, int32_t nID = 1) : m_info(builder.Build()), m_item(nID, m_info.get())
    {
        m_item.Create(-1, nullptr);
    }
    CModelItem(const CModelItem&) = delete;
    CModelItem& operator=(const CModelItem&) = delete;

    TItem& operator*() { return m_item; }
    TItem* operator->() { return &m_item; }
    TItem* get() { return &m_item; }

    CKzoConnectionPoint Point(EKzoPinType eType)
    {
        CKzoPin* pPin = m_item.GetPinFromType(eType);
        EXPECT_NE(pPin, nullptr) << "no pin of type " << eType;
        return CKzoConnectionPoint(&m_item, pPin);
    }

private:
    CClassRefPtr<CKzoItemInfo> m_info;
    TItem m_item;
};

}  // namespace forth_test
