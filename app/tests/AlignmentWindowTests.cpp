// The PSD alignment window's tile as its item object feeds it (the quadrant values from a
// thread): the derived values and their texts, the threshold and range texts, the red dot and the
// total's bar in the grabbed window, the window sizes, a zero range, and the "AFM Procedures"
// group opened through the real workspaces.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <thread>

#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "app/ItemPageKinds.h"
#include "app/KzoItemPropertyPage.h"
#include "app/KzoPsdAlignmentWindowItemObject.h"
#include "app/LItemProfile.h"
#include "app/LumoRootNode.h"
#include "app/PlaneDrawing.h"
#include "app/PsdAlignmentWindow.h"
#include "app/SAWItemProcGroupForm.h"
#include "app/tests/WorkspacesExecutionFixture.h"
#include "app/tests/support/InstrumentTestSupport.h"
#include "kzo/model/ILUtility.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/tests/support/DescriptorBuilder.h"
#include "orvane/tests/support/TestShots.h"
#include "platform/Guid.h"

namespace workspaces_execution_test {
namespace {

// The limits leave room for blended edge pixels: pure red passes, while a colour with 200 or less
// red, or 80 or more green or blue, does not count.
bool IsRed(const QColor& colour) { return colour.red() > 200 && colour.green() < 80 && colour.blue() < 80; }

// Feeds a real alignment window through its item object. The window is made on first use, so a
// test can prepare the item beforehand or drop the window and get a new one that reads the changed
// properties.
class AlignmentWindowTest : public WorkspacesExecutionTest {
protected:
    // The delivered palette beside the program, before the tests move the program's folder.
    static void SetUpTestSuite() { ms_strPalette = app_test::DeliveredPalettePath(); }

    void SetUp() override
    {
        WorkspacesExecutionTest::SetUp();
        // The starting values matter to the tests: threshold 0 hides nothing, window size 2 is
        // shown as Normal, and range 10 makes the dot's axes run from -10 to 10.
        m_pInfo = DescriptorBuilder(kItemPsdAlignmentWindow, L"PsdAlignmentWindow")
                      .Param(100, L"Threshold", KYV_R8, 1, 0.0)
                      .Param(101, L"Window Size", KYV_I4, 1, int32_t{2})
                      .Param(102, L"Range", KYV_R8, 1, 10.0)
                      .InPin(kPinPsdAlignmentWindowQuadrantA1In, L"Quadrant A1")
                      .InPin(kPinPsdAlignmentWindowQuadrantA2In, L"Quadrant A2")
                      .InPin(kPinPsdAlignmentWindowQuadrantB1In, L"Quadrant B1")
                      .InPin(kPinPsdAlignmentWindowQuadrantB2In, L"Quadrant B2")
                      .Build();
        m_pObject = CTRefPtr<CKzoPsdAlignmentWindowItemObject>(new CKzoPsdAlignmentWindowItemObject);
        ASSERT_TRUE(m_pObject->CreateItem(4, m_pInfo.get()));
    }
    void TearDown() override
    {
        // The window goes before the item it displays, and the base fixture with the workspaces is
        // taken down last.
        m_pWindow.reset();
        if (m_pObject)
            m_pObject->SetItem(nullptr);
        WorkspacesExecutionTest::TearDown();
    }
    // Creates, fills and shows the window on the first call and returns the same one until
    // m_pWindow is reset. It waits until the window is on screen so that clicks and keys can reach
    // it.
    KzoPsdAlignmentWindow& Window()
    {
        if (!m_pWindow) {
            m_pWindow = std::make_unique<KzoPsdAlignmentWindow>();
            m_pWindow->CreatePropetyPage(m_pObject.Get());
            m_pWindow->show();
            EXPECT_TRUE(QTest::qWaitForWindowExposed(m_pWindow.get()));
        }
        return *m_pWindow;
    }
    // The quadrant values arrive on the item's notification thread; the timer's tick follows.
    void Feed(double dA1, double dA2, double dB1, double dB2)
    {
        // Fetched before the thread starts, because a first call creates widgets and that has to
        // happen on the test's own thread.
        KzoPsdAlignmentWindow& window = Window();
        // The join makes sure that all four values are in before UpdateValues reads them, and that
        // the captured references outlive the thread.
        std::thread([&] {
            window.SetA1Value(dA1);
            window.SetA2Value(dA2);
            window.SetB1Value(dB1);
            window.SetB2Value(dB2);
        }).join();
        window.UpdateValues();
    }
    QString Value(KzoPsdAlignmentWindow::ERow eRow) { return Window().GetValueLabel(eRow)->text(); }
    // Visits each pixel of the image, so a result of 0 means that no dot is drawn anywhere in the
    // window.
    static int RedPixels(const QImage& image)
    {
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                n += IsRed(image.pixelColor(x, y)) ? 1 : 0;
        return n;
    }

    // Filled once for the whole suite and kept here because the base SetUp moves the program's
    // folder afterwards.
    static inline std::wstring ms_strPalette;
    CClassRefPtr<CKzoItemInfo> m_pInfo;
    CTRefPtr<CKzoPsdAlignmentWindowItemObject> m_pObject;
    std::unique_ptr<KzoPsdAlignmentWindow> m_pWindow;
};

TEST_F(AlignmentWindowTest, TheForcesComeFromTheQuadrantsAndTheNormalForceWaitsForTheLowerHalf)
{
    KzoPsdAlignmentWindow& window = Window();
    // A window that has not been fed shows two decimals; a measured zero appears as 0.000 V, so
    // the two can be told apart.
    for (int i = 0; i < KzoPsdAlignmentWindow::kRowCount; ++i)
        EXPECT_EQ(window.GetValueLabel(static_cast<KzoPsdAlignmentWindow::ERow>(i))->text(), QStringLiteral("0.00 V"));
    // Y is the upper half minus the lower, (1 + 1) - (1 + 0) = 1. The next feed would give 2, but
    // its lower half is 0, so the 1 stays.
    Feed(1.0, 1.0, 1.0, 0.0);
    EXPECT_DOUBLE_EQ(window.GetY(), 1.0);
    Feed(1.0, 1.0, 0.0, 0.0);
    EXPECT_DOUBLE_EQ(window.GetY(), 1.0);   // kept while B1 + B2 is 0
    EXPECT_DOUBLE_EQ(window.GetX(), 0.0);
    EXPECT_DOUBLE_EQ(window.GetTotal(), 2.0);
    EXPECT_EQ(Value(KzoPsdAlignmentWindow::kTotalRow), QStringLiteral("2.000 V"));
    EXPECT_EQ(Value(KzoPsdAlignmentWindow::kLateralRow), QStringLiteral("0.000 V"));
    // With all quadrants above 0 both forces are fresh: Y = 0.75 - 0.25 = 0.5, and X = (0.5 +
    // 0.125) - (0.25 + 0.125) = 0.25.
    Feed(0.5, 0.25, 0.125, 0.125);
    EXPECT_DOUBLE_EQ(window.GetY(), 0.5);
    EXPECT_DOUBLE_EQ(window.GetX(), 0.25);
    EXPECT_EQ(window.GetCornerText(0), L"0.500 V");
    // Without connected spectroscopy settings the amplitudes stay empty and the sweep opens nothing.
    window.UpdatePeakAmplitude();
    EXPECT_EQ(Value(KzoPsdAlignmentWindow::kPeakRow), QStringLiteral("0.00 V"));
    QTest::mouseClick(window.GetSweepButton(), Qt::LeftButton);
    for (const auto& call : m_form.Calls())
        EXPECT_NE(call.name, "OpenGraphDisplayUI");
    // Corner 2 belongs to quadrant B1, the third value fed: 0.125 V is written as 125.000 mV.
    EXPECT_EQ(window.GetCornerText(2), L"125.000 mV");
}

TEST_F(AlignmentWindowTest, ValuesShowWithThreeDecimalsTheirPrefixAndUnit)
{
    struct SCase {
        double dValue;
        const wchar_t* pszUnit;
        const wchar_t* pszText;
    };
    // The prefix follows the magnitude and the sign is kept, as -0.0004 V shows. The step down
    // does not come right below 1: 0.5 stays in volts, while the 0.25 and 0.125 fed in other tests
    // turn into millivolts.
    const SCase cases[] = {
        {0.0123, L"V", L"12.300 mV"}, {2.0, L"V", L"2.000 V"}, {-0.0004, L"V", L"-400.000 uV"}, {0.5, L"V", L"0.500 V"},
        {1500.0, L"Hz", L"1.500 kHz"}, {0.0, L"V", L"0.000 V"},
    };
    for (const SCase& c : cases)
        EXPECT_EQ(KzoPsdAlignmentWindow::FormatValue(c.dValue, c.pszUnit), c.pszText) << c.dValue;
}

TEST_F(AlignmentWindowTest, TheDotStandsAtItsPixelUnlessBelowThresholdOrOutOfRange)
{
    KzoPsdAlignmentWindow& window = Window();
    Feed(1.5, 0.5, 1.5, 0.5);   // X = 2, Y = 0, total 4
    // Empty when there is no dot to draw, so it is checked before it is used.
    const std::optional<QPointF> dot = window.DotCentre();
    ASSERT_TRUE(dot.has_value());
    const QRectF inner = window.InnerRect();
    // The range of 10 spans 20 units across the inner rectangle, so X = 2 stands at (2 + 10) / 20
    // = 0.6 of the width. Y = 0 is halfway, counted up from the bottom because widget coordinates
    // grow downwards.
    EXPECT_NEAR(dot->x(), inner.left() + 12.0 / 20.0 * inner.width(), 1e-9);
    EXPECT_NEAR(dot->y(), inner.bottom() - 0.5 * inner.height(), 1e-9);
    QImage shot = window.grab().toImage();
    SaveTestShot(shot, "alignment_window");
    EXPECT_TRUE(IsRed(shot.pixelColor(dot->toPoint())));
    // More than a few pixels must be red, so the mark is a dot with an area and not a stray point.
    EXPECT_GT(RedPixels(shot), 20);

    // Below the threshold the text replaces the dot, though X and Y are in range.
    window.SetPSDThreshold(5.0);
    // The new threshold shows only after an update. The quadrants are unchanged, and their total
    // of 4 is now below 5.
    window.UpdateValues();
    EXPECT_TRUE(window.IsBelowThreshold());
    EXPECT_EQ(window.SpotText(), KzoPsdAlignmentWindow::kBelowThreshold);
    EXPECT_EQ(RedPixels(window.grab().toImage()), 0);

    // Out of range.
    window.SetPSDThreshold(0.0);
    // X becomes 12, beyond the range of 10. The lower half is 0, so Y keeps its earlier 0 and X
    // alone puts the dot out of range.
    Feed(12.0, 0.0, 0.0, 0.0);
    EXPECT_EQ(window.SpotText(), KzoPsdAlignmentWindow::kAboveRange);
    EXPECT_FALSE(window.DotCentre().has_value());
}

TEST_F(AlignmentWindowTest, RangeFiveFillsTheBarAboveTwentyAndRangeZeroDrawsWithoutAFault)
{
    KzoPsdAlignmentWindow& window = Window();
    window.SetXAndYRange(5.0);
    // With range 5 the bar is full at four times the range, 20. A total of 24 must fill it to the
    // top without running over.
    Feed(6.0, 6.0, 6.0, 6.0);   // total 24
    QImage shot = window.grab().toImage();
    const QRect bar = window.BarRect();
    EXPECT_EQ(shot.pixelColor(bar.center().x(), bar.top() + 2), kBarColour);
    EXPECT_EQ(shot.pixelColor(bar.center().x(), bar.bottom() - 2), kBarColour);
    // Half of 20, so the pixel near the bottom is coloured and the one near the top is not.
    Feed(2.5, 2.5, 2.5, 2.5);   // total 10: half
    shot = window.grab().toImage();
    EXPECT_NE(shot.pixelColor(bar.center().x(), bar.top() + 2), kBarColour);
    EXPECT_EQ(shot.pixelColor(bar.center().x(), bar.bottom() - 2), kBarColour);

    // Both the dot's axes and the bar now have a full scale of 0. The window must still draw: it
    // shows the out of range text, no dot and an empty bar.
    window.SetXAndYRange(0.0);
    Feed(0.0, 0.0, 0.0, 0.0);
    EXPECT_EQ(window.SpotText(), KzoPsdAlignmentWindow::kAboveRange);
    shot = window.grab().toImage();
    EXPECT_EQ(RedPixels(shot), 0);
    EXPECT_NE(shot.pixelColor(bar.center()), kBarColour);
}

TEST_F(AlignmentWindowTest, SmallWritesItsChoiceAndShrinksThePage)
{
    KzoPsdAlignmentWindow& window = Window();
    EXPECT_EQ(window.size(), KzoPsdAlignmentWindow::kBaseSize);
    QComboBox* pCombo = window.GetSizeCombo();
    EXPECT_EQ(pCombo->currentText(), QStringLiteral("Normal"));
    pCombo->setFocus();
    // One step down from Normal selects Small, which is stored as 3 in property 101, where 2 stood
    // before.
    QTest::keyClick(pCombo, Qt::Key_Down);
    EXPECT_EQ(pCombo->currentText(), QStringLiteral("Small"));
    EXPECT_EQ(m_pObject->GetItem()->GetPropertyValue<int32_t>(101), 3);
    // 0.9 of the base size of 380 by 760.
    EXPECT_EQ(window.size(), QSize(342, 684));
    EXPECT_DOUBLE_EQ(window.GetScale(), 0.9);
    EXPECT_EQ(window.GetSweepButton()->font().pointSize(), 9);
    // Every control stays inside the smaller page.
    for (const QWidget* pChild : {static_cast<QWidget*>(window.GetSweepButton()),
                                  static_cast<QWidget*>(window.GetGroupButton()), static_cast<QWidget*>(pCombo)})
        EXPECT_TRUE(window.rect().contains(pChild->geometry())) << pChild->metaObject()->className();
    SaveTestShot(window, "alignment_window_small");

    // A page made for a stored "Maximum" opens at 1.25 of the size.
    ASSERT_TRUE(m_pObject->GetItem()->SetIntPropertyValue(101, 0, nullptr));
    // Dropping the window makes the next Window() call build one that reads the stored 0, Maximum:
    // 380 by 760 times 1.25 is 475 by 950.
    m_pWindow.reset();
    EXPECT_EQ(Window().size(), QSize(475, 950));
}

TEST_F(AlignmentWindowTest, LabelsAreShortenedBeforeTheCornerValues)
{
    KzoPsdAlignmentWindow& window = Window();
    // A label can be set by pin or by corner index. The B1 pin is corner 2, where the label then
    // stands before the value.
    window.SetPinLabel(kPinPsdAlignmentWindowQuadrantB1In, L"B1");
    window.SetLabel(0, L"A very long label of the first quadrant");
    Feed(0.5, 0.0, 0.25, 0.0);
    EXPECT_EQ(window.GetCornerText(2), L"B1 250.000 mV");
    const std::wstring strShort = window.GetDisplayLabel(0);
    EXPECT_LT(strShort.size(), std::wstring(L"A very long label of the first quadrant").size());
    // The failure message narrows the wide text character by character, which is enough for these
    // plain labels.
    EXPECT_NE(strShort.find(L"..."), std::wstring::npos) << std::string(strShort.begin(), strShort.end());
    // Searching backwards from position 0 can match only at the start, so this checks that the
    // corner text begins with the shortened label and a space.
    EXPECT_EQ(window.GetCornerText(0).rfind(strShort + L" ", 0), 0u);
}

TEST_F(AlignmentWindowTest, TheTimerRunsWhileTheItemDeliversAndThePageChoiceHandsTheWindowOver)
{
    // Registers the page kinds so that the page choice can find the alignment window by its item
    // kind.
    RegisterItemPageKinds();
    std::unique_ptr<KzoItemPropertyPageBase> pPage = KzoItemPropertyPage::GetDashBoardPage(
        m_pObject.Get(), kItemPsdAlignmentWindow, KzoItemPropertyPageBase::kDashboardLocation);
    auto* pWindow = dynamic_cast<KzoPsdAlignmentWindow*>(pPage.get());
    ASSERT_NE(pWindow, nullptr);
    // The item object holds the window through its interface, so the page pointer is converted to
    // that type before the two are compared.
    EXPECT_EQ(m_pObject->GetAlignmentWindow(), static_cast<IKzoPsdAlignmentWindow*>(pWindow));
    // The timer belongs to the time between OnInitialize and OnFinalize. At 250 ms it updates the
    // display four times a second, however often values arrive.
    pWindow->OnInitialize();
    EXPECT_TRUE(pWindow->GetTimer().isActive());
    EXPECT_EQ(pWindow->GetTimer().interval(), 250);
    pWindow->OnFinalize();
    EXPECT_FALSE(pWindow->GetTimer().isActive());
    pPage.reset();
    // A destroyed page must withdraw itself, or the item object would keep a pointer to a window
    // that is gone.
    EXPECT_EQ(m_pObject->GetAlignmentWindow(), nullptr);
}

TEST_F(AlignmentWindowTest, AfmProceduresOpensTheGroupsFormWithTheResolvedProcedures)
{
    std::unique_ptr<CLItemProfile> pPalette = app_test::ReadPalette<CLItemProfile>(ms_strPalette);
    ASSERT_TRUE(pPalette);
    // The workspaces take over ownership of the palette. It is in place before the procedures are
    // created.
    m_pWorkspaces->SetPaletteForTesting(CLWorkspaces::kDefaultPalette, std::move(pPalette));
    CKzoModelDiagram& approach = Procedure(L"Approach Fine", true, L"Approach");
    CKzoModelDiagram& other = Procedure(L"Retract All", true, L"Approach");
    m_form.procedureSpaces = {&approach, &other};
    // An otherwise zero GUID with one field set, which belongs to neither procedure, so it cannot
    // be resolved.
    GUID unknown{};
    unknown.Data1 = 0x1234;
    m_pObject->SetProcedureGroups({SKzoProcedureGroup{L"AFM Procedure", -1, -1, -1, -1,
                                                      {approach.GetGUID(), unknown, other.GetGUID()}}});

    // The first Window() call comes only after the groups are set, so the window finds them when
    // it is built.
    KzoPsdAlignmentWindow& window = Window();
    ASSERT_TRUE(window.GetGroup());
    ASSERT_EQ(window.GetGroup()->pmlistSAWItemProc->size(), 2u);   // the unknown one dropped
    // The unknown entry stood between the two real ones. Dropping it moves Retract All up to index
    // 1 and keeps the order.
    EXPECT_EQ(window.GetGroup()->pmlistSAWItemProc->at(1).sszName, L"Retract All");
    QTest::mouseClick(window.GetGroupButton(), Qt::LeftButton);
    SAWItemProcGroupForm* pForm = window.GetGroupForm();
    ASSERT_NE(pForm, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(pForm));
    EXPECT_EQ(pForm->windowTitle(), QStringLiteral("AFM Procedures"));
    EXPECT_EQ(pForm->Rows().size(), 2u);
    // A second click reuses the open form instead of making another.
    QTest::mouseClick(window.GetGroupButton(), Qt::LeftButton);
    EXPECT_EQ(window.GetGroupForm(), pForm);

    // A removed procedure leaves the group and the form; an index of -1 changes nothing.
    window.UpdateProcedure(&approach, -1, 1);
    EXPECT_EQ(window.GetGroup()->pmlistSAWItemProc->size(), 2u);
    SProcedureSpaceChange removed{&approach, 0, SProcedureSpaceChange::kClosedOrRemoved};
    // The change is a local passed by address and the results are checked without running events,
    // so the notification is handled within this call.
    CLumoRootNode::Send(NLumoRootEvent::ProcedureSpaceChanged, &removed);
    EXPECT_EQ(window.GetGroup()->pmlistSAWItemProc->size(), 1u);
    EXPECT_EQ(pForm->Rows().size(), 1u);
    // The item object keeps what it will save.
    EXPECT_EQ(m_pObject->GetProcedureGroups().at(0).procedures, std::vector<GUID>{other.GetGUID()});
    SaveTestShot(*pForm, "alignment_group_form");

    // The page's end closes the form.
    QPointer<SAWItemProcGroupForm> pWatch(pForm);
    // The QPointer becomes null by itself when the form is deleted, so it can be asked afterwards,
    // unlike pForm, which must not be used from here on.
    m_pWindow.reset();
    EXPECT_TRUE(pWatch.isNull());
}

}  // namespace
}  // namespace workspaces_execution_test
