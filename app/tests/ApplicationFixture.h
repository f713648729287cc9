#pragma once
// A program folder and per-user folders of the test's own, with the delivered palettes beside the
// "program", the program folder read-only as an installed program's is, and the execution manager
// over a fake communication layer: what the application object starts up against.

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "app/LApplication.h"
#include "app/LWorkspaces.h"
#include "app/LumoQApplication.h"
#include "hix/link/HixTesting.h"
#include "kzo/model/HWConfigurationFile.h"
#include "kzo/model/KzoInterface.h"
#include "kzo/tests/ModuleFolderFixture.h"
#include "platform/Files.h"
#include "yod/ExecutionManager.h"
#include "yod/YodTesting.h"
#include "yod/tests/support/FakeYodCommLayer.h"
#include "yod/tests/support/FakeYodHistory.h"

namespace app_test {

namespace fs = std::filesystem;

class ApplicationFolderTest : public kzo_test::ModuleFolderTest {
protected:
    void SetUp() override
    {
        ModuleFolderTest::SetUp();
        platform::SetProgramFolderReadOnly(true);
        fs::create_directories(UserData());
        m_comm.Clear();
        // The delivered palettes lie beside the test program.
        for (const char* name : {"defaultpalette.xml", "microscopeconf.xml"})
            fs::copy_file(platform::ProgramFolder() / name, Module() / name);
        CHWConfigurationFile::Destroy();
        KzoInterface::Destroy();
        SetYodServicesForTesting(&m_comm, &m_history);
        // A machine that passes the recommended-system check, unless a test says otherwise.
        CLApplication::SetSystemProbesForTesting([] { return true; }, [] { return uint64_t{8388608}; });
    }
    void TearDown() override
    {
        if (CLApplication* pApp = CLApplication::Peek())
            pApp->OnAppClose();
        CLApplication::Destroy();
        App::CLumoQApplication::Arm(false);
        App::CLumoQApplication::ResetExceptionCaughtForTesting();
        CLApplication::SetSystemProbesForTesting({}, {});
        CLApplication::SetMainFormFactoryForTesting({});
        IExecutionManager::Destroy();
        ResetCommunicationLayerForTesting();
        SetYodServicesForTesting(nullptr, nullptr);
        KzoInterface::Destroy();
        CHWConfigurationFile::Destroy();
        platform::SetProgramFolderReadOnly(false);
        ModuleFolderTest::TearDown();
    }

    static std::string Bytes(const fs::path& path) { return kzo_test::ReadBytes(path); }
    static void Write(const fs::path& path, std::string_view bytes) { kzo_test::WriteBytes(path, bytes); }
    std::string Delivered(const char* name) const { return Bytes(Module() / name); }

    FakeYodCommLayer m_comm;
    FakeYodHistory m_history;
};

}  // namespace app_test
