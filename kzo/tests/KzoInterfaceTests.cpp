/*
 * Covers the process-wide hub KzoInterface: what its static getters return before, during and
 * after its life, and where its logging calls end up. GetInstance creates the hub, Destroy drops
 * it with all registrations, and the getters never create one. ShowLog text goes through the
 * notifier to the registered UI, WriteToLog goes to the registered Hix layer, and Log reaches
 * both. The last test checks the item counter and the item holder, which are reached through
 * static calls as well.
 */
#include "kzo/model/HixInterface.h"
#include "kzo/model/KzoInterface.h"
#include "kzo/model/KzoItemManager.h"
#include "kzo/model/Notify.h"
#include "kzo/model/RTItemHolder.h"
#include "kzo/tests/support/FakeHistoryManager.h"
#include "kzo/tests/support/FakeHix.h"
#include "kzo/tests/support/FakeUINotify.h"
#include "kzo/tests/support/FakeYod.h"
#include "kzo/tests/support/NotifierTestHelpers.h"
#include "qmvfileformat/QmvFileFormat.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Every test starts and ends without a hub.
class KzoInterfaceTest : public testing::Test {
protected:
    // The hub outlives a single test, so one left behind would break the null checks. Destroy may
    // be called when there is none.
    void SetUp() override { KzoInterface::Destroy(); }
    void TearDown() override { KzoInterface::Destroy(); }
};

}  // namespace

TEST_F(KzoInterfaceTest, GettersAreNullWithoutAHubAndLoggingDoesNothing)
{
    EXPECT_EQ(KzoInterface::GetNotify(), nullptr);
    EXPECT_EQ(KzoInterface::GetHixInterface(), nullptr);
    EXPECT_EQ(KzoInterface::GetYodInterface(), nullptr);
    EXPECT_EQ(KzoInterface::GetHMInterface(), nullptr);
    EXPECT_EQ(KzoInterface::GetDefItemProfile(), nullptr);
    EXPECT_EQ(KzoInterface::GetWorkingFolderPath(), L"");
    KzoInterface::ShowLog(L"%s", L"nobody listens");
    KzoInterface::WriteToLog(2, L"%d", 5);
    KzoInterface::Log(L"nothing");
    // Still null after the three logging calls, so they did not create a hub on the way.
    EXPECT_EQ(KzoInterface::GetNotify(), nullptr);
}

TEST_F(KzoInterfaceTest, RegistrationsAreHandedOutUntilDestroy)
{
    FakeHix hix;
    FakeYod yod;
    FakeHistoryManager history;
    // A made-up address that is only stored and compared, never dereferenced here.
    auto* profile = reinterpret_cast<CItemProfile*>(0x1000);
    KzoInterface* pHub = KzoInterface::GetInstance();
    ASSERT_NE(pHub, nullptr);
    EXPECT_EQ(KzoInterface::GetInstance(), pHub);
    EXPECT_NE(KzoInterface::GetNotify(), nullptr);

    pHub->RegisterYodInterface(&yod);
    pHub->RegisterHixInterface(&hix);
    pHub->RegisterHMInterface(&history);
    pHub->SetDefItemProfile(profile);
    pHub->SetWorkingFolderPath(L"/home/lab/lumo");
    pHub->SetDefaultSpmFolderPath(L"/home/lab/spmdata");
    EXPECT_EQ(KzoInterface::GetHixInterface(), &hix);
    EXPECT_EQ(KzoInterface::GetYodInterface(), &yod);
    EXPECT_EQ(KzoInterface::GetHMInterface(), &history);
    EXPECT_EQ(KzoInterface::GetDefItemProfile(), profile);
    EXPECT_EQ(KzoInterface::GetWorkingFolderPath(), L"/home/lab/lumo");
    EXPECT_EQ(KzoInterface::GetDefaultSpmFolderPath(), L"/home/lab/spmdata");
    // Registering the layer also makes it the logger of the file format library. The cast yields
    // the address of the logger base, which may differ from that of the whole object.
    EXPECT_EQ(IQmvFileFormat::m_pLogger.load(), static_cast<ILumoLogger*>(&hix));

    KzoInterface::Destroy();
    EXPECT_EQ(IQmvFileFormat::m_pLogger.load(), nullptr);
    EXPECT_EQ(KzoInterface::GetNotify(), nullptr);
    EXPECT_EQ(KzoInterface::GetHixInterface(), nullptr);
    EXPECT_EQ(KzoInterface::GetYodInterface(), nullptr);
    EXPECT_EQ(KzoInterface::GetHMInterface(), nullptr);
    EXPECT_EQ(KzoInterface::GetDefItemProfile(), nullptr);
    EXPECT_EQ(KzoInterface::GetDefaultSpmFolderPath(), L"");

    KzoInterface* pNew = KzoInterface::GetInstance();
    ASSERT_NE(pNew, nullptr);
    EXPECT_NE(KzoInterface::GetNotify(), nullptr);
    // The new hub starts empty; nothing registered with the old one carries over.
    EXPECT_EQ(KzoInterface::GetHixInterface(), nullptr);
}

TEST_F(KzoInterfaceTest, WithdrawingTheLayerResetsOnlyItsOwnLogger)
{
    FakeHix hix;
    KzoInterface* pHub = KzoInterface::GetInstance();
    pHub->RegisterHixInterface(&hix);
    // Registering null withdraws the layer, and its logger goes with it.
    pHub->RegisterHixInterface(nullptr);
    EXPECT_EQ(IQmvFileFormat::m_pLogger.load(), nullptr);
    EXPECT_EQ(KzoInterface::GetHixInterface(), nullptr);

    // A logger someone else set stays.
    FakeHix other;
    pHub->RegisterHixInterface(&hix);
    // Another owner takes over the logger while the layer is registered. Destroy must notice that
    // it is no longer the layer's and leave it alone.
    IQmvFileFormat::m_pLogger = &other;
    KzoInterface::Destroy();
    EXPECT_EQ(IQmvFileFormat::m_pLogger.load(), static_cast<ILumoLogger*>(&other));
    // Cleared by hand, because Destroy left it in place and the local object it points to is about
    // to go.
    IQmvFileFormat::m_pLogger = nullptr;
}

TEST_F(KzoInterfaceTest, ShowLogPostsABoundedCopyOfTheFormattedText)
{
    FakeUINotify ui;
    KzoInterface::GetInstance()->RegisterUINotifier(&ui);
    // Far over the limit: of these 5000 characters the first 1023 arrive.
    const std::wstring longText(5000, L'x');
    KzoInterface::ShowLog(L"%s", longText.c_str());
    // The percent sign comes in through an argument, so it must not be formatted a second time.
    // Log below takes its text literally, without any formatting.
    KzoInterface::ShowLog(L"%s", L"100%d");
    KzoInterface::ShowLog(L"Image Drift : dX %f, dY %f", 0.5, -1.25);
    KzoInterface::Log(L"literal 50%s");
    // Posted texts reach the UI through the notifier, so they must be flushed before the records
    // are read.
    ASSERT_TRUE(FlushNotifier());

    const auto records = ui.Records();
    ASSERT_EQ(records.size(), 4u);
    for (const auto& record : records) {
        EXPECT_EQ(record.nCode, KZO_NOTIFY_SHOWLOG);
        EXPECT_EQ(record.eOperation, FakeUINotify::EOperation::IL);
    }
    EXPECT_EQ(records[0].strText, std::wstring(1023, L'x'));
    EXPECT_EQ(records[1].strText, L"100%d");
    EXPECT_EQ(records[2].strText, L"Image Drift : dX 0.500000, dY -1.250000");
    EXPECT_EQ(records[3].strText, L"literal 50%s");
}

TEST_F(KzoInterfaceTest, WriteToLogHandsOneLineWithItsLevelToTheLayer)
{
    FakeHix hix;
    // Dropped for want of a hub, as the next message is for want of a layer. Neither is kept for
    // later, so only the two lines after the registration arrive.
    KzoInterface::WriteToLog(1, L"before %d", 1);
    KzoInterface* pHub = KzoInterface::GetInstance();
    KzoInterface::WriteToLog(1, L"no layer %d", 2);
    pHub->RegisterHixInterface(&hix);
    KzoInterface::WriteToLog(3, L"%d packets are lost. Expected %s", 4, L"12");
    KzoInterface::Log(L"History signal queue full %d");

    const auto lines = hix.LogLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].first, 3u);
    EXPECT_EQ(lines[0].second, L"4 packets are lost. Expected 12");
    // Log has no level argument; its lines arrive with level 0.
    EXPECT_EQ(lines[1].first, 0u);
    EXPECT_EQ(lines[1].second, L"History signal queue full %d");
    EXPECT_EQ(hix.Names(), (std::vector<std::string>{"WriteToLog", "WriteToLog"}));
    // The fake is destroyed before TearDown runs Destroy, so the hub must not keep pointing to it.
    pHub->RegisterHixInterface(nullptr);
}

TEST_F(KzoInterfaceTest, ItemCounterAndCountingSwitchReadBackWhatWasSet)
{
    CKzoItemManager* pManager = CKzoItemManager::Instance();
    EXPECT_EQ(CKzoItemManager::Instance(), pManager);
    CKzoItemManager::SetCounterValue(500);
    EXPECT_EQ(CKzoItemManager::GetCounterValue(), 500);
    CKzoItemManager::Reset();
    EXPECT_EQ(CKzoItemManager::GetCounterValue(), 0);
    CKzoItemManager::EnableInstacneCounting(1);
    EXPECT_EQ(CKzoItemManager::GetEnableInstacneCounting(), 1);
    CKzoItemManager::EnableInstacneCounting(0);
    EXPECT_EQ(CKzoItemManager::GetEnableInstacneCounting(), 0);
    CKzoItemManager::Destroy();
    // Only checked for non-null: a new manager may well get the old one's address.
    EXPECT_NE(CKzoItemManager::Instance(), nullptr);

    CRTItemHolder* pHolder = CRTItemHolder::GetInstance();
    EXPECT_EQ(CRTItemHolder::GetInstance(), pHolder);
    // Creates a hub for the sole purpose of destroying it, since that also removes the holder.
    KzoInterface::GetInstance();
    KzoInterface::Destroy();   // takes the factory and the holder with it
    EXPECT_NE(CRTItemHolder::GetInstance(), nullptr);
    // The check above has just created a new holder, which no hub would clean up.
    CRTItemHolder::Destroy();
}
