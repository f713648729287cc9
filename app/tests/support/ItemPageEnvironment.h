#pragma once
// What the tests of an instrument item's page stand on: the delivered palette, a module folder
// with its "conf.xml", the model hub, the real execution manager over the fake layer, the
// hand-off dispatcher, the main form's stand-in and the real workspaces. A test's own pages and
// items go first at its end (ReleasePages), its model items before the layer goes (ReleaseModel).

#include <string>

#include <gtest/gtest.h>

#include "app/LWorkspaces.h"
#include "app/MainFormCallbacks.h"
#include "app/UiDispatcher.h"
#include "app/UiHandOff.h"
#include "app/tests/support/DeliveredPalette.h"
#include "app/tests/support/RecordingMainForm.h"
#include "kzo/model/HWConfigurationFile.h"
#include "kzo/model/KzoInterface.h"
#include "kzo/model/KzoValidation.h"
#include "kzo/tests/ModuleFolderFixture.h"
#include "kzo/tests/support/FakeUINotify.h"
#include "yod/ExecutionManager.h"
#include "yod/YodTesting.h"
#include "yod/tests/support/FakeYodCommLayer.h"
#include "yod/tests/support/FakeYodHistory.h"

namespace app_test {

class ItemPageEnvironmentTest : public kzo_test::ModuleFolderTest {
protected:
    // The delivered palette beside the program, before the tests move the program's folder.
    static void SetUpTestSuite() { CDeliveredPalette::Load(); }
    static void TearDownTestSuite() { CDeliveredPalette::Release(); }

    void SetUp() override
    {
        ASSERT_TRUE(CDeliveredPalette::IsLoaded());
        ModuleFolderTest::SetUp();
        kzo_test::WriteBytes(Module() / "conf.xml",
                             "<?xml version=\"1.0\"?>\n<Lumo><Settings><IP ProbeID=\"0\">127.0.0.9</IP>"
                             "</Settings></Lumo>");
        CHWConfigurationFile::Destroy();
        KzoInterface::Destroy();
        KzoInterface::GetInstance()->RegisterUINotifier(&m_ui);
        SetYodServicesForTesting(&m_comm, &m_history);
        IExecutionManager::GetInstance()->Initialize();
        App::SetUiHandOffDispatcher(&m_dispatcher);
        App::SetMainFormCallbacks(&m_form);
        m_pWorkspaces = CLWorkspaces::Instance();
        m_pWorkspaces->SetDispatcher(&m_dispatcher);
    }
    void TearDown() override
    {
        ReleasePages();
        m_dispatcher.BeginShutdown();
        if (CLWorkspaces* pWorkspaces = CLWorkspaces::Peek())
            pWorkspaces->EndThreads();
        CLWorkspaces::Destroy();
        IExecutionManager::Destroy();
        App::SetMainFormCallbacks(nullptr);
        App::SetUiHandOffDispatcher(nullptr);
        ReleaseModel();
        SetYodServicesForTesting(nullptr, nullptr);
        KzoInterface::Destroy();
        CHWConfigurationFile::Destroy();
        CKzoValidation::Destroy();
        ModuleFolderTest::TearDown();
    }
    // The test's pages, while everything is still there.
    virtual void ReleasePages() {}
    // The test's items and diagrams, once the workspaces went.
    virtual void ReleaseModel() {}

    FakeUINotify m_ui;
    FakeYodCommLayer m_comm;
    FakeYodHistory m_history;
    App::RecordingMainForm m_form;
    App::CUiDispatcher m_dispatcher;
    CLWorkspaces* m_pWorkspaces = nullptr;
};

}  // namespace app_test
