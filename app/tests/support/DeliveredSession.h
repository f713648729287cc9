#pragma once
// What a test of the main form over the delivered palette needs around its form: per-test user
// folders, the program's singletons made afresh, the validation rules and then the palette (its
// pins take their rules when it loads, as in the program), and the user-interface hand-off.

#include <QCoreApplication>
#include <QEvent>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include <gtest/gtest.h>

#include "app/LItemProfile.h"
#include "app/LWorkspaces.h"
#include "app/LumoPersistence.h"
#include "app/UiDispatcher.h"
#include "app/UiHandOff.h"
#include "app/tests/support/InstrumentTestSupport.h"
#include "kzo/model/HWConfigurationFile.h"
#include "kzo/model/ILUtility.h"
#include "kzo/model/KzoValidationInfoFile.h"
#include "yod/ExecutionManager.h"

namespace app_test {

class CDeliveredSession {
public:
    // Fatal failures end the caller's set-up (check HasFatalFailure after it).
    void Begin(const std::filesystem::path& folder)
    {
        ::setenv("XDG_DATA_HOME", (folder / "data").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
        App::CLumoPrefPersistence::GetInstance().m_strIHLFile.clear();
        IExecutionManager::Destroy();
        CHWConfigurationFile::Destroy();
        ASSERT_TRUE(CKzoValidationInfoFile().ReadValidationInfoFile(CILUtility::GetModuleFolder() +
                                                                     L"Validation/ValidationRule.xml"));
        std::unique_ptr<CLItemProfile> pPalette = ReadPalette<CLItemProfile>(DeliveredPalettePath());
        ASSERT_TRUE(pPalette);
        CLWorkspaces::Instance()->SetPaletteForTesting(CLWorkspaces::kDefaultPalette, std::move(pPalette));
        App::SetUiHandOffDispatcher(&m_dispatcher);
    }
    // After the form is gone.
    void End()
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        App::SetUiHandOffDispatcher(nullptr);
        CLWorkspaces::Instance()->SetPaletteForTesting(CLWorkspaces::kDefaultPalette, nullptr);
        App::CLumoPrefPersistence::GetInstance().m_strIHLFile.clear();
        IExecutionManager::Destroy();
        CHWConfigurationFile::Destroy();
    }

private:
    App::CUiDispatcher m_dispatcher;
};

}  // namespace app_test
