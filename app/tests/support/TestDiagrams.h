/*
 * Builds a diagram in steps: Diagram makes an empty one, Add puts named item objects on its block
 * layer, and Wire connects their items by pin type. Procedure runs these steps for a whole
 * three-item chain. The class keeps a reference to each diagram and object it makes, so what the
 * methods hand out is borrowed and must not be used after Clear or the destructor.
 */
#pragma once
// Model diagrams built in tests: spaces of item objects of test descriptors, and the smallest
// procedure the model's checks pass (start -> state -> stop). The diagrams and objects are held
// until Clear, which takes the objects out of their diagrams first.

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "app/KzoItemObject.h"
#include "app/KzoModelDiagram.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/KzoItem.h"
#include "kzo/model/KzoPin.h"
#include "kzo/model/ModelRecords.h"
#include "kzo/tests/support/DescriptorBuilder.h"

namespace app_test {

class CTestDiagrams {
public:
    ~CTestDiagrams() { Clear(); }

    // The reference stays good as more diagrams are made: growing the vector moves the counted
    // pointers, not the diagrams.
    App::CKzoModelDiagram& Diagram(const std::wstring& strSpace, const std::wstring& strTitle)
    {
        CTRefPtr<App::CKzoModelDiagram> pDiagram(new App::CKzoModelDiagram(strSpace));
        pDiagram->OnInitialUpdate();
        pDiagram->SetTitle(strTitle);
        m_diagrams.push_back(pDiagram);
        return *pDiagram;
    }
    // The id comes from the diagram's own counter, so items are numbered per diagram. The object
    // joins the block layer before kAddBlock is sent, and an answer other than 0 fails the test
    // without stopping it.
    CKzoItem* Add(App::CKzoModelDiagram& diagram, CClassRefPtr<CKzoItemInfo> info, const std::wstring& strName)
    {
        CTRefPtr<App::CKzoItemObject> pObject(new App::CKzoItemObject);
        EXPECT_TRUE(pObject->CreateItem(diagram.GetNextUID(), info.get()));
        diagram.GetBlockLayer().AppendChild(*pObject);
        pObject->UpdatePinInfo();
        STMConnectNotify record;
        record.pOwner = &diagram;
        record.pSourceBlock = pObject.Get();
        EXPECT_EQ(diagram.OnNotify(NTModelNotify::kAddBlock, pObject.Get(), &record), 0u);
        CKzoItem* pItem = pObject->GetItem();
        pItem->SetName(strName);
        m_objects.push_back(std::move(pObject));
        return pItem;
    }
    // Connects the model items only; no connector object is drawn. A failed ASSERT_EQ returns from
    // Wire alone, so the caller carries on with its next step.
    static void Wire(CKzoItem* pFrom, EKzoPinType eOut, CKzoItem* pTo, EKzoPinType eIn)
    {
        ASSERT_EQ(CKzoItem::ConnectItem(pFrom, pFrom->GetOutputPinFromType(eOut), pTo, pTo->GetInputPinFromType(eIn)), 0);
    }
    // A procedure that passes the model's checks: start -> state -> stop.
    App::CKzoModelDiagram& Procedure(const std::wstring& strTitle, bool bCompiled = true,
                                     const std::wstring& strType = L"General")
    {
        App::CKzoModelDiagram& diagram = Diagram(L"ActionSpace", strTitle);
        CKzoItem* pStart = Add(diagram, DescriptorBuilder(kItemStart).OutPin(kPinStartOutput).Build(), L"Start");
        CKzoItem* pState = Add(diagram,
                               DescriptorBuilder(kItemState)
                                   .InPin(kPinStateInitializeIn)
                                   .InPin(kPinStateResumeIn)
                                   .OutPin(kPinStateOutput)
                                   .Build(),
                               L"State");
        CKzoItem* pStop = Add(diagram, DescriptorBuilder(kItemStop).InPin(kPinStopInput).Build(), L"Stop");
        // Only the state's initialize pin is fed; its resume pin stays unconnected.
        Wire(pStart, kPinStartOutput, pState, kPinStateInitializeIn);
        Wire(pState, kPinStateOutput, pStop, kPinStopInput);
        diagram.SetProceduresCompiled(bCompiled);
        diagram.SetProcedureType(strType);
        return diagram;
    }
    // Can run twice, as when a test calls it before the destructor does: the second pass finds
    // both lists empty.
    void Clear()
    {
        for (const auto& pObject : m_objects) {
            // An object with no parent is skipped. The reference in m_objects keeps the object
            // alive while its parent lets go of it.
            if (CTTreeNode* pParent = pObject->GetParentNode())
                pParent->RemoveChild(*pObject);
        }
        m_objects.clear();
        m_diagrams.clear();
    }

private:
    std::vector<CTRefPtr<App::CKzoModelDiagram>> m_diagrams;
    std::vector<CTRefPtr<App::CKzoItemObject>> m_objects;
};

}  // namespace app_test
