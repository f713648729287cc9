/*
 * Runs the image window inside a real main frame with simulated mouse, keys, commands and private
 * messages, and checks the picture, status texts, regions and page that result. A test makes a
 * page with known scales and values, opens it through a file or directly, and acts on the window
 * or its view. Positions are given in page pixels and turned into view points, so they hold at any
 * pane size. Layout changes are settled before sizes are read. Message boxes are recorded and
 * answered in advance. State that outlives a window, such as settings, registered creators and
 * environment variables, is put back.
 */
#include "orvane/analysis/ImageMDIChildFrm.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <list>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QCursor>
#include <QImage>
#include <QPainter>
#include <QAction>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QSettings>
#include <QStyleHints>
#include <QTest>

#include "fotrix/Analyze.h"
#include "fotrix/ImageDisplayProcessor.h"
#include "fotrix/Process.h"
#include "fotrix/ProcessData.h"
#include "orvane/analysis/ImageCoordinates.h"
#include "orvane/analysis/ImageView.h"
#include "orvane/analysis/OrqMDIFrameWnd.h"
#include "orvane/analysis/OrqTwoWindowSelection.h"
#include "orvane/controls/CustomStatusBar.h"
#include "orvane/controls/KyvListBox.h"
#include "orvane/controls/SplitterWndEx.h"
#include "orvane/foundation/LoadImageInScanAreaData.h"
#include "orvane/foundation/OrvaneDlg.h"
#include "orvane/foundation/OrvaneGlobal.h"
#include "orvane/frames/OrqWndSessions.h"
#include "orvane/image/ColorMappingPage.h"
#include "fotrix/DisplayParams.h"
#include "orvane/image/ImageManipControlBar.h"
#include "orvane/image/ImageManipulationSheet.h"
#include "orvane/image/HSVColorWheelPage.h"
#include "orvane/image/OrqWrapper.h"
#include "orvane/tests/support/AnalysisPages.h"
#include "orvane/tests/support/ImageFrameFixture.h"
#include "orvane/tests/support/ProgramFolderScope.h"
#include "orvane/tests/support/RecordingDialogs.h"
#include "orvane/tests/support/RecordingUrlHandler.h"
#include "orvane/tests/support/TestShots.h"
#include "ovik/TXmlReader.h"
#include "ovik/TXmlWriter.h"
#include "platform/DesktopBus.h"
#include "platform/Files.h"
#include "platform/Guid.h"
#include "qmvfileformat/ImagePage.h"
#include "qmvfileformat/KyvConf.h"
#include "qmvfileformat/LoadString.h"
#include "qmvfileformat/Utility.h"

namespace image_frame_test {

using analysis_pages::CFixtureFile;
using analysis_pages::MakeImagePage;
using analysis_pages::SImageSpec;

// Texts are looked up by their resource id, so the tests compare which text is shown and do not
// repeat its wording.
std::wstring Catalogue(UINT id)
{
    return CLoadString(id).GetResourceString();
}

// Adds one way of opening to the shared fixture, whose frame, data folder, opened files and
// recorded message boxes the tests below use.
class ImageWindow : public ImageFrameFixture {
protected:
    ImageWindow() : ImageFrameFixture("image") {}

    // Opens the page in the frame as an analysis window's new page arrives, through the file.
    CImageMDIChildFrm* Open(const CKyvPage& page, const std::wstring& name = L"image.wz4")
    {
        // The fixture's list takes pointers to non-const pages, hence the cast. The name matters
        // when a test opens several windows, since each gets its own file in the data folder.
        return OpenFromFile({const_cast<CKyvPage*>(&page)}, name);
    }
};

// ---- opening, panes, picture ----

TEST_F(ImageWindow, AnImagePageOpensAsTheImageWindowWithItsViewSplittersAndFourPanes)
{
    SImageSpec spec;
    spec.width = 64;
    spec.height = 64;
    spec.value = [](int x, int y) { return 100 * x + 37 * y; };
    auto page = MakeImagePage(spec);
    CImageMDIChildFrm* window = Open(*page);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->GetOrqChildKind(), EOrqChildKind::ImageWindow);
    EXPECT_EQ(window->GetListPosition(), 1);
    // The window's own copy of the page.
    ASSERT_NE(window->GetPage(), nullptr);
    // Compared by address: edits made in the window must not reach the page that the file object
    // still holds.
    EXPECT_NE(window->GetPage(), m_files.back()->Read(0));
    EXPECT_EQ(window->windowTitle().toStdWString(), COrqMDIFrameWnd::ImageWindowTitle(*window->GetPage()));

    // The panel column and the Fourier row and column are there, hidden.
    EXPECT_EQ(window->GetOuterSplitter()->GetHiddenColumn(), 1);
    EXPECT_EQ(window->GetInnerSplitter()->GetHiddenColumn(), 1);
    EXPECT_EQ(window->GetInnerSplitter()->GetHiddenRow(), 1);
    EXPECT_EQ(window->GetInnerSplitter()->GetPane(0, 0), window->GetImageView());
    EXPECT_FALSE(window->GetCursorModePanel()->isVisible());
    CCustomStatusBar* bar = window->GetStatusbarCtrl();
    ASSERT_EQ(bar->GetPaneCount(), 4);
    // The order is part of the check, because other tests address the panes by index: 0 is the
    // scan size, 1 the cursor mode, 2 the position under the mouse and 3 the active view.
    const UINT order[] = {59142, 44415, 44416, 44436};
    for (int pane = 0; pane < 4; ++pane)
        EXPECT_EQ(bar->GetPaneID(pane), order[pane]);
    EXPECT_EQ(bar->GetPaneText(1), Catalogue(CImageMDIChildFrm::IDS_MODE_NONE));
    EXPECT_EQ(bar->GetPaneText(3), Catalogue(CImageMDIChildFrm::IDS_VIEW_IMAGE));
    // 64 pixels give 64 nm, so the default scale of a test page is 1 nm for a pixel. Later tests
    // build their distances on that.
    EXPECT_EQ(bar->GetPaneText(0), L"Scan Size : " + CUtility().PhysUnit(64e-9, L"m", 0, 2));
    // The image pane starts square, as large as the preferences' default side.
    const QSize pane = window->ImagePaneSize();
    EXPECT_EQ(pane.width(), pane.height());
    EXPECT_GE(pane.width(), CImageMDIChildFrm::kMinImageSide);
    SaveTestShot(*window, "image-window");
    SaveTestShot(*m_frame, "image-frame");
}

TEST_F(ImageWindow, TheStatusBarHasAPaneForEachDriftFigureAndOneForAnApiImage)
{
    struct Case {
        const char* name;
        float drift;
        int api;
        int panes;
    };
    // Starting from 4 panes, a drift value of 1 adds two distances, a value of 2 adds two rates as
    // well, and an API image adds one more at the end. With both that is 4 + 4 + 1 = 9.
    for (const Case c : {Case{"no drift", 0, 0, 4}, Case{"drift distance", 1, 0, 6}, Case{"distance and rate", 2, 0, 8},
                         Case{"API image", 0, 1, 5}, Case{"API image with rates", 2, 1, 9}}) {
        SCOPED_TRACE(c.name);
        SImageSpec spec;
        auto page = MakeImagePage(spec);
        // The first value says how many figures there are and the next four hold them: dX, dY and
        // the two rates. They are set in every round, so the missing panes follow from the first
        // value and not from zeros.
        page->m_sImageDrift.fValues[0] = c.drift;
        page->m_sImageDrift.fValues[1] = 2.5e-9f;
        page->m_sImageDrift.fValues[2] = -1.5e-9f;
        page->m_sImageDrift.fValues[3] = 3e-12f;
        page->m_sImageDrift.fValues[4] = 4e-12f;
        page->SetAPIImage(c.api);
        // The window takes ownership of the page it is given, so it gets a copy with the drift and
        // API values already set.
        auto copy = std::unique_ptr<CKyvPage>(page->GetCopy(0));
        CImageMDIChildFrm* window = OpenRead(std::move(copy));
        ASSERT_NE(window, nullptr);
        CCustomStatusBar* bar = window->GetStatusbarCtrl();
        EXPECT_EQ(bar->GetPaneCount(), c.panes);
        if (c.drift >= 1) {
            EXPECT_EQ(bar->GetPaneID(4), 44472u);
            EXPECT_EQ(bar->GetPaneText(4), L"dX : " + CUtility().PhysUnit(2.5e-9f, L"m", -1, 2));
            EXPECT_EQ(bar->GetPaneText(5), L"dY : " + CUtility().PhysUnit(-1.5e-9f, L"m", -1, 2));
        }
        if (c.drift >= 2) {
            EXPECT_EQ(bar->GetPaneID(6), 7342u);
            EXPECT_EQ(bar->GetPaneText(7), L"YRate : " + CUtility().PhysUnit(4e-12f, L"m/s", -1, 2));
        }
        if (c.api != 0) {
            EXPECT_EQ(bar->GetPaneID(c.panes - 1), 7344u);
            EXPECT_EQ(bar->GetPaneText(c.panes - 1), L"API DAC Output:");
        }
        // An unmodified window closes without a question, so each round ends with the frame free
        // of its window.
        window->SetModifiedFlag(FALSE);
        EXPECT_TRUE(window->close());
    }
}

TEST_F(ImageWindow, APaneTheUserHidesStaysHiddenInTheNextImageWindow)
{
    SImageSpec spec;
    auto page = MakeImagePage(spec);
    CImageMDIChildFrm* first = Open(*page, L"first.wz4");
    ASSERT_NE(first, nullptr);
    CCustomStatusBar* bar = first->GetStatusbarCtrl();
    const int pane = bar->CommandToIndex(CImageMDIChildFrm::ID_INDICATOR_ACTIVE_VIEW);
    // Guards the index: a pane that is not found would make the calls below act on a wrong
    // position.
    ASSERT_GE(pane, 0);
    // As the bar's own pane menu does it: hide, then tell the window.
    ASSERT_TRUE(bar->SetPaneVisible(pane, FALSE, TRUE));
    // Hiding the pane changes the bar alone. This second step tells the window, which keeps the
    // choice for windows opened later.
    bar->OnPaneStructChanged();
    CImageMDIChildFrm* second = Open(*page, L"second.wz4");
    ASSERT_NE(second, nullptr);
    CCustomStatusBar* next = second->GetStatusbarCtrl();
    // The index is looked up again in the second bar, as the position of a pane belongs to the bar
    // that holds it.
    EXPECT_FALSE(next->GetPaneVisible(next->CommandToIndex(CImageMDIChildFrm::ID_INDICATOR_ACTIVE_VIEW)));
    EXPECT_TRUE(next->GetPaneVisible(next->CommandToIndex(CImageMDIChildFrm::ID_INDICATOR_SCAN_SIZE)));
    // Shown again for the tests after this one.
    next->SetPaneVisible(next->CommandToIndex(CImageMDIChildFrm::ID_INDICATOR_ACTIVE_VIEW), TRUE, TRUE);
    next->OnPaneStructChanged();
}

TEST_F(ImageWindow, TheScanSizePaneShowsTheValueOfScalesSkewAndAngle)
{
    SImageSpec spec;
    spec.width = 40;
    spec.height = 20;
    spec.xScale = 2e-9f;
    spec.yScale = -3e-9f;
    auto page = MakeImagePage(spec);
    page->SetXYscale(4e-10f);
    page->SetAngle(30.0f);
    CImageMDIChildFrm* window = OpenRead(std::unique_ptr<CKyvPage>(page->GetCopy(0)));
    ASSERT_NE(window, nullptr);
    const double a = 30.0 * 3.14159265358979323846 / 180.0;
    // With 40 by 20 pixels the y part gives 1.2e-7 * 0.5 = 6e-8 and the x part with the skew (8e-8
    // + 8e-9) * 0.866 = 7.62e-8, together about 136 nm. The sizes of the scales count, so the
    // negative y scale adds.
    const double size = std::fabs(-3e-9f * 40.0) * std::fabs(std::sin(a)) + (std::fabs(2e-9f * 40.0) + std::fabs(4e-10f * 20.0)) * std::fabs(std::cos(a));
    EXPECT_EQ(window->GetStatusbarCtrl()->GetPaneText(0), L"Scan Size : " + CUtility().PhysUnit(size, L"m", 0, 2));
}

TEST_F(ImageWindow, APageOfTwoLevelsShowsTheTwoEndsOfTheTableSplitWhereTheValuesChange)
{
    SImageSpec spec;
    spec.width = 32;
    spec.height = 32;
    // Rows 0 to 11 hold 0 and the others 5000, so any third colour in the picture would come from
    // blending at the border or from outside the image.
    spec.value = [](int, int y) { return y < 12 ? 0 : 5000; };
    auto page = MakeImagePage(spec);
    CImageMDIChildFrm* window = Open(*page);
    ASSERT_NE(window, nullptr);
    CImageView* view = window->GetImageView();
    const QImage shot = view->grab().toImage();
    SaveTestShot(*window, "image-two-levels");
    const fotrix::SPixMap& map = *window->GetPixMap();
    const QRect image(map.rcImage.x, map.rcImage.y, map.rcImage.width, map.rcImage.height);
    ASSERT_FALSE(image.isEmpty());
    std::set<QRgb> colours;
    // Collects colours from the image rectangle alone, without the background around it. The alpha
    // byte is forced to full so that it cannot make two equal colours differ.
    for (int y = image.top(); y <= image.bottom(); ++y)
        for (int x = image.left(); x <= image.right(); ++x)
            colours.insert(shot.pixel(x, y) | 0xFF000000u);
    const auto& table = window->GetBitmapColors();
    const auto rgb = [](const RGBQUAD& c) { return qRgb(c.rgbRed, c.rgbGreen, c.rgbBlue); };
    // The lowest value takes entry 0 and the highest entry 254. A set of exactly these two also
    // proves that scaling up to the pane mixes nothing in between.
    EXPECT_EQ(colours, (std::set<QRgb>{rgb(table[0]), rgb(table[254])}));
    // Row 11 holds the low value, row 12 the high one, each where the transform draws it.
    const QPoint low = ViewPoint(*window, 16, 11);
    const QPoint high = ViewPoint(*window, 16, 12);
    EXPECT_EQ(shot.pixel(low) | 0xFF000000u, rgb(table[0]));
    EXPECT_EQ(shot.pixel(high) | 0xFF000000u, rgb(table[254]));
}

// ---- cursor modes ----

TEST_F(ImageWindow, InModeNoneTheMouseShowsThePositionTheValueAndTheIndicesOfThePixel)
{
    SImageSpec spec;
    spec.width = 20;
    spec.height = 10;
    // Different scales for x and y, so that exchanged axes would show in the text.
    spec.xScale = 2e-9f;
    spec.yScale = 3e-9f;
    auto page = MakeImagePage(spec);
    CImageMDIChildFrm* window = Open(*page);
    ASSERT_NE(window, nullptr);
    CImageView* view = window->GetImageView();
    QTest::mouseMove(view, ViewPoint(*window, 7, 4));
    CKyvPage* shown = window->GetPage();
    std::wstring z;
    fotrix::CProcess::ZdataPhys(shown, 7, 4, z);
    // Column 7 at 2 nm is 14 nm and row 4 at 3 nm is 12 nm. The value's text comes from the same
    // function the program uses, and the indices follow in brackets.
    const std::wstring expected = fotrix::CProcess::PhysUnit(14e-9f, L"m") + L", " + fotrix::CProcess::PhysUnit(12e-9f, L"m") +
                                  L", " + z + L" (7, 4)";
    EXPECT_EQ(view->GetStatusText(), expected);
    // The view's text and the third pane must agree, which shows that the view passes its text on
    // to the window.
    EXPECT_EQ(window->GetStatusbarCtrl()->GetPaneText(2), expected);
}

TEST_F(ImageWindow, InModeOneAClickThenAMoveShowsTheDistanceAndTheAngleOfEachQuadrant)
{
    SImageSpec spec;
    spec.width = 100;
    spec.height = 100;
    auto page = MakeImagePage(spec);
    CImageMDIChildFrm* window = Open(*page);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(window->OnCommand(CImageMDIChildFrm::ID_CURSOR_MODE_POINT));
    EXPECT_EQ(window->GetStatusbarCtrl()->GetPaneText(1), Catalogue(CImageMDIChildFrm::IDS_MODE_POINT));
    CImageView* view = window->GetImageView();
    struct Case {
        int dx, dy;
    };
    // One offset for each quadrant and the two vertical ones, where dx is zero. The first four are
    // 5 pixels long, so they differ in the angle alone.
    for (const Case c : {Case{3, 4}, Case{-3, 4}, Case{-3, -4}, Case{3, -4}, Case{0, 4}, Case{0, -4}}) {
        SCOPED_TRACE(testing::Message() << c.dx << "," << c.dy);
        // The click sets the start anew in each round, and the move that follows has no button
        // held: in this mode the distance follows the mouse.
        QTest::mouseClick(view, Qt::LeftButton, {}, ViewPoint(*window, 50, 50));
        QTest::mouseMove(view, ViewPoint(*window, 50 + c.dx, 50 + c.dy));
        const double dx = 1e-9 * c.dx;
        const double dy = 1e-9 * c.dy;
        const double theta = image_coordinates::DirectionDegrees(dx, dy);
        const std::wstring d = fotrix::CProcess::PhysUnit(static_cast<float>(std::hypot(dx, dy)), L"m");
        const std::wstring text = view->GetStatusText();
        EXPECT_NE(text.find(L"ðd " + d + L","), std::wstring::npos) << std::string(text.begin(), text.end());
        // The angle is shown with one decimal, so 3,4 gives 53.1 and -3,-4 gives 233.1.
        wchar_t angle[32];
        std::swprintf(angle, 32, L"θ %.1f°", theta);
        EXPECT_NE(text.find(angle), std::wstring::npos);
    }
    // A resize keeps the point on its page pixel.
    QTest::mouseClick(view, Qt::LeftButton, {}, ViewPoint(*window, 30, 70));
    window->resize(window->size() + QSize(150, 150));
    Settle();
    // Makes sure the pane really grew. Otherwise the check below would pass without the point
    // having been moved at all.
    ASSERT_GT(window->ImagePaneSize().width(), 300);
    // The start point is held in view pixels, which change with the size. Turned back in place
    // into page pixels it must still be 30,70.
    LONG x = view->GetStartPoint().x;
    LONG y = view->GetStartPoint().y;
    ASSERT_TRUE(window->ClientToImageCoordinate(x, y));
    EXPECT_EQ(x, 30);
    EXPECT_EQ(y, 70);
}

TEST_F(ImageWindow, InModeTwoADragDrawsTheLineAndShowsItsLengthAndAngle)
{
    SImageSpec spec;
    spec.width = 100;
    spec.height = 100;
    auto page = MakeImagePage(spec);
    CImageMDIChildFrm* window = Open(*page);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(window->OnCommand(CImageMDIChildFrm::ID_CURSOR_MODE_LINE));
    CImageView* view = window->GetImageView();
    const QPoint from = ViewPoint(*window, 20, 60);
    const QPoint to = ViewPoint(*window, 26, 52);
    QTest::mousePress(view, Qt::LeftButton, {}, from);
    // The stop halfway makes this a drag with more than one move, so the line is also updated on
    // the way and not just placed at the end.
    QTest::mouseMove(view, (from + to) / 2);
    QTest::mouseMove(view, to);
    QTest::mouseRelease(view, Qt::LeftButton, {}, to);
    // The line remains after the button is released, which lets the text below be read without
    // holding the mouse.
    EXPECT_TRUE(view->IsCursorModeActive());
    const std::wstring text = view->GetStatusText();
    // 6 and -8 pixels of 1 nm: 10 nm, in the fourth quadrant.
    const std::wstring d = fotrix::CProcess::PhysUnit(10e-9f, L"m");
    EXPECT_NE(text.find(L"ðd " + d + L","), std::wstring::npos) << std::string(text.begin(), text.end());
    wchar_t angle[32];
    // dx is 6 and dy is -8, which gives 360 - 53.13 = 306.87, shown as 306.9.
    std::swprintf(angle, 32, L"θ %.1f°", image_coordinates::DirectionDegrees(6e-9, -8e-9));
    EXPECT_NE(text.find(angle), std::wstring::npos);
    EXPECT_NE(text.find(L" ,"), std::wstring::npos);
}

TEST_F(ImageWindow, WithNoToolAClickSelectsARegionAndADragMovesItWithinTheImage)
{
    SImageSpec spec;
    spec.width = 40;
    spec.height = 40;
    auto page = MakeImagePage(spec);
    CImageMDIChildFrm* window = Open(*page);
    ASSERT_NE(window, nullptr);
    CImageView* view = window->GetImageView();
    ASSERT_TRUE(window->OnCommand(CImageView::ID_INCLUDE_REGIONS));
    // The drag runs from the lower left to the upper right in page rows, so the region must come
    // out the same whichever corner it starts from.
    const QPoint a = ViewPoint(*window, 5, 30);
    const QPoint b = ViewPoint(*window, 15, 20);
    QTest::mousePress(view, Qt::LeftButton, {}, a);
    QTest::mouseMove(view, b);
    QTest::mouseRelease(view, Qt::LeftButton, {}, b);
    // Include regions go on being drawn until another tool is chosen.
    EXPECT_EQ(view->GetTool(), CImageView::kToolInclude);
    // Puts the tool down first. With the include tool still chosen, the presses below would draw
    // new regions instead of selecting.
    ASSERT_TRUE(window->OnCommand(CImageView::ID_DRAW_CURSOR));
    ASSERT_EQ(view->GetRegions().size(), 1u);
    const auto before = view->CopyToBoxStruct()[0];
    // A click beside it clears the selection, one inside selects, a drag moves it 5 pixels right.
    QTest::mouseClick(view, Qt::LeftButton, {}, ViewPoint(*window, 35, 5));
    EXPECT_EQ(view->GetSelectedRegion(), -1);
    // The region spans columns 5 to 15 and rows 20 to 30, so 10,25 is its middle. The press alone
    // already selects it, before the mouse has moved.
    const QPoint inside = ViewPoint(*window, 10, 25);
    const QPoint moved = ViewPoint(*window, 15, 25);
    QTest::mousePress(view, Qt::LeftButton, {}, inside);
    EXPECT_EQ(view->GetSelectedRegion(), 0);
    QTest::mouseMove(view, moved);
    QTest::mouseRelease(view, Qt::LeftButton, {}, moved);
    const auto after = view->CopyToBoxStruct()[0];
    // Entries 0 and 2 are the two x edges and both must shift by 5. One pixel is allowed because
    // the move is made in view pixels and read back in page pixels. Entry 1 belongs to y and must
    // not change.
    EXPECT_NEAR(after[0] - before[0], 5, 1);
    EXPECT_NEAR(after[2] - before[2], 5, 1);
    EXPECT_EQ(after[1], before[1]);
    // A drag past the image's edge leaves it where it was.
    QTest::mousePress(view, Qt::LeftButton, {}, moved);
    // The move goes right by the whole width of the view, so the region could not lie on the
    // image. It is not pushed against the edge but stays exactly where it was.
    QTest::mouseMove(view, moved + QPoint(view->width(), 0));
    QTest::mouseRelease(view, Qt::LeftButton, {}, moved + QPoint(view->width(), 0));
    EXPECT_EQ(view->CopyToBoxStruct()[0], after);
}

TEST_F(ImageWindow, ANewLatticePutsItsVectorsTwentyFivePixelsEachWayAndShowsTheirLengthsAndAngle)
{
    SImageSpec spec;
    spec.width = 100;
    spec.height = 100;
    auto page = MakeImagePage(spec);
    CImageMDIChildFrm* window = Open(*page);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(window->OnCommand(CImageMDIChildFrm::ID_CURSOR_MODE_LATTICE));
    Settle();
    // The pane grew by the larger shortfall against 265 × 460.
    EXPECT_GE(window->ImagePaneSize().height(), 460);
    CImageView* view = window->GetImageView();
    // One click sets the origin at 50,50 and both vectors. Their ends are read from the view's
    // second and third points and turned back into page pixels: 25 less and 25 more in both
    // directions.
    QTest::mouseClick(view, Qt::LeftButton, {}, ViewPoint(*window, 50, 50));
    LONG x = view->GetEndPoint().x;
    LONG y = view->GetEndPoint().y;
    ASSERT_TRUE(window->ClientToImageCoordinate(x, y));
    EXPECT_EQ(x, 25);
    EXPECT_EQ(y, 25);
    x = view->GetThirdPoint().x;
    y = view->GetThirdPoint().y;
    ASSERT_TRUE(window->ClientToImageCoordinate(x, y));
    EXPECT_EQ(x, 75);
    EXPECT_EQ(y, 75);
    // The two vectors are equally long and point in opposite directions, hence the same length
    // twice and an angle of 180 degrees.
    const std::wstring length = fotrix::CProcess::PhysUnit(fotrix::CProcess::PageDist(window->GetPage(), -25, -25), L"m");
    EXPECT_EQ(view->GetStatusText(), L" A=" + length + L", B=" + length + L", θ=180.0°");
}

TEST_F(ImageWindow, TheScaleBarSitsInsideTheImagesLowerRightInTheUsersColourWithARoundLength)
{
    SImageSpec spec;
    spec.width = 64;
    spec.height = 64;
    // A constant page gives an even picture, so that pixels of the bar's colour can be searched
    // for in the whole view.
    spec.value = [](int, int) { return 0; };
    auto page = MakeImagePage(spec);
    CImageMDIChildFrm* window = Open(*page);
    ASSERT_NE(window, nullptr);
    CImageView* view = window->GetImageView();
    // The colour is the user's setting and is read when the test runs. The COLORREF is taken apart
    // by channel because its byte order differs from that of QRgb.
    const COLORREF user = CKyvConf::UserIntSnapshot().clrScaleBar;
    const QRgb colour = qRgb(GetRValue(user), GetGValue(user), GetBValue(user));
    ASSERT_TRUE(window->OnCommand(CImageView::ID_SCALE_BAR));
    const QImage shot = view->grab().toImage();
    SaveTestShot(shot, "image-scalebar");
    const fotrix::SPixMap& map = *window->GetPixMap();
    const QRect image(map.rcImage.x, map.rcImage.y, map.rcImage.width, map.rcImage.height);
    // Grows to the rectangle around the pixels in the bar's colour. It stays empty if none is
    // found, which the assertion below catches before the sizes are compared.
    QRect bar;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            if ((shot.pixel(x, y) | 0xFF000000u) == colour)
                bar |= QRect(x, y, 1, 1);
    ASSERT_FALSE(bar.isEmpty());
    EXPECT_TRUE(image.contains(bar));
    EXPECT_EQ(bar.height(), CImageView::kScaleBarHeight);
    EXPECT_GT(bar.center().x(), image.center().x());
    EXPECT_GT(bar.center().y(), image.center().y());
    // The length stands for the round length the scale names.
    std::wstring label;
    const float length = fotrix::CAnalyze::ScalePhysUnit(64e-9f, map.rcImage.width, L"m", label);
    // The bar takes the same share of the image's width as its length takes of the 64 nm scan. A
    // length of 16 nm, for example, would be a quarter of the width.
    EXPECT_NEAR(bar.width(), map.rcImage.width * length / 64e-9f, 2.0);
    // The command is a toggle: the second call takes the bar away again, so the picture differs
    // from the one with the bar.
    ASSERT_TRUE(window->OnCommand(CImageView::ID_SCALE_BAR));
    EXPECT_NE(view->grab().toImage(), shot);
}

TEST_F(ImageWindow, TheTipTrackIsDrawnInItsColourOverTheImage)
{
    SImageSpec spec;
    spec.width = 40;
    spec.height = 40;
    auto page = MakeImagePage(spec);
    // Eleven points 3 nm apart. At 1 nm for a pixel they run from column 5 to column 35 on row 20.
    for (int i = 0; i <= 10; ++i) {
        tagSTipTrackInfo point;
        point.fValues[0] = (5.0f + 3.0f * static_cast<float>(i)) * 1e-9f;
        point.fValues[1] = 20e-9f;
        page->AddTipTrackInfo(point);
    }
    // The track is added to the page in memory and carried over by the copy, without a file
    // between.
    CImageMDIChildFrm* window = OpenRead(std::unique_ptr<CKyvPage>(page->GetCopy(0)));
    ASSERT_NE(window, nullptr);
    CImageView* view = window->GetImageView();
    // The constant carries an alpha part. It is dropped here so that the colour can be compared
    // with pixels whose alpha is forced to full.
    const QRgb colour = QColor::fromRgba(CImageView::kTipTrackColor).rgb();
    const auto count = [colour](const QImage& shot) {
        int n = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                n += (shot.pixel(x, y) | 0xFF000000u) == colour ? 1 : 0;
        return n;
    };
    // Counted before the command as well: the track is hidden at first, and the page's own colours
    // contain nothing that could be mistaken for it.
    EXPECT_EQ(count(view->grab().toImage()), 0);
    ASSERT_TRUE(window->OnCommand(CImageView::ID_SHOW_TIP_TRACK));
    const QImage shot = view->grab().toImage();
    EXPECT_GT(count(shot), 20);
    // A horizontal line at page row 20 from page column 5 to 35.
    int top = shot.height();
    int bottom = -1;
    int left = shot.width();
    int right = -1;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            if ((shot.pixel(x, y) | 0xFF000000u) == colour) {
                top = std::min(top, y);
                bottom = std::max(bottom, y);
                left = std::min(left, x);
                right = std::max(right, x);
            }
    // A height of at most two view rows shows a flat line. The ends are compared within 4 view
    // pixels, as they are drawn at positions and not at pixel centres.
    EXPECT_LE(bottom - top, 1);
    EXPECT_NEAR(top, ViewPoint(*window, 20, 20).y(), 4);
    EXPECT_NEAR(left, ViewPoint(*window, 5, 20).x(), 4);
    EXPECT_NEAR(right, ViewPoint(*window, 35, 20).x(), 4);
}

TEST_F(ImageWindow, TheSectionViewGrowsTheImagePaneAndAClickInLineModeOneDrawsAFullWidthLine)
{
    SImageSpec spec;
    spec.width = 50;
    spec.height = 50;
    auto page = MakeImagePage(spec);
    CImageMDIChildFrm* window = Open(*page);
    ASSERT_NE(window, nullptr);
    // The starting pane must be smaller than what the section view asks for, or the growth below
    // would prove nothing.
    ASSERT_LT(window->ImagePaneSize().width(), 380);
    ASSERT_TRUE(window->OnCommand(CImageMDIChildFrm::ID_CURSOR_MODE_SECTION));
    Settle();
    EXPECT_GE(window->ImagePaneSize().width(), 380);
    EXPECT_GE(window->ImagePaneSize().height(), 500);
    EXPECT_TRUE(window->GetCursorModePanel()->isVisible());
    CImageView* view = window->GetImageView();
    // In the horizontal mode the click gives the height alone. Both ends are set to the first and
    // last column of the image, whatever column was clicked.
    view->SetSectionLineMode(CImageView::kLineHorizontal);
    const QPoint click = ViewPoint(*window, 20, 30);
    QTest::mouseClick(view, Qt::LeftButton, {}, click);
    const fotrix::SPixMap& map = *window->GetPixMap();
    EXPECT_EQ(view->GetStartPoint().x, map.rcImage.x);
    EXPECT_EQ(view->GetEndPoint().x, map.rcImage.x + map.rcImage.width - 1);
    EXPECT_EQ(view->GetStartPoint().y, click.y());
    EXPECT_EQ(view->GetEndPoint().y, click.y());
    SaveTestShot(*window, "image-section");
    // A size that leaves the image pane 15 pixels short of the section view's height snaps to it.
    const QSize pane = window->ImagePaneSize();
    // Takes away just enough to leave 485. That is 15 short of the section view's 500, inside the
    // 20 pixels of SnapSide, so the window itself corrects its size.
    window->resize(window->size() - QSize(pane.width() - 485, pane.height() - 485));
    Settle();
    EXPECT_EQ(window->ImagePaneSize(), QSize(500, 500));
    // From 500 down to 440 is 60 away from the preferred height, so this size is left as the user
    // made it.
    window->resize(window->size() - QSize(60, 60));
    Settle();
    EXPECT_EQ(window->ImagePaneSize(), QSize(440, 440));
    // Back to none hides the panel column.
    ASSERT_TRUE(window->OnCommand(CImageMDIChildFrm::ID_CURSOR_MODE_NONE));
    EXPECT_FALSE(window->GetCursorModePanel()->isVisible());
}

TEST_F(ImageWindow, ASideWithinTwentyPixelsOfAPreferredHeightSnapsToIt)
{
    struct Case {
        int side, mode, snapped;
    };
    // Mode 3 prefers 500: 519 is 19 away and snaps, 521 is 21 away and stays. Mode 4 prefers 430
    // and mode 6 prefers 150. In mode 0 the 100 becomes 150 although it is 50 away, because 150 is
    // also the smallest side.
    for (const Case c : {Case{485, 3, 500}, Case{519, 3, 500}, Case{521, 3, 521}, Case{445, 4, 430}, Case{140, 6, 150},
                         Case{100, 0, 150}, Case{300, 0, 300}}) {
        SCOPED_TRACE(testing::Message() << c.side << " in mode " << c.mode);
        EXPECT_EQ(CImageMDIChildFrm::SnapSide(c.side, c.mode), c.snapped);
    }
}

TEST_F(ImageWindow, CursorModesAreDisabledWhileLightShadingOrASelectionModeIsOn)
{
    SImageSpec spec;
    auto page = MakeImagePage(spec);
    CImageMDIChildFrm* window = Open(*page);
    ASSERT_NE(window, nullptr);
    // CommandEnabled and CommandChecked give an optional, empty for a command the window does not
    // know. The star relies on these ids being known.
    EXPECT_TRUE(*window->CommandEnabled(CImageMDIChildFrm::ID_CURSOR_MODE_LINE));
    EXPECT_TRUE(*window->CommandChecked(CImageMDIChildFrm::ID_CURSOR_MODE_NONE));
    ASSERT_TRUE(window->OnCommand(CImageMDIChildFrm::ID_LIGHT_SHADING));
    EXPECT_EQ(window->GetStatusbarCtrl()->GetPaneText(1), L"Interactive Light Shade");
    EXPECT_FALSE(*window->CommandEnabled(CImageMDIChildFrm::ID_CURSOR_MODE_LINE));
    // The command is refused as well as greyed out, so a shortcut or a direct call cannot change
    // the mode behind the light shading.
    EXPECT_FALSE(window->OnCommand(CImageMDIChildFrm::ID_CURSOR_MODE_LINE));
    EXPECT_EQ(window->GetCursorMode(), 0);
    // The menu shows the same.
    window->UpdateCommands();
    ASSERT_NE(window->GetAction(CImageMDIChildFrm::ID_CURSOR_MODE_LINE), nullptr);
    EXPECT_FALSE(window->GetAction(CImageMDIChildFrm::ID_CURSOR_MODE_LINE)->isEnabled());
    // Light shading was switched on by one id and is seen here as checked under the other: both
    // commands show the same state.
    EXPECT_TRUE(window->GetAction(CImageMDIChildFrm::ID_LIGHT_SHADING_2)->isChecked());
    EXPECT_FALSE(window->GetAction(57603)->isEnabled());
    // Escape leaves the light shading, and after the next update the cursor modes are offered
    // again with the old one still checked.
    window->OnEscape();
    EXPECT_FALSE(window->IsLightShading());
    window->UpdateCommands();
    EXPECT_TRUE(window->GetAction(CImageMDIChildFrm::ID_CURSOR_MODE_LINE)->isEnabled());
    EXPECT_TRUE(window->GetAction(CImageMDIChildFrm::ID_CURSOR_MODE_NONE)->isChecked());
    // The selection mode arrives as a private message, with 1 to switch it on and 0 to end it.
    // Both ends are tested so that the commands are known to come back.
    SendPrivateMessage(window, COrqMDIFrameWnd::WM_DUAL_MASK_MODE, 1, 0);
    EXPECT_FALSE(*window->CommandEnabled(CImageMDIChildFrm::ID_CURSOR_MODE_POINT));
    SendPrivateMessage(window, COrqMDIFrameWnd::WM_DUAL_MASK_MODE, 0, 0);
    EXPECT_TRUE(*window->CommandEnabled(CImageMDIChildFrm::ID_CURSOR_MODE_POINT));
}

TEST_F(ImageWindow, LightShadingOnAViewOnePixelHighGivesThetaZero)
{
    SImageSpec spec;
    auto page = MakeImagePage(spec);
    CImageMDIChildFrm* window = Open(*page);
    ASSERT_NE(window, nullptr);
    // The shading has to be on before a light position is given to DoLightShade.
    window->SetInteractiveLightShading(TRUE);
    // The position is column 10 of 200, so phi is 360 * 10 / 200 = 18. With a single row there is
    // no height to divide by, and theta is set to 0.
    window->DoLightShade(10, 0, 200, 1);
    EXPECT_EQ(window->GetLightAngles()[0], 0.0);
    EXPECT_EQ(window->GetImageView()->GetStatusText(), L"Theta = 0.00, Phi = 18.0");
    // A view without any size gives the middle value of 180 for phi, again without a division.
    window->DoLightShade(0, 0, 0, 0);
    EXPECT_EQ(window->GetLightAngles()[1], 180.0);
}

TEST_F(ImageWindow, MovingTheLightChangesTheShadedPictureAndEscapeRestoresTheColours)
{
    SImageSpec spec;
    spec.width = 32;
    spec.height = 32;
    // A pyramid: faces towards all four sides.
    spec.value = [](int x, int y) { return 2000 - 100 * (std::abs(x - 16) + std::abs(y - 16)); };
    auto page = MakeImagePage(spec);
    CImageMDIChildFrm* window = Open(*page);
    ASSERT_NE(window, nullptr);
    CImageView* view = window->GetImageView();
    // Kept from before the shading, to compare the picture after Escape with it pixel for pixel.
    const QImage plain = view->grab().toImage();
    ASSERT_TRUE(window->OnCommand(CImageMDIChildFrm::ID_LIGHT_SHADING_2));
    // Near the top middle the light stands high, with phi at about 180. The second position, at
    // the lower left, brings both angles close to 0, so the two pictures differ as much as
    // possible.
    QTest::mouseMove(view, QPoint(view->width() / 2, 2));
    const QImage fromAbove = view->grab().toImage();
    QTest::mouseMove(view, QPoint(2, view->height() - 3));
    const QImage fromTheSide = view->grab().toImage();
    SaveTestShot(fromTheSide, "image-shaded");
    EXPECT_NE(view->GetStatusText().find(L"Theta = "), std::wstring::npos);
    // Pixel 8,16 lies in the middle of one sloping face of the pyramid, where the brightness
    // depends on where the light stands.
    const QPoint face = ViewPoint(*window, 8, 16);
    EXPECT_NE(fromAbove.pixel(face), fromTheSide.pixel(face));
    EXPECT_NE(fromAbove, plain);
    QTest::keyClick(view, Qt::Key_Escape);
    EXPECT_FALSE(window->IsLightShading());
    EXPECT_EQ(view->grab().toImage(), plain);
}

// ---- regions ----

TEST_F(ImageWindow, ADragWithTheRectangleToolAddsOneRegionAndResizingKeepsItOnTheImage)
{
    SImageSpec spec;
    spec.width = 40;
    spec.height = 40;
    auto page = MakeImagePage(spec);
    CImageMDIChildFrm* window = Open(*page);
    ASSERT_NE(window, nullptr);
    CImageView* view = window->GetImageView();
    // Delete without a selected region does nothing.
    QTest::keyClick(view, Qt::Key_Delete);
    EXPECT_TRUE(view->GetRegions().empty());
    ASSERT_TRUE(window->OnCommand(CImageView::ID_DRAW_RECTANGLE));
    const QPoint from = ViewPoint(*window, 5, 5);
    const QPoint to = ViewPoint(*window, 20, 25);
    // The region is drawn with a stop on the way, so that one drag with several moves is shown to
    // add one region and not several.
    QTest::mousePress(view, Qt::LeftButton, {}, from);
    QTest::mouseMove(view, (from + to) / 2);
    QTest::mouseMove(view, to);
    QTest::mouseRelease(view, Qt::LeftButton, {}, to);
    ASSERT_EQ(view->GetRegions().size(), 1u);
    // Unlike the include tool, the rectangle tool is put down after one region.
    EXPECT_EQ(view->GetTool(), CImageView::kToolNone);
    // The boxes are in page pixels, so they can be compared across a change of the window's size.
    // One pixel of tolerance covers the rounding from view positions.
    const auto before = view->CopyToBoxStruct();
    SaveTestShot(*window, "image-region");
    window->resize(window->size() + QSize(120, 120));
    Settle();
    const auto after = view->CopyToBoxStruct();
    ASSERT_EQ(after.size(), 1u);
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(after[0][static_cast<size_t>(i)], before[0][static_cast<size_t>(i)], 1) << i;
    EXPECT_EQ(after[0][4], 1);
    // Selected by the drawing, so Delete removes it.
    QTest::keyClick(view, Qt::Key_Delete);
    EXPECT_TRUE(view->GetRegions().empty());
}

TEST_F(ImageWindow, CursorsOfOurOwnShowTheToolInHandMovingAndPicking)
{
    // The pictures as the program has them beside it.
    const std::filesystem::path images = m_program / "Images";
    // The program folder of the fixture starts without these pictures, so the three files used
    // here are copied from the built program before the window asks for them.
    std::filesystem::create_directories(images);
    for (const char* name : {"6834.png", "6835.png", "8569.png"})
        std::filesystem::copy_file(platform::ProgramFolder() / "Images" / name, images / name);
    SImageSpec spec;
    spec.width = 40;
    spec.height = 40;
    auto page = MakeImagePage(spec);
    CImageMDIChildFrm* window = Open(*page);
    ASSERT_NE(window, nullptr);
    CImageView* view = window->GetImageView();
    // Compares the cursor with the file pixel by pixel, both in the same format. The check for a
    // null picture keeps a missing file from being taken for a match.
    const auto shows = [&](const char* name) {
        const QCursor cursor = view->cursor();
        const QImage expected = QImage(QString::fromStdString((images / name).string())).convertToFormat(QImage::Format_ARGB32);
        return cursor.shape() == Qt::BitmapCursor && !expected.isNull() &&
               cursor.pixmap().toImage().convertToFormat(QImage::Format_ARGB32) == expected;
    };
    QTest::mouseMove(view, ViewPoint(*window, 10, 10));
    EXPECT_EQ(view->cursor().shape(), Qt::CrossCursor) << "over the image, nothing in hand";

    ASSERT_TRUE(window->OnCommand(CImageView::ID_DRAW_RECTANGLE));
    // The cursor is chosen when the mouse moves, so each change of tool is followed by a move
    // before the shape is read.
    QTest::mouseMove(view, ViewPoint(*window, 6, 6));
    EXPECT_TRUE(shows("6834.png")) << "the drawing tool";
    QTest::mousePress(view, Qt::LeftButton, {}, ViewPoint(*window, 5, 5));
    QTest::mouseMove(view, ViewPoint(*window, 25, 25));
    QTest::mouseRelease(view, Qt::LeftButton, {}, ViewPoint(*window, 25, 25));
    ASSERT_EQ(view->GetRegions().size(), 1u);

    // Moving the region drawn.
    QTest::mousePress(view, Qt::LeftButton, {}, ViewPoint(*window, 15, 15));
    QTest::mouseMove(view, ViewPoint(*window, 17, 16));
    EXPECT_TRUE(shows("6835.png")) << "moving the region";
    QTest::mouseRelease(view, Qt::LeftButton, {}, ViewPoint(*window, 17, 16));

    // Picking the image for another window.
    ASSERT_EQ(SendPrivateMessage(window, COrqMDIFrameWnd::WM_LOAD_IMAGE_NW, 1, 2), 1);
    QTest::mouseMove(view, ViewPoint(*window, 30, 30));
    EXPECT_TRUE(shows("8569.png")) << "the selection cursor";
    SendPrivateMessage(window, COrqMDIFrameWnd::WM_LOAD_IMAGE_NW, 0, 2);
    QTest::mouseMove(view, ViewPoint(*window, 31, 30));
    EXPECT_EQ(view->cursor().shape(), Qt::CrossCursor);
}

// ---- private messages ----

TEST_F(ImageWindow, AContrastForAllWindowsReachesOnlyImagesOfTheSameZUnit)
{
    SImageSpec metres;
    metres.id = 1;
    SImageSpec amperes;
    amperes.id = 2;
    amperes.zUnits = L"A";
    auto pageM = MakeImagePage(metres);
    // Same kind of page but with amperes as the unit, so the unit is what decides between the two
    // windows.
    auto pageA = MakeImagePage(amperes);
    CImageMDIChildFrm* inMetres = OpenRead(std::unique_ptr<CKyvPage>(pageM->GetCopy(0)));
    CImageMDIChildFrm* inAmperes = OpenRead(std::unique_ptr<CKyvPage>(pageA->GetCopy(0)));
    ASSERT_NE(inMetres, nullptr);
    ASSERT_NE(inAmperes, nullptr);
    tagSContrast amperesBefore;
    // The second window's own contrast is read first, because the check below is that it stays the
    // same, whatever its default is.
    inAmperes->GetContrast(amperesBefore, FALSE);
    tagSContrast applied;
    inMetres->GetContrast(applied, FALSE);
    applied.Gamma = 2.5f;
    applied.AngleType = 2;
    applied.PlotAngle = 15.0f;
    // Sent through the program-wide notification, as a change for all windows is, together with
    // the unit it is meant for.
    COrvaneDlg::GetInstance()->NotifyOrq2DContrastChanged(1, &applied, L"m");
    tagSContrast now;
    inMetres->GetContrast(now, FALSE);
    EXPECT_EQ(now.Gamma, 2.5f);
    // The angle travels inside the contrast and has to reach the pixmap too, not just the stored
    // contrast.
    EXPECT_EQ(inMetres->GetPixMap()->fAngle, 15.0f);
    inAmperes->GetContrast(now, FALSE);
    EXPECT_EQ(now.Gamma, amperesBefore.Gamma);

    // A pick request without a requester changes nothing.
    EXPECT_EQ(SendPrivateMessage(inMetres, COrqMDIFrameWnd::WM_LOAD_IMAGE_NW, 1, 0), 0);
    EXPECT_FALSE(inMetres->IsPickMode());
    EXPECT_EQ(SendPrivateMessage(inMetres, COrqMDIFrameWnd::WM_LOAD_IMAGE_NW, 1, 2), 1);
    EXPECT_TRUE(inMetres->IsPickMode());
}

TEST_F(ImageWindow, ANewColourTableKeepsTheRangeOfTheOnlyEntryAndTheFolderOpensInTheFileManager)
{
    SImageSpec spec;
    auto page = MakeImagePage(spec);
    CImageMDIChildFrm* window = Open(*page, L"table.wz4");
    ASSERT_NE(window, nullptr);
    // The range of a quarter to a half differs from that of the new record, so it shows which of
    // the two the window kept.
    SColorInfo only;
    only.fLowerBound = 0.25f;
    only.fUpperBound = 0.5f;
    std::vector<SColorInfo> list{only};
    window->GetPage()->SetClrInfoList(&list);
    SColorInfo record;
    record.sHSVStart = {30.0f, 1.0f, 1.0f};
    record.sHSVEnd = {330.0f, 1.0f, 1.0f};
    record.nColors = 128;
    // The record is passed as a pointer inside the message parameter. It is a local object, so it
    // has to be used up before the call returns.
    EXPECT_EQ(SendPrivateMessage(window, CImageMDIChildFrm::WM_UPDATE_COLOR_TABLE, 0, reinterpret_cast<LPARAM>(&record)), 0);
    const std::vector<SColorInfo>& now = *window->GetPage()->GetClrInfoList();
    ASSERT_EQ(now.size(), 1u);
    // The hues come from the message and the bounds from the entry that was there before: the
    // entry is updated and not replaced or added to.
    EXPECT_EQ(now[0].sHSVStart.fHue, 30.0f);
    EXPECT_EQ(now[0].fLowerBound, 0.25f);
    EXPECT_EQ(now[0].fUpperBound, 0.5f);

    // The bar's history check boxes reach the window as the history messages.
    window->OnCommand(CImageMDIChildFrm::ID_IMAGE_MANIP_BAR_TOGGLE);
    ASSERT_TRUE(window->IsManipBarOpen());
    static_cast<IHistoryImageReceiver*>(window)->OnShowHistoryParamChanges(FALSE);
    EXPECT_FALSE(window->GetShowHistoryParamChanges());
    static_cast<IHistoryImageReceiver*>(window)->OnShowHistoryNotifications(TRUE);
    EXPECT_TRUE(window->GetShowHistoryNotifications());
    window->CloseImageManipDlgs();

    // Has to exist before the command, as it takes the place of the desktop's handler for as long
    // as it lives. The address is then recorded and no file manager is started.
    RecordingUrlHandler urls;
    ASSERT_TRUE(window->OnCommand(CImageMDIChildFrm::ID_SHOW_IN_FOLDER));
    ASSERT_EQ(urls.Urls().size(), 1u);
    EXPECT_EQ(urls.Urls()[0].toLocalFile().toStdWString(), m_data.Path().wstring());
}

TEST_F(ImageWindow, ANewPageOfProcessingReplacesTheShownValuesAndMarksTheWindowModified)
{
    SImageSpec spec;
    spec.width = 16;
    spec.height = 16;
    auto page = MakeImagePage(spec);
    CImageMDIChildFrm* window = Open(*page, L"processed.wz4");
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(window->IsPageModified());
    SImageSpec other = spec;
    other.value = [](int x, int) { return 7 * x; };
    auto processed = MakeImagePage(other);
    // The page is handed over by reference and copied, so the window's page is another object
    // afterwards. The value at index 3 is 7 * 3 = 21 from the new function.
    ASSERT_EQ(window->UpdateImagePage(*processed, TRUE), 1);
    EXPECT_EQ(window->GetPage()->GetPageData()[3], 21);
    EXPECT_NE(window->GetPage(), processed.get());
    EXPECT_TRUE(window->IsPageModified());
    // The pixmap refers to its page by address and must be pointed to the new one, or drawing
    // would use the page that was replaced.
    EXPECT_EQ(window->GetPixMap()->pPage, window->GetPage());
    // Clears the flag so that closing the window at the end of the test raises no question.
    window->SetModifiedFlag(FALSE);
}

// ---- closing ----

TEST_F(ImageWindow, ClosingUnchangedAsksNothingAndAfterAColourChangeItAsksAndKeepsWhatIsNotSaved)
{
    SImageSpec spec;
    auto page = MakeImagePage(spec);
    CImageMDIChildFrm* plain = Open(*page, L"plain.wz4");
    ASSERT_NE(plain, nullptr);
    // Becomes null when the window is deleted, so it can be asked safely after the close, unlike
    // the plain pointer.
    QPointer<QWidget> plainGone = plain;
    size_t asked = m_dialogs.Calls().size();
    EXPECT_TRUE(plain->close());
    EXPECT_EQ(m_dialogs.Calls().size(), asked);
    // Closing just schedules the deletion. Without this the window would still exist, as no event
    // loop runs here.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(plainGone.isNull());

    CImageMDIChildFrm* window = Open(*page, L"coloured.wz4");
    ASSERT_NE(window, nullptr);
    // Near the MDI area's right edge: the grown window comes back inside it.
    const QSize client = m_frame->GetMDIClient()->viewport()->size();
    // 5 pixels from the right edge leaves no room for the bar, so the window has to move left as
    // it grows.
    window->move(client.width() - window->width() - 5, 0);
    window->OnCommand(CImageMDIChildFrm::ID_IMAGE_MANIP_BAR_TOGGLE);
    ASSERT_TRUE(window->IsManipBarOpen());
    EXPECT_LE(window->geometry().right(), client.width() - 10);
    EXPECT_GE(window->geometry().left(), 0);
    SaveTestShot(*window, "image-manip");
    // The user's colour list: a table of other colours arrives from the bar.
    SColorInfo other;
    other.sHSVStart = {200.0f, 1.0f, 1.0f};
    other.sHSVEnd = {300.0f, 1.0f, 0.5f};
    CColorMappingPage* colours = window->GetManipBar()->GetSheet()->GetColorMappingPage();
    // Stands for a choice of the user on the page of the bar. The next call makes the window take
    // the data over, and that is what sets the modified flag.
    colours->SetClutParams({other});
    window->UpdateIHEDlgData(1);
    EXPECT_TRUE(window->IsPageModified());

    asked = m_dialogs.Calls().size();
    // Answers are queued before the close, because the question is asked and answered inside that
    // call.
    m_dialogs.Answer(IDCANCEL);
    EXPECT_FALSE(window->close());
    ASSERT_EQ(m_dialogs.Calls().size(), asked + 1);
    EXPECT_EQ(m_dialogs.Calls().back().caption, Catalogue(CImageMDIChildFrm::IDS_CLOSE_CAPTION));
    EXPECT_NE(m_dialogs.Calls().back().text.find(Catalogue(CImageMDIChildFrm::IDS_SAVE_QUESTION)), std::wstring::npos);
    // Yes, then the save-as dialog of a page its file does not hold cancelled: the window and
    // its changes stay.
    m_dialogs.Answer(IDYES);
    // One close leads to three calls: the question answered with yes, the save dialog answered
    // with cancel, and the notice that nothing was saved. With the cancelled close before it that
    // makes 4.
    m_dialogs.Answer(IDCANCEL);
    EXPECT_FALSE(window->close());
    EXPECT_TRUE(window->IsPageModified());
    EXPECT_TRUE(window->isVisible());
    ASSERT_EQ(m_dialogs.Calls().size(), asked + 4);
    EXPECT_EQ(m_dialogs.Calls()[asked + 2].kind, RecordingDialogs::EKind::DoModal);
    EXPECT_EQ(m_dialogs.Calls().back().text, Catalogue(CImageMDIChildFrm::IDS_NOT_SAVED));
    // No gives up the changes, so this time the window closes.
    m_dialogs.Answer(IDNO);
    EXPECT_TRUE(window->close());
}

// Yes to the close question on a page its file holds, whose rewrite fails: the failure is told, the
// window stays open and modified and the file keeps its bytes.
TEST_F(ImageWindow, YesToClosingWithAFailingSaveKeepsTheWindowOpenAndModified)
{
    SImageSpec spec;
    auto page = MakeImagePage(spec);
    // The window's page keeps the identity of the page in the file, so a save rewrites that file.
    // With a new identity, as in the test before, the save-as dialog would come up instead.
    CImageMDIChildFrm* window = OpenFromFile({page.get()}, L"held.wz4", 0, CKyvPage::kCopySameIdentity);
    ASSERT_NE(window, nullptr);
    SColorInfo other;
    other.sHSVStart = {120.0f, 1.0f, 1.0f};
    other.sHSVEnd = {240.0f, 1.0f, 0.5f};
    window->OnCommand(CImageMDIChildFrm::ID_IMAGE_MANIP_BAR_TOGGLE);
    ASSERT_TRUE(window->IsManipBarOpen());
    window->GetManipBar()->GetSheet()->GetColorMappingPage()->SetClutParams({other});
    window->UpdateIHEDlgData(1);
    ASSERT_TRUE(window->IsPageModified());

    const std::filesystem::path file = m_files.back()->Path();
    // Reads the whole file in binary each time it is called, so the contents before and after can
    // be compared byte for byte.
    const auto bytes = [&file] {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const std::string before = bytes();
    // A folder that cannot be written to makes the rewrite fail, while the file can still be read
    // for the comparison.
    ASSERT_TRUE(lumo_test::SetFolderReadOnly(m_data.Path(), true));
    const size_t asked = m_dialogs.Calls().size();
    m_dialogs.Answer(IDYES);
    // The result is kept and checked after the folder is writable again, so the permission is
    // restored whatever the outcome of the checks.
    const bool closed = window->close();
    lumo_test::SetFolderReadOnly(m_data.Path(), false);
    EXPECT_FALSE(closed);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->IsPageModified());
    EXPECT_EQ(bytes(), before);
    // The question, the failure naming the file, and that the window was not saved.
    ASSERT_EQ(m_dialogs.Calls().size(), asked + 3);
    // The failure itself comes second and names the file. It is told apart from the closing
    // notice, which says that the window was not saved.
    EXPECT_EQ(m_dialogs.Calls()[asked + 1].caption, Catalogue(CImageMDIChildFrm::IDS_DATA_FILE_CAPTION));
    EXPECT_NE(m_dialogs.Calls()[asked + 1].text.find(file.filename().wstring()), std::wstring::npos);
    EXPECT_EQ(m_dialogs.Calls().back().text, Catalogue(CImageMDIChildFrm::IDS_NOT_SAVED));
    m_dialogs.Answer(IDNO);
    EXPECT_TRUE(window->close());
}

TEST_F(ImageWindow, AWindowSelectedForAnOperationCannotCloseAndTwoClickedImagesGiveTheirScaledSum)
{
    tagSProcessData saved;
    // The settings are shared by the whole program. They are read here, changed in one value and
    // written back at the end of the test.
    fotrix::CImageProcessPreference::GetProcessData(saved);
    tagSProcessData settings = saved;
    // The factor applies to the second image. With 0.5 the sum is not symmetrical, so it also
    // shows that the order of the clicks is kept.
    fotrix::processdata::SetFloat(settings, fotrix::processdata::kCombineFactor, 0.5f);
    fotrix::CImageProcessPreference::SetProcessData(settings);
    SImageSpec a;
    a.id = 1;
    a.value = [](int x, int y) { return 300 * x - 70 * y; };
    SImageSpec b;
    b.id = 2;
    b.value = [](int x, int y) { return 40 * x * y - 9; };
    auto pageA = MakeImagePage(a);
    auto pageB = MakeImagePage(b);
    // Both pages lie in one file, which stays open in the test as the source for the comparison of
    // the values below.
    CFixtureFile file(m_data, L"pair.wz4", {pageA.get(), pageB.get()});
    CImageMDIChildFrm* first = OpenRead(file.Page(0));
    CImageMDIChildFrm* second = OpenRead(file.Page(1));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);

    // Starts the operation without any image chosen. The windows go into selection mode, and the
    // next two clicks pick the operands in turn.
    m_frame->OnCommand(COrqMDIFrameWnd::ID_IMAGE_SUM, 0, nullptr);
    EXPECT_TRUE(first->IsSelectionMode());
    QTest::mouseClick(first->GetImageView(), Qt::LeftButton, {}, ViewPoint(*first, 1, 1));
    // The first one waits for the second: it cannot close now.
    const size_t asked = m_dialogs.Calls().size();
    EXPECT_FALSE(first->close());
    ASSERT_EQ(m_dialogs.Calls().size(), asked + 1);
    std::wstring why;
    // Asks the frame for its reason directly, to check that the message shown on closing is this
    // very text.
    EXPECT_EQ(m_frame->CanUnload(first->GetListPosition(), why), 0);
    EXPECT_EQ(m_dialogs.Calls().back().text, why);
    QTest::mouseClick(second->GetImageView(), Qt::LeftButton, {}, ViewPoint(*second, 1, 1));

    // The second click completes the pair, so the frame opens the result as a new window.
    // Comparing it with the second source makes sure it is not just the last one opened before.
    auto* sum = dynamic_cast<CImageMDIChildFrm*>(m_frame->GetLastNewWindow());
    ASSERT_NE(sum, nullptr);
    ASSERT_NE(sum, second);
    EXPECT_FALSE(first->IsSelectionMode());
    const CKyvPage& result = *sum->GetPage();
    // Turns a stored integer into its physical value. The result has a scale and an offset of its
    // own, so raw integers of the three pages cannot be compared.
    const auto physical = [](const CKyvPage& page, int index) {
        return page.GetPageData()[index] * static_cast<double>(page.GetZScale()) + page.GetZOffset();
    };
    // Stored integers can miss the true sum by up to a step of the result's scale, so that step is
    // the tolerance, with one percent for the arithmetic and a lower limit in case the scale is
    // tiny.
    const double step = std::max(std::fabs(static_cast<double>(result.GetZScale())), 1e-6);
    for (int index = 0; index < a.width * a.height; ++index)
        EXPECT_NEAR(physical(result, index), physical(*file.Read(0), index) + 0.5 * physical(*file.Read(1), index), step * 1.01)
            << index;
    fotrix::CImageProcessPreference::SetProcessData(saved);
}

// ---- copy and print ----

TEST_F(ImageWindow, CopyPutsTheShownImageOnTheClipboardAndThePrintoutCarriesThePageInformation)
{
    SImageSpec spec;
    spec.width = 32;
    spec.height = 32;
    spec.value = [](int, int y) { return y < 16 ? 0 : 5000; };
    auto page = MakeImagePage(spec);
    page->SetBias(0.5f);
    // The comment has to come out as the last of the printed lines, so it is set on the page
    // before the window gets its copy.
    page->SetUserText(L"fresh tip");
    CImageMDIChildFrm* window = Open(*page);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(window->OnCommand(CImageView::ID_EDIT_COPY));
    const QImage copied = QApplication::clipboard()->image();
    // The copy has the size of the whole view, background included, so the same view point can be
    // used in both pictures.
    EXPECT_EQ(copied.size(), window->GetImageView()->size());
    EXPECT_EQ(copied.pixel(ViewPoint(*window, 3, 3)) | 0xFF000000u, window->GetImageView()->grab().toImage().pixel(ViewPoint(*window, 3, 3)) | 0xFF000000u);

    // The labels are compared with their tabs, since these line up the values in the printout.
    const auto lines = window->GetImageView()->PageInfoLines();
    ASSERT_EQ(lines.size(), 7u);
    const wchar_t* labels[] = {L"File Name:\t\t", L"Data && Time:\t\t", L"Page Type:\t\t", L"Size:\t\t\t", L"OffSet:\t\t\t",
                               L"Imaging Conditions:\t", L"User Comment:\t\t"};
    for (size_t i = 0; i < 7; ++i)
        EXPECT_EQ(lines[i].first, labels[i]);
    EXPECT_NE(lines[3].second.find(L" (32 X 32)"), std::wstring::npos);
    EXPECT_EQ(lines[6].second, L"fresh tip");

    // Printed without and with the information: the image moves down and stays square.
    const auto printed = [window](BOOL info) {
        QImage sheet(850, 1100, QImage::Format_RGB32);
        sheet.fill(Qt::white);
        window->SetPrintPageInfo(info);
        QPainter painter(&sheet);
        EXPECT_EQ(window->PrintPage(painter), 1);
        painter.end();
        return sheet;
    };
    // Goes down one column at a third of the width until a pixel is not white, and gives that row,
    // or -1 for an empty sheet.
    const auto firstInk = [](const QImage& sheet) {
        for (int y = 0; y < sheet.height(); ++y)
            if ((sheet.pixel(sheet.width() / 3, y) & 0xFFFFFF) != 0xFFFFFF)
                return y;
        return -1;
    };
    const QImage plain = printed(FALSE);
    const QImage withInfo = printed(TRUE);
    SaveTestShot(plain, "image-print");
    SaveTestShot(withInfo, "image-print-info");
    // The top margin is at least 4 percent of the height, which is 44 rows. An empty sheet would
    // fail here too, because of its -1.
    EXPECT_GE(firstInk(plain), 1100 * 4 / 100);
    EXPECT_GT(firstInk(withInfo), firstInk(plain));
}

// ---- sessions ----

TEST_F(ImageWindow, ASessionRecordRestoresModeFlagsColoursContrastAngleAndPlacement)
{
    SImageSpec spec;
    spec.width = 30;
    spec.height = 30;
    auto page = MakeImagePage(spec);
    CImageMDIChildFrm* window = Open(*page);
    ASSERT_NE(window, nullptr);
    SColorInfo colour;
    colour.sHSVStart = {120.0f, 1.0f, 1.0f};
    colour.fUpperBound = 0.75f;
    // The list is a local of this test and is set on the window's own page, with an upper bound of
    // 0.75 as the value to find again later.
    std::vector<SColorInfo> list{colour};
    window->GetPage()->SetClrInfoList(&list);
    window->GetImageView()->OnCommand(CImageView::ID_SCALE_BAR);
    tagSContrast contrast;
    window->GetContrast(contrast, FALSE);
    contrast.Gamma = 1.75f;
    window->SetContrast(contrast);
    window->SetPlotAngle(12.0f);
    window->UpdatePlotAngle(12.0f);
    // The lattice mode is followed by a click so that the record carries points as well as the
    // bare mode.
    ASSERT_TRUE(window->OnCommand(CImageMDIChildFrm::ID_CURSOR_MODE_LATTICE));
    QTest::mouseClick(window->GetImageView(), Qt::LeftButton, {}, ViewPoint(*window, 15, 15));
    window->setGeometry(30, 40, 700, 640);
    Settle();

    // The record is reference counted, so the holder calls Release and does not delete it.
    std::unique_ptr<CKyvDataNode, void (*)(CKyvDataNode*)> record(window->GetSession(), [](CKyvDataNode* r) { r->Release(0); });
    ASSERT_NE(record, nullptr);
    const std::filesystem::path path = m_data / "one.xms";
    {
        // The writer lives in its own block and is closed there, so the file is complete before
        // the reader opens it.
        CTXmlWriter writer;
        ASSERT_EQ(writer.Open(path.wstring().c_str()), 1);
        writer.WriteXMLStartTag(L"1.0", 1);
        record->WriteXml(writer);
        EXPECT_NE(writer.Close(), 0);
    }
    CTXmlReader reader;
    ASSERT_EQ(reader.Open(path.wstring().c_str()), 1);
    // First down, then along the siblings, until the window's element is reached past the XML
    // declaration.
    while (reader.SetFirstChild() && reader.GetDomNodeType() != CTXmlReader::kElement)
        ;
    while (reader.GetDomNodeType() != CTXmlReader::kElement && reader.Next())
        ;
    auto* read = new COrqImgWndSession();
    // Takes the reference that the holder on the next line gives back, before the record is
    // filled.
    read->AddRef();
    std::unique_ptr<CKyvDataNode, void (*)(CKyvDataNode*)> readBack(read, [](CKyvDataNode* r) { r->Release(0); });
    read->ReadXml(reader);
    // The record is checked by itself before it is applied, which tells a fault in the file apart
    // from one in the window.
    EXPECT_EQ(read->m_nCursorMode, 4);
    EXPECT_EQ(read->m_lstColorInfo.size(), 1u);

    // The second window shows the same page from another file and starts with the defaults, so
    // what matches below must have come from the record.
    CImageMDIChildFrm* again = Open(*page, L"again.wz4");
    ASSERT_NE(again, nullptr);
    again->SetSession(*read);
    Settle();
    EXPECT_EQ(again->GetCursorMode(), 4);
    EXPECT_TRUE(again->GetImageView()->GetScaleBar());
    EXPECT_TRUE(again->GetImageView()->IsCursorModeActive());
    tagSContrast restored;
    again->GetContrast(restored, FALSE);
    EXPECT_EQ(restored.Gamma, 1.75f);
    EXPECT_EQ(again->GetPixMap()->fAngle, 12.0f);
    ASSERT_EQ(again->GetPage()->GetClrInfoList()->size(), 1u);
    EXPECT_EQ(again->GetPage()->GetClrInfoList()->front().fUpperBound, 0.75f);
    EXPECT_EQ(again->geometry(), window->geometry());
    // Points are compared as fractions of the image and not as view pixels, as they are kept
    // independent of the pane's size.
    const auto n1 = window->GetImageView()->GetNormalizedPoint(0);
    const auto n2 = again->GetImageView()->GetNormalizedPoint(0);
    EXPECT_NEAR(n1.x, n2.x, 1e-4);
    EXPECT_NEAR(n1.y, n2.y, 1e-4);
}

TEST_F(ImageWindow, ASessionFileOfTheFrameOpensTheImageWindowAgainAndAWildRecordIsHarmless)
{
    SImageSpec spec;
    spec.width = 24;
    spec.height = 24;
    auto page = MakeImagePage(spec);
    // The page as the browser hands it over: the file's own identity, so the session finds it.
    CImageMDIChildFrm* window = OpenFromFile({page.get()}, L"kept.wz4", 0, CKyvPage::kCopySameIdentity);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(window->OnCommand(CImageMDIChildFrm::ID_CURSOR_MODE_LINE));
    window->GetImageView()->OnCommand(CImageView::ID_SCALE_BAR);
    const std::filesystem::path path = m_data / "frame.xms";
    ASSERT_EQ(m_frame->WriteSessionFile(path.wstring(), 1, 0, 0), 1);
    // The session is already written, so the window can be closed without saving and without a
    // question.
    window->SetModifiedFlag(FALSE);
    ASSERT_TRUE(window->close());

    // A second main frame reads the file, so nothing the first frame still holds can help to
    // restore the window.
    COrqMDIFrameWnd other(nullptr, nullptr, 2);
    other.show();
    EXPECT_EQ(other.ReadSessionFile(path.wstring()), 1);
    Settle();
    auto* again = dynamic_cast<CImageMDIChildFrm*>(other.GetLastNewWindow());
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->GetCursorMode(), 2);
    EXPECT_TRUE(again->GetImageView()->GetScaleBar());
    ASSERT_NE(again->GetPage(), nullptr);
    // One value of the page data is compared with the file, to show that the page itself was found
    // and not just an empty window opened.
    EXPECT_EQ(again->GetPage()->GetPageData()[5], m_files.back()->Read(0)->GetPageData()[5]);

    // Edges no screen has and a mode that does not exist leave the window as it was.
    const QRect before = again->geometry();
    auto* wild = new COrqImgWndSession();
    wild->AddRef();
    std::unique_ptr<CKyvDataNode, void (*)(CKyvDataNode*)> hold(wild, [](CKyvDataNode* r) { r->Release(0); });
    wild->m_nCursorMode = 5;
    wild->m_bStatusBar = TRUE;
    // The distance between these edges is 4000000000, which is more than a 32-bit signed integer
    // can hold. The placement has to be refused before a width is taken from it.
    wild->m_wp.rcNormalPosition = {-2000000000, 0, 2000000000, 100};
    again->SetSession(*wild);
    Settle();
    EXPECT_EQ(again->geometry(), before);
    // The mode of the earlier session is still there: an unknown mode is ignored and does not fall
    // back to none.
    EXPECT_EQ(again->GetCursorMode(), 2);
    again->SetModifiedFlag(FALSE);
    m_dialogs.Answer(IDNO);
}

// ---- sizing with the bar, the history viewer ----

TEST_F(ImageWindow, WhileTheManipulationBarIsOpenTheWindowCannotShrinkBelowItsSizeBefore)
{
    SImageSpec spec;
    auto page = MakeImagePage(spec);
    CImageMDIChildFrm* window = Open(*page);
    ASSERT_NE(window, nullptr);
    const QSize before = window->size();
    // The ordinary least size is kept here, to check later that closing the bar brings exactly
    // this limit back.
    const QSize least = window->OnGetMinMaxInfo();
    ASSERT_TRUE(window->OnCommand(CImageMDIChildFrm::ID_IMAGE_MANIP_BAR_TOGGLE));
    Settle();
    ASSERT_TRUE(window->IsManipBarOpen());
    // While the bar is open the limit is the size from before it was opened, with 4 pixels added
    // each way, and not the window's current larger size.
    EXPECT_EQ(window->OnGetMinMaxInfo(), before + QSize(4, 4));
    // Asks for much less than the limit, so the size that results is the limit at work.
    window->resize(100, 100);
    Settle();
    EXPECT_GE(window->width(), before.width() + 4);
    EXPECT_GE(window->height(), before.height() + 4);
    // The image beside the bar stays square and as high as the bar.
    EXPECT_EQ(window->ImagePaneSize().width(), window->ImagePaneSize().height());
    EXPECT_GE(window->ImagePaneSize().height(), CImageMDIChildFrm::kManipBarHeight);
    SaveTestShot(*window, "image-manipbar-min");
    // Closed, the window comes back to its size and may shrink again.
    ASSERT_TRUE(window->OnCommand(CImageMDIChildFrm::ID_IMAGE_MANIP_BAR_TOGGLE));
    Settle();
    EXPECT_EQ(window->size(), before);
    // Both the window's own answer and the minimum set on the widget have to go back. A leftover
    // minimum would keep the window large although the bar is gone.
    EXPECT_EQ(window->OnGetMinMaxInfo(), least);
    EXPECT_EQ(window->minimumSize(), least);
}

TEST_F(ImageWindow, PagesOfAZoomedHistoryStretchOpenInOneGraphWindowAndNoneOpenNothing)
{
    SImageSpec spec;
    auto page = MakeImagePage(spec);
    CImageMDIChildFrm* window = Open(*page);
    ASSERT_NE(window, nullptr);
    // The graph window stands in: what it is given is what counts here.
    int graphs = 0;
    std::vector<int32_t> values;
    // Counts the windows asked for and notes the first value of every page handed over. That is
    // enough to see that the two pages share one window and keep their order.
    RegisterOrqChildCreator(EOrqChildKind::GraphFrame, [&](SOrqChildRequest& request) -> std::unique_ptr<QWidget> {
        ++graphs;
        for (const auto& shown : request.pages)
            values.push_back(shown->GetPageData()[0]);
        return std::make_unique<QMdiSubWindow>();
    });
    const size_t children = m_frame->GetChildList().size();
    // An empty list and a list holding just a null page are both answered with 0, and the number
    // of children shows that no empty window was opened.
    EXPECT_EQ(window->OnOpenZommPage({}), 0);
    EXPECT_EQ(window->OnOpenZommPage({nullptr}), 0);
    EXPECT_EQ(m_frame->GetChildList().size(), children);

    // Handed over: the window frees them (the sanitizer sees no leak); the graph holds copies.
    std::list<CKyvPage*> pages{analysis_pages::MakeLinePage({{1, 2, 3, 4}}, L"s", 21).release(),
                               analysis_pages::MakeLinePage({{5, 6, 7, 8}}, L"s", 22).release()};
    // Ownership of the two pages passes to the window with this call, so the test must not touch
    // them again.
    EXPECT_EQ(window->OnOpenZommPage(pages), 1);
    Settle();
    // The registered function refers to local variables of this test, so it is taken out before
    // they go out of scope.
    RegisterOrqChildCreator(EOrqChildKind::GraphFrame, {});
    EXPECT_EQ(m_frame->GetChildList().size(), children + 1);
    EXPECT_EQ(graphs, 1);
    EXPECT_EQ(values, (std::vector<int32_t>{1, 5}));

    // A page without a recorded history opens no viewer and says nothing.
    const qsizetype windows = QApplication::topLevelWidgets().size();
    const size_t asked = m_dialogs.Calls().size();
    window->ShowHistory(0, 63);
    Settle();
    EXPECT_EQ(QApplication::topLevelWidgets().size(), windows);
    EXPECT_EQ(m_dialogs.Calls().size(), asked);
}

// Where the view shows the colour, as one rectangle.
QRect ColourArea(const QImage& shot, QRgb colour)
{
    // Starts as a null rectangle, so the first match becomes the area and later ones extend it. If
    // the colour is not there at all, the result is empty.
    QRect area;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            if ((shot.pixel(x, y) | 0xFF000000u) == colour)
                area |= QRect(x, y, 1, 1);
    return area;
}

TEST_F(ImageWindow, TheScaleBarMovesOnlyWhenDraggedByItselfAndStaysInsideTheImage)
{
    SImageSpec spec;
    spec.width = 64;
    spec.height = 64;
    spec.value = [](int, int) { return 0; };
    auto page = MakeImagePage(spec);
    CImageMDIChildFrm* window = Open(*page);
    ASSERT_NE(window, nullptr);
    CImageView* view = window->GetImageView();
    const COLORREF user = CKyvConf::UserIntSnapshot().clrScaleBar;
    const QRgb colour = qRgb(GetRValue(user), GetGValue(user), GetBValue(user));
    ASSERT_TRUE(window->OnCommand(CImageView::ID_SCALE_BAR));
    // The rectangle of the image inside the view is needed twice: as the place to press beside the
    // bar, and as the limit the bar may not cross.
    const fotrix::SPixMap& map = *window->GetPixMap();
    const QRect image(map.rcImage.x, map.rcImage.y, map.rcImage.width, map.rcImage.height);
    const QRect start = ColourArea(view->grab().toImage(), colour);
    ASSERT_FALSE(start.isEmpty());

    // A drag that starts beside the bar leaves it.
    const QPoint beside = image.topLeft() + QPoint(10, 10);
    QTest::mousePress(view, Qt::LeftButton, {}, beside);
    QTest::mouseMove(view, beside + QPoint(30, 30));
    QTest::mouseRelease(view, Qt::LeftButton, {}, beside + QPoint(30, 30));
    EXPECT_EQ(ColourArea(view->grab().toImage(), colour), start);

    // Grabbed off its centre, it moves by the drag.
    const QPoint grab = start.center() + QPoint(5, 2);
    QTest::mousePress(view, Qt::LeftButton, {}, grab);
    QTest::mouseMove(view, grab - QPoint(40, 30));
    QTest::mouseRelease(view, Qt::LeftButton, {}, grab - QPoint(40, 30));
    const QImage moved = view->grab().toImage();
    SaveTestShot(moved, "image-scalebar-moved");
    EXPECT_EQ(ColourArea(moved, colour), start.translated(-40, -30));

    // Dragged to the top left by its middle, it stops at the image's corner.
    // Pressed again after the double-click interval, so that it is a new press.
    const QPoint again = start.translated(-40, -30).topLeft() + QPoint(3, 8);
    QTest::mousePress(view, Qt::LeftButton, {}, again, QGuiApplication::styleHints()->mouseDoubleClickInterval() + 100);
    // Another 60 each way on top of the first drag, so the bar is 100 left and 90 up from its
    // start. The picture is taken with the button still held, as the bar follows the mouse during
    // the drag.
    QTest::mouseMove(view, again - QPoint(60, 60));
    const QRect dragging = ColourArea(view->grab().toImage(), colour);
    QTest::mouseMove(view, image.topLeft() + QPoint(1, 1));
    QTest::mouseRelease(view, Qt::LeftButton, {}, image.topLeft() + QPoint(1, 1));
    EXPECT_EQ(dragging, start.translated(-100, -90));
    const QRect corner = ColourArea(view->grab().toImage(), colour);
    // The size is compared as well, since a bar cut off at the border would also lie inside the
    // image.
    EXPECT_EQ(corner.size(), start.size());
    EXPECT_TRUE(image.contains(corner));
    EXPECT_EQ(corner.topLeft(), image.topLeft());
}

// Records the answers a window that waits for a picked image is sent.
class CPickRequester : public QMdiSubWindow, public CTWin, public IPrivateMessageReceiver {
public:
    // The object is a window and a CTWin at once, and gives itself to the latter as the widget to
    // work on.
    CPickRequester() : CTWin(this) {}
    LRESULT OnPrivateMessage(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        // Keeps the message in the order of arrival and answers 1, so that the sender sees it as
        // handled.
        received.push_back({message, wParam, lParam});
        return 1;
    }
    struct SMessage {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
    };
    std::vector<SMessage> received;
};

TEST_F(ImageWindow, EscapeInPickModeTellsTheWindowThatWaitsAndNothingElse)
{
    SImageSpec spec;
    auto page = MakeImagePage(spec);
    CImageMDIChildFrm* window = Open(*page);
    ASSERT_NE(window, nullptr);
    CImageView* view = window->GetImageView();
    // A graph window stands in for the window that asks for an image.
    CPickRequester* requester = nullptr;
    RegisterOrqChildCreator(EOrqChildKind::GraphFrame, [&](SOrqChildRequest&) -> std::unique_ptr<QWidget> {
        auto made = std::make_unique<CPickRequester>();
        // Remembers the window as it is made. The frame takes it over, so the plain pointer is
        // good for as long as the frame keeps the window.
        requester = made.get();
        return made;
    });
    auto graph = analysis_pages::MakeLinePage({{1, 2, 3}}, L"s", 31);
    const BOOL opened = m_frame->OpenGraphPage(*graph);
    // Taken out before the result is asserted, so that a failure cannot leave a function behind
    // that refers to this test's variables.
    RegisterOrqChildCreator(EOrqChildKind::GraphFrame, {});
    ASSERT_TRUE(opened);
    ASSERT_NE(requester, nullptr);
    const auto& list = m_frame->GetChildList();
    const auto at = std::find(list.begin(), list.end(), requester);
    ASSERT_NE(at, list.end());
    // Positions in messages count from 1, because 0 stands for no requester. That is why one is
    // added to the index in the list.
    const LPARAM position = static_cast<LPARAM>(at - list.begin()) + 1;

    // Escape outside pick mode sends nothing.
    QTest::keyClick(view, Qt::Key_Escape);
    EXPECT_TRUE(requester->received.empty());

    // A request without a requester is refused and changes nothing.
    EXPECT_EQ(window->OnLoadImageNW(1, 0), 0);
    EXPECT_FALSE(window->IsPickMode());
    EXPECT_TRUE(window->CommandEnabled(CImageMDIChildFrm::ID_CURSOR_MODE_POINT).value_or(false));

    // The frame tells every child, the requester too.
    SendPrivateMessage(m_frame.get(), COrqMDIFrameWnd::WM_LOAD_IMAGE_NW, 1, position);
    ASSERT_TRUE(window->IsPickMode());
    // The request went to every child and so to the requester itself. That message is dropped
    // here, to leave the answer to Escape as the only one.
    requester->received.clear();
    // The tools and the context menu are off while picking.
    EXPECT_FALSE(window->CommandEnabled(CImageMDIChildFrm::ID_CURSOR_MODE_POINT).value_or(true));
    QTest::keyClick(view, Qt::Key_Escape);
    // Exactly one message arrives, and it carries the position of the window that was left, so the
    // requester knows who answered.
    ASSERT_EQ(requester->received.size(), 1u);
    EXPECT_EQ(requester->received[0].message, CImageMDIChildFrm::WM_PICK_DONE);
    EXPECT_EQ(requester->received[0].lParam, window->GetListPosition());
    requester->received.clear();
}

TEST_F(ImageWindow, TheActiveViewPaneNamesThePanelOrTheImageThatHasTheFocus)
{
    SImageSpec spec;
    auto page = MakeImagePage(spec);
    CImageMDIChildFrm* window = Open(*page);
    ASSERT_NE(window, nullptr);
    m_frame->activateWindow();
    // The focus moves just in an active window, so the test waits for that before it relies on
    // clicks.
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_frame.get()));
    CImageView* view = window->GetImageView();
    CCustomStatusBar* bar = window->GetStatusbarCtrl();
    const int pane = bar->CommandToIndex(CImageMDIChildFrm::ID_INDICATOR_ACTIVE_VIEW);
    ASSERT_GE(pane, 0);
    EXPECT_EQ(bar->GetPaneText(pane), Catalogue(CImageMDIChildFrm::IDS_VIEW_IMAGE));

    // Mode 3 is one that shows the panel. Its layout has to settle before a click at a fixed point
    // can hit it.
    ASSERT_TRUE(window->SetCursorMode(3));
    Settle();
    QWidget* panel = window->GetCursorModePanel();
    ASSERT_TRUE(panel->isVisible());
    QTest::mouseClick(panel, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(bar->GetPaneText(pane), Catalogue(CImageMDIChildFrm::IDS_VIEW_PANEL));
    EXPECT_EQ(Catalogue(CImageMDIChildFrm::IDS_VIEW_PANEL), L"Cursor Mode Panel");
    SaveTestShot(*window, "image-active-panel");
    // A click gives the focus back to the image, and the name in the pane follows the focus and
    // not the mode.
    QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(bar->GetPaneText(pane), Catalogue(CImageMDIChildFrm::IDS_VIEW_IMAGE));

    // Back in mode 0 the panel is gone and the image is named again.
    QTest::mouseClick(panel, Qt::LeftButton, {}, QPoint(20, 20));
    ASSERT_TRUE(window->SetCursorMode(0));
    EXPECT_EQ(bar->GetPaneText(pane), Catalogue(CImageMDIChildFrm::IDS_VIEW_IMAGE));
}

TEST_F(ImageWindow, ReloadedColourTablesReachTheOpenBarsColourPagesThroughTheMainFrame)
{
    SImageSpec spec;
    auto page = MakeImagePage(spec);
    CImageMDIChildFrm* window = Open(*page);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(window->OnCommand(CImageMDIChildFrm::ID_IMAGE_MANIP_BAR_TOGGLE));
    Settle();
    CImageManipulationSheet* sheet = window->GetManipBar()->GetSheet();
    // The control is fetched by its id and comes back under a general type, so it is cast to the
    // list it is known to be.
    auto* mapping = static_cast<QComboBox*>(sheet->GetColorMappingPage()->GetControl(CColorMappingPage::kClutComboId));
    ASSERT_NE(mapping, nullptr);
    // The wheel page fills its list once it has been shown.
    sheet->setCurrentWidget(sheet->GetColorWheelPage());
    Settle();
    CKyvCombo* wheel = sheet->GetColorWheelPage()->GetClutCombo();
    ASSERT_NE(wheel, nullptr);
    ASSERT_GT(wheel->count(), 0);
    const int mappingBefore = mapping->count();
    const int wheelBefore = wheel->count();
    // The list of tables is shared by the program. A copy is kept and put back before the last
    // part of the test.
    const auto saved = fotrix::CDisplayParams::m_lstCLUTInfo;
    tagsCLUTInfo later;
    later.strName = L"Later";
    fotrix::CDisplayParams::m_lstCLUTInfo.push_back(later);
    // Another change at the main frame leaves the names.
    SendDataModifiedEvent(m_frame->GetRootNode(), NDataModified::SelectedCurve, nullptr, nullptr, nullptr);
    EXPECT_EQ(mapping->count(), mappingBefore);
    // Sent at the root of the main frame and received by both pages of the open bar, each of which
    // gains the one new table.
    SendDataModifiedEvent(m_frame->GetRootNode(), NDataModified::ColourTablesReloaded, nullptr, nullptr, nullptr);
    EXPECT_EQ(mapping->count(), mappingBefore + 1);
    EXPECT_EQ(wheel->count(), wheelBefore + 1);
    fotrix::CDisplayParams::m_lstCLUTInfo = saved;
    // With the bar closed the reload finds nothing to fill and nothing breaks.
    ASSERT_TRUE(window->OnCommand(CImageMDIChildFrm::ID_IMAGE_MANIP_BAR_TOGGLE));
    // Sent once more without an open bar. The route to the colour pages ends early and the bar is
    // not opened by it.
    SendDataModifiedEvent(m_frame->GetRootNode(), NDataModified::ColourTablesReloaded, nullptr, nullptr, nullptr);
    EXPECT_FALSE(window->IsManipBarOpen());
}

// ---- the hand-over ----

class ImageWindowOnTheBus : public ImageWindow {
protected:
    ImageWindowOnTheBus()
    {
        // The old value is copied into a string at once, because the pointer from getenv need not
        // survive the setenv below. The variable has to be set before either bus is opened.
        if (const char* old = std::getenv("XDG_RUNTIME_DIR"))
            m_oldRuntime = old;
        ::setenv("XDG_RUNTIME_DIR", m_runtime.Path().c_str(), 1);
        EXPECT_EQ(m_bus.Open("LumoOrq"), 0);
        EXPECT_EQ(m_peer.Open("Lumo"), 0);
        // The program's singleton is given the address of a member, so it has to be taken back
        // before the fixture goes.
        COrqWrapper::GetInstance()->SetDesktopBus(&m_bus);
    }
    ~ImageWindowOnTheBus() override
    {
        // Done first, so nothing can be sent over a bus that is already closed. The environment is
        // restored last, and a variable that was not set before is removed and not left empty.
        COrqWrapper::GetInstance()->SetDesktopBus(nullptr);
        m_bus.Close();
        m_peer.Close();
        if (m_oldRuntime)
            ::setenv("XDG_RUNTIME_DIR", m_oldRuntime->c_str(), 1);
        else
            ::unsetenv("XDG_RUNTIME_DIR");
    }
    // Declared before the two buses and so destroyed after them: the folder is there for as long
    // as they are.
    lumo_test::TestFolder m_runtime{"image-runtime"};
    std::optional<std::string> m_oldRuntime;
    platform::DesktopBus m_bus;
    platform::DesktopBus m_peer;
};

TEST_F(ImageWindowOnTheBus, LoadInScanAreaSendsTheGuidAndPathToTheWindowTitledLumoOrTellsThereIsNone)
{
    SImageSpec spec;
    spec.id = 7;
    auto page = MakeImagePage(spec);
    CImageMDIChildFrm* window = Open(*page, L"handed.wz4");
    ASSERT_NE(window, nullptr);
    // Counted before the first attempt, so that one new message is seen for it and none for the
    // second attempt.
    const size_t asked = m_dialogs.Calls().size();
    // No window titled "Lumo" yet: nothing goes, the user is told.
    EXPECT_TRUE(window->OnCommand(CImageView::ID_LOAD_IN_SCAN_AREA));
    ASSERT_EQ(m_dialogs.Calls().size(), asked + 1);
    EXPECT_EQ(m_dialogs.Calls().back().text, L"The page was not handed over: no main program window titled Lumo is open.");
    // The other side is open but has no title yet, so it must not have been given anything, not
    // even quietly.
    EXPECT_FALSE(m_peer.Receive().has_value());

    // The title alone turns the peer into a receiver. Nothing else changes between the two
    // attempts.
    ASSERT_EQ(m_peer.SetMainWindowTitle(L"Lumo"), 0);
    EXPECT_TRUE(window->OnCommand(CImageView::ID_LOAD_IN_SCAN_AREA));
    EXPECT_EQ(m_dialogs.Calls().size(), asked + 1);
    std::optional<platform::DesktopMessage> message = m_peer.Receive();
    ASSERT_TRUE(message.has_value());
    EXPECT_EQ(message->name, L"WM_COPYDATA");
    EXPECT_EQ(message->lParam, 6000);
    ASSERT_EQ(message->data.size(), 536u);
    // The bytes are taken apart by the program's own parser, after their number has been checked,
    // so the layout is tested from both ends.
    const auto parsed = ParseLoadImageInScanAreaData(message->data);
    ASSERT_TRUE(parsed.has_value());
    GUID shown;
    window->GetPage()->GetPageId(shown);
    // Compared with the page the window shows, as that is what the receiver has to find again in
    // the file.
    EXPECT_EQ(platform::GuidToString(parsed->guid), platform::GuidToString(shown));
    std::wstring path;
    window->GetPage()->GetPath(path);
    EXPECT_EQ(parsed->strPath, path);
    // Guards the comparison before it: two empty paths would be equal as well and prove nothing.
    EXPECT_FALSE(path.empty());
}

}  // namespace image_frame_test
