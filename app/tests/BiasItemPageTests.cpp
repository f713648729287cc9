// The bias item's page as a user works it: the sign rule and its message, the polarity button,
// "Set Bias Range", and the increment and decrement buttons running their procedures through the
// real workspaces over the fake layer.

#include <memory>
#include <string>
#include <vector>

#include <QMenu>
#include <QPushButton>
#include <QTest>

#include "app/CheckDropDownButton.h"
#include "app/BiasRangeDlg.h"
#include "app/CompositeEditControl.h"
#include "app/ItemPageKinds.h"
#include "app/KzoBiasItemPropertyPage.h"
#include "app/KzoItemPropertyPage.h"
#include "app/UiHandOff.h"
#include "app/tests/WorkspacesExecutionFixture.h"
#include "app/tests/support/DeliveredPalette.h"
#include "app/tests/support/PageInput.h"
#include "kzo/model/ILUtility.h"
#include "kzo/model/ItemParams.h"
#include "kzo/model/ItemProfile.h"
#include "orvane/tests/support/TestShots.h"
#include "platform/Guid.h"

namespace workspaces_execution_test {
namespace {

using namespace KzoParams::Bias;

// Each test gets a bias item with a range of -1 to 1 V, a minimum of 0.1 V and a value of 0.5 V,
// and a real page over it. Input goes through the page's widgets, and the results are read back
// from the item.
class BiasItemPageTest : public WorkspacesExecutionTest {
protected:
    // The palette is loaded once for the whole suite; SetUp then checks that this worked before it
    // builds an item from it.
    static void SetUpTestSuite() { app_test::CDeliveredPalette::Load(); }
    static void TearDownTestSuite() { app_test::CDeliveredPalette::Release(); }
    void SetUp() override
    {
        ASSERT_TRUE(app_test::CDeliveredPalette::IsLoaded());
        WorkspacesExecutionTest::SetUp();
        SetUiHandOffDispatcher(&m_dispatcher);
        m_pObject = CTRefPtr<CKzoItemObject>(new CKzoItemObject);
        ASSERT_TRUE(m_pObject->CreateItem(5, app_test::CDeliveredPalette::InfoOf(kItemBias)));
        SetRange(-1.0, 1.0);
        ASSERT_TRUE(Item().SetDoublePropertyValue(kMinimumBias, 0.1, &m_elsewhere, false));
        ASSERT_TRUE(Item().SetDoublePropertyValue(kBias, 0.5, &m_elsewhere, false));
    }
    void TearDown() override
    {
        // The page goes first, as it works on the item and hands work to the dispatcher. The item
        // and then the dispatcher follow, before the base class takes the workspaces down.
        m_pPage.reset();
        // SetUp can stop at its first check, before the object exists, and this still runs.
        if (m_pObject)
            m_pObject->SetItem(nullptr);
        SetUiHandOffDispatcher(nullptr);
        WorkspacesExecutionTest::TearDown();
    }
    CKzoItem& Item() { return *m_pObject->GetItem(); }
    void SetRange(double dMin, double dMax)
    {
        // The parameter is read, changed in its two limits and written back, so its value and
        // other fields stay as they were.
        CKzoParam param;
        ASSERT_TRUE(Item().GetProperty(kBias, param));
        param.m_vtMin = KYVVARIANT(dMin);
        param.m_vtMax = KYVVARIANT(dMax);
        ASSERT_TRUE(Item().SetProperty(kBias, param, &m_elsewhere));
    }
    double Value(int32_t nID) { return app_test::ParamNumber(Item(), nID); }
    std::wstring Text(int32_t nID) { return app_test::ParamText(Item(), nID); }
    KzoBiasItemPropertyPage& Page()
    {
        // The page is built at the first call and then kept. A test can therefore prepare the item
        // beforehand, and what the page does while being built sees that state.
        if (!m_pPage) {
            // The kinds must be registered before a page is asked for by the item's kind.
            RegisterItemPageKinds();
            std::unique_ptr<KzoItemPropertyPageBase> pPage = KzoItemPropertyPage::GetDashBoardPage(
                m_pObject.Get(), kItemBias, KzoItemPropertyPageBase::kDashboardLocation);
            m_pPage.reset(dynamic_cast<KzoBiasItemPropertyPage*>(pPage.release()));
            EXPECT_NE(m_pPage, nullptr);
            m_pPage->show();
            EXPECT_TRUE(QTest::qWaitForWindowExposed(m_pPage.get()));
        }
        return *m_pPage;
    }
    static void Type(CompositeEditControl& edit, const QString& text) { app_test::TypeInto(edit, text); }

    CTRefPtr<CKzoItemObject> m_pObject;
    std::unique_ptr<KzoBiasItemPropertyPage> m_pPage;
    int m_nElsewhere = 0;
    // The address of a member of the fixture serves as the sender, so changes made with it are
    // distinct from the page's own.
    SSenderInfo m_elsewhere = SSenderInfo::FromPointer(&m_nElsewhere);
};

TEST_F(BiasItemPageTest, AValueOfTheOtherSignIsRefusedAndOneOfTheSameSignIsWrittenAndFlagged)
{
    KzoBiasItemPropertyPage& page = Page();
    EXPECT_EQ(page.windowTitle(), QStringLiteral("Bias Control"));
    EXPECT_DOUBLE_EQ(page.GetValueEdit()->GetValue(), 0.5);
    SaveTestShot(page, "bias-page");

    // The edit shows millivolts.
    Type(*page.GetValueEdit(), QStringLiteral("-300"));
    // -300 mV is -0.3 V, the other sign than the present 0.5 V. It is refused with a message and
    // the item keeps its value.
    ASSERT_EQ(m_dialogs.Calls().size(), 1u);
    EXPECT_EQ(m_dialogs.Calls()[0].text, L"Please press the polarity button to invert the bias polarity");
    EXPECT_EQ(m_dialogs.Calls()[0].caption, L"Lumo");
    EXPECT_NE(m_dialogs.Calls()[0].type & MB_ICONWARNING, 0u);
    // The edit returns to the old value only through the event loop, so the test waits for it
    // instead of reading at once.
    ASSERT_TRUE(RunEventsUntil([&] { return page.GetValueEdit()->GetValue() == 0.5; }));
    EXPECT_DOUBLE_EQ(Value(kBias), 0.5);

    Type(*page.GetValueEdit(), QStringLiteral("700"));
    EXPECT_DOUBLE_EQ(Value(kBias), 0.7);
    // An accepted value also sets this flag, here for 700 mV written as 0.7 V, and the count below
    // shows that no further message came.
    EXPECT_DOUBLE_EQ(Value(kSetByOutsideProgram), 1.0);
    EXPECT_EQ(m_dialogs.Calls().size(), 1u);
}

TEST_F(BiasItemPageTest, PolarityWritesTheNegatedValueFlagsItAndLimitsTheBiasToTheNewSign)
{
    KzoBiasItemPropertyPage& page = Page();
    // The range joins the minimum with the limit of the present sign: 0.1 to 1.0 for a positive
    // bias, and -1.0 to -0.1 after the button.
    EXPECT_EQ(page.GetSignRange(), (std::pair<double, double>{0.1, 1.0}));
    QTest::mouseClick(page.GetPolarityButton(), Qt::LeftButton);
    EXPECT_DOUBLE_EQ(Value(kBias), -0.5);
    EXPECT_DOUBLE_EQ(Value(kSecondVariable), 1.0);
    EXPECT_EQ(page.GetSignRange(), (std::pair<double, double>{-1.0, -0.1}));
    // The narrowed range must reach the item's own limits as well, not just the page.
    CKzoParam param;
    ASSERT_TRUE(Item().GetProperty(kBias, param));
    EXPECT_DOUBLE_EQ(param.m_vtMin.GetValue<double>(), -1.0);
    EXPECT_DOUBLE_EQ(param.m_vtMax.GetValue<double>(), -0.1);
    EXPECT_DOUBLE_EQ(page.GetValueEdit()->GetValue(), -0.5);

    // Now a positive value is the other sign; a negative one below the limit is held at it.
    Type(*page.GetValueEdit(), QStringLiteral("200"));
    EXPECT_EQ(m_dialogs.Calls().size(), 1u);
    EXPECT_DOUBLE_EQ(Value(kBias), -0.5);
    // -50 mV is -0.05 V: the right sign, but nearer to zero than the 0.1 V minimum. It is moved to
    // -0.1 V without a message, and the edit follows later through the event loop.
    Type(*page.GetValueEdit(), QStringLiteral("-50"));
    EXPECT_DOUBLE_EQ(Value(kBias), -0.1);
    ASSERT_TRUE(RunEventsUntil([&] { return page.GetValueEdit()->GetValue() == -0.1; }));

    // And back.
    QTest::mouseClick(page.GetPolarityButton(), Qt::LeftButton);
    EXPECT_DOUBLE_EQ(Value(kBias), 0.1);
    // The upper end is 1.0 again although the item's maximum had been lowered to -0.1, so the full
    // range must survive a change of sign.
    EXPECT_EQ(page.GetSignRange(), (std::pair<double, double>{0.1, 1.0}));
}

TEST_F(BiasItemPageTest, TheRangeDialogWritesLimitAndRateAndAppliesTheLimit)
{
    KzoBiasItemPropertyPage& page = Page();
    std::wstring strRateUnit;
    // The function runs on the dialog when the page opens it, so it and the answer are set up
    // before the button is clicked. The reference cast throws if another kind of dialog appears.
    m_dialogs.OnDialog([&](QDialog& dialog) {
        auto& range = dynamic_cast<CBiasRangeDlg&>(dialog);
        EXPECT_EQ(range.windowTitle(), QStringLiteral("Set Bias Range"));
        EXPECT_EQ(range.GetLimitEdit()->GetUnit(), L"V");
        strRateUnit = range.GetRateEdit()->GetUnit();
        EXPECT_DOUBLE_EQ(range.GetLimitEdit()->GetValue(), 0.1);
        range.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&range));
        // The edit takes millivolts but reports volts: 200 typed is 0.2 read back.
        Type(*range.GetLimitEdit(), QStringLiteral("200"));   // shown in millivolts
        Type(*range.GetRateEdit(), QStringLiteral("5"));
        EXPECT_DOUBLE_EQ(range.GetLimitEdit()->GetValue(), 0.2);
        EXPECT_DOUBLE_EQ(range.GetRateEdit()->GetValue(), 5.0);
        SaveTestShot(range, "bias-range-dialog");
        QTest::mouseClick(range.GetOkButton(), Qt::LeftButton);
    });
    m_dialogs.Answer(IDOK);
    QTest::mouseClick(page.GetConfigureButton(), Qt::LeftButton);
    EXPECT_EQ(strRateUnit, L"V/s");
    EXPECT_DOUBLE_EQ(Value(kMinimumBias), 0.2);
    EXPECT_DOUBLE_EQ(Value(kBiasRate), 5.0);
    EXPECT_DOUBLE_EQ(Value(kSetByOutsideProgram), 1.0);
    // The bias of 0.5 V already satisfies the new minimum, so only the lower end of the range
    // moves from 0.1 to 0.2.
    EXPECT_EQ(page.GetSignRange(), (std::pair<double, double>{0.2, 1.0}));

    // Cancel writes nothing.
    m_dialogs.OnDialog([&](QDialog& dialog) {
        auto& range = dynamic_cast<CBiasRangeDlg&>(dialog);
        range.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&range));
        Type(*range.GetLimitEdit(), QStringLiteral("400"));
        QTest::mouseClick(range.GetCancelButton(), Qt::LeftButton);
    });
    m_dialogs.Answer(IDCANCEL);
    QTest::mouseClick(page.GetConfigureButton(), Qt::LeftButton);
    // The 400 mV typed before Cancel would have been 0.4, so the old 0.2 shows that nothing was
    // written.
    EXPECT_DOUBLE_EQ(Value(kMinimumBias), 0.2);
}

TEST_F(BiasItemPageTest, TheButtonsRunTheirChosenSpacesAndOlderIdsBecomeGuids)
{
    ConnectHardware();
    CKzoModelDiagram& up = Procedure(L"Up");
    CKzoModelDiagram& down = Procedure(L"Down");
    CKzoModelDiagram& other = Procedure(L"Other");
    m_form.procedureSpaces = {&up, &down, &other};
    up.SetId(1);
    down.SetId(2);
    other.SetId(3);
    // An older file named the decrement procedure by its space id.
    CKzoParam stored;
    stored.m_nID = kDecrementProcedure;
    // The stored text is "3", the space id of the third procedure. It must be in the item before
    // the page is built, because the checks right after Page() expect a GUID in its place.
    stored.m_vtValue = KYVVARIANT(std::to_wstring(other.GetId()));
    ASSERT_TRUE(Item().SetProperty(kDecrementProcedure, stored, &m_elsewhere));

    KzoBiasItemPropertyPage& page = Page();
    // No increment procedure was stored, so the page itself picks the first space and writes its
    // GUID.
    EXPECT_EQ(Text(kIncrementProcedure), platform::GuidToString(up.GetGUID())) << "the first space by default";
    EXPECT_EQ(Text(kDecrementProcedure), platform::GuidToString(other.GetGUID()));

    // The menu lists the spaces, the chosen one checked; choosing stores its GUID.
    QMenu& menu = page.GetDecrementButton()->GetDropDownMenu();
    // The signal is sent by hand, which has the menu prepared without opening it and blocking the
    // test.
    emit menu.aboutToShow();
    ASSERT_EQ(menu.actions().size(), 3);
    EXPECT_EQ(menu.actions()[1]->text(), QStringLiteral("Down"));
    EXPECT_FALSE(menu.actions()[1]->isChecked());
    EXPECT_TRUE(menu.actions()[2]->isChecked());
    menu.actions()[1]->trigger();
    EXPECT_EQ(Text(kDecrementProcedure), platform::GuidToString(down.GetGUID()));

    // The increment button starts kind 16 with the chosen space, and is released at its end.
    const QRect button = page.GetIncrementButton()->rect();
    // The click lands near the left edge, so that it runs the procedure and does not open the
    // menu.
    QTest::mouseClick(page.GetIncrementButton(), Qt::LeftButton, {}, QPoint(4, button.height() / 2));
    // The start takes place on another thread. Waiting until that thread has ended, with the kind
    // and the page entered, makes the checks below independent of its timing.
    ASSERT_TRUE(RunEventsUntil([&] {
        return m_pWorkspaces->GetExecutionKind() == CLWorkspaces::kKindBiasIncrement &&
               m_pWorkspaces->GetExecutionObject() == &page && !m_pWorkspaces->IsExecuteThreadRunning();
    }));
    EXPECT_TRUE(page.GetIncrementButton()->isChecked());
    EXPECT_EQ(m_comm.Count("PreStartProcedure"), 1u);
    ASSERT_TRUE(m_pWorkspaces->StopProcedureExecution(TRUE));
    // The button is released through the event loop after the stop, so its state is not read right
    // away.
    ASSERT_TRUE(RunEventsUntil([&] { return !page.GetIncrementButton()->isChecked(); }));

    // Without the global state running nothing starts.
    m_comm.SetResult("IsGlobalStateRunning", 0);
    // With the fake reporting that the global state is not running, the click must leave the
    // button released and the execution kind at 0, meaning that nothing runs.
    QTest::mouseClick(page.GetDecrementButton(), Qt::LeftButton, {}, QPoint(4, button.height() / 2));
    EXPECT_FALSE(page.GetDecrementButton()->isChecked());
    EXPECT_EQ(m_pWorkspaces->GetExecutionKind(), 0);
}

}  // namespace
}  // namespace workspaces_execution_test
