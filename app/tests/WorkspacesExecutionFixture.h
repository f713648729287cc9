#pragma once
// The workspace over the real execution manager with the layers around it faked: the hub, the
// dispatcher, the recording main form and dialogs, and a hardware space of one block to connect.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>
#include <gtest/gtest.h>
#include "app/KzoItemObject.h"
#include "app/KzoModelDiagram.h"
#include "app/LWorkspaces.h"
#include "app/UINotify.h"
#include "app/UiDispatcher.h"
#include "app/tests/AppTestSupport.h"
#include "app/tests/support/RecordingMainForm.h"
#include "app/tests/support/TestDiagrams.h"
#include "kzo/model/ConfigVector.h"
#include "kzo/model/HWConfigurationFile.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/KzoInterface.h"
#include "kzo/model/KzoItem.h"
#include "kzo/model/KzoPin.h"
#include "kzo/model/KzoValidation.h"
#include "kzo/model/ModelRecords.h"
#include "kzo/tests/ModuleFolderFixture.h"
#include "kzo/tests/support/DescriptorBuilder.h"
#include "kzo/tests/support/FakeUINotify.h"
#include "orvane/tests/support/RecordingDialogs.h"
#include "platform/Sync.h"
#include "yod/ExecutionManager.h"
#include "yod/YodTesting.h"
#include "yod/tests/support/FakeYodCommLayer.h"
#include "yod/tests/support/FakeYodHistory.h"

namespace workspaces_execution_test {

using namespace App;
using app_test::RunEventsUntil;
using app_test::SpinUntil;
using Strings = std::vector<std::string>;


// What a listening form heard: each message with the kind and object the workspace reported then.
class CRecordingListener : public IWorkspaceListener {
public:
    struct SHeard {
        int nMessage;
        intptr_t nParam;
        int nKind;
        void* pObject;
    };
    void OnLWorkspaceNotifyEvent(int nMessage, intptr_t nParam) override
    {
        const CLWorkspaces* pWorkspaces = CLWorkspaces::Peek();
        std::lock_guard lock(m_mutex);
        m_heard.push_back({nMessage, nParam, pWorkspaces->GetExecutionKind(), pWorkspaces->GetExecutionObject()});
    }
    std::vector<SHeard> Heard() const
    {
        std::lock_guard lock(m_mutex);
        return m_heard;
    }
    std::vector<int> KindsHeard() const
    {
        std::vector<int> kinds;
        for (const SHeard& heard : Heard())
            kinds.push_back(heard.nKind);
        return kinds;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<SHeard> m_heard;
};

// The real execution manager over the fake layer and history, the hub, the workspace with its
// dispatcher, the recording main form and dialogs; the hardware space of one plain block.
class WorkspacesExecutionTest : public kzo_test::ModuleFolderTest {
protected:
    void SetUp() override
    {
        ModuleFolderTest::SetUp();
        kzo_test::WriteBytes(Module() / "conf.xml",
                             "<?xml version=\"1.0\"?>\n<Lumo><Settings><IP ProbeID=\"0\">127.0.0.9</IP>"
                             "</Settings></Lumo>");
        CHWConfigurationFile::Destroy();
        KzoInterface::Destroy();
        KzoInterface::GetInstance()->RegisterUINotifier(&m_ui);
        SetYodServicesForTesting(&m_comm, &m_history);
        IExecutionManager::GetInstance()->Initialize();
        m_comm.SetResult("IsGlobalStateRunning", 1);
        SetMainFormCallbacks(&m_form);
        m_pWorkspaces = CLWorkspaces::Instance();
        m_pWorkspaces->SetDispatcher(&m_dispatcher);
        ASSERT_EQ(m_pWorkspaces->AddListener(&CLWorkspaces::ListenerCallback, &m_listenerReference,
                                             CTNotifier::ALL_MESSAGES, false),
                  1);
    }
    void TearDown() override
    {
        // As the application closes: no thread waits for this one any more, then they are joined.
        m_dispatcher.BeginShutdown();
        if (m_releaseCompile)
            m_releaseCompile->Set();
        CLWorkspaces::Peek()->EndThreads();
        CLWorkspaces::Destroy();
        IExecutionManager::Destroy();
        SetMainFormCallbacks(nullptr);
        m_built.Clear();
        SetYodServicesForTesting(nullptr, nullptr);
        KzoInterface::Destroy();
        CHWConfigurationFile::Destroy();
        CKzoValidation::Destroy();
        ModuleFolderTest::TearDown();
    }

    CKzoModelDiagram& Diagram(const std::wstring& strSpace, const std::wstring& strTitle)
    {
        return m_built.Diagram(strSpace, strTitle);
    }
    CKzoItem* Add(CKzoModelDiagram& diagram, CClassRefPtr<CKzoItemInfo> info, const std::wstring& strName)
    {
        return m_built.Add(diagram, std::move(info), strName);
    }
    CKzoModelDiagram& Procedure(const std::wstring& strTitle, bool bCompiled = true,
                                const std::wstring& strType = L"General")
    {
        return m_built.Procedure(strTitle, bCompiled, strType);
    }
    // A procedure the model's checks refuse: two starts and no stop.
    CKzoModelDiagram& BrokenProcedure(const std::wstring& strTitle)
    {
        CKzoModelDiagram& diagram = Diagram(L"ActionSpace", strTitle);
        Add(diagram, DescriptorBuilder(kItemStart).OutPin(kPinStartOutput).Build(), L"Start");
        Add(diagram, DescriptorBuilder(kItemStart).OutPin(kPinStartOutput).Build(), L"Start2");
        return diagram;
    }

    // The hardware space of one block, connected; the hardware runs once this returns.
    void ConnectHardware()
    {
        CKzoModelDiagram& hardware = Diagram(L"HardwareSpace", L"Workbench");
        Add(hardware, DescriptorBuilder(kTestKindA, L"Block").OutPin(kTestPinOut2, L"Out").Build(), L"Block");
        ASSERT_TRUE(m_pWorkspaces->ConnectHardware(&m_kzo, hardware.GetChildItemList(), nullptr, nullptr, TRUE));
        ASSERT_TRUE(SpinUntil([] { return IExecutionManager::GetInstance()->IsHWRunning(); }));
        EXPECT_TRUE(m_pWorkspaces->IsHardwareConnected());
    }
    // Starts the procedure and waits until the workspace reports it running and its thread ended.
    void StartAndWait(CKzoModelDiagram& model, int nKind, void* pObject)
    {
        ASSERT_TRUE(m_pWorkspaces->ExecuteProcedure(&model, nKind, pObject, FALSE));
        ASSERT_TRUE(RunEventsUntil([&] {
            return m_pWorkspaces->GetExecutionKind() == nKind && !m_pWorkspaces->IsExecuteThreadRunning();
        }));
    }
    size_t FormCount(const std::string& name) const
    {
        const auto calls = m_form.Calls();
        return static_cast<size_t>(std::count_if(calls.begin(), calls.end(), [&](const auto& c) { return c.name == name; }));
    }
    // The first progress-bar operation the form heard (the item objects tell it of their
    // connections too); empty for none.
    std::string FirstProgressCall() const
    {
        for (const auto& c : m_form.Calls()) {
            if (c.name == "ShowProgress" || c.name == "SetProgressPosition" || c.name == "AdvanceProgress" ||
                c.name == "HideProgress")
                return c.name;
        }
        return {};
    }
    bool FormHas(const std::string& name, const std::wstring& text) const
    {
        const auto calls = m_form.Calls();
        return std::any_of(calls.begin(), calls.end(), [&](const auto& c) { return c.name == name && c.text == text; });
    }
    std::vector<std::wstring> BoxTexts() const
    {
        std::vector<std::wstring> texts;
        for (const auto& call : m_dialogs.Calls())
            texts.push_back(call.text);
        return texts;
    }
    // The first position of the call in the layer's log, or the log's length.
    size_t PositionOf(const std::string& name, size_t nFrom = 0) const
    {
        const Strings names = m_comm.Names();
        const auto it = std::find(names.begin() + static_cast<std::ptrdiff_t>(std::min(nFrom, names.size())), names.end(), name);
        return static_cast<size_t>(it - names.begin());
    }
    // Holds every compile in the layer until the test releases it; the hook tells it entered.
    void HoldCompiles()
    {
        m_releaseCompile = std::make_unique<platform::Event>(platform::Event::ResetMode::Manual, false);
        m_compileEntered = std::make_unique<platform::Event>(platform::Event::ResetMode::Manual, false);
        m_comm.SetCompileHook([pRelease = m_releaseCompile.get(), pEntered = m_compileEntered.get()] {
            pEntered->Set();
            pRelease->Wait();
        });
    }

    FakeUINotify m_ui;
    FakeYodCommLayer m_comm;
    FakeYodHistory m_history;
    RecordingMainForm m_form;
    RecordingDialogs m_dialogs;
    CUiDispatcher m_dispatcher;
    CConfigVector m_kzo;
    std::shared_ptr<CRecordingListener> m_pListener = std::make_shared<CRecordingListener>();
    CLWorkspaces::ListenerReference m_listenerReference = m_pListener;
    CLWorkspaces* m_pWorkspaces = nullptr;
    app_test::CTestDiagrams m_built;
    std::unique_ptr<platform::Event> m_releaseCompile;
    std::unique_ptr<platform::Event> m_compileEntered;
};

}  // namespace workspaces_execution_test
