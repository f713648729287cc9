/*
 * Checks item creation through the single factory: which class a type number yields, how ids are
 * handed out, when a request is refused and whether several threads may create at once. The tests
 * build a descriptor, pass it to the factory or put it in the default profile, and inspect the
 * item that comes back. The id counter and the counting switch are static state of the factory, so
 * the fixture saves both before a test and puts them back afterwards.
 */
#include "kzo/model/ItemKinds.h"
#include "kzo/model/ItemProfile.h"
#include "kzo/model/KzoInterface.h"
#include "kzo/model/KzoItem.h"
#include "kzo/model/KzoItemInfo.h"
#include "kzo/model/KzoItemManager.h"
#include "kzo/model/KzoKinds.h"
#include "kzo/model/KzoPin.h"
#include "kzo/tests/support/DescriptorBuilder.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <thread>
#include <typeinfo>
#include <vector>

namespace {

// Restores the factory's process-wide counter and switch after each test.
class ItemCreation : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_nCounter = CKzoItemManager::GetCounterValue();
        m_nCounting = CKzoItemManager::GetEnableInstacneCounting();
    }
    void TearDown() override
    {
        CKzoItemManager::SetCounterValue(m_nCounter);
        CKzoItemManager::EnableInstacneCounting(m_nCounting);
    }

    static CKzoItemManager& Factory() { return *CKzoItemManager::Instance(); }

    int32_t m_nCounter = 0;
    int32_t m_nCounting = 0;
};

}  // namespace

TEST_F(ItemCreation, EachTypeBuildsItsClass)
{
    struct Case {
        EKzoItemType eType;
        const std::type_info* pClass;
    };
    // Types without a row give a plain item; every row builds the class it names.
    std::vector<Case> cases = {{0, &typeid(CKzoItem)}, {1, &typeid(CKzoItem)}, {12345, &typeid(CKzoItem)}};
    // Taking the rows from the table itself means a newly added kind is checked here without
    // touching the test.
    for (const SKzoKind& kind : KzoKinds())
        cases.push_back({kind.eType, kind.pClass});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.eType);
        auto info = DescriptorBuilder(c.eType).GeneralProperties().InPin(kTestPinIn5).Build();
        // The counter holds the id the next item will get, so it has to be read before the call.
        const int32_t nNext = CKzoItemManager::GetCounterValue();
        auto item = Factory().CreateItem(info.get());
        ASSERT_TRUE(item);
        // typeid on the object gives its exact dynamic class; a dynamic_cast would also accept a
        // class derived from the expected one.
        EXPECT_TRUE(typeid(*item) == *c.pClass);
        EXPECT_EQ(item->GetType(), c.eType);
        EXPECT_EQ(item->GetId(), nNext);
        EXPECT_EQ(item->GetItemInfo(), info.get());
        // Built from the descriptor: pins (a composite's come from its children) and parameters.
        if (!item->IsCompositeItem()) {
            EXPECT_NE(item->GetInputPinFromType(kTestPinIn5), nullptr);
        }
        EXPECT_EQ(item->GetPropertyIDs().size(), 3u);
    }
}

TEST_F(ItemCreation, IdsFollowTheCounter)
{
    auto info = DescriptorBuilder(kItemLockin8101).Build();
    auto first = Factory().CreateItem(info.get());
    auto second = Factory().CreateItem(info.get());
    EXPECT_EQ(second->GetId(), first->GetId() + 1);
    // The id is taken before the counter moves: after setting 500 the next item gets 500 and the
    // counter reads 501.
    CKzoItemManager::SetCounterValue(500);
    EXPECT_EQ(Factory().CreateItem(info.get())->GetId(), 500);
    EXPECT_EQ(CKzoItemManager::GetCounterValue(), 501);
}

TEST_F(ItemCreation, ARefusedItemLeavesTheCounterAndTheUseCount)
{
    CKzoItemManager::EnableInstacneCounting(1);
    auto info = DescriptorBuilder(kItemLockin8101).Limit(1).Build();
    auto first = Factory().CreateItem(info.get());
    ASSERT_TRUE(first);
    const int32_t nCounter = CKzoItemManager::GetCounterValue();
    // With a limit of 1 the first item uses the descriptor up, so this request comes back empty.
    // It must not spend an id, hence the comparison with the counter read just before.
    EXPECT_FALSE(Factory().CreateItem(info.get()));
    EXPECT_EQ(CKzoItemManager::GetCounterValue(), nCounter);
    // Counting off: the limit does not apply.
    CKzoItemManager::EnableInstacneCounting(0);
    EXPECT_TRUE(Factory().CreateItem(info.get()));
}

TEST_F(ItemCreation, TheCreationFlagIsStoredOnTheItem)
{
    auto info = DescriptorBuilder(kItemLockin8101).Build();
    EXPECT_TRUE(Factory().CreateItem(info.get(), true)->GetCreationFlag());
    EXPECT_FALSE(Factory().CreateItem(info.get())->GetCreationFlag());
}

// The type is looked up in the default profile, so the result is empty both with no profile set
// and with a profile that has no entry for the type.
TEST_F(ItemCreation, CreatesFromATypeThroughTheDefaultProfile)
{
    KzoInterface* pHub = KzoInterface::GetInstance();
    pHub->SetDefItemProfile(nullptr);
    EXPECT_FALSE(Factory().CreateItemFromType(kItemLockin8101));

    CItemProfile profile;
    auto info = DescriptorBuilder(kItemLockin8101, L"Lockin").Build();
    profile.AddItemInfoToMap(info.get());
    pHub->SetDefItemProfile(&profile);
    auto item = Factory().CreateItemFromType(kItemLockin8101);
    EXPECT_FALSE(Factory().CreateItemFromType(kTestKindL));
    // The hub was given the address of a local profile, so it has to let go of it before the
    // function ends. This happens ahead of ASSERT_TRUE, which would leave the test early on
    // failure.
    pHub->SetDefItemProfile(nullptr);
    KzoInterface::Destroy();
    ASSERT_TRUE(item);
    EXPECT_EQ(item->GetItemInfo(), info.get());
}

TEST_F(ItemCreation, MeasurementDisplaysAreBuiltOnlyForTheirTypes)
{
    for (EKzoItemType eType : {kItemMeasureImage, kItemMeasureSpec, kItemMeasureOscScope, kItemMeasureFFT,
                               kItemMeasureImageLine, kItemMeasureMonitor, kItemMeasureMemScope,
                               kItemMeasureMemScopeFFT}) {
        SCOPED_TRACE(eType);
        auto info = DescriptorBuilder(eType).Build();
        auto item = Factory().CreateMeasureDisplayItem(info.get());
        ASSERT_TRUE(item);
        EXPECT_EQ(item->GetType(), eType);
    }
    // These types get an empty result rather than a substitute, unlike CreateItem, which answers
    // type 0 with a plain CKzoItem.
    for (EKzoItemType eType : {EKzoItemType{0}, kItemLockin8101, kItemMeasure}) {
        SCOPED_TRACE(eType);
        auto info = DescriptorBuilder(eType).Build();
        EXPECT_FALSE(Factory().CreateMeasureDisplayItem(info.get()));
    }
}

TEST_F(ItemCreation, ItemsMadeOnSeveralThreadsNeverShareAnId)
{
    constexpr int kThreads = 8;
    constexpr int kPerThread = 1000;
    auto info = DescriptorBuilder(kItemLockin8101).Build();
    // The outer vector has its full size before a thread starts and each thread appends only to
    // its own inner list, so the test itself needs no lock.
    std::vector<std::vector<int32_t>> ids(kThreads);
    {
        // The inner block ends the life of the jthreads, whose destructors join, so all ids are in
        // place before they are read.
        std::vector<std::jthread> threads;
        for (int t = 0; t < kThreads; ++t) {
            // t is captured by value because the loop changes it while earlier threads are still
            // running.
            threads.emplace_back([&, t] {
                for (int i = 0; i < kPerThread; ++i)
                    ids[t].push_back(Factory().CreateItem(info.get())->GetId());
            });
        }
    }
    std::set<int32_t> distinct;
    for (const auto& list : ids)
        distinct.insert(list.begin(), list.end());
    // A set drops duplicates, so 8 threads with 1000 items each must leave 8000 ids; a single
    // shared id would leave 7999.
    EXPECT_EQ(distinct.size(), static_cast<size_t>(kThreads * kPerThread));
}
