#pragma once
// Test support for procedure items: an execution manager that counts the open execution paths,
// and wiring by pin type.

#include <functional>

#include <gtest/gtest.h>

#include "kzo/model/KzoItem.h"
#include "kzo/tests/support/FakeYod.h"

// An execution manager that counts the open paths as the real one does.
class CPathCountingYod : public FakeYod {
public:
    void AddProcedureSequence(int nCount) override
    {
        m_nOpen += nCount;
        FakeYod::AddProcedureSequence(nCount);
    }
    void OnProcedureSequenceComplete() override
    {
        if (m_onComplete)
            m_onComplete();
        --m_nOpen;
        FakeYod::OnProcedureSequenceComplete();
    }

    int m_nOpen = 0;
    std::function<void()> m_onComplete;   // called before a path is closed
};

// Connects the first output of one pin type to the first input of another.
inline void ProcedureConnect(CKzoItem* pFrom, EKzoPinType eOut, CKzoItem* pTo, EKzoPinType eIn)
{
    ASSERT_EQ(CKzoItem::ConnectItem(pFrom, pFrom->GetOutputPinFromType(eOut), pTo, pTo->GetInputPinFromType(eIn)), 0);
}
