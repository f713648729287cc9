/*
 * Checks what a history item sends to the history manager when a procedure starts. A descriptor
 * built here supplies the three properties, the test sets them on the item, OnProcedureStart runs,
 * and the fake manager's record of calls is compared. The manager is reached through the
 * KzoInterface singleton, which both tests share, so each test destroys it at the start and again
 * at the end.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kzo/items/HistoryItem.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/KzoInterface.h"
#include "kzo/tests/ModelTestItems.h"
#include "kzo/tests/support/FakeHistoryManager.h"

namespace {

CClassRefPtr<CKzoItemInfo> HistoryTestInfo()
{
    return DescriptorBuilder(kItemHistory)
        .GeneralProperties()
        .Param(100, L"History Folder", KYV_BSTR, 1, std::wstring())
        .Param(101, L"History File", KYV_BSTR, 1, std::wstring(L"History"))
        .Param(102, L"Save Option", KYV_I4, 0, int32_t{0}).Options({L"All", L"Measured", L"Status", L"None"})
        .Build();
}

}  // namespace

TEST(HistoryItem, HandsFolderNameAndSaveOptionToTheManagerAtProcedureStart)
{
    struct Case {
        std::wstring strFolder;
        std::wstring strFile;
        int32_t nOption;
    };
    const Case cases[] = {
        {L"", L"History", 0},
        {L"/data/afm", L"../escape", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.strFile);
        KzoInterface::Destroy();
        FakeHistoryManager manager;
        KzoInterface::GetInstance()->RegisterHMInterface(&manager);
        {
            // The inner block ends the model and its item before the hub is destroyed and before
            // the fake goes out of scope.
            CTestModel model;
            auto* pItem = model.Make<CHistoryItem>(HistoryTestInfo());
            ASSERT_TRUE(pItem->SetTextPropertyValue(100, c.strFolder, nullptr));
            ASSERT_TRUE(pItem->SetTextPropertyValue(101, c.strFile, nullptr));
            ASSERT_TRUE(pItem->SetIntPropertyValue(102, c.nOption, nullptr));
            pItem->OnProcedureStart();
            // Comparing the whole list fixes the order, path, then file, then save option, and
            // also that no further call was recorded.
            EXPECT_EQ(manager.Names(),
                      (std::vector<std::string>{"SetHistoryPath", "SetHistoryFile", "SetHistorySaveOption"}));
            // Passed on as they stand: the manager makes the name one safe component.
            EXPECT_EQ(manager.HistoryPath(), c.strFolder);
            EXPECT_EQ(manager.HistoryFile(), c.strFile);
            EXPECT_EQ(manager.SaveOption(), c.nOption);
        }
        KzoInterface::Destroy();
    }
}

TEST(HistoryItem, DoesNothingWithoutARegisteredManager)
{
    KzoInterface::Destroy();
    FakeHistoryManager manager;   // not registered
    {
        CTestModel model;
        auto* pItem = model.Make<CHistoryItem>(HistoryTestInfo());
        pItem->OnProcedureStart();
    }
    EXPECT_TRUE(manager.Calls().empty());
    KzoInterface::Destroy();
}
