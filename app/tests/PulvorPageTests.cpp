// The switch board's positioner pages as a user works them with the real item of the delivered
// palette: the stored selection fixed on opening, the procedure list, the ± clicks' writes and
// counters, and the approach procedure run through the real workspaces and execution manager
// over the fake layer, its end re-enabling the buttons as the notifier's thread tells it.
#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "app/ItemPageKinds.h"
#include "app/KzoInstrumentItemObjects.h"
#include "app/KzoItemPropertyPage.h"
#include "app/KzoModelDiagram.h"
#include "app/KzoPageForm.h"
#include "app/LumoRootNode.h"
#include "app/LWorkspaces.h"
#include "app/PulvorPages.h"
#include "app/UINotify.h"
#include "app/UiDispatcher.h"
#include "app/UiHandOff.h"
#include "app/tests/AppTestSupport.h"
#include "app/tests/WorkspacesExecutionFixture.h"
#include "app/tests/support/InstrumentTestSupport.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/ItemParams.h"
#include "kzo/model/ItemProfile.h"
#include "kzo/model/KzoInterface.h"
#include "orvane/tests/support/TestShots.h"
#include "platform/Guid.h"
#include "yod/ExecutionManager.h"

namespace workspaces_execution_test {
namespace {

using namespace KzoParams::KyvPulvor;
using app_test::RunEventsUntil;

// Another page of the same item: the ids it heard, in order.
class CRecordingPage : public KzoItemPropertyPageBase {
public:
    // An id is recorded only if the base class returns non-zero for it. On 0 the override returns
    // 0 as well and the list stays as it was.
    int OnItemPropertyChanged(intptr_t nIdentifier, const CKzoParam& param, const SSenderInfo& sender) override
    {
        if (KzoItemPropertyPageBase::OnItemPropertyChanged(nIdentifier, param, sender) == 0)
            return 0;
        heard.push_back(static_cast<int32_t>(nIdentifier));
        return 1;
    }
    std::vector<int32_t> heard;
};

// Holds one pulvor item object per test and builds its pages only on demand. The palette is read
// once for the suite and shared by the tests. What opening a page does to the stored selection
// depends on what is stored by then, so a test calls Select before its first Page() or
// Positioner().
class PulvorPage : public WorkspacesExecutionTest {
protected:
    static void SetUpTestSuite() { ms_pProfile = app_test::ReadPalette(app_test::DeliveredPalettePath()); }
    static void TearDownTestSuite() { ms_pProfile.reset(); }

    void SetUp() override
    {
        ASSERT_TRUE(ms_pProfile);
        WorkspacesExecutionTest::SetUp();
        // The dispatcher and the notifier are in place before the item object and any page exist.
        // TearDown removes them in the reverse order, once the pages are gone.
        SetUiHandOffDispatcher(&m_dispatcher);
        CUINotify::SetInstance(&m_notify);
        m_pObject = CTRefPtr<CKzoPulvorItemObject>(new CKzoPulvorItemObject);
        ASSERT_TRUE(m_pObject->CreateItem(9, ms_pProfile->GetItemInfoFromType(kItemKyvPulvor)));
        // The general procedure stands between the two approach ones on purpose. A position in the
        // whole list then differs from a position among the approach procedures, so a mix-up of
        // the two shows: the second entry overall is m_pGeneral, the second approach procedure is
        // m_pApproach2.
        m_pApproach1 = &Procedure(L"Approach Fast", true, L"Approach");
        m_pGeneral = &Procedure(L"Other", true, L"General");
        m_pApproach2 = &Procedure(L"Approach Slow", true, L"Approach");
        m_form.procedureSpaces = {m_pApproach1, m_pGeneral, m_pApproach2};
    }
    void TearDown() override
    {
        // The pages go first, while the object they are attached to still exists; only then does
        // the object give up its item.
        m_pPage.reset();
        m_pOther.reset();
        // The test framework runs TearDown even when an assertion in SetUp failed, and then the
        // object may not have been created.
        if (m_pObject)
            m_pObject->SetItem(nullptr);
        WorkspacesExecutionTest::TearDown();
        // The notifier is a member of this fixture, so the global pointer has to be cleared before
        // the fixture is destroyed.
        CUINotify::SetInstance(nullptr);
        SetUiHandOffDispatcher(nullptr);
    }

    CKzoItem& Item() { return *m_pObject->GetItem(); }
    // The "?" marks a property without a value, which a comparison then tells apart from any GUID
    // text.
    std::wstring Selection() { return Item().GetPropertyValue<std::wstring>(kApproachProcedure).value_or(L"?"); }
    // Writes under a sender that is none of the pages, so that they meet the change as somebody
    // else's. A failed assertion here leaves only this helper; the calling test goes on.
    void Select(const std::wstring& strValue)
    {
        ASSERT_TRUE(Item().SetTextPropertyValue(kApproachProcedure, strValue, &m_elsewhere, true));
    }
    // The first call creates, attaches and shows the settings page, and later calls return the
    // same one. To see the page open again, reset m_pPage before calling.
    KzoPulvorPropertyPage& Page()
    {
        if (!m_pPage) {
            m_pPage = std::make_unique<KzoPulvorSettingsPage>(KzoItemPropertyPageBase::kDashboardLocation);
            m_pPage->CreatePropetyPage(m_pObject.Get());
            m_pPage->show();
            EXPECT_TRUE(QTest::qWaitForWindowExposed(m_pPage.get()));
        }
        return *m_pPage->GetPropertyPage();
    }
    // Clicks the open button on every call, so a second call also reopens a form that was closed
    // in between. Creates the settings page first if there is none yet.
    KzoXYZMotorPage& Positioner()
    {
        QTest::mouseClick(Page().GetOpenButton(), Qt::LeftButton);
        EXPECT_TRUE(QTest::qWaitForWindowExposed(Page().GetPositionerForm()));
        return *Page().GetPositionerPage();
    }
    // A procedure stops, as the notifier's delivery thread tells it.
    void ProcedureStopped()
    {
        // The join only ensures that NotifyListeners has returned. Its effect on the page comes
        // through the event loop of the test's thread, so callers follow up with RunEventsUntil.
        std::thread([this] { m_notify.NotifyListeners(CUINotify::kProcedureStopped); }).join();
    }
    static std::wstring GuidText(const CKzoModelDiagram& diagram) { return platform::GuidToString(diagram.GetGUID()); }
    static std::wstring NullGuid() { return platform::GuidToString(GUID{}); }

    static inline std::unique_ptr<CItemProfile> ms_pProfile;
    CUINotify m_notify{m_dispatcher, nullptr};
    CTRefPtr<CKzoPulvorItemObject> m_pObject;
    CKzoModelDiagram* m_pApproach1 = nullptr;
    CKzoModelDiagram* m_pGeneral = nullptr;
    CKzoModelDiagram* m_pApproach2 = nullptr;
    std::unique_ptr<KzoPulvorSettingsPage> m_pPage;
    std::unique_ptr<CRecordingPage> m_pOther;
    // Only the address matters: it gives m_elsewhere an identity of its own.
    int m_nElsewhere = 0;
    SSenderInfo m_elsewhere = SSenderInfo::FromPointer(&m_nElsewhere);
};

TEST_F(PulvorPage, ThePageChoiceGivesTheSettingsPageAsTheObjectsPage)
{
    // The page kinds are registered before GetDashBoardPage is asked to choose a page for the item
    // kind.
    RegisterItemPageKinds();
    std::unique_ptr<KzoItemPropertyPageBase> pPage = KzoItemPropertyPage::GetDashBoardPage(
        m_pObject.Get(), kItemKyvPulvor, KzoItemPropertyPageBase::kDashboardLocation);
    auto* pSettings = dynamic_cast<KzoPulvorSettingsPage*>(pPage.get());
    ASSERT_NE(pSettings, nullptr);
    // The cast to the interface matters, because the interface part of the page may lie at another
    // address than the page itself.
    EXPECT_EQ(m_pObject->GetPulvorPage(), static_cast<IKzoPulvorPage*>(pSettings));
    pPage.reset();
    // The object keeps a plain pointer to its page, so destroying the page has to clear it;
    // otherwise the object would go on pointing at freed memory.
    EXPECT_EQ(m_pObject->GetPulvorPage(), nullptr);
}

TEST_F(PulvorPage, AStoredIndexBecomesTheGuidOfThatApproachProcedureWhenThePageOpens)
{
    // If both GUIDs were equal, a page that picked the wrong procedure would still pass the cases
    // below.
    ASSERT_NE(m_pApproach1->GetGUID(), m_pApproach2->GetGUID());
    struct SCase {
        std::wstring strStored;
        std::wstring strExpected;
    };
    // A stored number counts from 1 among the approach procedures alone, so with two of them just
    // 1 and 2 have a match. Whatever has none becomes the null GUID.
    const SCase cases[] = {
        {L"2", GuidText(*m_pApproach2)},   // the second "Approach" procedure, the general one skipped
        {L"1", GuidText(*m_pApproach1)},
        {L"3", NullGuid()},                // there is no third
        {L"0", NullGuid()},
        {L"Fast", NullGuid()},             // no number
        {GuidText(*m_pApproach2), GuidText(*m_pApproach2)},   // a GUID stays
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(std::string(c.strStored.begin(), c.strStored.end()));
        Select(c.strStored);
        // The old page is dropped after the new value is stored, so that Page() builds a fresh one
        // and the conversion on opening runs for this case. Without the reset the page of the
        // previous case would be returned.
        m_pPage.reset();
        Page();
        EXPECT_EQ(Selection(), c.strExpected);
    }
}

TEST_F(PulvorPage, TheConfigurationListsTheApproachProceduresAndFollowsChoicesAndRemovals)
{
    Select(GuidText(*m_pApproach2));
    KzoPulvorPropertyPage& page = Page();
    QTest::mouseClick(page.GetConfigButton(), Qt::LeftButton);
    CKzoPageForm* pForm = page.GetConfigureForm();
    ASSERT_NE(pForm, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(pForm));
    EXPECT_EQ(pForm->windowTitle(), QStringLiteral("Pulvor Config Settings"));
    KzoPulvorConfigurePage& configure = *page.GetConfigurePage();
    QComboBox& combo = *configure.GetProcedureCombo();
    ASSERT_EQ(combo.count(), 2);
    EXPECT_EQ(combo.itemText(0), QStringLiteral("Approach Fast"));
    EXPECT_EQ(combo.itemText(1), QStringLiteral("Approach Slow"));
    // Approach Slow has index 2 among all procedures but row 1 here, since the general one is not
    // listed.
    EXPECT_EQ(combo.currentIndex(), 1);
    SaveTestShot(*pForm, "pulvor_configure");

    // Choosing writes the GUID.
    combo.setFocus();
    // A key press takes the path of a real choice: from row 1 up to row 0, which is Approach Fast.
    QTest::keyClick(&combo, Qt::Key_Up);
    EXPECT_EQ(Selection(), GuidText(*m_pApproach1));

    // A rename changes nothing; the removal of the selected one leaves no selection.
    m_pPage->UpdateProcedure(m_pApproach1, 0, 2);
    EXPECT_EQ(combo.count(), 2);
    m_pPage->UpdateProcedure(m_pApproach1, 0, 1);
    EXPECT_EQ(combo.count(), 1);
    // Approach Slow is still listed, but it must not slide into the place of the removed choice.
    // Qt's index -1 means that no row is current.
    EXPECT_EQ(combo.currentIndex(), -1);
    EXPECT_EQ(Selection(), NullGuid());

    // "OK" hides the form.
    QTest::mouseClick(configure.GetOKButton(), Qt::LeftButton);
    EXPECT_FALSE(pForm->isVisible());
}

TEST_F(PulvorPage, RemovingTheSelectedProcedureWithoutTheFormOpenWritesTheNullGuid)
{
    // The page is open but its configuration form is not, so the null GUID has to come from the
    // page's handling of the root event and not from the procedure combo.
    Select(GuidText(*m_pApproach1));
    Page();
    // As the main form tells its procedure bookkeeping.
    SProcedureSpaceChange other{m_pApproach2, 2, SProcedureSpaceChange::kClosedOrRemoved};
    // The removal of a procedure that is not selected comes first, to show that the page compares
    // the procedure and does not clear the selection on every removal. The numbers 2 and 0 are the
    // places in the full procedure list.
    CLumoRootNode::Send(NLumoRootEvent::ProcedureSpaceChanged, &other);
    EXPECT_EQ(Selection(), GuidText(*m_pApproach1));
    SProcedureSpaceChange selected{m_pApproach1, 0, SProcedureSpaceChange::kClosedOrRemoved};
    CLumoRootNode::Send(NLumoRootEvent::ProcedureSpaceChanged, &selected);
    EXPECT_EQ(Selection(), NullGuid());
}

TEST_F(PulvorPage, AClickWithoutAValidProcedureOnlyWarns)
{
    Select(L"");
    KzoXYZMotorPage& positioner = Positioner();
    EXPECT_EQ(Page().GetPositionerForm()->windowTitle(), QStringLiteral("Kyv Pulvor Control"));
    EXPECT_FALSE(positioner.GetPlusButton(KzoXYZMotorPage::kAxisZ)->isVisible());
    // A plus click writes direction 1 and a minus click 0. The value 7 is neither, so finding it
    // unchanged proves that the refused click wrote nothing.
    ASSERT_TRUE(Item().SetIntPropertyValue(kDirection, 7, &m_elsewhere, true));
    QTest::mouseClick(positioner.GetPlusButton(KzoXYZMotorPage::kAxisX), Qt::LeftButton);
    // Stops the test here if no dialog came, since the next lines index the first call.
    ASSERT_EQ(m_dialogs.Calls().size(), 1u);
    EXPECT_EQ(m_dialogs.Calls()[0].text, L"Please select a procedure");
    EXPECT_EQ(m_dialogs.Calls()[0].caption, L"Lumo");
    EXPECT_EQ(Item().GetPropertyValue<int32_t>(kDirection), 7);
    EXPECT_EQ(positioner.GetCounter(KzoXYZMotorPage::kAxisX), 0);
}

TEST_F(PulvorPage, PlusAndMinusWriteDirectionBeforeAxisAndCountTheSteps)
{
    Select(GuidText(*m_pApproach1));
    // The two step counts differ, so a click that used the count of the other direction would show
    // in the counters.
    ASSERT_TRUE(Item().SetIntPropertyValue(kApproachStepCount, 40, &m_elsewhere, true));
    ASSERT_TRUE(Item().SetIntPropertyValue(kRetractStepCount, 15, &m_elsewhere, true));
    ASSERT_TRUE(Item().SetIntPropertyValue(kDirection, 0, &m_elsewhere, true));
    KzoXYZMotorPage& positioner = Positioner();
    // The recorder is attached after the preparing writes and the opening of the form, so that it
    // hears the ids of the click alone.
    m_pOther = std::make_unique<CRecordingPage>();
    m_pOther->SetPagePtr(m_pObject.Get());

    QTest::mouseClick(positioner.GetPlusButton(KzoXYZMotorPage::kAxisY), Qt::LeftButton);
    ASSERT_TRUE(RunEventsUntil([&] { return m_pOther->heard.size() >= 2; }));
    // The order is part of the contract: the direction is already set when a listener hears of the
    // axis.
    EXPECT_EQ(m_pOther->heard, (std::vector<int32_t>{kDirection, kMotorSelection}));
    EXPECT_EQ(Item().GetPropertyValue<int32_t>(kDirection), 1);
    EXPECT_EQ(Item().GetPropertyValue<int32_t>(kMotorSelection), 2);
    // A plus click adds the approach step count: 0 + 40 = 40. The motor selection counts axes from
    // 1, so Y is 2 and X is 1.
    EXPECT_EQ(positioner.GetCounter(KzoXYZMotorPage::kAxisY), 40);
    EXPECT_EQ(positioner.GetCounterLabel(KzoXYZMotorPage::kAxisY)->text(), QStringLiteral("40"));

    QTest::mouseClick(positioner.GetMinusButton(KzoXYZMotorPage::kAxisX), Qt::LeftButton);
    EXPECT_EQ(Item().GetPropertyValue<int32_t>(kDirection), 0);
    EXPECT_EQ(Item().GetPropertyValue<int32_t>(kMotorSelection), 1);
    // A minus click subtracts the retract step count: 0 - 15 = -15. Each axis has its own counter,
    // so the 40 of Y plays no part.
    EXPECT_EQ(positioner.GetCounter(KzoXYZMotorPage::kAxisX), -15);
    SaveTestShot(*Page().GetPositionerForm(), "pulvor_positioner");

    // The counters stop at the 32-bit limits; "Reset" clears one.
    positioner.SetCounter(KzoXYZMotorPage::kAxisY, std::numeric_limits<int32_t>::max() - 10);
    // Adding 40 to the maximum less 10 would pass the limit by 30, so the counter stays at the
    // maximum instead of wrapping to a negative number.
    QTest::mouseClick(positioner.GetPlusButton(KzoXYZMotorPage::kAxisY), Qt::LeftButton);
    EXPECT_EQ(positioner.GetCounter(KzoXYZMotorPage::kAxisY), std::numeric_limits<int32_t>::max());
    positioner.SetCounter(KzoXYZMotorPage::kAxisX, std::numeric_limits<int32_t>::min() + 3);
    // Likewise, the minimum plus 3 less 15 would fall 12 below the limit.
    QTest::mouseClick(positioner.GetMinusButton(KzoXYZMotorPage::kAxisX), Qt::LeftButton);
    EXPECT_EQ(positioner.GetCounter(KzoXYZMotorPage::kAxisX), std::numeric_limits<int32_t>::min());
    QTest::mouseClick(positioner.GetResetButton(KzoXYZMotorPage::kAxisX), Qt::LeftButton);
    EXPECT_EQ(positioner.GetCounterLabel(KzoXYZMotorPage::kAxisX)->text(), QStringLiteral("0"));
    // Without hardware nothing runs and the buttons stay enabled.
    EXPECT_TRUE(positioner.GetPlusButton(KzoXYZMotorPage::kAxisX)->isEnabled());
}

TEST_F(PulvorPage, TheApproachProcedureRunsAsTheMotorPagesAndItsEndEnablesTheButtons)
{
    // Needed for the click to start a run; with no hardware connected the buttons would not be
    // disabled.
    ConnectHardware();
    Select(GuidText(*m_pApproach2));
    KzoXYZMotorPage& positioner = Positioner();
    QTest::mouseClick(positioner.GetPlusButton(KzoXYZMotorPage::kAxisX), Qt::LeftButton);
    // Checked before any events run: the click itself disables the buttons of all axes, not just
    // those of the axis clicked.
    EXPECT_TRUE(positioner.IsBtnsDisabled());
    EXPECT_FALSE(positioner.GetPlusButton(KzoXYZMotorPage::kAxisX)->isEnabled());
    EXPECT_FALSE(positioner.GetMinusButton(KzoXYZMotorPage::kAxisY)->isEnabled());
    // The run starts while events are processed. The execution object is compared as a bare
    // address, so it has to be the positioner page itself and not the settings page around it.
    ASSERT_TRUE(RunEventsUntil([&] {
        return m_pWorkspaces->GetExecutionKind() == CLWorkspaces::kKindApproach &&
               m_pWorkspaces->GetExecutionObject() == static_cast<void*>(&positioner);
    }));
    EXPECT_EQ(m_pWorkspaces->GetLastRunProcType(), L"Approach");

    // A procedure stops while the form shows: the buttons come back at once.
    ProcedureStopped();
    ASSERT_TRUE(RunEventsUntil([&] { return positioner.GetPlusButton(KzoXYZMotorPage::kAxisX)->isEnabled(); }));
    EXPECT_FALSE(positioner.IsBtnsDisabled());

    // Hidden, they come back when the form opens next.
    ASSERT_TRUE(RunEventsUntil([&] { return !m_pWorkspaces->IsExecuteThreadRunning(); }));
    QTest::mouseClick(positioner.GetMinusButton(KzoXYZMotorPage::kAxisX), Qt::LeftButton);
    // The buttons must be disabled at this point, or the checks after reopening would prove
    // nothing.
    ASSERT_FALSE(positioner.GetMinusButton(KzoXYZMotorPage::kAxisX)->isEnabled());
    QTest::mouseClick(positioner.GetCloseButton(), Qt::LeftButton);
    EXPECT_FALSE(Page().GetPositionerForm()->isVisible());
    ProcedureStopped();
    // With the form hidden, the stop only sets a flag; the buttons stay disabled until the form is
    // shown again.
    ASSERT_TRUE(RunEventsUntil([&] { return Page().IsEnableOnActivate(); }));
    EXPECT_FALSE(positioner.GetMinusButton(KzoXYZMotorPage::kAxisX)->isEnabled());
    Positioner();
    EXPECT_TRUE(positioner.GetMinusButton(KzoXYZMotorPage::kAxisX)->isEnabled());
    // Opening the form uses up the flag, so a later opening does not enable the buttons during a
    // new run.
    EXPECT_FALSE(Page().IsEnableOnActivate());
    // Lets the second run end by itself before the execution is stopped and the fixture taken
    // down.
    ASSERT_TRUE(RunEventsUntil([&] { return !m_pWorkspaces->IsExecuteThreadRunning(); }));
    m_pWorkspaces->StopProcedureExecution(TRUE);
}

}  // namespace
}  // namespace workspaces_execution_test
