// An activate item's pages as a user works them: choosing the hardware item, activating its
// properties from the menu and typing values, the dashboard tile's title as the workbench changes,
// and the tip-control properties that follow their lead.
#include <list>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

#include "app/ActivateItemChildPage.h"
#include "app/ActivateItemPublicPropPage.h"
#include "app/CompositeEditControl.h"
#include "app/KzoExciteItemObject.h"
#include "app/KzoItemPropertyPage.h"
#include "app/KzoParamControls.h"
#include "app/MainFormCallbacks.h"
#include "app/PropertyHolder.h"
#include "app/UiDispatcher.h"
#include "app/UiHandOff.h"
#include "app/tests/support/PageInput.h"
#include "app/tests/support/RecordingMainForm.h"
#include "kzo/blocks/HWItem.h"
#include "kzo/items/Excite.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/tests/support/DescriptorBuilder.h"
#include "kzo/tests/support/TestKinds.h"
#include "orvane/tests/support/TestShots.h"
#include "ovik/TXmlReader.h"

namespace App {
namespace activate_page_test {

// Places handed to the page constructor: kOnTile makes the page as it stands on a dashboard tile,
// kPublic as a page of its own with the hardware choice visible.
constexpr int kOnTile = KzoItemPropertyPageBase::kDashboardLocation;
constexpr int kPublic = 1;
// A bit mask for the descriptors' Location: bit 1 has the value of kPublic, bit 8 is the second
// place. A parameter marked with both, such as Output, is found by the pages made with either
// constant.
constexpr uint8_t kBothPlaces = 1 | 8;

// Answers true so that the item qualifies for the page's choice list. m_plain, a bare CKzoItem on
// the same workbench, is the counterexample that has to stay out of it.
class ActivatableHW : public CHWItem {
public:
    bool IsActivatableHWItem() override { return true; }
};

// Workbench shared by the tests: two activatable hardware items, one plain item between them and
// an activate item named Excite. The item objects own their items, so m_pDac and m_pZpi are only
// borrowed pointers, valid until TearDown empties m_hardware's objects. Changes made in the model
// reach a page through queued work, which is why the tests call Drain before looking at the
// result.
class ActivatePage : public testing::Test {
protected:
    void SetUp() override
    {
        // The dispatcher and the form are installed before an item or object exists, so whatever
        // those hand over or look up already finds them. Both are members of the fixture and are
        // taken out again in TearDown.
        SetUiHandOffDispatcher(&m_dispatcher);
        SetMainFormCallbacks(&m_form);
        auto dac = DescriptorBuilder(kItemDAC1, L"DAC")
                       .Param(100, L"Output", KYV_R8, 1, 1.0)
                       .Range(-10.0, 10.0)
                       .Unit(L"V")
                       .Location(kBothPlaces)
                       .Param(101, L"Slew", KYV_R8, 1, 0.5)
                       .Location(kBothPlaces)
                       .Build();
        // Not for activate items: no control.
        dac->GetParamInfoMap().at(101)->m_bActivate = 0;
        // Ids 113 and 120 are not free to change: they are the lead and linked pair that
        // LinkedProperty gives for kItemZPIController. Mode starts at 0, a value that does not
        // switch Tip Control on.
        auto zpi = DescriptorBuilder(kItemZPIController, L"ZPI")
                       .Param(113, L"Mode", KYV_I4, 1, int32_t{0})
                       .Range(0, 10)
                       .Location(kBothPlaces)
                       .Param(120, L"Tip Control", KYV_R8, 1, 0.0)
                       .Location(kBothPlaces)
                       .Build();
        m_pDac = Hardware(12, dac, L"DAC 1");
        m_pZpi = Hardware(14, zpi, L"ZPI");
        // The item gets a raw descriptor pointer, so the reference stays in m_infos for as long as
        // the item lives.
        m_infos.push_back(DescriptorBuilder(kTestKindB, L"Block").Build());
        m_plain.Create(13, m_infos.back().get());
        // The order here is the order expected in the choice list: DAC 1, then ZPI, with the plain
        // item skipped.
        m_form.wbItems = {m_pDac, &m_plain, m_pZpi};

        m_excite = DescriptorBuilder(kItemActivate, L"Activate").Build();
        m_object = CTRefPtr<CKzoExciteItemObject>(new CKzoExciteItemObject);
        // A fatal failure here makes the framework skip the test body but still run TearDown,
        // which can use m_object because it was assigned one line earlier.
        ASSERT_TRUE(m_object->CreateItem(30, m_excite.get()));
        GetExcite().SetName(L"Excite");
    }
    void TearDown() override
    {
        // Queued work runs first, while the items it may refer to still exist; only then are the
        // workbench list and the items taken away.
        Drain();
        m_form.wbItems.clear();
        m_object->SetItem(nullptr);
        for (const CTRefPtr<CKzoItemObject>& object : m_hardware)
            object->SetItem(nullptr);
        // The callbacks and the dispatcher go last, in the reverse of SetUp, so they are still in
        // place while the items are released.
        SetMainFormCallbacks(nullptr);
        SetUiHandOffDispatcher(nullptr);
    }

    // Builds a named hardware item, gives it to a new item object and returns a borrowed pointer.
    // The checks inside are EXPECT, since ASSERT cannot be used in a function that returns a
    // value.
    CHWItem* Hardware(int32_t nID, const CClassRefPtr<CKzoItemInfo>& info, const wchar_t* pszName)
    {
        m_infos.push_back(info);
        auto pItem = std::make_unique<ActivatableHW>();
        EXPECT_TRUE(pItem->Create(nID, info.get()));
        pItem->SetName(pszName);
        // Taken before the move below, after which pItem is null.
        CHWItem* pRaw = pItem.get();
        CTRefPtr<CKzoItemObject> object(new CKzoItemObject);
        object->SetItem(std::move(pItem));
        m_hardware.push_back(object);
        return pRaw;
    }
    // Finds the wrapper that the workbench callbacks expect for a given item. It returns a
    // reference, so a missing item has to end in an exception, which the framework reports as a
    // failed test.
    CKzoItemObject& ObjectOf(CHWItem* pItem)
    {
        for (const CTRefPtr<CKzoItemObject>& object : m_hardware) {
            if (object->GetItem() == pItem)
                return *object;
        }
        throw std::logic_error("no such hardware object");
    }
    // Usable only between CreateItem in SetUp and SetItem(nullptr) in TearDown, as the cast result
    // is dereferenced directly.
    CExcite& GetExcite() { return *dynamic_cast<CExcite*>(m_object->GetItem()); }
    // Several passes give work that a handler posts while running a turn of its own before the
    // test goes on.
    static void Drain()
    {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }
    // DisplayRole reads the visible texts. For another role itemData is called without one and so
    // reads Qt::UserRole, where the list keeps its tags.
    static std::vector<QString> Entries(const QComboBox& combo, int nRole)
    {
        std::vector<QString> entries;
        for (int i = 0; i < combo.count(); ++i)
            entries.push_back(nRole == Qt::DisplayRole ? combo.itemText(i) : combo.itemData(i).toString());
        return entries;
    }
    // Rebuilds the menu on each call, so the entry reflects the present state; the tests therefore
    // ask again before each trigger or check mark. Returns null when no entry has the text.
    static QAction* MenuEntry(ActivateItemChildPage& page, const QString& text)
    {
        page.CreatePopupMenu();
        for (QAction* pAction : page.GetPopupMenu()->actions()) {
            if (pAction->text() == text)
                return pAction;
        }
        return nullptr;
    }
    // Null when the property has no control or when its control is of another kind.
    static CompositeEditControl* Edit(ActivateItemChildPage& page, const std::wstring& strName)
    {
        return dynamic_cast<CompositeEditControl*>(page.GetPropertyControl(strName));
    }
    // Asks isHidden rather than isVisible, so the answer is about the holder's own state and does
    // not depend on whether the windows around it are on screen. A property without a holder
    // counts as not shown.
    static bool Shown(ActivateItemChildPage& page, const std::wstring& strName)
    {
        QWidget* pHolder = page.GetControl(strName);
        return pHolder != nullptr && !pHolder->isHidden();
    }
    // The fallback of -1000 lies far outside Output's range of -10 to 10, so a property that is
    // not activated cannot pass for a typed value.
    double ActivatedValue(int32_t nID)
    {
        CKzoParam param;
        return GetExcite().GetActivatedProperty(nID, param) ? param.m_vtValue.GetValue<double>() : -1000.0;
    }
    bool Activated(int32_t nID)
    {
        CKzoParam param;
        return GetExcite().GetActivatedProperty(nID, param);
    }

    // Members are destroyed in reverse order, so the dispatcher, the form and the descriptors
    // outlive the items and objects declared after them.
    CUiDispatcher m_dispatcher;
    RecordingMainForm m_form;
    std::vector<CClassRefPtr<CKzoItemInfo>> m_infos;
    std::vector<CTRefPtr<CKzoItemObject>> m_hardware;
    CHWItem* m_pDac = nullptr;
    CHWItem* m_pZpi = nullptr;
    CKzoItem m_plain;
    CClassRefPtr<CKzoItemInfo> m_excite;
    CTRefPtr<CKzoExciteItemObject> m_object;
};

TEST_F(ActivatePage, TheChoiceListsActivatableItemsByTagAndTheChosenItemsPropertiesAreActivatedAndTyped)
{
    ActivateItemPublicPropPage page(kPublic);
    page.CreatePropetyPage(m_object.Get());
    QComboBox* pList = page.GetHWItemList();
    EXPECT_EQ(Entries(*pList, Qt::DisplayRole), (std::vector<QString>{"DAC 1", "ZPI"}));
    EXPECT_EQ(Entries(*pList, Qt::UserRole), (std::vector<QString>{"12_8221", "14_8389"}));
    // The activate item has no hardware item yet, so nothing may be preselected.
    EXPECT_EQ(pList->currentIndex(), -1);
    // isVisibleTo works before the page is shown: it tells whether the list would appear once its
    // page does.
    EXPECT_TRUE(pList->isVisibleTo(&page));

    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    pList->setFocus();
    // With no entry selected, one Down key lands on index 0. The choice is written to the model at
    // once, so no Drain is needed before the checks.
    QTest::keyClick(pList, Qt::Key_Down);
    ASSERT_EQ(pList->currentIndex(), 0);
    EXPECT_EQ(GetExcite().GetHWItem(), m_pDac);
    EXPECT_EQ(page.GetTile()->title(), "DAC 1");
    ActivateItemChildPage* pChild = page.GetChildPage();
    ASSERT_NE(pChild, nullptr);
    EXPECT_EQ(pChild->windowTitle(), "Public");
    // Only what an activate item may set, and nothing shown before it is activated.
    EXPECT_NE(pChild->GetControl(L"Output"), nullptr);
    // Slew has its m_bActivate cleared in SetUp, so the child page makes no control for it at all,
    // whereas Output has one that is merely hidden.
    EXPECT_EQ(pChild->GetControl(L"Slew"), nullptr);
    EXPECT_FALSE(Shown(*pChild, L"Output"));
    EXPECT_EQ(page.height(), page.GetTile()->height() + ActivateItemPublicPropPage::kChoiceHeight);

    // Triggering the action runs its handler without the menu being opened on screen.
    QAction* pEntry = MenuEntry(*pChild, "Output");
    ASSERT_NE(pEntry, nullptr);
    pEntry->trigger();
    Drain();
    EXPECT_TRUE(Activated(100));
    EXPECT_TRUE(Shown(*pChild, L"Output"));
    // The tile, and the page, grow with the control shown.
    EXPECT_GE(page.GetTile()->height(), pChild->y() + pChild->height());
    EXPECT_GE(pChild->height(), KzoLayoutPropertyPage::kRowHeight);
    EXPECT_EQ(page.height(), page.GetTile()->height() + ActivateItemPublicPropPage::kChoiceHeight);

    CompositeEditControl* pEdit = Edit(*pChild, L"Output");
    ASSERT_NE(pEdit, nullptr);
    app_test::TypeInto(*pEdit, "2.5");
    Drain();
    // The activate item keeps the value; the hardware item is not touched.
    EXPECT_DOUBLE_EQ(ActivatedValue(100), 2.5);
    // Still the descriptor's starting value, although 2.5 was typed on the page.
    EXPECT_DOUBLE_EQ(app_test::ParamNumber(*m_pDac, 100), 1.0);
    SaveTestShot(page, "activate-page");

    // The same entry works as a toggle: the second trigger deactivates the property and hides its
    // control.
    MenuEntry(*pChild, "Output")->trigger();
    Drain();
    EXPECT_FALSE(Activated(100));
    EXPECT_FALSE(Shown(*pChild, L"Output"));
}

TEST_F(ActivatePage, AHardwareItemChosenInTheModelIsSelectedAndItsPageBuiltWithoutWritingBack)
{
    ActivateItemPublicPropPage page(kPublic);
    page.CreatePropetyPage(m_object.Get());
    int nAdjusted = 0;
    // Counts how often the page asks its container to adapt. The test needs at least one request
    // and does not fix the number.
    page.m_eventAdjustContainerSize = [&](ActivateItemPublicPropPage&) { ++nAdjusted; };
    GetExcite().SetHWItem(m_pZpi);
    Drain();
    EXPECT_EQ(page.GetHWItemList()->currentText(), "ZPI");
    EXPECT_EQ(page.GetTile()->title(), "ZPI");
    ASSERT_NE(page.GetChildPage(), nullptr);
    EXPECT_EQ(page.GetChildPage()->GetHWItem(), m_pZpi);
    EXPECT_NE(page.GetChildPage()->GetControl(L"Mode"), nullptr);
    EXPECT_GE(nAdjusted, 1);
    // Following the model must not set the hardware item back to something else while the list and
    // the child page are rebuilt.
    EXPECT_EQ(GetExcite().GetHWItem(), m_pZpi);

    // An item removed leaves the list and one added joins it; the selection stays.
    m_object->OnHWItemRemovingCallBack(&ObjectOf(m_pDac));
    EXPECT_EQ(Entries(*page.GetHWItemList(), Qt::DisplayRole), (std::vector<QString>{"ZPI"}));
    // The returning item is appended, so the order becomes ZPI, DAC 1. The selection has to follow
    // the entry, not a remembered index.
    m_object->OnHWItemAddedCallBack(&ObjectOf(m_pDac));
    EXPECT_EQ(Entries(*page.GetHWItemList(), Qt::DisplayRole), (std::vector<QString>{"ZPI", "DAC 1"}));
    EXPECT_EQ(page.GetHWItemList()->currentText(), "ZPI");
}

TEST_F(ActivatePage, OnTheDashboardTheTileIsTitledWithTheHardwareItemThroughRenamesAndRemoval)
{
    // Set before the page exists, so the page has to take the hardware item up when it is built.
    GetExcite().SetHWItem(m_pDac);
    Drain();
    // The Id 30 is the one Excite was created with. Visible="true" for Output is what later shows
    // the control without a menu trigger.
    std::wstring layout = L"<ExciteItemLayout Id=\"30\"><Properties Id=\"30\">"
                          L"<Property Name=\"Output\" Index=\"0\" Visible=\"true\" Style=\"-1\" SubStyle=\"-1\"/>"
                          L"</Properties></ExciteItemLayout>";
    CTXmlReader reader;
    ASSERT_TRUE(reader.Open(layout.data()) && reader.SetFirstChild());
    m_object->ReadExciteItemLayout(reader);
    ASSERT_NE(m_object->GetChildLayout(), nullptr);
    QWidget tile;
    tile.resize(400, 300);
    // The tile is the parent and deletes the page with itself at the end of the test body, before
    // TearDown releases the items.
    auto* pPage = new ActivateItemPublicPropPage(kOnTile, &tile);
    pPage->CreatePropetyPage(m_object.Get());
    tile.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tile));
    // The page writes its title to the parent: the activate item's name, then the hardware item's
    // name in brackets.
    EXPECT_EQ(tile.windowTitle(), "Excite (DAC 1)");
    EXPECT_FALSE(pPage->GetHWItemList()->isVisible());
    EXPECT_FALSE(pPage->GetHWItemLabel()->isVisible());
    // The parent already carries the title, so the group box has none, and with the choice hidden
    // it starts at the top left corner.
    EXPECT_TRUE(pPage->GetTile()->title().isEmpty());
    EXPECT_EQ(pPage->GetTile()->pos(), QPoint(0, 0));
    // The layout read is the dashboard page's when it is first built, and only then.
    ASSERT_NE(pPage->GetChildPage(), nullptr);
    EXPECT_TRUE(pPage->GetChildPage()->IsSetLayout());
    EXPECT_TRUE(Shown(*pPage->GetChildPage(), L"Output"));

    m_pDac->SetName(L"DAC 2");
    // The test makes this call itself after changing the name. Title and list are checked without
    // a Drain, so the page must react within the callback.
    m_object->OnHWItemNameChangeCallBack(&ObjectOf(m_pDac), L"DAC 2");
    EXPECT_EQ(tile.windowTitle(), "Excite (DAC 2)");
    EXPECT_EQ(Entries(*pPage->GetHWItemList(), Qt::DisplayRole), (std::vector<QString>{"DAC 2", "ZPI"}));

    // Another item's rename leaves the title alone.
    m_object->OnHWItemNameChangeCallBack(&ObjectOf(m_pZpi), L"Feedback");
    EXPECT_EQ(tile.windowTitle(), "Excite (DAC 2)");

    m_object->OnHWItemRemovingCallBack(&ObjectOf(m_pDac));
    EXPECT_EQ(tile.windowTitle(), "Excite");
    // Removing the chosen item also clears the activate item's link to it. The object in
    // m_hardware still owns the item, so m_pDac stays valid.
    EXPECT_EQ(GetExcite().GetHWItem(), nullptr);
    Drain();
    EXPECT_EQ(tile.windowTitle(), "Excite");
    ASSERT_NE(pPage->GetChildPage(), nullptr);
    EXPECT_EQ(pPage->GetChildPage()->GetHWItem(), nullptr);
    // The child page that follows has no hardware item and does not receive the stored layout
    // again.
    EXPECT_FALSE(pPage->GetChildPage()->IsSetLayout());
    EXPECT_EQ(pPage->GetHWItemList()->currentIndex(), -1);
}

TEST_F(ActivatePage, TheLinkedTipControlPropertyFollowsTheStoredModeAndTheMenu)
{
    struct SCase {
        EKzoItemType eType;
        int32_t nLead;
        int32_t nLinked;
    };
    // For each kind, the lead property and the one it switches. The static functions are checked
    // without a page, the ZPI pair afterwards through the controls.
    for (const SCase& c : {SCase{kItemKelvinPIController, 114, 118}, SCase{kItemZPIController, 113, 120},
                           SCase{kItemAuxPIController, 107, 101}}) {
        const auto linked = ActivateItemChildPage::LinkedProperty(c.eType, c.nLead);
        ASSERT_TRUE(linked.has_value()) << c.eType;
        EXPECT_EQ(linked->nLinked, c.nLinked);
        // The link runs one way: the linked property is not itself a lead.
        EXPECT_FALSE(ActivateItemChildPage::LinkedProperty(c.eType, c.nLinked).has_value());
        EXPECT_TRUE(ActivateItemChildPage::SwitchesLinkedOn(c.eType, 5));
        // Mode 5 switches the linked property on for all three kinds, 1 only for the ZPI
        // controller, and 3 for none of them.
        EXPECT_EQ(ActivateItemChildPage::SwitchesLinkedOn(c.eType, 1), c.eType == kItemZPIController);
        EXPECT_FALSE(ActivateItemChildPage::SwitchesLinkedOn(c.eType, 3));
    }
    // 113 is a lead only in combination with the right kind; on a DAC it links to nothing.
    EXPECT_FALSE(ActivateItemChildPage::LinkedProperty(kItemDAC1, 113).has_value());

    GetExcite().SetHWItem(m_pZpi);
    Drain();
    ActivateItemPublicPropPage page(kPublic);
    page.CreatePropetyPage(m_object.Get());
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    // Taken once, since the hardware item does not change for the rest of the test.
    ActivateItemChildPage& child = *page.GetChildPage();
    MenuEntry(child, "Mode")->trigger();
    Drain();
    // The mode stored is 0: activating it leaves the tip control alone.
    EXPECT_TRUE(Activated(113));
    EXPECT_FALSE(Activated(120));

    // Typing 1 moves the ZPI controller into a qualifying mode, so Tip Control is activated, shown
    // and ticked without being touched itself.
    app_test::TypeInto(*Edit(child, L"Mode"), "1");
    Drain();
    EXPECT_TRUE(Activated(120));
    EXPECT_TRUE(Shown(child, L"Tip Control"));
    EXPECT_TRUE(MenuEntry(child, "Tip Control")->isChecked());

    app_test::TypeInto(*Edit(child, L"Mode"), "3");
    Drain();
    EXPECT_FALSE(Activated(120));
    EXPECT_FALSE(Shown(child, L"Tip Control"));

    // From the menu, only while the stored mode qualifies.
    app_test::TypeInto(*Edit(child, L"Mode"), "5");
    Drain();
    EXPECT_TRUE(Activated(120));
    // Deactivating the lead takes the linked property with it, even though the stored mode was the
    // qualifying 5.
    MenuEntry(child, "Mode")->trigger();
    Drain();
    EXPECT_FALSE(Activated(113));
    EXPECT_FALSE(Activated(120));
    EXPECT_FALSE(MenuEntry(child, "Tip Control")->isChecked());
    // Taken again the mode is the hardware item's 0 again, which does not switch the tip control.
    MenuEntry(child, "Mode")->trigger();
    Drain();
    EXPECT_TRUE(Activated(113));
    EXPECT_FALSE(Activated(120));
}

TEST_F(ActivatePage, ThePageChoiceGivesTheActivatePageForBothPlaces)
{
    // Puts the activate page into the page choice, which GetDashBoardPage consults below.
    ActivateItemPublicPropPage::Register();
    for (int nPlace : {kPublic, kOnTile}) {
        std::unique_ptr<KzoItemPropertyPageBase> pPage =
            KzoItemPropertyPage::GetDashBoardPage(m_object.Get(), kItemActivate, nPlace);
        EXPECT_NE(dynamic_cast<ActivateItemPublicPropPage*>(pPage.get()), nullptr) << nPlace;
    }
}

}  // namespace activate_page_test
}  // namespace App
