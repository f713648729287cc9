// Which page an item gets by its kind and the place it is shown in: the generated page, a kind's
// own page registered by its creator, or none.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/KzoItemObject.h"
#include "app/KzoItemPropertyPage.h"
#include "app/KzoStateItemObject.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/tests/support/DescriptorBuilder.h"
#include "kzo/tests/support/TestKinds.h"

namespace App {
namespace {

// Asks KzoItemPropertyPage::GetDashBoardPage for pages of items built in memory and checks what
// comes back: a generated KzoItemPropertyPage, an OwnPage from a registered creator, or null. The
// fixture builds items from one-parameter descriptors, keeps them alive for the whole test and
// notes which places a creator was asked for. Creators sit in a registry that outlasts the test,
// so TearDown has to clear them. A place is a plain number in the call but a bit in the
// descriptor.
constexpr int kDashboard = KzoItemPropertyPageBase::kDashboardLocation;
constexpr int kPublic = 1;
constexpr uint8_t kPublicBit = 1;
constexpr uint8_t kDashboardBit = 8;

// A kind's own page, as the kinds' issues register them.
class OwnPage : public KzoItemPropertyPageBase {
public:
    // Derives from the base and not from KzoItemPropertyPage, so a dynamic_cast tells a creator's
    // page from a generated one.
    explicit OwnPage(int nPosition) { SetDisplayLocation(nPosition); }
};

class ItemPageChoice : public testing::Test {
protected:
    void TearDown() override
    {
        // The registered lambdas capture this fixture; left in the static registry, they would
        // hold a dangling pointer once the test ends. A kind registered twice is just cleared
        // twice.
        for (EKzoItemType eType : m_registered)
            KzoItemPropertyPage::RegisterPageCreator(eType, {});
        for (const CTRefPtr<CKzoItemObject>& object : m_objects)
            object->SetItem(nullptr);
    }

    // An object whose one parameter shows in the places of nBits.
    template <class T = CKzoItemObject>
    CKzoItemObject& Object(uint8_t nBits)
    {
        // The descriptor's kind stays kTestKindA whatever kind a test asks for, since the kind is
        // a separate argument of GetDashBoardPage.
        auto info = DescriptorBuilder(kTestKindA, L"Gain").Param(100, L"Gain", KYV_R8, 1, 1.0).Location(nBits).Build();
        m_infos.push_back(info);
        CTRefPtr<CKzoItemObject> object(new T);
        // Ids count up from 1 within a test. A failure is only recorded, because ASSERT_TRUE
        // cannot be used in a function that returns a value.
        EXPECT_TRUE(object->CreateItem(static_cast<int32_t>(m_objects.size() + 1), info.get()));
        m_objects.push_back(object);
        // The reference stays valid while m_objects grows: the vector relocates its smart
        // pointers, not the objects.
        return *object;
    }

    // Registers a creator for the kind that records the places it was asked for.
    void Register(EKzoItemType eType)
    {
        m_registered.push_back(eType);
        KzoItemPropertyPage::RegisterPageCreator(eType, [this](CKzoItemObject& object, int nPosition) {
            m_asked.push_back(nPosition);
            auto pPage = std::make_unique<OwnPage>(nPosition);
            pPage->SetPagePtr(&object);
            return pPage;
        });
    }

    static std::wstring Title(const KzoItemPropertyPageBase& page) { return page.windowTitle().toStdWString(); }

    // Declared ahead of m_objects because members are destroyed in reverse order: the fixture lets
    // go of the objects before their descriptors.
    std::vector<CClassRefPtr<CKzoItemInfo>> m_infos;
    std::vector<CTRefPtr<CKzoItemObject>> m_objects;
    std::vector<EKzoItemType> m_registered;
    std::vector<int> m_asked;
};

TEST_F(ItemPageChoice, AStateOnTheDashboardGetsTheGeneratedPageBoundToItAndNoneElsewhere)
{
    // No location bit is set, so the page below is owed to the state kind alone.
    CKzoItemObject& state = Object<CKzoStateItemObject>(0);
    auto pPage = KzoItemPropertyPage::GetDashBoardPage(&state, kItemState, kDashboard);
    ASSERT_NE(dynamic_cast<KzoItemPropertyPage*>(pPage.get()), nullptr);
    EXPECT_EQ(pPage->GetDisplayLocation(), kDashboard);
    EXPECT_EQ(pPage->GetItemObject(), &state);
    ASSERT_EQ(state.GetPropertyPages().size(), 1u);
    EXPECT_EQ(state.GetPropertyPages().front()->GetPage(), pPage.get());

    EXPECT_EQ(KzoItemPropertyPage::GetDashBoardPage(&state, kItemState, kPublic), nullptr);
    // Destroying the page must also take its entry out of the object's list.
    pPage.reset();
    EXPECT_TRUE(state.GetPropertyPages().empty());
}

TEST_F(ItemPageChoice, KindsWithoutPagesGetNoneAnywhere)
{
    // Both bits are set, so the descriptor cannot be the reason for a null result.
    CKzoItemObject& object = Object(kDashboardBit | kPublicBit);
    for (EKzoItemType eType : {kItemChart, kItemHWScanStage, kItemPllNSOMHead, kItemPllAFMHead}) {
        SCOPED_TRACE(eType);
        EXPECT_EQ(KzoItemPropertyPage::GetDashBoardPage(&object, eType, kDashboard), nullptr);
        EXPECT_EQ(KzoItemPropertyPage::GetDashBoardPage(&object, eType, kPublic), nullptr);
    }
    EXPECT_TRUE(object.GetPropertyPages().empty());
}

TEST_F(ItemPageChoice, AnyOtherKindGetsTheGeneratedPageOnlyWhereItsDescriptorShowsSomething)
{
    CKzoItemObject& object = Object(kDashboardBit);
    auto pPage = KzoItemPropertyPage::GetDashBoardPage(&object, kTestKindA, kDashboard);
    ASSERT_NE(dynamic_cast<KzoItemPropertyPage*>(pPage.get()), nullptr);
    EXPECT_EQ(Title(*pPage), L"DashBoard");
    EXPECT_EQ(pPage->GetDisplayLocation(), kDashboard);
    EXPECT_EQ(pPage->GetKzoItem(), object.GetItem());

    EXPECT_EQ(KzoItemPropertyPage::GetDashBoardPage(&object, kTestKindA, kPublic), nullptr);
    EXPECT_EQ(KzoItemPropertyPage::GetDashBoardPage(nullptr, kTestKindA, kDashboard), nullptr);
}

TEST_F(ItemPageChoice, ARegisteredCreatorFillsItsRowAndTheRowSaysWhereAndWithWhichTitle)
{
    struct Case {
        EKzoItemType eType;
        int nPosition;
        uint8_t nBits;
        bool bOwnPage;          // the creator's page, else the generated one or none
        bool bGenerated;
        const wchar_t* pTitle;
        int nAskedFor;          // the place the creator was asked for, -1 not asked
    };
    // kItemLmqPLL has its own page on the dashboard; at kPublic it gets the generated one if bit 1
    // is set, else none. kItemCondition asked for at place 2 with bit 2 set has its creator called
    // with kPublic, that is 1, and the page titled Public; without the bit the creator is not
    // called.
    const Case cases[] = {
        {kItemLmqPLL, kDashboard, 0, true, false, L"", kDashboard},
        {kItemLmqPLL, kPublic, kPublicBit, false, true, L"DashBoard", -1},
        {kItemLmqPLL, kPublic, 0, false, false, L"", -1},
        {kItemActivate, kDashboard, 0, true, false, L"DashBoard", kDashboard},
        {kItemActivate, kPublic, 0, true, false, L"DashBoard", kPublic},
        {kItemHWComposite, 2, 0, true, false, L"DashBoard", 2},
        {kItemADC1, kPublic, 0, true, false, L"", kPublic},
        {kItemMonitor, kDashboard, 0, true, false, L"", kDashboard},
        {kItemMonitor, kPublic, kPublicBit, false, false, L"", -1},
        {kItemCondition, kDashboard, 0, true, false, L"", kDashboard},
        {kItemCondition, 2, 2, true, false, L"Public", kPublic},
        {kItemCondition, 2, 0, false, false, L"", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.eType << " at " << c.nPosition);
        CKzoItemObject& object = Object(c.nBits);
        Register(c.eType);
        // Drops the requests of earlier rows, so the comparison below also fails if the creator is
        // called twice for one page.
        m_asked.clear();
        auto pPage = KzoItemPropertyPage::GetDashBoardPage(&object, c.eType, c.nPosition);
        EXPECT_EQ(dynamic_cast<OwnPage*>(pPage.get()) != nullptr, c.bOwnPage);
        EXPECT_EQ(dynamic_cast<KzoItemPropertyPage*>(pPage.get()) != nullptr, c.bGenerated);
        if (pPage != nullptr) {
            EXPECT_EQ(Title(*pPage), c.pTitle);
        }
        EXPECT_EQ(m_asked, c.nAskedFor == -1 ? std::vector<int>{} : std::vector<int>{c.nAskedFor});
    }
}

TEST_F(ItemPageChoice, ARowWhoseCreatorIsNotRegisteredGivesNoPage)
{
    // The descriptor shows the parameter in both places, yet a missing creator is not made up for
    // by a generated page.
    CKzoItemObject& object = Object(kDashboardBit | kPublicBit);
    // The program's other tests may have registered the application's pages.
    KzoItemPropertyPage::RegisterPageCreator(kItemBias, {});
    EXPECT_EQ(KzoItemPropertyPage::GetDashBoardPage(&object, kItemBias, kDashboard), nullptr);
    Register(kItemBias);
    EXPECT_NE(KzoItemPropertyPage::GetDashBoardPage(&object, kItemBias, kDashboard), nullptr);
    KzoItemPropertyPage::RegisterPageCreator(kItemBias, {});
    EXPECT_EQ(KzoItemPropertyPage::GetDashBoardPage(&object, kItemBias, kDashboard), nullptr);
}

}  // namespace
}  // namespace App
