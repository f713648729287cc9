// The scan-area window shown offscreen and driven with the mouse: where the range, the scan
// rectangle, the axes and the tip land, zoom and pan, what edits reach the scan page, the
// reference images, drift correction, the region objects and the cursors.

#include <gtest/gtest.h>

#include <QImage>
#include <QTest>

#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <memory>
#include <set>
#include <thread>

#include "app/ChDispDataItemKinds.h"
#include "app/LWorkspaces.h"
#include "app/ScanAreaWindow.h"
#include "app/tests/support/FakeScanAreaPage.h"
#include "fotrix/tests/support/TestPages.h"
#include "orvane/controls/ControlCodes.h"
#include "orvane/frames/AppPrefPersistence.h"
#include "orvane/tests/support/RecordingDialogs.h"
#include "orvane/tests/support/TestShots.h"
#include "ovik/TXmlReader.h"
#include "ovik/TXmlWriter.h"
#include "platform/Files.h"
#include "qmvfileformat/KyvFileProcessor.h"
#include "zam/tests/support/FakeInputState.h"

namespace App {
namespace {

// Drives a shown scan area window with simulated mouse input and direct calls, then checks its
// state, the pixels it paints and the calls a fake page recorded. The fixture ties page and window
// together and fixes the client size, so a point in physical units maps to a known pixel, and the
// tests aim clicks and read colours through that mapping. SmallPage supplies images for the tests
// that count references or load a file. The last two tests feed image lines from a second thread,
// while the test thread either blocks inside a draw or runs the event loop that empties the
// window's inbox.
CImageDataPage* SmallPage(int seed = 0)
{
    return fotrix::test::MakeImage(8, 8, [seed](int c, int r) { return seed + c + r; }).release();
}

// The range is 20 units square, so a 410 pixel client less two 5 pixel margins gives 20 pixels a
// unit. Unzoomed, the point (x, y) lies at pixel (205 + 20x, 205 - 20y). Tests that use literal
// pixel numbers depend on this size.
class ScanAreaWindowTest : public testing::Test {
protected:
    // The page is set before the window is first shown, and the exposure is awaited because the
    // tests send mouse events and grab pixels straight away. EXPECT is used since the fatal ASSERT
    // macros return from the function and cannot stand in a constructor.
    ScanAreaWindowTest()
    {
        window.SetScanPage(&page);
        window.resize(410, 410);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    // The client pixel of a point of the range (physical coordinates).
    QPoint Pixel(float x, float y)
    {
        // The matrix is fetched at the time of the call, so the result follows a resize made
        // inside a test. Rounding to the nearest pixel keeps a click within half a pixel of the
        // wanted point, which is 0.025 units at 20 pixels a unit.
        Gdiplus::Matrix m;
        window.RangeRect().GetMatrixToRoot(m);
        const CTPointF p = NKyvMatrix::Map(m, CTPointF(x, y));
        return QPoint(static_cast<int>(std::lround(p.X)), static_cast<int>(std::lround(p.Y)));
    }
    void Click(QPoint at, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // The pointer is moved there first, so the window sees it arrive before the press, as with
        // a real mouse.
        QTest::mouseMove(&window, at);
        QTest::mouseClick(&window, Qt::LeftButton, modifiers, at);
    }
    void Drag(QPoint from, QPoint to)
    {
        // The way is cut into four moves, so the window sees a drag in progress and not a jump.
        // The step is rounded to whole pixels, so the last move goes to the end point itself;
        // otherwise the rounding error, up to four times half a pixel, would shift the result.
        QTest::mouseMove(&window, from);
        QTest::mousePress(&window, Qt::LeftButton, Qt::NoModifier, from);
        const QPoint step = (to - from) / 4;
        for (int i = 1; i <= 4; ++i)
            QTest::mouseMove(&window, i == 4 ? to : from + step * i);
        QTest::mouseRelease(&window, Qt::LeftButton, Qt::NoModifier, to);
    }
    void SetMaxRect(float l, float t, float r, float b)
    {
        const float rect[4] = {l, t, r, b};
        window.SetScanRgnMaxRect(rect);
    }
    // The cast to QWidget comes before the conversion to a number, because a base class part can
    // lie at another address than the whole object. The result is compared with the sender the
    // window reports to the page.
    intptr_t Self() { return reinterpret_cast<intptr_t>(static_cast<QWidget*>(&window)); }

    // The order of these members matters: they are destroyed in reverse, so the window goes first,
    // while the page it points to, the dialogs and the key state still exist.
    CScopedFakeInputState input;
    RecordingDialogs dialogs;
    test::FakeScanAreaPage page;
    CKzoScanAreaWindow window;
};

// Only the height grows, so the width still sets the scale. The range stays 400 pixels square and
// its centre moves to y 305, which puts y = 10 at 305 - 200 = 105 and y = -10 at 505.
TEST_F(ScanAreaWindowTest, TheRangeFillsTheClientWithAFivePixelMargin)
{
    // 410 wide is exactly what a 20 wide range needs at 20 pixels a unit.
    window.resize(410, 610);
    EXPECT_EQ(Pixel(-10.0f, 0.0f).x(), 5);
    EXPECT_EQ(Pixel(10.0f, 0.0f).x(), 405);
    EXPECT_EQ(Pixel(0.0f, 10.0f).y(), 105) << "centred vertically, y upward";
    EXPECT_EQ(Pixel(0.0f, -10.0f).y(), 505);
    // The second point lies in the left margin. The third is within the range's width but above
    // its upper edge at 105, so both directions are tested.
    EXPECT_TRUE(window.IsPointInRange(CPoint(6, 300)));
    EXPECT_FALSE(window.IsPointInRange(CPoint(3, 300)));
    EXPECT_FALSE(window.IsPointInRange(CPoint(200, 60)));
}

// A level is one factor of 1.2, and the level is held between 0 and 50: the 51st step in changes
// nothing, nor does a step out from 0. The factor is compared as a ratio, since 1.2 to the power
// of 50 is about 9100 and a fixed tolerance would mean little there.
TEST_F(ScanAreaWindowTest, ZoomStaysWithinItsFiftyLevels)
{
    for (int i = 0; i < 51; ++i)
        window.Zoom(CKzoScanAreaWindow::kZoomIn);
    EXPECT_EQ(window.GetZoomLevel(), 50);
    EXPECT_NEAR(window.GetZoomFactor() / std::pow(1.2, 50), 1.0, 1e-4);
    window.Zoom(CKzoScanAreaWindow::kZoomReset);
    EXPECT_EQ(window.GetZoomLevel(), 0);
    window.Zoom(CKzoScanAreaWindow::kZoomOut);
    EXPECT_EQ(window.GetZoomLevel(), 0);
    EXPECT_EQ(window.GetZoomFactor(), 1.0f);

    // Fitting the view to a scan rectangle divides by its size. A tiny width gives a huge quotient
    // and a zero width none at all, yet both must end at the highest level with a finite factor.
    const float widths[] = {1e-30f, 0.0f};
    for (float w : widths) {
        SCOPED_TRACE(w);
        window.ScanRect().SetSize(w, w);
        window.Zoom(CKzoScanAreaWindow::kZoomToScan);
        EXPECT_EQ(window.GetZoomLevel(), 50);
        EXPECT_TRUE(std::isfinite(window.GetZoomFactor()));
    }
    // The range is 20 wide and the scan rectangle 10, a ratio of 2. That is 3.8 steps of 1.2, and
    // cutting it to 3 keeps the rectangle wholly in view.
    window.ScanRect().SetSize(10.0f, 10.0f);
    window.Zoom(CKzoScanAreaWindow::kZoomToScan);
    EXPECT_EQ(window.GetZoomLevel(), 3) << "ln 2 / ln 1.2, truncated";
    // For this mode the level comes from the page and not from the window's own rectangles.
    page.zoomTrack = 7;
    window.Zoom(CKzoScanAreaWindow::kZoomTrack);
    EXPECT_EQ(window.GetZoomLevel(), 7);
}

TEST_F(ScanAreaWindowTest, TheScanRectangleAxesAndTipAreDrawnWhereTheyBelong)
{
    window.SetTipPosition(-7.0f, 7.0f);
    const QImage shot = window.grab().toImage();
    SaveTestShot(window, "scan-area-window");
    const auto yellow = [](QRgb c) { return qRed(c) > 200 && qGreen(c) > 200 && qBlue(c) < 80; };
    const auto white = [](QRgb c) { return qRed(c) > 240 && qGreen(c) > 240 && qBlue(c) > 240; };
    // The scan rectangle: 10 x 10 about the centre, from pixel 105 to 305.
    bool left = false;
    // The outline is looked for within 3 pixels of its computed place at 105, so line width and
    // smoothing do not decide the result. Row 170 keeps clear of the axis at 205 and of the
    // rectangle's corners.
    for (int x = 102; x <= 108; ++x)
        left = left || yellow(shot.pixel(x, 170));
    EXPECT_TRUE(left);
    EXPECT_FALSE(yellow(shot.pixel(150, 170)));
    // The axes through the range's origin, across the client.
    EXPECT_TRUE(white(shot.pixel(205, 30)));
    EXPECT_TRUE(white(shot.pixel(30, 205)));
    EXPECT_FALSE(white(shot.pixel(30, 30)));
    // The tip symbol starts at the tip and reaches up and to the right.
    const QPoint tip = Pixel(-7.0f, 7.0f);
    // The tip at (-7, 7) is at pixel (65, 65). The sample at (69, 61) is inside the symbol only if
    // that is drawn from its point upwards and to the right.
    const QRgb c = shot.pixel(tip.x() + 4, tip.y() - 4);
    EXPECT_GT(qGreen(c), 200);
    EXPECT_LT(qRed(c), 80);
    // Outside the range the darkening fill; inside the background.
    EXPECT_EQ(shot.pixel(150, 150) & 0xFFFFFF, 0xC8C8C8u);
    EXPECT_LT(qRed(shot.pixel(2, 300)), 0xC8);
}

// Two clicks inside the scan rectangle, which reaches from -5 to 5, add points to group 0, and the
// one at (-9, -9) is refused. The point for group 1 is added directly, without that check, so it
// can be looked for outside the rectangle. Group 0 is painted green and group 1 blue.
TEST_F(ScanAreaWindowTest, SpectroscopyPointsLineDotsAndDriftRegionsAreDrawn)
{
    page.specMode = 0;
    window.MouseActionChanged(CKzoScanAreaWindow::kAddSpecLocation);
    Click(Pixel(-2.5f, 2.5f));
    Click(Pixel(2.5f, -2.5f));
    ASSERT_EQ(window.SpecPointGroup(0).GetPoints().size(), 2u);
    Click(Pixel(-9.0f, -9.0f));
    EXPECT_EQ(window.SpecPointGroup(0).GetPoints().size(), 2u) << "outside the scan rectangle";
    window.SpecPointGroup(1).AddSpecPoint(CTPointF(-8.0f, -8.0f));
    window.UpdateDisplay();
    QImage shot = window.grab().toImage();
    SaveTestShot(window, "scan-area-window-points");
    const QRgb point0 = shot.pixel(Pixel(-2.5f, 2.5f));
    EXPECT_GT(qGreen(point0), 200);
    EXPECT_LT(qBlue(point0), 80);
    const QRgb point1 = shot.pixel(Pixel(-8.0f, -8.0f));
    EXPECT_GT(qBlue(point1), 200);
    EXPECT_LT(qGreen(point1), 80);
    // 10 pixels across: 4 pixels away still the point, 7 away the background.
    EXPECT_GT(qGreen(shot.pixel(Pixel(-2.5f, 2.5f) + QPoint(3, 0))), 200);
    EXPECT_EQ(shot.pixel(Pixel(-2.5f, 2.5f) + QPoint(7, 0)) & 0xFFFFFF, 0xC8C8C8u);

    // The drag draws a search region from -3 to 1 in both directions. The reference region is then
    // placed inside it by hand and validated before the window is painted again.
    page.driftMode = 1;
    window.MouseActionChanged(CKzoScanAreaWindow::kModifyDriftRegion);
    Drag(Pixel(-3.0f, -3.0f), Pixel(1.0f, 1.0f));
    window.RefRegion().SetCenter(CTPointF(0.0f, 0.0f));
    window.RefRegion().SetRadius(1.0f);
    window.RefRegion().ValidateRectangle();
    window.UpdateDisplay();
    shot = window.grab().toImage();
    SaveTestShot(window, "scan-area-window-drift");
    bool cyan = false;
    const QPoint edge = Pixel(-3.0f, -2.0f);   // between the handles
    // The left edge of the search region is at x = -3. Sampling at y = -2 stays between the corner
    // at -3 and the middle of the side at -1, and a few pixels to either side allow for the
    // outline's width.
    for (int dx = -2; dx <= 2; ++dx) {
        const QRgb c = shot.pixel(edge + QPoint(dx, 0));
        cyan = cyan || (qBlue(c) > 200 && qGreen(c) > 200 && qRed(c) < 80);
    }
    EXPECT_TRUE(cyan) << "the cyan outline of the search region";
}

// Line and region positions are held in the spectroscopy frame, while the lists the window hands
// out are in physical units. With 200 frame units to one physical unit and y reversed, (-800, 400)
// becomes (-4, -2). Five points along the line are therefore 2 units apart, and entry 1 is at (-2,
// -2).
TEST_F(ScanAreaWindowTest, TheLineShowsItsPointsAndTheRegionItsGrid)
{
    EXPECT_EQ(ControlId(&window), CKzoScanAreaWindow::kControlId);
    page.specMode = 1;
    window.MouseActionChanged(CKzoScanAreaWindow::kAddSpecLocation);
    // The spectroscopy frame: 2000 units across the 10 wide scan rectangle, y downward.
    window.LineSpec().SetFirstPoint(-800.0f, 400.0f);
    window.LineSpec().SetLastPoint(800.0f, 400.0f);
    window.OnSpecModeLinePointsChanged(5);
    QImage shot = window.grab().toImage();
    SaveTestShot(window, "scan-area-window-line");
    for (float x : {-4.0f, -2.0f, 0.0f, 2.0f, 4.0f}) {
        SCOPED_TRACE(x);
        const QRgb dot = shot.pixel(Pixel(x, -2.0f));
        EXPECT_GT(qBlue(dot), 200);
        EXPECT_LT(qRed(dot), 80);
    }
    tagsLithList line;
    window.GetSpecPointsLine(line);
    ASSERT_EQ(line.GetCount(), 5);
    EXPECT_NEAR(line.GetEntries()[1].fX, -2.0f, 1e-4);
    EXPECT_NEAR(line.GetEntries()[1].fY, -2.0f, 1e-4);

    page.specMode = 2;
    window.OnSpecModeChange();
    // A radius of 600 is 3 physical units. The 8 x 8 grid has a spacing of 1.25 and its points in
    // the middle of the cells, so -1.875, -0.625, 0.625 and 1.875 fall within 3 of the centre on
    // each axis, which makes 4 x 4 = 16 entries.
    window.RegionSpec().SetRadius(600.0f);
    window.OnSpecModeRegionPointsChanged(1);
    shot = window.grab().toImage();
    SaveTestShot(window, "scan-area-window-region");
    tagsLithList grid;
    window.GetSpecPointsRegion(grid);
    ASSERT_EQ(grid.GetCount(), 16) << "the 8 x 8 grid of the scan rectangle inside the 6 wide region";
    EXPECT_NEAR(grid.GetEntries()[0].fX, -1.875f, 1e-3);
    // This grid point falls at (217.5, 192.5) before rounding, between pixels, so the test asks
    // for a clear excess of blue and not for the full colour.
    const QRgb dot = shot.pixel(Pixel(0.625f, 0.625f));
    EXPECT_GT(qBlue(dot), qRed(dot) + 40);
}

TEST_F(ScanAreaWindowTest, DraggingTheSelectedCornerResizesTheScanRectangleWithinTheMaximum)
{
    SetMaxRect(-8.0f, -8.0f, 8.0f, 8.0f);
    // The rectangle has to be selected first; the following drag then takes hold of its corner at
    // (5, -5).
    Click(Pixel(0.0f, 0.0f));
    ASSERT_EQ(window.SelectionTool().GetActiveObject(), &window.ScanRect());
    page.Clear();
    // The drag ends at 10, beyond the maximum of 8. The rectangle must grow past its first width
    // of 10 and still stay inside the maximum, where 1e-4 allows for float rounding. The last
    // update is checked because a drag can report more than one.
    Drag(Pixel(5.0f, -5.0f), Pixel(10.0f, -10.0f));
    const auto calls = page.CallsOf("UpdateScanRegionData");
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back().nArg, 1);
    EXPECT_EQ(calls.back().sender.nSender, Self());
    EXPECT_EQ(calls.back().sender.nIndex, -1);
    const CTSizeF size = window.ScanRect().GetSize();
    EXPECT_GT(size.Width, 10.5f);
    CTRectF r;
    window.ScanRect().GetWindowRect(r);
    EXPECT_GE(r.X, -8.0f - 1e-4f);
    EXPECT_LE(r.X + r.Width, 8.0f + 1e-4f);
    EXPECT_GE(r.Y, -8.0f - 1e-4f);
    EXPECT_LE(r.Y + r.Height, 8.0f + 1e-4f);
}

TEST_F(ScanAreaWindowTest, WithCtrlHeldTheScanRectangleIsNotSelectedAndTheMarginReachesNothing)
{
    // Ctrl is set both in the fake key state and in the modifiers of the mouse event, so the
    // outcome does not depend on which of the two is asked.
    input->m_down.push_back(VK_CONTROL);
    Click(Pixel(0.0f, 0.0f), Qt::ControlModifier);
    EXPECT_EQ(window.SelectionTool().GetActiveObject(), nullptr);
    input->m_down.clear();
    // The calls recorded so far are dropped, so the empty list below speaks for the margin alone.
    // With x at 2 and 3, both the click and the drag stay inside the 5 pixel margin.
    page.Clear();
    Click(QPoint(2, 2));
    Drag(QPoint(2, 200), QPoint(3, 300));
    EXPECT_EQ(window.SelectionTool().GetActiveObject(), nullptr);
    EXPECT_TRUE(page.calls.empty());
}

// The window takes over the reference a new page starts with. With the test's own added, a count
// of 2 means the window still holds the page and 1 means it has let go; without the extra
// reference a removed page could not be examined.
TEST_F(ScanAreaWindowTest, AnEleventhReferenceImageRemovesTheOldestAndLargePagesKeepTwo)
{
    std::vector<CImageDataPage*> pages;
    for (int i = 0; i < 11; ++i) {
        pages.push_back(SmallPage(i));
        pages.back()->AddRef();   // the test's own, to see the window let go
        ASSERT_EQ(window.AddImage(pages.back(), true), 1);
    }
    EXPECT_EQ(window.GetRefImageCount(), 10);
    EXPECT_EQ(pages[0]->GetRefCount(), 1) << "the oldest was let go";
    for (int i = 1; i < 11; ++i)
        EXPECT_EQ(pages[i]->GetRefCount(), 2) << i;

    // One byte above the limit is enough to make a page count as large. Adding it cuts the list
    // from ten to two: the large page itself and the newest one before it, pages[10].
    CImageDataPage* large = SmallPage(99);
    large->SetPageDataSize(CKzoScanAreaWindow::kLargePageBytes + 1);
    large->AddRef();
    ASSERT_EQ(window.AddImage(large, true), 1);
    EXPECT_EQ(window.GetRefImageCount(), 2);
    EXPECT_EQ(pages[10]->GetRefCount(), 2);
    EXPECT_EQ(large->GetRefCount(), 2);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(pages[i]->GetRefCount(), 1) << i;

    window.ClearAllRefImages();
    EXPECT_EQ(window.GetRefImageCount(), 0);
    for (CImageDataPage* p : pages)
        p->Release();
    EXPECT_EQ(large->GetRefCount(), 1);
    large->Release();
}

// With the drift centre at 2 the scan rectangle, from -5 to 5, is still accepted; at 6 it is not.
// The refusal returns 0, asks the page for drift mode 0, posts one notice and leaves the centre at
// 2. With false as the second argument the same centre is taken and the page receives one scan
// region update.
TEST_F(ScanAreaWindowTest, ADriftCentreThatLeavesTheScanRectangleOutsideStopsDriftCorrection)
{
    EXPECT_EQ(window.SetDriftRegionCenter(CTPointF(2.0f, 0.0f), true), 1);
    EXPECT_TRUE(page.CallsOf("ChangeDriftMode").empty());
    EXPECT_EQ(window.SetDriftRegionCenter(CTPointF(6.0f, 0.0f), true), 0);
    ASSERT_EQ(page.CallsOf("ChangeDriftMode").size(), 1u);
    EXPECT_EQ(page.CallsOf("ChangeDriftMode")[0].nArg, 0);
    ASSERT_EQ(page.notifications.size(), 1u);
    EXPECT_EQ(page.notifications[0], L"Red Box is too close to Yellow Box, Drift Correction stopped");
    EXPECT_EQ(window.DriftRangeRect().GetCenter().X, 2.0f) << "the old centre stays";
    page.Clear();
    EXPECT_EQ(window.SetDriftRegionCenter(CTPointF(6.0f, 0.0f), false), 1);
    EXPECT_EQ(page.CallsOf("UpdateScanRegionData").size(), 1u);
}

// While an image scan is marked as running, clearing leaves the points alone but still sends the
// page its current mode. Once that state is taken back, the same call empties the group.
TEST_F(ScanAreaWindowTest, ClearingDuringAnImagingScanChangesNothingButStillTellsTheMode)
{
    page.specMode = 0;
    window.MouseActionChanged(CKzoScanAreaWindow::kAddSpecLocation);
    window.SpecPointGroup(0).AddSpecPoint(CTPointF(10.0f, 10.0f));
    CLWorkspaces* workspaces = CLWorkspaces::Instance();
    workspaces->SetExecutionState(CLWorkspaces::kKindImageScan, 0, nullptr);
    page.Clear();
    window.ClearSpecPoints();
    EXPECT_EQ(window.SpecPointGroup(0).GetPoints().size(), 1u);
    ASSERT_EQ(page.CallsOf("SetSpecMode").size(), 1u);
    EXPECT_EQ(page.CallsOf("SetSpecMode")[0].nArg, 0);
    workspaces->SetExecutionState(0, 1, nullptr);
    window.ClearSpecPoints();
    EXPECT_TRUE(window.SpecPointGroup(0).GetPoints().empty());
    // The workspaces object is shared by the whole process, so it is destroyed here to keep its
    // execution state out of later tests.
    CLWorkspaces::Destroy();
}

// Two pages that differ in their label are written to one file, so the label tells which of them
// was loaded. A path that does not exist must leave the image already shown in place.
TEST_F(ScanAreaWindowTest, AnUnknownPageIdentifierShowsTheFilesLastPage)
{
    const std::filesystem::path folder = platform::MakeTempFolder("saw-orq-");
    const std::wstring path = (folder / "two.wz4").wstring();
    {
        CKyvFileProcessor writer;
        for (const wchar_t* label : {L"first", L"last"}) {
            CImageDataPage* p = SmallPage();
            p->SetGroupId(1);
            p->SetLabel(label);
            writer.AddPage(p);
        }
        ASSERT_EQ(writer.PutImageFile(path.c_str()), 1);
    }
    window.LoadImageFromOrq(path, GUID{});
    ASSERT_EQ(window.GetRefImageCount(), 1);
    CKyvRtPageImage* image = window.GetPageImages().front();
    ASSERT_NE(image->GetPage(), nullptr);
    std::wstring label;
    image->GetPage()->GetLabel(label);
    EXPECT_EQ(label, L"last");
    window.LoadImageFromOrq((folder / "absent.wz4").wstring(), GUID{});
    EXPECT_EQ(window.GetRefImageCount(), 1);
    std::filesystem::remove_all(folder);
}

// Without a maximum scan rectangle neither click reaches the page. With one from -8 to 8, the same
// point (2, 3) is passed on in physical units, and the tolerance of 0.05 is one pixel. The symbol
// keeps its old position after the click, since the click is merely a request to the page.
TEST_F(ScanAreaWindowTest, TipMovesAndProcedureClicksNeedTheMaximumScanRectangle)
{
    window.MouseActionChanged(CKzoScanAreaWindow::kMoveTip);
    Click(Pixel(2.0f, 3.0f));
    window.MouseActionChanged(CKzoScanAreaWindow::kProcedureAtPoint);
    Click(Pixel(2.0f, 3.0f));
    EXPECT_TRUE(page.CallsOf("UpdateTipPosition").empty());
    EXPECT_TRUE(page.CallsOf("StartManipProcExe").empty());

    SetMaxRect(-8.0f, -8.0f, 8.0f, 8.0f);
    window.MouseActionChanged(CKzoScanAreaWindow::kMoveTip);
    Click(Pixel(2.0f, 3.0f));
    ASSERT_EQ(page.CallsOf("UpdateTipPosition").size(), 1u);
    EXPECT_NEAR(page.CallsOf("UpdateTipPosition")[0].point.X, 2.0f, 0.05f);
    EXPECT_NEAR(page.CallsOf("UpdateTipPosition")[0].point.Y, 3.0f, 0.05f);
    EXPECT_EQ(window.ScanTip().GetPosition().X, 0.0f) << "the symbol waits for the model";
    window.MouseActionChanged(CKzoScanAreaWindow::kAtomicManipulation);
    Click(Pixel(1.0f, 1.0f));
    EXPECT_EQ(page.CallsOf("StartMiniScanProcedure").size(), 1u);
    window.MouseActionChanged(CKzoScanAreaWindow::kProcedureAtPoint);
    Click(Pixel(-9.0f, 0.0f));
    EXPECT_TRUE(page.CallsOf("StartManipProcExe").empty()) << "outside the maximum";
    Click(Pixel(2.0f, 3.0f));
    ASSERT_EQ(page.CallsOf("StartManipProcExe").size(), 1u);
    EXPECT_NEAR(page.CallsOf("StartManipProcExe")[0].point.X, 2.0f, 0.05f);
    EXPECT_EQ(window.GetDashboardCursorKind(), 1);
}

TEST_F(ScanAreaWindowTest, GridLineAndReferenceRegionRules)
{
    CKyvRectRegionSpec& region = window.RegionSpec();
    // A radius of 1000 covers the 2000 units of the spectroscopy frame, so the region takes in the
    // whole scan rectangle. The first argument thins the grid: 1 gives 64 points, 2 a quarter of
    // them, and 0 gives none. A scan rectangle without width also gives none.
    region.SetRadius(1000.0f);
    region.m_nResolutionX = 8;
    region.m_nResolutionY = 8;
    std::vector<CTPointF> points;
    EXPECT_EQ(region.GetRectSpecPointList(0, &points), 0);
    EXPECT_EQ(region.GetRectSpecPointList(1, &points), 64) << "the whole scan rectangle, 8 x 8";
    EXPECT_EQ(region.GetRectSpecPointList(2, &points), 16);
    window.ScanRect().SetSize(0.0f, 10.0f);
    EXPECT_EQ(region.GetRectSpecPointList(1, &points), 0);
    window.ScanRect().SetSize(10.0f, 10.0f);

    CKyvLineSpecObject& line = window.LineSpec();
    line.SetFirstPoint(-100.0f, 20.0f);
    line.SetLastPoint(300.0f, 60.0f);
    line.m_nPointCount = 2;
    ASSERT_EQ(line.GetLineSpecPointList(&points), 2);
    EXPECT_EQ(points[0].X, -100.0f);
    EXPECT_EQ(points[1].X, 300.0f);
    EXPECT_EQ(points[1].Y, 60.0f);
    // Five points from -100 to 300 are 100 apart, so index 2 is at 100. The vector still holds the
    // two points of the previous call, so this also shows that the list is replaced: if it were
    // appended to, index 2 would be -100.
    line.m_nPointCount = 5;
    ASSERT_EQ(line.GetLineSpecPointList(&points), 5);
    EXPECT_EQ(points[2].X, 100.0f);

    // A side loses its fraction towards zero and keeps its sign, and a short one is raised to 8
    // units.
    EXPECT_EQ(CDriftRefRegion::QuantizeSide(10.6f, 1.0f), 10.0f);
    EXPECT_EQ(CDriftRefRegion::QuantizeSide(3.0f, 1.0f), 8.0f);
    EXPECT_EQ(CDriftRefRegion::QuantizeSide(-10.6f, 1.0f), -10.0f);
    // In the window: u = scan size / 256; the reference region becomes a square of whole units.
    window.ScanRect().SetRadius(128.0f);
    // With a radius of 128 the scan is 256 wide and the unit is 1. The search region is made large
    // enough to leave the reference region room. Of the sides 10.6 and 3 the longer one decides,
    // giving 10 x 10.
    window.SearchRegion().SetRadius(100.0f);
    window.RefRegion().SetSize(10.6f, 3.0f);
    window.RefRegion().ValidateRectangle();
    EXPECT_EQ(window.RefRegion().GetSize().Width, 10.0f);
    EXPECT_EQ(window.RefRegion().GetSize().Height, 10.0f);
}

// The drag from -1 to 3 leaves a finished region with centre (1, 1) and radius 2. The click at
// (-3, 2) lies outside it and comes after everything is deselected, so it could only start a new
// region. The exact comparisons show that the old one was not touched.
TEST_F(ScanAreaWindowTest, ASecondClickInDriftModeWithASearchRegionDoesNothing)
{
    page.driftMode = 1;
    window.MouseActionChanged(CKzoScanAreaWindow::kModifyDriftRegion);
    Drag(Pixel(-1.0f, -1.0f), Pixel(3.0f, 3.0f));
    const CTPointF center = window.SearchRegion().GetCenter();
    const float radius = window.SearchRegion().GetRadius();
    EXPECT_NEAR(radius, 2.0f, 0.2f) << "the drag drew a 4 x 4 search region";
    EXPECT_NEAR(center.X, 1.0f, 0.2f);
    EXPECT_NEAR(center.Y, 1.0f, 0.2f);
    EXPECT_EQ(window.SearchRegion().GetVisible(), 1);
    EXPECT_EQ(window.SearchRegion().m_bNew, 0);
    window.SelectionTool().DeSelectAll();
    Click(Pixel(-3.0f, 2.0f));
    EXPECT_EQ(window.SearchRegion().GetCenter().X, center.X);
    EXPECT_EQ(window.SearchRegion().GetRadius(), radius);
}

TEST_F(ScanAreaWindowTest, ALockedToolShowsForbiddenAndThePanRectangleItsHands)
{
    window.SelectionTool().SetLock(true);
    QTest::mouseMove(&window, Pixel(1.0f, 1.0f));
    EXPECT_EQ(window.cursor().shape(), Qt::ForbiddenCursor);
    QTest::mouseMove(&window, QPoint(2, 2));
    EXPECT_EQ(window.cursor().shape(), Qt::ArrowCursor);
    window.SelectionTool().SetLock(false);

    // Two steps in enlarge the view by 1.44, so part of the range lies outside the window and
    // there is something to pan.
    window.Zoom(CKzoScanAreaWindow::kZoomIn);
    window.Zoom(CKzoScanAreaWindow::kZoomIn);
    window.Pan(true);
    const QPoint inside(205, 205);
    QTest::mouseMove(&window, inside);
    EXPECT_EQ(window.cursor().shape(), Qt::OpenHandCursor);
    const CTPointF before = window.PanRect().GetCenter();
    // The press, moves and release are sent singly, not through Drag, because the panning state
    // and the closed hand have to be checked while the button is still down. Moving the hand to
    // the right shows what lies further left, so the centre's X falls.
    QTest::mousePress(&window, Qt::LeftButton, Qt::NoModifier, inside);
    QTest::mouseMove(&window, inside + QPoint(10, 0));
    QTest::mouseMove(&window, inside + QPoint(40, 0));
    EXPECT_TRUE(window.PanRect().IsPanning());
    EXPECT_EQ(window.cursor().shape(), Qt::ClosedHandCursor);
    QTest::mouseRelease(&window, Qt::LeftButton, Qt::NoModifier, inside + QPoint(40, 0));
    EXPECT_LT(window.PanRect().GetCenter().X, before.X) << "the view follows the hand";
    EXPECT_FALSE(window.PanRect().IsPanning());
}

// With nothing selected, the record holds 0 for both channel and page. Reading it back must leave
// the selection empty and not take those zeros for a real item.
TEST_F(ScanAreaWindowTest, TheRecordWithoutASelectionReadsBackAndSelectsNothing)
{
    CTXmlWriter writer(1, 63, false);
    window.Write(writer);
    const std::wstring xml = writer.GetXml();
    EXPECT_NE(xml.find(L"<ScanAreaWindow>"), std::wstring::npos);
    EXPECT_NE(xml.find(L"SelChannel=\"0\""), std::wstring::npos);
    EXPECT_NE(xml.find(L"SelPage=\"0\""), std::wstring::npos);
    CTXmlReader reader;
    ASSERT_EQ(reader.Open(const_cast<wchar_t*>(xml.c_str())), 1);
    ASSERT_EQ(reader.SetFirstChild(), 1);
    window.Read(reader);
    EXPECT_EQ(window.GetSelectedImageChannelDisplay(), nullptr);
}

// The first draw is blocked until the producer has sent its notices. If a notice had to wait for
// the window, neither side could go on; the 20 second limit then ends the draw and the test fails
// instead of hanging.
TEST_F(ScanAreaWindowTest, AProducerNeverWaitsForAHeldWindowAndEveryLineIsShown)
{
    constexpr int kLines = 64;
    CImageChDispDataItem item;
    ASSERT_EQ(window.SelectImageChannelDisplay(&item), 1);
    std::unique_ptr<CImageDataPage> owned =
        fotrix::test::MakeImage(kLines, kLines, [](int c, int r) { return (c * 37 + r * 91) % 256; }, 10.0f / kLines,
                                10.0f / kLines);
    CImageDataPage* acquired = owned.release();
    acquired->AddRef();   // the acquisition's own
    acquired->SetScanLineCount(0);

    std::atomic<bool> held{false};
    std::atomic<bool> producerDone{false};
    bool doneWhileHeld = false;
    int draws = 0;
    // The hook runs on the test's thread inside UpdateDisplay, so the draw counter and the result
    // flag need no lock. The two flags shared with the producer are atomic.
    window.SetDrawHook([&] {
        if (draws++ != 0)
            return;
        held = true;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!producerDone && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        doneWhileHeld = producerDone;
    });
    std::thread producer([&] {
        while (!held)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        item.NotifyListeners(1001, &item, 0, static_cast<CKyvPage*>(acquired), static_cast<void*>(nullptr));
        for (int line = 0; line < kLines; ++line) {
            acquired->SetScanLineCount(line + 1);
            item.NotifyListeners(1003, &item, line, static_cast<CKyvPage*>(acquired), static_cast<void*>(nullptr));
        }
        producerDone = true;
    });
    window.UpdateDisplay();   // held in here until the producer is through
    producer.join();
    EXPECT_TRUE(doneWhileHeld);
    // The producer sent one notice for the page and 64 for its lines while nothing could be
    // handled. At most one delivery may have been waiting, so the backlog does not grow with the
    // number of lines.
    EXPECT_LE(window.GetInbox().GetMostPendingDeliveries(), 1);
    for (int i = 0; i < 100 && window.GetInbox().GetPendingDeliveries() != 0; ++i)
        QTest::qWait(5);
    ASSERT_NE(window.GetCurrentPageImage(), nullptr);
    EXPECT_EQ(window.GetCurrentPageImage()->GetPage(), acquired);
    EXPECT_EQ(window.GetCurrentPageImage()->GetGeneratedLineCount(), kLines);

    const QImage shot = window.grab().toImage();
    SaveTestShot(window, "scan-area-window-live");
    // The image is 10 units high with 64 lines, about 0.156 units a line, so 4.8 and -4.8 lie in
    // the second line from either edge and 0.3 near the middle. The x of -2.3 keeps clear of the
    // vertical axis.
    for (float y : {4.8f, 0.3f, -4.8f}) {
        SCOPED_TRACE(y);
        const QPoint at = Pixel(-2.3f, y);
        EXPECT_NE(shot.pixel(at) & 0xFFFFFF, 0xC8C8C8u) << "the line is drawn";
    }
    EXPECT_EQ(shot.pixel(Pixel(-7.0f, 0.3f)) & 0xFFFFFF, 0xC8C8C8u) << "beside the image the range stays clear";

    // The item is a local and is destroyed before the fixture's window, so the window has to be
    // taken off it here. Deleting the images then gives back what the window holds, leaving the
    // acquisition's single reference.
    window.DeselectImageChannelDisplay();
    window.DeletePageImages();
    EXPECT_EQ(acquired->GetRefCount(), 1) << "every reference the window took is back";
    acquired->Release();
}

TEST_F(ScanAreaWindowTest, AnImageFilledOnAnotherThreadIsShownFromTheLinesItPublished)
{
    constexpr int kLines = 48;
    CImageChDispDataItem item;
    ASSERT_EQ(window.SelectImageChannelDisplay(&item), 1);
    std::unique_ptr<CImageDataPage> owned =
        fotrix::test::MakeImage(kLines, kLines, [](int, int) { return 0; }, 10.0f / kLines, 10.0f / kLines);
    CImageDataPage* acquired = owned.release();
    acquired->AddRef();   // the acquisition's own
    acquired->SetScanLineCount(0);
    // Runs the event loop until the inbox is empty, for about two seconds at most, and tells
    // whether it was emptied.
    const auto handled = [&] {
        for (int i = 0; i < 400 && window.GetInbox().GetPendingDeliveries() != 0; ++i)
            QTest::qWait(5);
        return window.GetInbox().GetPendingDeliveries() == 0;
    };
    item.NotifyListeners(1001, &item, 0, static_cast<CKyvPage*>(acquired), static_cast<void*>(nullptr));
    ASSERT_TRUE(handled());
    ASSERT_NE(window.GetCurrentPageImage(), nullptr);
    ASSERT_EQ(window.GetCurrentPageImage()->GetPage(), acquired);
    ASSERT_FALSE(page.pageRects.empty());
    EXPECT_EQ(page.pageRects.back().height, 0) << "no line published: the histogram reads none";
    // The user's contrast, so that the lines' values show as colours.
    window.GetCurrentPageImage()->SetContrast(CAppPrefPersistence::GetInstance().GetDefaultContrast());

    // As the converter fills it: a line's values, then the count that publishes it, then the
    // notice. The next line is written as soon as the window has taken the notice, while it
    // reads the page for it.
    std::atomic<bool> producerDone{false};
    std::thread producer([&] {
        int32_t* values = acquired->GetPageData();
        const auto writeLine = [&](int line) {
            for (int c = 0; c < kLines; ++c)
                values[line * kLines + c] = (c * 37 + line * 91) % 256;
        };
        writeLine(0);
        for (int line = 0; line < kLines; ++line) {
            acquired->SetScanLineCount(line + 1);
            item.NotifyListeners(1003, &item, line, static_cast<CKyvPage*>(acquired), static_cast<void*>(nullptr));
            if (line + 1 == kLines)
                break;
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (window.GetInbox().GetPendingDeliveries() != 0 && std::chrono::steady_clock::now() < until)
                std::this_thread::yield();
            writeLine(line + 1);
        }
        producerDone = true;
    });
    // The event loop has to keep running, because the producer waits for the window to take each
    // notice. Joining at once would stop the deliveries and leave the producer to wait out its 20
    // seconds line after line.
    while (!producerDone)
        QTest::qWait(2);
    producer.join();
    ASSERT_TRUE(handled());
    EXPECT_EQ(window.GetCurrentPageImage()->GetGeneratedLineCount(), kLines);
    EXPECT_EQ(page.pageRects.back().height, kLines);

    const QImage shot = window.grab().toImage();
    SaveTestShot(window, "scan-area-window-filled");
    for (float y : {4.8f, 0.3f, -4.8f}) {
        SCOPED_TRACE(y);
        EXPECT_NE(shot.pixel(Pixel(-2.3f, y)) & 0xFFFFFF, 0xC8C8C8u) << "the line is drawn";
    }
    // Every line shows its values, not the zeros a line has before it is written.
    for (float y : {4.6f, -4.6f}) {
        SCOPED_TRACE(y);
        std::set<QRgb> colours;
        for (float x = -4.6f; x < 4.6f; x += 0.4f)
            colours.insert(shot.pixel(Pixel(x, y)));
        EXPECT_GT(colours.size(), 4u) << "the line shows one colour";
    }
    window.DeselectImageChannelDisplay();
    window.DeletePageImages();
    EXPECT_EQ(acquired->GetRefCount(), 1) << "every reference the window took is back";
    acquired->Release();
}

}  // namespace
}  // namespace App
