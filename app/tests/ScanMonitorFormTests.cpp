// The scan monitor's tile fed from a thread as the item's notifications would: the red dot in
// the plane, the Z bar, a zero range and the timer between the item's start and end.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <thread>

#include <QImage>
#include <QTest>

#include "app/ItemPageKinds.h"
#include "app/KzoInstrumentItemObjects.h"
#include "app/KzoItemPropertyPage.h"
#include "app/PlaneDrawing.h"
#include "app/ScanMonitorForm.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/tests/support/DescriptorBuilder.h"
#include "orvane/tests/support/TestShots.h"

namespace scan_monitor_test {

using namespace App;

// Checks the scan monitor's form by the pixels it paints, and the two calculations behind its
// plane and bar by their numbers. The fixture shows the form, hands it values from a second thread
// and grabs an image of it, in which IsRed finds the dot. Further tests cover the timer, which
// runs between initialising and finalising, and the link between an item object and the form made
// for it.
bool IsRed(const QColor& colour) { return colour.red() > 200 && colour.green() < 80 && colour.blue() < 80; }

class ScanMonitorFormTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_form.resize(KzoScanMonitorForm::kInitialSize);
        m_form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_form));
    }
    // The values arrive on another thread.
    void Feed(double dX, double dY, double dZ)
    {
        // Joining the thread straight away means that the three values are in place before the
        // caller grabs an image, so no waiting is needed.
        std::thread([&] {
            m_form.SetXValue(dX);
            m_form.SetYValue(dY);
            m_form.SetZValue(dZ);
        }).join();
    }
    QImage Shot() { return m_form.grab().toImage(); }

    KzoScanMonitorForm m_form;
};

TEST_F(ScanMonitorFormTest, TheDotStandsAtTheScaledPlaceAndTheBarShowsZ)
{
    // In a range from -10 to 10, X = 5 lies at 0.75 of the width. Y = -5 lies at 0.75 of the
    // height from the top, since Y grows upwards while pixels grow downwards.
    Feed(5.0, -5.0, 10.0);
    const QImage shot = Shot();
    SaveTestShot(shot, "scan_monitor");
    const QRectF inner = m_form.InnerRect();
    // The right-bottom quarter's centre of the plane's inner area.
    const QPoint dot(static_cast<int>(std::lround(inner.left() + 0.75 * inner.width())),
                     static_cast<int>(std::lround(inner.top() + 0.75 * inner.height())));
    EXPECT_TRUE(IsRed(shot.pixelColor(dot))) << dot.x() << "," << dot.y();
    // A sample 8 pixels above the centre must not be red, which limits the size of the dot. The
    // fill colour is read in the opposite quarter, away from it.
    EXPECT_FALSE(IsRed(shot.pixelColor(dot + QPoint(0, -8))));
    EXPECT_EQ(shot.pixelColor(m_form.PlaneRect().center() + QPoint(-20, -20)), kPlaneFillColour);
    // Z at its maximum fills the bar from bottom to top.
    const QRect bar = m_form.BarRect();
    EXPECT_EQ(shot.pixelColor(bar.center().x(), bar.top() + 1), kBarColour);
    EXPECT_EQ(shot.pixelColor(bar.center().x(), bar.bottom() - 1), kBarColour);
    // The background beside the plane.
    EXPECT_EQ(shot.pixelColor(1, 1), QColor(239, 235, 239));

    // With Z at 5 the bar fills from the bottom but no longer reaches the top, so the two ends
    // must differ.
    Feed(5.0, -5.0, 5.0);
    const QImage half = Shot();
    EXPECT_NE(half.pixelColor(bar.center().x(), bar.top() + 2), kBarColour);
    EXPECT_EQ(half.pixelColor(bar.center().x(), bar.bottom() - 2), kBarColour);
}

TEST_F(ScanMonitorFormTest, AZeroRangeDrawsNoDotAndNoBar)
{
    // X and Z get a range without width, and the values fed equal its ends, so scaling them would
    // divide zero by zero. Y keeps its range, which shows that one empty span is enough to
    // suppress the dot.
    m_form.SetXRange(0.0, 0.0);
    m_form.SetZRange(3.0, 3.0);
    Feed(0.0, 0.0, 3.0);
    const QImage shot = Shot();
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            ASSERT_FALSE(IsRed(shot.pixelColor(x, y))) << x << "," << y;
    const QRect bar = m_form.BarRect();
    EXPECT_NE(shot.pixelColor(bar.center()), kBarColour);
}

TEST_F(ScanMonitorFormTest, TheTimerRunsWhileTheItemDelivers)
{
    EXPECT_FALSE(m_form.GetTimer().isActive());
    m_form.OnInitialize();
    EXPECT_TRUE(m_form.GetTimer().isActive());
    EXPECT_EQ(m_form.GetTimer().interval(), 100);
    m_form.OnFinalize();
    EXPECT_FALSE(m_form.GetTimer().isActive());
}

// Making the dashboard page for an item object also gives that object its form. The page kinds are
// registered first because the choice by item kind relies on them.
TEST(ScanMonitorFormChoice, ThePageChoiceHandsTheTileToTheObject)
{
    RegisterItemPageKinds();
    CClassRefPtr<CKzoItemInfo> pInfo = DescriptorBuilder(kItemScanMonitor, L"ScanMonitor")
                                           .InPin(kPinScanMonitorXIn, L"X")
                                           .InPin(kPinScanMonitorYIn, L"Y")
                                           .InPin(kPinScanMonitorZIn, L"Z")
                                           .Build();
    CTRefPtr<CKzoScanMonitorItemObject> pObject(new CKzoScanMonitorItemObject);
    ASSERT_TRUE(pObject->CreateItem(3, pInfo.get()));
    std::unique_ptr<KzoItemPropertyPageBase> pPage =
        KzoItemPropertyPage::GetDashBoardPage(pObject.Get(), kItemScanMonitor, KzoItemPropertyPageBase::kDashboardLocation);
    auto* pForm = dynamic_cast<KzoScanMonitorForm*>(pPage.get());
    ASSERT_NE(pForm, nullptr);
    EXPECT_EQ(pObject->GetMonitorForm(), static_cast<IKzoScanMonitorForm*>(pForm));
    // Destroying the page must also clear the object's pointer, or the object would go on sending
    // values to a form that is gone.
    pPage.reset();
    EXPECT_EQ(pObject->GetMonitorForm(), nullptr);
    pObject->SetItem(nullptr);
}

// A point is placed only if both spans are non-zero and the value is finite. The valid case puts 0
// halfway between -1 and 1, hence (50, 25) in a 100 x 50 area.
TEST(PlaneDrawingTest, ZeroAndNotFiniteSpansPlaceNothing)
{
    const QRectF inner(0, 0, 100, 50);
    EXPECT_FALSE(PlanePoint(inner, 0, 0, 0, 0, -1, 1).has_value());
    EXPECT_FALSE(PlanePoint(inner, 0, 0, -1, 1, 2, 2).has_value());
    EXPECT_FALSE(PlanePoint(inner, std::nan(""), 0, -1, 1, -1, 1).has_value());
    const std::optional<QPointF> centre = PlanePoint(inner, 0, 0, -1, 1, -1, 1);
    ASSERT_TRUE(centre.has_value());
    EXPECT_EQ(*centre, QPointF(50, 25));
    struct SCase {
        double dValue, dMin, dMax;
        int nFill;
    };
    // The bar is 40 high. 10 in 0..20 fills 20, while 25 and -1 are held to 40 and 0. An infinite
    // value gives 0 and not a full bar, so it is not treated as merely too large.
    const SCase cases[] = {{25, 0, 20, 40}, {10, 0, 20, 20}, {-1, 0, 20, 0}, {5, 5, 5, 0}, {INFINITY, 0, 20, 0}};
    for (const SCase& c : cases)
        EXPECT_EQ(BarFillHeight(c.dValue, c.dMin, c.dMax, 40), c.nFill) << c.dValue << " in " << c.dMin << ".." << c.dMax;
}

}  // namespace scan_monitor_test
