#pragma once
// A page converter wired to a sink item on its page output and started as a run starts it;
// stopped and the interface torn down after each test.

#include <gtest/gtest.h>

#include <utility>

#include "kzo/model/KzoInterface.h"
#include "kzo/model/KzoPin.h"
#include "kzo/tests/ModelTestItems.h"
#include "kzo/tests/support/FakeYod.h"

template <class Converter, class Sink>
class PageConverterFixture : public testing::Test {
protected:
    void TearDown() override
    {
        m_pConverter->RuntimeFinalize();
        KzoInterface::Destroy();
    }

    // A fresh interface with the fake Yod; further fakes may be registered before Start.
    void ResetInterface()
    {
        KzoInterface::Destroy();
        KzoInterface::GetInstance()->RegisterYodInterface(&m_yod);
    }
    void Start(CClassRefPtr<CKzoItemInfo> info, EKzoPinType nPageOut, EKzoItemType eSinkType)
    {
        m_pConverter = m_model.Make<Converter>(std::move(info));
        m_pSink = m_model.Make<Sink>(DescriptorBuilder(eSinkType).InPin(kTestPinIn1, L"Page").Build());
        ASSERT_EQ(CKzoItem::ConnectItem(m_pConverter, m_pConverter->GetOutputPinFromType(nPageOut), m_pSink,
                                        m_pSink->GetInputPinFromType(kTestPinIn1)),
                  0);
        m_pConverter->RuntimeInit();
    }

    FakeYod m_yod;
    CTestModel m_model;
    Converter* m_pConverter = nullptr;
    Sink* m_pSink = nullptr;
};
