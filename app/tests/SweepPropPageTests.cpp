// The sweep pages of the spectroscopy display as a user works them: the page its settings item
// asks for, shown first; the procedure buttons' look and check rules; the numbers the page
// derives; the configuration dialog; runs through the real workspace over the fake layer, their
// ends heard from a worker thread while the user-interface thread waits for it.
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <QComboBox>
#include <QEnterEvent>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "app/ChDispDataItemKinds.h"
#include "app/ChDispItem.h"
#include "app/ChDispKinds.h"
#include "app/ChannelDisplay.h"
#include "app/GraphFiberSweepProcConfigDlg.h"
#include "app/GraphFiberSweepPropPage.h"
#include "app/GraphFrequencySweepPropPage.h"
#include "app/LItemProfile.h"
#include "app/LumoRootNode.h"
#include "app/ProcedureButtons.h"
#include "app/SpecChDispUI.h"
#include "app/SweepProcConfigDlg.h"
#include "app/UiHandOff.h"
#include "app/tests/WorkspacesExecutionFixture.h"
#include "kzo/items/FrequencySweepSettingsItem.h"
#include "kzo/items/MeasureItem.h"
#include "kzo/items/RampSpecSettingsItem.h"
#include "kzo/model/ItemParams.h"
#include "kzo/tests/ModelTestItems.h"
#include "orvane/controls/HiColorToolBar.h"
#include "orvane/graphframe/GraphMDIChildFrm.h"
#include "orvane/graphframe/GraphPropSheetBar.h"
#include "orvane/graphframe/GraphPropertySheet.h"
#include "orvane/pagegraph/KyvGraphWnd.h"
#include "orvane/realtime/RealTimeGraphWnd.h"
#include "orvane/tests/KyvPageGraphFixture.h"
#include "orvane/tests/support/TestShots.h"
#include "platform/Files.h"
#include "platform/Guid.h"

namespace sweep_page_test {

using namespace App;
using app_test::RunEventsUntil;
using workspaces_execution_test::WorkspacesExecutionTest;
namespace P = KzoParams::FrequencySweepSettings;
namespace F = KzoParams::FiberSweepSettings;
using Page = CGraphFrequencySweepPropPage;

// --- The numbers ---

TEST(SweepPageRules, PercentagesSwitchToTheExponentBelowAThousandthAndNeedAFullScale)
{
    // The limit is compared with the signed value, not the magnitude: -2.0 lies below 0.001 and so
    // gets the exponent form. 0.001 itself still gets three decimals, and 99.9999 rounds up to
    // 100.000. The exponent has three digits.
    struct Case {
        double dPercent;
        const wchar_t* pszText;
    };
    for (const Case& c : {Case{0.0005, L"5.000e-004"}, Case{0.5, L"0.500"}, Case{0.001, L"0.001"},
                          Case{99.9999, L"100.000"}, Case{-2.0, L"-2.000e+000"}}) {
        SCOPED_TRACE(c.dPercent);
        EXPECT_EQ(Page::FormatPercent(c.dPercent), c.pszText);
    }
    // 0.25 / 0.5 * 100 = 50.
    EXPECT_EQ(Page::PercentOf(0.25, 0.5), 50.0);
    EXPECT_FALSE(Page::PercentOf(0.25, 0.0).has_value()) << "a zero full scale gives no percentage";
}

TEST(SweepPageRules, TheStepKeepsTheSpacingOfTheMostPointsAndPointsFromStartToEnd)
{
    // The step's size is at least the range divided by nMax - 1, and its sign follows the
    // direction from start to end. From 10 to 0 with 11 points the spacing is 10 / 10 = 1, so 0.5
    // becomes -1; from 0 to 10 a step of 3 is coarse enough and stays, and -3 is turned to 3. With
    // fewer than two points, or with start equal to end, there is no spacing to derive and the
    // step comes back unchanged, its sign included.
    struct Case {
        double dStart, dEnd, dStep;
        int nMax;
        double dExpected;
    };
    for (const Case& c : {Case{10, 0, 0.5, 11, -1.0}, Case{0, 10, 0.5, 11, 1.0}, Case{0, 10, 3.0, 11, 3.0},
                          Case{0, 10, -3.0, 11, 3.0}, Case{10, 0, 0.5, 1, 0.5}, Case{10, 0, 0.5, 0, 0.5},
                          Case{5, 5, 0.25, 11, 0.25}}) {
        SCOPED_TRACE(testing::Message() << c.dStart << " -> " << c.dEnd << " step " << c.dStep << " N " << c.nMax);
        EXPECT_DOUBLE_EQ(Page::ValidatedStep(c.dStart, c.dEnd, c.dStep, c.nMax), c.dExpected);
    }
}

TEST(SweepPageRules, QComesOnlyFromHalfPowerPointsInOrder)
{
    // The bandwidth is 1010 - 990 = 20 and Q is 1000 / 20 = 50, which the format writes with a
    // three-digit exponent.
    const auto result = Page::QFromHalfPower(1000.0, 990.0, 1010.0);
    ASSERT_TRUE(result.has_value());
    EXPECT_DOUBLE_EQ(result->dBandwidth, 20.0);
    EXPECT_EQ(platform::Format(L"%0.6e", result->dQ), L"5.000000e+001");
    EXPECT_FALSE(Page::QFromHalfPower(1000.0, 1010.0, 990.0).has_value());
    // Equal half-power points would give a bandwidth of zero to divide by, so they give no result,
    // like points in the wrong order.
    EXPECT_FALSE(Page::QFromHalfPower(1000.0, 1000.0, 1000.0).has_value());
}

// --- The button ---

TEST(ProcedureButtonLook, ChecksOnOneAndTwoOnlyAndIsEnabledExactlyWithAProcedure)
{
    CProcedureButton button(QStringLiteral("Coarse Sweep"));
    // The pairs run in order on the same button. The value 2 comes directly before 3 and before
    // -1, so that these two are seen to clear a checked button and not merely to leave an
    // unchecked one alone.
    for (const auto& [nSet, nGet] : {std::pair{1, 1}, std::pair{0, 0}, std::pair{2, 1}, std::pair{3, 0},
                                     std::pair{2, 1}, std::pair{-1, 0}}) {
        SCOPED_TRACE(nSet);
        button.SetCheck(nSet);
        EXPECT_EQ(button.GetCheck(), nGet);
    }
    app_test::CTestDiagrams built;
    button.SetProcedure(&built.Procedure(L"Sweep", false, L"Spectroscopy"));
    EXPECT_TRUE(button.isEnabled());
    button.SetProcedure(nullptr);
    EXPECT_FALSE(button.isEnabled());
    // Without a procedure the button reports the all-zero GUID.
    EXPECT_EQ(button.GetProcedureGUID(), GUID{});
}

TEST(ProcedureButtonLook, TheFaceShowsTheStateAndTheMouseOverItAnOrangeFrame)
{
    app_test::CTestDiagrams built;
    QWidget host;
    auto* pButton = new CProcedureButton(QStringLiteral("Go"), &host);
    pButton->SetProcedure(&built.Procedure(L"Sweep", false, L"Spectroscopy"));
    // The fixed size matters, because the two sample points below are given in the button's own
    // coordinates.
    pButton->setGeometry(0, 0, 120, 32);
    host.resize(130, 40);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    const QPoint fill(6, 6);      // inside the fill, clear of the caption
    const QPoint frame(2, 16);    // on the hover frame
    // Draws the button afresh and reads one pixel. The mask drops the alpha byte, so only the
    // colours are compared.
    auto pixel = [&](QPoint at) { return pButton->grab().toImage().pixelColor(at).rgb() & 0xFFFFFF; };

    EXPECT_EQ(pixel(fill), QColor(CProcedureButton::kDefaultUncheckedColour).rgb() & 0xFFFFFF);
    QTest::mouseClick(pButton, Qt::LeftButton);
    EXPECT_EQ(pButton->GetCheck(), 1) << "a click toggles";
    // The Leave event makes the button unhovered whatever state the click left it in. The next two
    // samples therefore show the checked face without the hover frame.
    QEvent away(QEvent::Leave);
    QApplication::sendEvent(pButton, &away);
    EXPECT_EQ(pixel(fill), QColor(CProcedureButton::kDefaultCheckedColour).rgb() & 0xFFFFFF);
    EXPECT_NE(pixel(frame), QColor(CProcedureButton::kHoverColour).rgb() & 0xFFFFFF);

    // The event is sent straight to the button, so the result does not depend on where the real
    // mouse pointer is.
    QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), QPointF(10, 10));
    QApplication::sendEvent(pButton, &enter);
    EXPECT_TRUE(pButton->IsHovered());
    EXPECT_EQ(pixel(frame), QColor(CProcedureButton::kHoverColour).rgb() & 0xFFFFFF);
    SaveTestShot(*pButton, "procedure_button_hovered_checked");
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(pButton, &leave);
    EXPECT_FALSE(pButton->IsHovered());
    EXPECT_NE(pixel(frame), QColor(CProcedureButton::kHoverColour).rgb() & 0xFFFFFF);
}

// --- The pages in their display ---

CClassRefPtr<CKzoItemInfo> MeasureInfo()
{
    // Param 100 is the measure type that Open sets to spectroscopy, and the last pin is the one it
    // connects to the sweep settings item.
    return DescriptorBuilder(kItemMeasure)
        .GeneralProperties()
        .Param(100, L"Measure Type", KYV_I4, 0, int32_t{0})
        .Param(101, L"Channel Prefix", KYV_I4, 1, int32_t{0})
        .Range(int32_t{0}, int32_t{1})
        .InPin(kPinMeasureChannelIn, L"Channel")
        .InPin(kPinMeasureStatusIn, L"Status")
        .InPin(kPinMeasureScanAreaWindowIn, L"Scan Area Window")
        .InPin(kPinMeasureSpectroscopySettingsIn, L"Spectroscopy Settings")
        .Build();
}

// A frequency sweep with every property the page uses.
CClassRefPtr<CKzoItemInfo> FrequencySweepInfo()
{
    DescriptorBuilder builder(kItemFrequencySweepSettings);
    builder.GeneralProperties()
        .InPin(kPinFrequencySweepSettingsSweepOutput)
        .OutPin(kPinFrequencySweepSettingsSweepSettingsOut, L"Sweep Settings");
    // The step's range is symmetric around zero because a decreasing sweep needs a negative step.
    // The lower limit of -1e7 comes back in the test of the step's bounds.
    builder.Param(P::kStart, L"Start", KYV_R8, 0, 1000.0).Range(-1e7, 1e7).Unit(L"Hz");
    builder.Param(P::kEnd, L"End", KYV_R8, 0, 2000.0).Range(-1e7, 1e7).Unit(L"Hz");
    builder.Param(P::kStep, L"Step", KYV_R8, 0, 10.0).Range(-1e7, 1e7).Unit(L"Hz");
    // The upper limit of 1001 is the most points a spectrum may have, and it sets the finest step:
    // the range divided by 1000.
    builder.Param(P::kPoints, L"Points per Spectrum", KYV_I4, 0, int32_t{101}).Range(int32_t{1}, int32_t{1001});
    // The result properties share one wide range, which lets the tests store -1 in them as a mark
    // and see later whether the page wrote over it.
    for (int32_t nId : {P::kPeakFrequency, P::kPeakAmplitude, P::kDriveAmplitude, P::kSignalToDrive, P::kQFactor,
                        P::kAmplitudeStart, P::kAmplitudeEnd, P::kPhaseAtPeak, P::kBandwidth})
        builder.Param(nId, L"Result", KYV_R8, 0, 0.0).Range(-1e12, 1e12);
    // The value is an index into the options, so the default of 1 stands for "10 - 1000".
    builder.Param(P::kExpectedQ, L"Expected Q", KYV_I4, 0, int32_t{1}).Options({L"< 10", L"10 - 1000", L"> 1000"});
    // A procedure is stored as the text of its GUID. The default is an empty text, with which the
    // page's buttons start without a procedure.
    for (int32_t nId : {P::kCoarseSweepProcedure, P::kMeasurePeakProcedure, P::kSetFrequencyProcedure,
                        P::kUnwrapPhaseProcedure})
        builder.Param(nId, L"Procedure", KYV_BSTR, 0, std::wstring());
    return builder.Build();
}

// The counterpart for the fiber sweep. Its range is given in volts, from -1 to 1.
CClassRefPtr<CKzoItemInfo> FiberSweepInfo()
{
    DescriptorBuilder builder(kItemFiberSweepSettings);
    builder.GeneralProperties()
        .InPin(kPinFiberSweepSettingsFiberOutput)
        .OutPin(kPinFiberSweepSettingsFiberSweepSettingsOut, L"Fiber Sweep Settings");
    builder.Param(F::kStart, L"Start", KYV_R8, 0, -1.0).Range(-1.0, 1.0).Unit(L"V");
    builder.Param(F::kEnd, L"End", KYV_R8, 0, 1.0).Range(-1.0, 1.0).Unit(L"V");
    builder.Param(F::kStep, L"Step", KYV_R8, 0, 0.1).Range(-1.0, 1.0).Unit(L"V");
    // The cursor properties have a far wider range than the sweep, since the setpoint test writes
    // graph positions of up to 80 into them.
    for (int32_t nId : {F::kLeftBound, F::kRightBound, F::kSetpoint, F::kCursorX})
        builder.Param(nId, L"Cursor", KYV_R8, 0, 0.0).Range(-1e9, 1e9);
    // The range admits -1, which the setpoint test stores beforehand so that the page's write of 0
    // can be seen.
    builder.Param(F::kPolarity, L"Polarity", KYV_I4, 0, int32_t{0}).Range(int32_t{-1}, int32_t{1});
    for (int32_t nId : {F::kFiberSweepProcedure, F::kSelectSetpointProcedure})
        builder.Param(nId, L"Procedure", KYV_BSTR, 0, std::wstring());
    return builder.Build();
}

// The workspace over the fake layer, with the channel displays over the delivered palette and a
// spectroscopy channel measured with a sweep settings item.
class SweepPageTest : public WorkspacesExecutionTest {
protected:
    // The palette is loaded once and shared by all tests of the suite. A failed load is only
    // remembered here, and SetUp then fails each test.
    static void SetUpTestSuite()
    {
        ms_pPalette = new CLItemProfile;
        const std::filesystem::path palette = platform::ProgramFolder() / "defaultpalette.xml";
        ms_bLoaded = ms_pPalette->LoadPalette(palette.wstring().c_str()) == 1;
    }
    static void TearDownTestSuite()
    {
        delete ms_pPalette;
        ms_pPalette = nullptr;
    }
    void SetUp() override
    {
        // When this fails, the test body is skipped, but TearDown still runs.
        ASSERT_TRUE(ms_bLoaded);
        // An execution manager left by earlier suites holds the configuration they destroyed.
        IExecutionManager::Destroy();
        WorkspacesExecutionTest::SetUp();
        KzoInterface::GetInstance()->SetDefItemProfile(ms_pPalette);
        // The displays hear of runs through this dispatcher, and TearDown takes it out again
        // before the base fixture is torn down.
        SetUiHandOffDispatcher(&m_dispatcher);
        RegisterChannelDisplayKinds();
        // Display numbers start at 1 again, so a test does not depend on how many displays the
        // earlier ones opened.
        CSpecChDispUI::ms_nDisplayLastId = 1;
        m_pSweepA = &Procedure(L"Sweep A", false, L"Spectroscopy");
        m_pSweepB = &Procedure(L"Sweep B", false, L"Spectroscopy");
        m_pGeneral = &Procedure(L"Other", false, L"General");
        // The General procedure stands between the two Spectroscopy ones, so a list that shows
        // only A and B, in this order, must have been filtered.
        m_form.procedureSpaces = {m_pSweepA, m_pGeneral, m_pSweepB};
    }
    void TearDown() override
    {
        // The displays are closed first, while the palette, the dispatcher and the workspace they
        // were built on are still in place. The rest is then taken down, with the base fixture
        // last.
        CChannelDisplay::Instance()->CloseAllDisplay();
        CChannelDisplay::Destroy();
        KzoInterface::GetInstance()->SetDefItemProfile(nullptr);
        SetUiHandOffDispatcher(nullptr);
        WorkspacesExecutionTest::TearDown();
    }

    // The display of a channel measured with the settings item; its sweep page.
    CSpecChDispUI* Open(CKzoItem* pSettings, EKzoPinType eSettingsOut)
    {
        // Builds the chain a display needs: a source wired to the channel pin of a measure item,
        // and the settings item wired to its spectroscopy pin. ConnectItem returns 0 when it
        // succeeds.
        CKzoItem* pSource = m_model.Make(DescriptorBuilder(kItemADC1).OutPin(kPinLmqPLLSignalVoltageOutput, L"Amplitude").Build());
        auto* pMeasure = m_model.Make<CMeasureItem>(MeasureInfo());
        pMeasure->SetName(L"Amplitude");
        EXPECT_EQ(CKzoItem::ConnectItem(pSource, pSource->GetOutputPinFromType(kPinLmqPLLSignalVoltageOutput), pMeasure,
                                        pMeasure->GetInputPinFromType(kPinMeasureChannelIn)),
                  0);
        // The measure type is set before the item is announced below, because the announcement is
        // what yields a display item with spectroscopy data.
        EXPECT_TRUE(pMeasure->SetIntPropertyValue(100, MEASURE_TYPE_SPECTROSCOPY, &m_nOperator));
        EXPECT_EQ(CKzoItem::ConnectItem(pSettings, pSettings->GetOutputPinFromType(eSettingsOut), pMeasure,
                                        pMeasure->GetInputPinFromType(kPinMeasureSpectroscopySettingsIn)),
                  0);
        // A null result here means no spectroscopy display came about. The callers check for it
        // with an ASSERT before they use the display.
        CChDispItem* pItem = CChannelDisplay::Instance()->OnMeasureItemAdded(pMeasure);
        if (pItem == nullptr || pItem->GetSpecDataItem() == nullptr)
            return nullptr;
        // The reference is held in pNew until CreateDisplay has taken the new object over into a
        // display.
        CTRefPtr<CChDispUI> pNew = pItem->GetSpecDataItem()->CreateDisplayUI();
        auto* pDisplay = dynamic_cast<CSpecChDispUI*>(CChDispDataItem::CreateDisplay(pNew.Get(), pItem->GetSpecDataItem(), 1));
        if (pDisplay != nullptr) {
            // A fixed size keeps the layout and the saved pictures the same from run to run.
            pDisplay->GetFrame()->resize(980, 680);
            EXPECT_TRUE(QTest::qWaitForWindowExposed(pDisplay->GetFrame()));
        }
        return pDisplay;
    }
    // Makes a new item with each call, so a test can also get a second sweep that no page belongs
    // to.
    CFrequencySweepSettingsItem* FrequencySweep()
    {
        auto* pSweep = m_model.Make<CFrequencySweepSettingsItem>(FrequencySweepInfo());
        pSweep->SetName(L"Sweep");
        return pSweep;
    }
    static CSpecChDispChildFrm* Child(CSpecChDispUI& display)
    {
        return dynamic_cast<CSpecChDispChildFrm*>(display.GetChildFrame());
    }
    static CGraphPropertySheet* Sheet(CSpecChDispUI& display)
    {
        return Child(display)->GetPropSheetBar()->GetPropertySheet();
    }
    // The frequency page of a new display over a new sweep (the sweep returned too).
    Page* FrequencyPage(CFrequencySweepSettingsItem** ppSweep = nullptr)
    {
        // The result is null when no display opened and also when the display chose another kind
        // of page, so the callers' ASSERT_NE covers both cases.
        CFrequencySweepSettingsItem* pSweep = FrequencySweep();
        if (ppSweep != nullptr)
            *ppSweep = pSweep;
        CSpecChDispUI* pDisplay = Open(pSweep, kPinFrequencySweepSettingsSweepSettingsOut);
        return pDisplay != nullptr ? dynamic_cast<Page*>(Child(*pDisplay)->GetSweepPage()) : nullptr;
    }
    // A missing label gives "?", which differs from an empty label and from the numbers the tests
    // expect.
    static std::wstring Text(QLabel* pLabel) { return pLabel != nullptr ? pLabel->text().toStdWString() : L"?"; }
    // No procedure gives the text of the all-zero GUID. That is the form in which the
    // configuration dialog stores None.
    static std::wstring GuidText(CKzoModelDiagram* pModel)
    {
        return platform::GuidToString(pModel != nullptr ? pModel->GetGUID() : GUID{});
    }

    // Static, since the palette lives from the first to the last test of the suite, while the
    // other members are made anew for each test.
    static inline CLItemProfile* ms_pPalette = nullptr;
    static inline bool ms_bLoaded = false;
    int m_nOperator = 0;   // its address stands for the operator's window
    CTestModel m_model;
    CKzoModelDiagram* m_pSweepA = nullptr;
    CKzoModelDiagram* m_pSweepB = nullptr;
    CKzoModelDiagram* m_pGeneral = nullptr;
};

TEST_F(SweepPageTest, EachSweepKindGetsItsPageShownFirstWithTheItemsValues)
{
    CFrequencySweepSettingsItem* pSweep = nullptr;
    Page* pPage = FrequencyPage(&pSweep);
    ASSERT_NE(pPage, nullptr);
    CSpecChDispUI* pDisplay = nullptr;
    std::vector<CTRefPtr<CChDispUI>> displays;
    // FrequencyPage returns only the page, so the display is fetched from the channel displays. It
    // must be the only spectrum display at this point.
    CChannelDisplay::Instance()->GetDisplayArray(displays, CHANNEL_TYPE_SPECTRUM);
    ASSERT_EQ(displays.size(), 1u);
    pDisplay = dynamic_cast<CSpecChDispUI*>(displays[0].Get());
    ASSERT_NE(pDisplay, nullptr);
    EXPECT_EQ(Sheet(*pDisplay)->currentWidget(), pPage) << "the sweep page is the active one";
    EXPECT_DOUBLE_EQ(pPage->GetStartEdit().GetValue(), 1000.0);
    EXPECT_DOUBLE_EQ(pPage->GetEndEdit().GetValue(), 2000.0);
    EXPECT_DOUBLE_EQ(pPage->GetStepEdit().GetValue(), 10.0);
    // 101 is the item's stored number of points and also the count its range gives: (2000 - 1000)
    // / 10 + 1.
    EXPECT_EQ(Text(pPage->GetText(Page::IDC_POINTS_TEXT)), L"101");
    ASSERT_EQ(pPage->GetExpectedQCombo()->count(), 3);
    EXPECT_EQ(pPage->GetExpectedQCombo()->currentText(), QString("10 - 1000"));
    // Without procedures every button waits disabled.
    for (UINT nId : {Page::IDC_COARSE_SWEEP, Page::IDC_MEASURE_PEAK, Page::IDC_SET_FREQUENCY, Page::IDC_UNWRAP_PHASE}) {
        ASSERT_NE(pPage->GetButton(nId), nullptr) << nId;
        EXPECT_FALSE(pPage->GetButton(nId)->isEnabled()) << nId;
    }
    // Choosing an entry writes its index to the item at once, without a further button.
    pPage->GetExpectedQCombo()->setCurrentIndex(2);
    EXPECT_EQ(pSweep->GetPropertyValue<int32_t>(P::kExpectedQ), 2);
    SaveTestShot(*pDisplay->GetFrame(), "frequency_sweep_display");
    SaveTestShot(*pPage, "frequency_sweep_page");

    // A fiber sweep opened next to the first display gets its own kind of page, again shown first.
    auto* pFiber = m_model.Make<CFiberSweepSettingsItem>(FiberSweepInfo());
    pFiber->SetName(L"Fiber");
    CSpecChDispUI* pFiberDisplay = Open(pFiber, kPinFiberSweepSettingsFiberSweepSettingsOut);
    ASSERT_NE(pFiberDisplay, nullptr);
    auto* pFiberPage = dynamic_cast<CGraphFiberSweepPropPage*>(Child(*pFiberDisplay)->GetSweepPage());
    ASSERT_NE(pFiberPage, nullptr);
    EXPECT_EQ(Sheet(*pFiberDisplay)->currentWidget(), pFiberPage);
    // The fiber page's edits hold float values, so the item's double of 0.1 is compared as 0.1f.
    EXPECT_FLOAT_EQ(pFiberPage->GetStartEdit().GetValue(), -1.0f);
    EXPECT_FLOAT_EQ(pFiberPage->GetStepEdit().GetValue(), 0.1f);
    SaveTestShot(*pFiberPage, "fiber_sweep_page");
}

TEST_F(SweepPageTest, ADecreasingRangeTurnsTheStepAndItsBoundsAndTheItemsChangesReloadTheEdits)
{
    CFrequencySweepSettingsItem* pSweep = nullptr;
    Page* pPage = FrequencyPage(&pSweep);
    ASSERT_NE(pPage, nullptr);
    pPage->GetStepEdit().SetValue(0.5);
    // End below start with at most 1001 points: the step goes negative, at least 10 / 1000.
    pPage->ValidateOutputIncrement(10.0, 0.0);
    // The spacing of the most points is 10 / 1000 = 0.01. The step of 0.5 is coarser than that and
    // keeps its size, so only its sign turns.
    EXPECT_DOUBLE_EQ(pPage->GetStepEdit().GetValue(), -0.5);
    double dLow = 0.0;
    double dHigh = 0.0;
    // For a decreasing range the allowed steps run from -1e7 to -0.01. Zero and positive steps are
    // shut out, and so are steps that would need more than 1001 points.
    pPage->GetStepEdit().GetMinMaxValue(dLow, dHigh);
    EXPECT_DOUBLE_EQ(dLow, -1e7);
    EXPECT_DOUBLE_EQ(dHigh, -0.01);
    pPage->GetStepEdit().SetValue(-0.001);
    pPage->ValidateOutputIncrement(10.0, 0.0);
    EXPECT_DOUBLE_EQ(pPage->GetStepEdit().GetValue(), -0.01) << "no finer than the most points allow";

    // The item changed elsewhere: event 46 for it reloads the edits, for another item nothing.
    ASSERT_TRUE(pSweep->SetDoublePropertyValue(P::kStart, 1500.0, nullptr));
    CFrequencySweepSettingsItem* pOther = FrequencySweep();
    // The event carries the item as a CKzoItem pointer, so the derived pointer is converted before
    // it is handed over.
    CLumoRootNode::Send(NLumoRootEvent::ScanItemProperty, static_cast<CKzoItem*>(pOther));
    EXPECT_DOUBLE_EQ(pPage->GetStartEdit().GetValue(), 1000.0);
    CLumoRootNode::Send(NLumoRootEvent::ScanItemProperty, static_cast<CKzoItem*>(pSweep));
    EXPECT_DOUBLE_EQ(pPage->GetStartEdit().GetValue(), 1500.0);
}

TEST_F(SweepPageTest, ShowingThePageTurnsTheCursorsOnAndTellsTheFrameAndHidingTellsItAgain)
{
    Page* pPage = FrequencyPage();
    ASSERT_NE(pPage, nullptr);
    // The only open display is looked up inline, and its frame is what the checks below work on.
    CSpecChDispChildFrm* pFrame = Child(*dynamic_cast<CSpecChDispUI*>(
        [] {
            std::vector<CTRefPtr<CChDispUI>> displays;
            CChannelDisplay::Instance()->GetDisplayArray(displays, CHANNEL_TYPE_SPECTRUM);
            return displays[0].Get();
        }()));
    ASSERT_NE(pFrame, nullptr);
    CKyvGraphWnd* pGraph = pFrame->GetGraphWnd();
    ASSERT_NE(pGraph, nullptr);
    CGraphPropertySheet* pSheet = pFrame->GetPropSheetBar()->GetPropertySheet();
    // Deliver what was posted while the page was being shown, so that the frame's reaction is
    // complete before it is checked.
    QCoreApplication::sendPostedEvents();
    ASSERT_TRUE(pPage->isVisible());
    EXPECT_TRUE(pGraph->GetCursorMode());
    // Called without an argument, this only asks whether the third cursor is shown.
    EXPECT_TRUE(pGraph->ShowThirdVerticalCursor());
    auto* pBar = dynamic_cast<CHiColorToolBar*>(pFrame->GetGraphToolBar());
    ASSERT_NE(pBar, nullptr);
    // Collects the visibility of the four cursor boxes in the toolbar. A box without an action
    // counts as hidden, but the last check of this test expects all four to be visible and would
    // fail for a missing one.
    auto boxesShown = [&] {
        std::vector<bool> shown;
        for (UINT id : {CGraphMDIChildFrm::ID_CHECK_VLINE1, CGraphMDIChildFrm::ID_CHECK_VLINE2,
                        CGraphMDIChildFrm::ID_CHECK_DIAGONAL, CGraphMDIChildFrm::ID_CHECK_HORIZONTAL})
            shown.push_back(pBar->CommandAction(id) != nullptr && pBar->CommandAction(id)->isVisible());
        return shown;
    };
    EXPECT_EQ(boxesShown(), std::vector<bool>(4, false)) << "the sweep mode hides the cursor boxes";
    SaveTestShot(*pFrame, "frequency_sweep_page_shown");

    // The first tab is another page, so switching to it hides the sweep page. The third cursor has
    // to go and the boxes have to come back.
    pSheet->setCurrentIndex(0);
    QCoreApplication::sendPostedEvents();
    EXPECT_FALSE(pPage->isVisible());
    EXPECT_FALSE(pGraph->ShowThirdVerticalCursor());
    EXPECT_EQ(boxesShown(), std::vector<bool>(4, true));
}

TEST_F(SweepPageTest, TheDialogOffersTheSpectroscopyProceduresAndOkAssignsThemToButtonsAndItem)
{
    CFrequencySweepSettingsItem* pSweep = FrequencySweep();
    // The GUID has to be in the item before the display opens, because the page looks up its
    // procedures while it is being set up.
    ASSERT_TRUE(pSweep->SetTextPropertyValue(P::kCoarseSweepProcedure, GuidText(m_pSweepB), nullptr));
    CSpecChDispUI* pDisplay = Open(pSweep, kPinFrequencySweepSettingsSweepSettingsOut);
    ASSERT_NE(pDisplay, nullptr);
    auto* pPage = dynamic_cast<Page*>(Child(*pDisplay)->GetSweepPage());
    ASSERT_NE(pPage, nullptr);
    CProcedureButton* pCoarse = pPage->GetButton(Page::IDC_COARSE_SWEEP);
    CProcedureButton* pPeak = pPage->GetButton(Page::IDC_MEASURE_PEAK);
    EXPECT_EQ(pCoarse->GetProcedure(), m_pSweepB) << "the stored GUID finds its procedure";
    EXPECT_TRUE(pCoarse->isEnabled());

    // The dialog does not block: the click returns while it is open, and the test works on with
    // it.
    QTest::mouseClick(pPage->GetConfigureButton(), Qt::LeftButton);
    CSweepProcConfigDlg* pDialog = pPage->GetConfigDialog();
    ASSERT_NE(pDialog, nullptr);
    EXPECT_TRUE(pDialog->isVisible());
    EXPECT_EQ(pDialog->windowTitle(), QString("Procedure Config Window"));
    QComboBox* pCoarseCombo = pDialog->GetCombo(CGraphFrequencySweepConfigDlg::IDC_COARSE_SWEEP);
    QComboBox* pPeakCombo = pDialog->GetCombo(CGraphFrequencySweepConfigDlg::IDC_MEASURE_PEAK);
    ASSERT_TRUE(pCoarseCombo && pPeakCombo);
    QStringList items;
    for (int i = 0; i < pCoarseCombo->count(); ++i)
        items << pCoarseCombo->itemText(i);
    // None always stands first, followed by the open procedures in the order of the fixture's
    // list. Index 1 is therefore Sweep A and index 2 Sweep B, which the selections below rely on.
    EXPECT_EQ(items, (QStringList{"None", "Sweep A", "Sweep B"})) << "only the Spectroscopy procedures";
    EXPECT_EQ(pCoarseCombo->currentText(), QString("Sweep B"));
    EXPECT_EQ(pPeakCombo->currentText(), QString("None"));
    SaveTestShot(*pDialog, "sweep_procedure_config_window");

    // One button loses its procedure and the other gains one in the same OK, so clearing and
    // assigning are both covered.
    pCoarseCombo->setCurrentIndex(0);
    pPeakCombo->setCurrentIndex(1);
    QTest::mouseClick(pDialog->GetOkButton(), Qt::LeftButton);
    EXPECT_FALSE(pDialog->isVisible());
    EXPECT_EQ(pCoarse->GetProcedure(), nullptr);
    EXPECT_FALSE(pCoarse->isEnabled());
    // None is stored as the text of the all-zero GUID and not as an empty text.
    EXPECT_EQ(pSweep->GetPropertyValue<std::wstring>(P::kCoarseSweepProcedure), GuidText(nullptr));
    EXPECT_EQ(pSweep->GetPropertyValue<std::wstring>(P::kMeasurePeakProcedure), GuidText(m_pSweepA));
    EXPECT_EQ(pPeak->GetProcedure(), m_pSweepA);
    EXPECT_TRUE(pPeak->isEnabled());

    // The procedure's space closes: its buttons lose it, and the open dialog is filled again.
    pPage->GetButton(Page::IDC_UNWRAP_PHASE)->SetProcedure(m_pSweepA);
    QTest::mouseClick(pPage->GetConfigureButton(), Qt::LeftButton);
    // The list has to be without Sweep A before the event is sent, since the open dialog fills its
    // boxes from it while handling the event.
    m_form.procedureSpaces = {m_pSweepB};
    SProcedureSpaceChange change{m_pSweepA, 0, SProcedureSpaceChange::kClosedOrRemoved};
    CLumoRootNode::Send(NLumoRootEvent::ProcedureSpaceChanged, &change);
    EXPECT_EQ(pPeak->GetProcedure(), nullptr);
    EXPECT_FALSE(pPeak->isEnabled());
    EXPECT_FALSE(pPage->GetButton(Page::IDC_UNWRAP_PHASE)->isEnabled());
    EXPECT_EQ(pPeakCombo->count(), 2) << "None and Sweep B";
}

TEST_F(SweepPageTest, OneButtonRunsAtATimeAndASecondClickStopsIt)
{
    Page* pPage = FrequencyPage();
    ASSERT_NE(pPage, nullptr);
    CProcedureButton* pCoarse = pPage->GetButton(Page::IDC_COARSE_SWEEP);
    CProcedureButton* pPeak = pPage->GetButton(Page::IDC_MEASURE_PEAK);
    // The procedures are given to the buttons directly, without the dialog, as this test is only
    // about running them.
    pPage->AssignProcedure(*pCoarse, m_pSweepA, false);
    pPage->AssignProcedure(*pPeak, m_pSweepB, false);

    // Without the hardware nothing starts and the button springs back.
    QTest::mouseClick(pCoarse, Qt::LeftButton);
    EXPECT_EQ(pCoarse->GetCheck(), 0);
    // A refused start leaves no record behind. Otherwise the page would wait for the end of a run
    // that never began.
    EXPECT_EQ(pPage->GetCallbackRecord(), nullptr);
    EXPECT_TRUE(pPage->IsFollowingCursors()) << "a refused start leaves the cursors followed";

    ConnectHardware();
    QTest::mouseClick(pCoarse, Qt::LeftButton);
    EXPECT_EQ(pCoarse->GetCheck(), 1);
    // The page is marked as running right after the click, although the start itself goes on in a
    // thread of the workspace.
    EXPECT_EQ(pPage->GetRunningButton(), pCoarse);
    ASSERT_NE(pPage->GetCallbackRecord(), nullptr);
    // The record ties a run to its button and its page. It is passed along as the run's context,
    // and the page recognises its own runs by it.
    EXPECT_EQ(pPage->GetCallbackRecord()->pButton, pCoarse);
    EXPECT_EQ(pPage->GetCallbackRecord()->pWindow, pPage);
    EXPECT_FALSE(pPage->IsFollowingCursors());
    // Wait until the starting thread is done, so the next click meets a run that has really
    // started.
    ASSERT_TRUE(RunEventsUntil([&] {
        return m_pWorkspaces->GetExecutionKind() == CLWorkspaces::kKindSweepPage && !m_pWorkspaces->IsExecuteThreadRunning();
    }));

    // A second button: the first lets go, the second runs.
    QTest::mouseClick(pPeak, Qt::LeftButton);
    // The check marks change hands at the click, before the first run has ended.
    EXPECT_EQ(pCoarse->GetCheck(), 0);
    EXPECT_EQ(pPeak->GetCheck(), 1);
    EXPECT_EQ(pPage->GetRunningButton(), pPeak);
    // The controller ends the first run as the new start asks; then the second runs.
    ASSERT_TRUE(m_pWorkspaces->StopProcedureExecution(TRUE));
    // The run belongs to the second button once the workspace holds the page's current record as
    // its execution object.
    ASSERT_TRUE(RunEventsUntil([&] {
        return m_pWorkspaces->GetExecutionObject() == pPage->GetCallbackRecord() && !m_pWorkspaces->IsExecuteThreadRunning();
    }));

    // The running button again: the controller is asked to stop.
    const size_t nStops = m_comm.Count("StopProcedure");
    QTest::mouseClick(pPeak, Qt::LeftButton);
    EXPECT_EQ(pPeak->GetCheck(), 0);
    EXPECT_EQ(pPage->GetRunningButton(), nullptr);
    EXPECT_EQ(m_comm.Count("StopProcedure"), nStops + 1);

    // With the global state not running a click leaves the button unchecked.
    m_comm.SetResult("IsGlobalStateRunning", 0);
    QTest::mouseClick(pCoarse, Qt::LeftButton);
    EXPECT_EQ(pCoarse->GetCheck(), 0);
    EXPECT_EQ(pPage->GetRunningButton(), nullptr);
}

TEST_F(SweepPageTest, ARunInAnotherPagesContextIsIgnored)
{
    CFrequencySweepSettingsItem* pSweep = nullptr;
    Page* pPage = FrequencyPage(&pSweep);
    ASSERT_NE(pPage, nullptr);
    ConnectHardware();
    QWidget other;
    CProcedureButton otherButton(QStringLiteral("Elsewhere"), &other);
    // The record names another button and another window. The run has the same kind as the page's
    // own runs, so only this record tells them apart.
    CSweepPropPageBase::SCallbackRecord foreign{&otherButton, &other};
    // A peak frequency of -1 marks the property. If the page took the foreign run for its own, its
    // results would replace this value.
    ASSERT_TRUE(pSweep->SetDoublePropertyValue(P::kPeakFrequency, -1.0, nullptr));
    StartAndWait(*m_pSweepA, CLWorkspaces::kKindSweepPage, &foreign);
    ASSERT_TRUE(m_pWorkspaces->StopProcedureExecution(TRUE));
    // Run the queue before checking, so that a notice about the start or the end has had its
    // chance to reach the page.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_FALSE(pSweep->IsSweepRunning());
    EXPECT_FALSE(pSweep->IsProcResultsUpdated());
    EXPECT_EQ(pSweep->GetPropertyValue<double>(P::kPeakFrequency), -1.0) << "no results written";
    EXPECT_EQ(pPage->GetRunningButton(), nullptr);
}

// The end of a run heard on a worker thread while the user-interface thread waits for that
// thread: the notice is posted, the worker goes on, and the page handles the end afterwards.
TEST_F(SweepPageTest, TheEndOfARunHeardOnAWorkerIsHandledAfterTheWaitingThreadGoesOn)
{
    CFrequencySweepSettingsItem* pSweep = nullptr;
    Page* pPage = FrequencyPage(&pSweep);
    ASSERT_NE(pPage, nullptr);
    CProcedureButton* pCoarse = pPage->GetButton(Page::IDC_COARSE_SWEEP);
    pPage->AssignProcedure(*pCoarse, m_pSweepA, false);
    ConnectHardware();
    // Each result is set to -1 first, so a property the page fails to write shows up below.
    for (int32_t nId : {P::kPeakFrequency, P::kPeakAmplitude, P::kSignalToDrive, P::kQFactor, P::kPhaseAtPeak, P::kBandwidth})
        ASSERT_TRUE(pSweep->SetDoublePropertyValue(nId, -1.0, nullptr)) << nId;

    QTest::mouseClick(pCoarse, Qt::LeftButton);
    ASSERT_EQ(pPage->GetRunningButton(), pCoarse);
    // The run has to be fully started first; otherwise the worker below would have nothing to end.
    ASSERT_TRUE(RunEventsUntil([&] {
        return m_pWorkspaces->GetExecutionObject() == pPage->GetCallbackRecord() && !m_pWorkspaces->IsExecuteThreadRunning();
    }));
    ASSERT_TRUE(RunEventsUntil([&] { return pSweep->IsSweepRunning(); })) << "a Spectroscopy sweep started";

    // StopProcedureExecution ends the run here, so the notice of the end arises on the worker
    // thread.
    std::thread worker([this] { m_pWorkspaces->StopProcedureExecution(TRUE); });
    worker.join();   // the user-interface thread waits: a notice sent to it would never return
    EXPECT_EQ(pCoarse->GetCheck(), 1) << "nothing handled before the queue runs";
    // Running the queue delivers the posted notice, and the page then lets go of the button and
    // its record.
    ASSERT_TRUE(RunEventsUntil([&] { return pPage->GetRunningButton() == nullptr; }));
    EXPECT_EQ(pCoarse->GetCheck(), 0);
    EXPECT_EQ(pPage->GetCallbackRecord(), nullptr);
    EXPECT_TRUE(pPage->IsFollowingCursors());
    EXPECT_TRUE(pSweep->IsProcResultsUpdated()) << "the item heard of the results";
    // Exact comparison is right here, because the item has to hold the very numbers the page
    // shows.
    EXPECT_EQ(pSweep->GetPropertyValue<double>(P::kPeakFrequency), pPage->GetF0());
    EXPECT_EQ(pSweep->GetPropertyValue<double>(P::kPeakAmplitude), pPage->GetAmplitude());
    EXPECT_EQ(pSweep->GetPropertyValue<double>(P::kQFactor), pPage->GetQ());
    EXPECT_EQ(pSweep->GetPropertyValue<double>(P::kBandwidth), pPage->GetBandwidth());
    // For these two only the overwriting is checked, that is, that the mark of -1 is gone.
    for (int32_t nId : {P::kSignalToDrive, P::kPhaseAtPeak})
        EXPECT_NE(pSweep->GetPropertyValue<double>(nId), -1.0) << nId;
}

// A resonance in a page graph: 1 / (1 + ((f - 50) / 5)^2) over 0 .. 100 Hz, one point a hertz.
struct SResonance : kyv_page_graph_fixture::SPageGraph {
    std::unique_ptr<CLineDataPage> page;
    SResonance()
    {
        std::vector<float> y(101);
        // One sample per hertz, so the index is also the frequency: 1 at 50 Hz, and 1 / (1 + 1) =
        // 0.5 at 45 and 55 Hz.
        for (int i = 0; i <= 100; ++i)
            y[static_cast<size_t>(i)] = 1.0f / (1.0f + ((i - 50.0f) / 5.0f) * ((i - 50.0f) / 5.0f));
        page = kyv_page_graph_fixture::MakeLinePage({y}, true);
        Units(L"Hz", L"V");
        Show(*page);
        // Automatic scaling is switched off and both axes get fixed ranges, so that cursor
        // positions stand for known frequencies. The upper end of 1.2 leaves room above the peak
        // of 1.
        window->SetSharedXDataRange(BOOL{1});
        window->SetSharedXDataRangeAutoScale(0);
        float x0 = 0.0F;
        float x1 = 100.0F;
        window->SetSharedXDataRange(&x0, &x1);
        chart->SetSharedYDataRangeAutoScale(0);
        float y0 = 0.0F;
        float y1 = 1.2F;
        chart->SetSharedYDataRange(&y0, &y1);
        Layout(500, 300);
        // The curve data is processed only after the layout has given the chart its size, and the
        // display is updated after that.
        for (int i = 0; i < group->GetCurveSize(); ++i)
            Data(i).ProcessData();
        chart->UpdateDisplay(chart, nullptr);
        window->SetSelectedChartndex(0, 0);
    }
};

TEST_F(SweepPageTest, TheEndOfACoarseSweepPutsTheThirdCursorOnThePeakAndWritesTheResults)
{
    CFrequencySweepSettingsItem* pSweep = nullptr;
    Page* pPage = FrequencyPage(&pSweep);
    ASSERT_NE(pPage, nullptr);
    CProcedureButton* pCoarse = pPage->GetButton(Page::IDC_COARSE_SWEEP);
    pPage->AssignProcedure(*pCoarse, m_pSweepA, false);
    SResonance graph;
    // The page now reads its cursors and its curve from this graph and not from the empty one of
    // its display. This has to happen before the run, because the end of the run is evaluated on
    // it.
    pPage->SetGraphWnd(graph.window);
    graph.window->SetCursorMode(1);
    // The range runs from 20 to 80 Hz and holds the peak. The third cursor starts at 30 Hz, away
    // from the peak, so that its move can be seen.
    graph.window->SetCursorModeRanges(20.0f, 80.0f, 30.0f);
    ConnectHardware();

    QTest::mouseClick(pCoarse, Qt::LeftButton);
    ASSERT_EQ(pPage->GetRunningButton(), pCoarse);
    ASSERT_TRUE(RunEventsUntil([&] {
        return m_pWorkspaces->GetExecutionObject() == pPage->GetCallbackRecord() && !m_pWorkspaces->IsExecuteThreadRunning();
    }));
    // The end of the run triggers the evaluation, but the page handles it only when the queue runs
    // in the next step.
    ASSERT_TRUE(m_pWorkspaces->StopProcedureExecution(TRUE));
    ASSERT_TRUE(RunEventsUntil([&] { return pPage->GetRunningButton() == nullptr; }));

    float fLine1 = 0.0f;
    float fLine2 = 0.0f;
    float fThird = 0.0f;
    graph.window->GetCursorModeRanges(fLine1, fLine2, fThird);
    EXPECT_FLOAT_EQ(fThird, 50.0f) << "the third cursor sits on the peak";
    EXPECT_FLOAT_EQ(fLine1, 20.0f) << "the range is kept";
    EXPECT_FLOAT_EQ(fLine2, 80.0f);
    EXPECT_NEAR(pPage->GetF0(), 50.0, 0.5);
    // The tolerances here allow for positions and values read through the chart.
    EXPECT_NEAR(pPage->GetAmplitude(), 1.0, 0.02);
    // Half power lies at 50 -+ 3.2 Hz; the chart gives the first samples past it, 46 and 54 Hz.
    EXPECT_NEAR(pPage->GetBandwidth(), 8.0, 1e-4);
    // 50 / 8 = 6.25. The half-power level is 1 / sqrt(2), about 0.707: the curve still has 0.735
    // at 47 Hz and falls to 0.610 at 46 Hz, which is why the bandwidth reaches from 46 to 54 Hz.
    EXPECT_NEAR(pPage->GetQ(), 6.25, 1e-4);
    EXPECT_FALSE(Text(pPage->GetText(Page::IDC_F0_TEXT)).empty());
    EXPECT_EQ(Text(pPage->GetText(Page::IDC_Q_TEXT)), platform::Format(L"%0.6e", pPage->GetQ()));
    EXPECT_EQ(Text(pPage->GetText(Page::IDC_FULL_SCALE_PERCENT_TEXT)),
              Page::FormatPercent(pPage->GetAmplitude() * 100.0)) << "a full scale of 1 outside a real-time chart";
    EXPECT_EQ(pSweep->GetPropertyValue<double>(P::kPeakFrequency), pPage->GetF0());
    EXPECT_EQ(pSweep->GetPropertyValue<double>(P::kPeakAmplitude), pPage->GetAmplitude());
    EXPECT_EQ(pSweep->GetPropertyValue<double>(P::kQFactor), pPage->GetQ());
    EXPECT_EQ(pSweep->GetPropertyValue<double>(P::kBandwidth), pPage->GetBandwidth());
    EXPECT_TRUE(pSweep->IsProcResultsUpdated());
    // From here on only the picture is prepared; the checks are done.
    graph.window->SetShowThirdVerticalCursor(TRUE);
    graph.window->Redraw();
    SaveTestShot(graph.host, "frequency_sweep_peak_cursor");
}

TEST_F(SweepPageTest, SelectingTheSetpointWritesTheCursorsAndThePolarityBeforeItsProcedureRuns)
{
    auto* pFiber = m_model.Make<CFiberSweepSettingsItem>(FiberSweepInfo());
    pFiber->SetName(L"Fiber");
    CSpecChDispUI* pDisplay = Open(pFiber, kPinFiberSweepSettingsFiberSweepSettingsOut);
    ASSERT_NE(pDisplay, nullptr);
    auto* pPage = dynamic_cast<CGraphFiberSweepPropPage*>(Child(*pDisplay)->GetSweepPage());
    ASSERT_NE(pPage, nullptr);
    // The two buttons get different procedures, so each click below starts its own one.
    pPage->AssignProcedure(*pPage->GetSelectSetpointButton(), m_pSweepB, false);
    pPage->AssignProcedure(*pPage->GetFiberSweepButton(), m_pSweepA, false);
    SResonance graph;
    pPage->SetGraphWnd(graph.window);
    graph.window->SetCursorMode(1);
    // The third cursor stands at 45 Hz, on the rising side of the peak, where the curve has the
    // value 0.5.
    graph.window->SetCursorModeRanges(20.0f, 80.0f, 45.0f);
    ConnectHardware();
    // A polarity of -1 is stored first, so that the 0 expected below must have been written by the
    // page.
    ASSERT_TRUE(pFiber->SetIntPropertyValue(F::kPolarity, -1, nullptr));

    // The checks that follow come directly after the click, with no events run in between. The
    // values are thus in the item before the procedure can need them.
    QTest::mouseClick(pPage->GetSelectSetpointButton(), Qt::LeftButton);
    EXPECT_EQ(pPage->GetRunningButton(), pPage->GetSelectSetpointButton());
    // A missing property reads as 0, which lies outside the tolerance of each of these four
    // checks.
    EXPECT_NEAR(pFiber->GetPropertyValue<double>(F::kCursorX).value_or(0.0), 45.0, 0.5);
    EXPECT_NEAR(pFiber->GetPropertyValue<double>(F::kSetpoint).value_or(0.0), 0.5, 0.02) << "the curve at 45 Hz";
    EXPECT_NEAR(pFiber->GetPropertyValue<double>(F::kLeftBound).value_or(0.0), 20.0, 0.5);
    EXPECT_NEAR(pFiber->GetPropertyValue<double>(F::kRightBound).value_or(0.0), 80.0, 0.5);
    EXPECT_EQ(pFiber->GetPropertyValue<int32_t>(F::kPolarity), 0) << "the rising slope's polarity";
    EXPECT_EQ(Text(pPage->GetText(CGraphFiberSweepPropPage::IDC_SETPOINT_TEXT)).empty(), false);
    // Let the start finish, then end the run, so that the page is free again for the sweep button.
    ASSERT_TRUE(RunEventsUntil([&] {
        return m_pWorkspaces->GetExecutionObject() == pPage->GetCallbackRecord() && !m_pWorkspaces->IsExecuteThreadRunning();
    }));
    ASSERT_TRUE(m_pWorkspaces->StopProcedureExecution(TRUE));
    ASSERT_TRUE(RunEventsUntil([&] { return pPage->GetRunningButton() == nullptr; }));
    EXPECT_EQ(pPage->GetSelectSetpointButton()->GetCheck(), 0);
    EXPECT_EQ(pPage->GetCallbackRecord(), nullptr);

    // The sweep button writes its range from the edits.
    pPage->GetStartEdit().SetValue(-0.5f);
    // The item still holds its start of -1 until this click. The edit's -0.5 is written as part of
    // starting the sweep.
    QTest::mouseClick(pPage->GetFiberSweepButton(), Qt::LeftButton);
    EXPECT_NEAR(pFiber->GetPropertyValue<double>(F::kStart).value_or(0.0), -0.5, 1e-6);
}

}  // namespace sweep_page_test
