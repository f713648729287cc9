/*
 * Drives the 3-D view window through real image windows inside an MDI frame, comparing screen
 * pixels, label texts, page values, dialogs and files with what the image windows or the
 * arithmetic give. A test typically puts a synthetic page in an image window, makes the 3-D view
 * from it by a menu command, acts on the view by commands, mouse events or direct handler calls,
 * and then reads its state back. The view works on its own copy of the page, linked to the source
 * window, so many tests check both pages. Modal dialogs are answered through the fixture's
 * recorder, so answers and hooks have to be set before the command that opens the dialog.
 */
#include "orvane/analysis/3DViewMDIChildWnd.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <filesystem>
#include <list>
#include <utility>
#include <memory>
#include <string>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QImage>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QTest>

#include "orvane/analysis/ChangeImagePageDlg.h"
#include "orvane/analysis/ImageMDIChildFrm.h"
#include "orvane/analysis/ImageProcessingDlgs.h"
#include "orvane/analysis/ImageView.h"
#include "orvane/analysis/OrqMDIFrameWnd.h"
#include "orvane/analysis/OrqTwoWindowSelection.h"
#include "orvane/analysis/PlaneSubtractDlgs.h"
#include "orvane/controls/AppendOverwriteDlg.h"
#include "orvane/controls/MessageBoxDlg.h"
#include "orvane/foundation/OrvaneGlobal.h"
#include "orvane/frames/AppPrefPersistence.h"
#include "orvane/frames/Image2D3DLink.h"
#include "orvane/frames/OrqWndSessions.h"
#include "orvane/image/ColorMappingPage.h"
#include "orvane/image/ImageManipControlBar.h"
#include "orvane/image/ImageManipulationSheet.h"
#include "orvane/image/PlotOrientationPage.h"
#include "orvane/tests/support/AnalysisPages.h"
#include "orvane/tests/support/ImageFrameFixture.h"
#include "orvane/tests/support/ProgramFolderScope.h"
#include "orvane/tests/support/RecordingDialogs.h"
#include "orvane/tests/support/TestShots.h"
#include "qmvfileformat/ImagePage.h"
#include "qmvfileformat/KyvFileProcessor.h"
#include "qmvfileformat/LoadString.h"
#include "qmvfileformat/Utility.h"

namespace view_3d_test {

using analysis_pages::CFixtureFile;
using analysis_pages::MakeImagePage;
using analysis_pages::SImageSpec;

// A tilted plane with a bump on it.
SImageSpec PlaneAndBump(int side = 64, uint8_t id = 1)
{
    SImageSpec spec;
    spec.width = side;
    spec.height = side;
    spec.id = id;
    spec.xScale = 2e-9f;
    spec.yScale = 2e-9f;
    spec.zScale = 1e-12f;
    // The function takes side by value, because it is called after this function has returned. On
    // a 64-pixel page it gives 0 at (0,0), 2520 at (63,63) where the bump has faded out, and 3280
    // at (32,32), that is 960 + 320 + 2000. With the Z scale of 1e-12 one count is one picometre.
    // Several tolerances below rest on these numbers, so a change of the formula has to be carried
    // over to them.
    spec.value = [side](int x, int y) {
        const double c = side / 2.0;
        const double r2 = (x - c) * (x - c) + (y - c) * (y - c);
        return static_cast<int32_t>(30 * x + 10 * y + 2000.0 * std::exp(-r2 / 40.0));
    };
    return spec;
}

// Keeps the pages alive for the windows and wraps the ways to a 3-D view. The helpers hand back
// null when the window opened is not of the expected type, so a test asserts the pointer before
// using it.
class View3D : public ImageFrameFixture {
protected:
    View3D() : ImageFrameFixture("view3d") {}

    CImageMDIChildFrm* Open(const std::vector<CKyvPage*>& pages, size_t index, const std::wstring& name)
    {
        return OpenFromFile(pages, name, index);
    }
    // The 3-D view from the image window's menu command.
    C3DViewMDIChildWnd* Open3D(CImageMDIChildFrm& image)
    {
        // The image window is made active first, so the command runs with the same active window
        // as when a user picks it from the menu.
        m_frame->GetMDIClient()->setActiveSubWindow(&image);
        EXPECT_TRUE(image.OnCommand(CImageMDIChildFrm::ID_PLOT_3D_VIEW));
        // The view is found as the frame's newest window. Had the command opened nothing, the
        // newest window would be the image window or another one; the cast then gives null unless
        // that one is itself a 3-D view.
        auto* view = dynamic_cast<C3DViewMDIChildWnd*>(m_frame->GetLastNewWindow());
        if (view != nullptr) {
            // A fixed size gives the pixel counts and mouse positions of the tests the same ground
            // each time; the events are handled so the new layout is in place before anything is
            // measured.
            view->resize(520, 560);
            QApplication::processEvents();
        }
        return view;
    }
    // The plane-and-bump page in an image window and a 3-D view made from it.
    std::pair<CImageMDIChildFrm*, C3DViewMDIChildWnd*> OpenPlaneView()
    {
        m_pages.push_back(MakeImagePage(PlaneAndBump()));
        // The page is stored before the name is built, so the first call makes plane1.wz4 and the
        // next one finds a larger count and another name. A second call in the same test therefore
        // does not write over the first file.
        CImageMDIChildFrm* image = Open({m_pages.back().get()}, 0, L"plane" + std::to_wstring(m_pages.size()) + L".wz4");
        return {image, image != nullptr ? Open3D(*image) : nullptr};
    }
    // The 3-D dual mode of the frame, the two windows clicked in turn; the window opened.
    C3DViewMDIChildWnd* PickDual(CImageMDIChildFrm& first, CImageMDIChildFrm& second)
    {
        // The order of the clicks matters: the first window clicked gives the first page, and the
        // second one gives the colours. The view opened here keeps the size the program gives it,
        // as there is no resize as in Open3D.
        m_frame->OnCommand(COrqMDIFrameWnd::ID_3D_DUAL, 0, nullptr);
        QTest::mouseClick(first.GetImageView(), Qt::LeftButton, {}, QPoint(20, 20));
        QTest::mouseClick(second.GetImageView(), Qt::LeftButton, {}, QPoint(20, 20));
        return dynamic_cast<C3DViewMDIChildWnd*>(m_frame->GetLastNewWindow());
    }
    // Sets the alpha byte to 255, so that pixels of images with and without an alpha channel
    // compare equal to the opaque colour constants.
    static QRgb PixelOf(const QImage& shot, QPoint at) { return shot.pixel(at) | 0xFF000000u; }

    // Owns the pages whose plain pointers are passed to Open. When the vector grows it moves the
    // owning pointers and not the pages, so pointers taken earlier stay valid.
    std::vector<std::unique_ptr<CImageDataPage>> m_pages;
};

// Compares three things that must agree: the renderer's index buffer, the palette of the picture,
// and the pixels grabbed from the widget. The counts at the end look for exact colours, so blended
// edge pixels do not add to them.
TEST_F(View3D, ShowsTheRenderersPictureWithBlueLabelsAndBox)
{
    auto [image, view] = OpenPlaneView();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->GetOrqChildKind(), EOrqChildKind::View3D);
    EXPECT_EQ(view->GetImage2D3DLink() != nullptr ? view->GetImage2D3DLink()->GetSourceWnd() : nullptr, image);

    const QImage shot = view->GetArea()->grab().toImage();
    SaveTestShot(*view, "view3d");
    const QImage& picture = view->GetPicture();
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(picture.format(), QImage::Format_Indexed8);
    // The picture is on the screen where the window puts it: every surface pixel the box and
    // labels leave alone shows its palette colour.
    const CDisplay3DProc& renderer = view->GetRenderer();
    const QPoint origin = view->GetPictureOrigin();
    int compared = 0;
    int same = 0;
    for (int y = 0; y < picture.height(); y += 7)
        for (int x = 0; x < picture.width(); x += 7) {
            // The buffer is addressed by its stride, not by the picture's width, because a row may
            // be padded. The cast to size_t comes before the multiplication, so the offset is not
            // worked out in int.
            const uint8_t index = renderer.GetPixels()[static_cast<size_t>(y) * renderer.GetStride() + x];
            // Skipped before the counter goes up, so these pixels weigh neither for nor against
            // the share that must match.
            if (index < 3)
                continue;
            ++compared;
            same += PixelOf(shot, origin + QPoint(x, y)) == (picture.color(index) | 0xFF000000u) ? 1 : 0;
        }
    // A minimum number of samples keeps the share below from being judged on a handful of pixels.
    // The share is integer arithmetic: of 200 compared pixels 200 * 9 / 10 is 180, so at least 181
    // have to match; the rest is room for the box and labels drawn over the surface.
    EXPECT_GT(compared, 100);
    EXPECT_GT(same, compared * 9 / 10);

    // Labels: the sizes of the page with prefixes.
    CUtility utility;
    EXPECT_EQ(view->GetLabelText('X'), utility.PhysUnit(64 * 2e-9, L"m", 0, 2));
    EXPECT_EQ(view->GetLabelText('Y'), utility.PhysUnit(64 * 2e-9, L"m", 0, 2));
    const int32_t* values = image->GetPage()->GetPageData();
    const auto [lo, hi] = std::minmax_element(values, values + 64 * 64);
    // The highest value is turned into a double before the lowest is taken from it, so the
    // difference cannot overflow int32_t. The label gives the height range of the page, not its
    // highest value.
    EXPECT_EQ(view->GetLabelText('Z'), utility.PhysUnit((static_cast<double>(*hi) - *lo) * 1e-12, L"m", 0, 2));
    int blue = 0;
    int boxBlue = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) {
            const QRgb p = PixelOf(shot, QPoint(x, y));
            blue += p == 0xFF0000FFu ? 1 : 0;
            boxBlue += p == 0xFF0000C8u ? 1 : 0;
        }
    EXPECT_GT(blue, 30) << "the label texts";
    EXPECT_GT(boxBlue, 100) << "the box's edges";

    // The top view has no labels.
    S3DViewParams top = view->GetView();
    top.fElevation = 90.0f;
    view->SetView(top);
    EXPECT_TRUE(view->GetLabelText('X').empty());
}

// The tick handler is called directly, so the number of steps is exact. Ten ticks with the left
// button held multiply 1.0 by 1.03 ten times, giving about 1.3439, and one tick with the right
// button divides that back to about 1.3048, the ninth power.
TEST_F(View3D, HeldButtonsExaggerateByTheTimersTicks)
{
    auto [image, view] = OpenPlaneView();
    ASSERT_NE(view, nullptr);
    S3DViewParams start = view->GetView();
    // The start value is set by hand, as the expected powers of 1.03 hold only when counting from
    // 1.
    start.fExaggeration = 1.0f;
    view->SetView(start);
    ASSERT_TRUE(view->OnCommand(C3DViewMDIChildWnd::ID_INTERACTIVE_3D));
    EXPECT_TRUE(view->IsInteractive3D());
    QWidget* area = view->GetArea();
    QTest::mousePress(area, Qt::LeftButton, {}, QPoint(area->width() / 2, area->height() / 2));
    for (int tick = 0; tick < 10; ++tick)
        view->OnInteractiveTimer();
    QTest::mouseRelease(area, Qt::LeftButton, {}, QPoint(area->width() / 2, area->height() / 2));
    EXPECT_NEAR(view->GetView().fExaggeration, std::pow(1.03, 10), 1e-4);
    view->OnInteractiveTimer();
    EXPECT_NEAR(view->GetView().fExaggeration, std::pow(1.03, 10), 1e-4) << "released: no change";
    EXPECT_EQ(view->GetStatusLine(1), L"+Z:Left; -Z:Right; Interactive 3D Exit:Left Mouse Double Click");
    // A search limited to position 0 is a test for the beginning of the text, so the angle that
    // follows may have any value.
    EXPECT_EQ(view->GetStatusLine(0).rfind(L"Theta=", 0), 0u);

    // The right button divides.
    QTest::mousePress(area, Qt::RightButton, {}, QPoint(5, 5));
    view->OnInteractiveTimer();
    QTest::mouseRelease(area, Qt::RightButton, {}, QPoint(5, 5));
    EXPECT_NEAR(view->GetView().fExaggeration, std::pow(1.03, 9), 1e-4);

    // Double click ends it.
    QTest::mouseDClick(area, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_FALSE(view->IsInteractive3D());
}

TEST(View3DRules, ExaggerationStepsSnapStartAndStopAtTheLimits)
{
    struct SCase {
        float value;
        bool up;
        float expected;
    };
    // The cases fix the edges of the step. 1.01 / 1.03 times 1.03 is 1.01, which snaps to 1, and
    // so does 1.01 * 1.03 divided by 1.03. Steps from 1 itself to 1.03 or 0.9709 must not snap
    // back, or the value could not leave 1. Near zero a step jumps to 0.1 with the sign kept,
    // since multiplying 0.005 would hardly move it. 19.9 * 1.03 is 20.497 and is held at 20. For
    // negative values up still means a larger size, so -19.9 goes to -20.
    const SCase cases[] = {
        {1.01f / 1.03f, true, 1.0f}, {1.0f, true, 1.03f},  {1.0f, false, 1.0f / 1.03f}, {0.005f, true, 0.1f},
        {-0.005f, false, -0.1f},     {19.9f, true, 20.0f}, {-19.9f, true, -20.0f},      {1.01f * 1.03f, false, 1.0f},
    };
    for (const SCase& c : cases)
        EXPECT_NEAR(C3DViewMDIChildWnd::NextExaggeration(c.value, c.up), c.expected, 1e-5) << c.value << (c.up ? " up" : " down");
}

// Each move adds a limited step to the angles held so far, so the same mouse position given again
// keeps turning the view. From 45° elevation one move gives 48°, and the 14th of the repeated
// moves would reach 90° and is held at 89°.
TEST_F(View3D, MouseTurnsTheViewByLimitedStepsAndAFlatViewKeepsItsElevation)
{
    auto [image, view] = OpenPlaneView();
    ASSERT_NE(view, nullptr);
    S3DViewParams start = view->GetView();
    start.fElevation = 45.0f;
    start.fAzimuth = 0.0f;
    view->SetView(start);
    view->SetInteractive3D(TRUE);
    QWidget* area = view->GetArea();
    // Far to the right and the bottom: at most 10° and 3° a move.
    QTest::mouseMove(area, QPoint(area->width() - 1, area->height() - 1));
    EXPECT_FLOAT_EQ(view->GetView().fAzimuth, 10.0f);
    EXPECT_FLOAT_EQ(view->GetView().fElevation, 48.0f);
    // The handler is called directly with the same point, because no real mouse movement is needed
    // for another step. Forty steps of 10° on top of the first would add up to 410°, so the upper
    // limit of the azimuth is tested here too.
    for (int k = 0; k < 40; ++k)
        view->OnInteractiveMove(area->width() - 1, area->height() - 1);
    EXPECT_FLOAT_EQ(view->GetView().fElevation, 89.0f) << "kept below the top view";
    EXPECT_LE(view->GetView().fAzimuth, 179.0f);

    // A view one pixel high: the elevation stays, the azimuth still follows.
    area->setFixedHeight(1);
    area->resize(area->width(), 1);
    // Both angles are read after the area has been resized, so that what the resize itself may do
    // does not count as an effect of the move.
    const float elevation = view->GetView().fElevation;
    const float azimuth = view->GetView().fAzimuth;
    // A quarter of the width lies left of the middle, so there is a horizontal offset to follow,
    // and it points away from the side towards which the moves above have turned the view.
    view->OnInteractiveMove(area->width() / 4, 0);
    EXPECT_EQ(view->GetView().fElevation, elevation);
    EXPECT_NE(view->GetView().fAzimuth, azimuth);
}

// Follows a change from the image window over the link to the view's renderer, and then checks
// what is left of the link when the source window is destroyed.
TEST_F(View3D, AProcessingStepInTheImageWindowReachesTheViewThroughItsLink)
{
    auto [image, view] = OpenPlaneView();
    ASSERT_NE(view, nullptr);
    const int32_t before = view->GetRenderer().GetMax();
    // The copy belongs to this test and is freed at its end. It keeps the identity of the page it
    // came from and is changed outside the window, so the window learns of the new values through
    // UpdateImagePage alone.
    std::unique_ptr<CKyvPage> processed(image->GetPage()->GetCopy(CKyvPage::kCopySameIdentity));
    for (int k = 0; k < 64 * 64; ++k)
        processed->GetPageData()[k] /= 2;
    ASSERT_EQ(image->UpdateImagePage(*processed, FALSE), 1);
    // The integer division drops the fraction, so a peak of 3280 would become 1640; the tolerance
    // of 2 leaves room for rounding in the renderer.
    EXPECT_NEAR(view->GetRenderer().GetMax(), before / 2, 2);
    EXPECT_NE(view->GetPage(), image->GetPage()) << "the view keeps its own copy";

    // The image window closes: the view stays, with nothing left to follow.
    image->SetModifiedFlag(FALSE);
    image->close();
    QApplication::processEvents();
    // Handling pending events does not deliver the deferred deletions posted outside an event
    // loop, so these are sent explicitly. After this line the image pointer must not be used.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // A missing link and a link without a source window both count as nothing left to follow.
    EXPECT_EQ(view->GetImage2D3DLink() != nullptr ? view->GetImage2D3DLink()->GetSourceWnd() : nullptr, nullptr);
    EXPECT_EQ(view->UpdateImagePage(), 0) << "the closed window's page is not read";
    EXPECT_FALSE(view->GetPicture().isNull());
}

// The page's physical value at a pixel.
double Phys(const CKyvPage& page, int x, int y)
{
    return static_cast<double>(page.GetPageData()[y * 64 + x]) * page.GetZScale();
}

// Copies the values, so a state taken before a step can be compared after the page has changed or
// been replaced.
std::vector<int32_t> Values(const CKyvPage& page)
{
    // The braces hold a pointer range, not two elements, because a pointer does not convert to
    // int32_t. The page has to hold at least 64 * 64 values; the smaller pages made in some tests
    // must not be passed here.
    return {page.GetPageData(), page.GetPageData() + 64 * 64};
}

// Types into a numeric edit of a dialog in front, presses Enter and goes on with Tab, as a person does.
void Type(CKyvEditEx& edit, const QString& text)
{
    QWidget* dialog = edit.GetEditWindow()->window();
    // Qt gives keyboard focus to a widget only while its window is active, so the dialog is shown
    // and activated first; otherwise the edit would not see the focus change on which the typed
    // value may depend.
    if (!dialog->isVisible() || !dialog->isActiveWindow()) {
        dialog->show();
        dialog->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(dialog));
    }
    QLineEdit* line = edit.GetEditWindow();
    line->setFocus();
    // What the focus change sets off is handled before the text is selected, so it cannot undo the
    // selection. Backspace then empties the whole line and the new text does not mix with the old.
    QApplication::processEvents();
    line->selectAll();
    QTest::keyClick(line, Qt::Key_Backspace);
    QTest::keyClicks(line, text);
    QTest::keyClick(line, Qt::Key_Return);
    // The focus is handed on directly with Tab as the reason, so the edit loses it just as after
    // the key. A widget alone in its focus chain is its own successor, hence the second check.
    if (QWidget* next = line->nextInFocusChain(); next != nullptr && next != line)
        next->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
}

// Goes through one life of the modeless dialog: opening changes no value, Best Fit subtracts the
// plane, typed slopes are previewed, and closing leaves the last preview in place with a single
// undo step for the whole session.
TEST_F(View3D, PlaneSubtractThroughThePlaneDialogLeavesTheBumpAndUndoBringsThePlaneBack)
{
    auto [image, view] = OpenPlaneView();
    ASSERT_NE(view, nullptr);
    const std::vector<int32_t> before = Values(*view->GetPage());
    const std::vector<int32_t> imageBefore = Values(*image->GetPage());
    const int mapMode = view->GetColorMapMode();
    QAction* plane = view->GetAction(C3DViewMDIChildWnd::ID_PLANE_SUBTRACT);
    QAction* undo = view->GetAction(C3DViewMDIChildWnd::ID_EDIT_UNDO);
    ASSERT_NE(plane, nullptr);
    ASSERT_NE(undo, nullptr);
    ASSERT_TRUE(plane->isEnabled());

    // The modeless dialog opens primed with the fitted plane; Best Fit subtracts it.
    const size_t calls = m_dialogs.Calls().size();
    plane->trigger();
    EXPECT_EQ(m_dialogs.Calls().size(), calls) << "no confirmation";
    auto* dialog = dynamic_cast<COrqPlaneSubtractDlg*>(view->GetPlaneSubtractDlg());
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(view->GetColorMapMode(), 0);
    EXPECT_FALSE(plane->isEnabled()) << "one dialog at a time";
    plane->trigger();
    EXPECT_EQ(view->GetPlaneSubtractDlg(), dialog);
    EXPECT_EQ(Values(*view->GetPage()), before);
    // The picture is copied in full, because GetPicture gives the window's own image, which the
    // next drawing changes.
    const QImage planePicture = view->GetPicture().copy();
    QTest::mouseClick(dialog->GetRecalculateButton(), Qt::LeftButton);
    EXPECT_NE(view->GetPicture(), planePicture) << "the surface is drawn again";
    const CKyvPage& page = *view->GetPage();
    // The plane is gone: far corners agree where they differed by 2360 pm; the bump stands.
    EXPECT_NEAR(Phys(page, 2, 2), Phys(page, 61, 61), 40e-12);
    EXPECT_NEAR(Phys(page, 2, 61), Phys(page, 61, 2), 40e-12);
    EXPECT_NEAR(Phys(page, 32, 32) - Phys(page, 2, 2), 2000e-12, 100e-12);
    EXPECT_TRUE(view->IsPageModified() != FALSE);
    EXPECT_EQ(Values(*image->GetPage()), imageBefore) << "the view works on its own copy";
    // The surface is drawn from the new values: the Z label spans the bump alone.
    const int32_t* values = page.GetPageData();
    const auto [lo, hi] = std::minmax_element(values, values + 64 * 64);
    // The Z scale is read from the processed page and not taken from the specification, so the
    // label is checked against the values and the scale that belong together.
    EXPECT_EQ(view->GetLabelText('Z'), CUtility().PhysUnit((static_cast<double>(*hi) - *lo) * page.GetZScale(), L"m", 0, 2));
    SaveTestShot(*view, "view3d-plane-subtracted");
    SaveTestShot(*dialog, "view3d-plane-dialog");

    // Each typed slope is previewed from the values at opening; Best Fit comes back to the fit.
    const std::vector<int32_t> fitted = Values(*view->GetPage());
    const QImage fittedPicture = view->GetPicture().copy();
    Type(dialog->GetEdit(COrqPlaneSubtractDlg::IDC_X_SLOPE), QStringLiteral("1.5"));
    const std::vector<int32_t> steeper = Values(*view->GetPage());
    EXPECT_NE(steeper, fitted);
    EXPECT_NE(view->GetPicture(), fittedPicture) << "the surface is drawn again";
    // From the values at opening, not from the preview before.
    Type(dialog->GetEdit(COrqPlaneSubtractDlg::IDC_X_SLOPE), QStringLiteral("-2"));
    Type(dialog->GetEdit(COrqPlaneSubtractDlg::IDC_X_SLOPE), QStringLiteral("1.5"));
    EXPECT_EQ(Values(*view->GetPage()), steeper);
    QTest::mouseClick(dialog->GetRecalculateButton(), Qt::LeftButton);
    EXPECT_EQ(Values(*view->GetPage()), fitted);

    // Cancel ends it: the map mode comes back, the command too, and one undo step returns the plane.
    QPointer<QDialog> gone = dialog;
    dialog->reject();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(gone.isNull());
    EXPECT_EQ(view->GetColorMapMode(), mapMode);
    EXPECT_TRUE(plane->isEnabled());
    // Cancel closes the dialog but does not take the subtraction back: the values of the last Best
    // Fit stay, and undo is the way to the plane.
    EXPECT_EQ(Values(*view->GetPage()), fitted);
    EXPECT_TRUE(view->IsUndoPossible());
    undo->trigger();
    EXPECT_EQ(Values(*view->GetPage()), before);
    EXPECT_FALSE(view->IsUndoPossible());
}

// Runs each step twice from the same starting values, once in the view and once in the image
// window, with the same hook filling in either dialog. An undo after each run brings both pages
// back, so a case does not build on the one before it.
TEST_F(View3D, TheParameterDialogsOpenFromTheMenuAndGiveTheValuesTheImageWindowsDialogsGive)
{
    auto [image, view] = OpenPlaneView();
    ASSERT_NE(view, nullptr);
    struct Case {
        UINT viewCommand;
        UINT imageCommand;
        int edit;   // 0: none typed
        const char* text;
        bool shapeChanges;   // a new zero level alone draws the same surface
    };
    // An edit number of 0 makes the hook choose the second entry of the mode list instead of
    // typing. With the least value as zero level this page, whose least value is 0, would not
    // change, and the check for new values would fail.
    const Case cases[] = {
        {C3DViewMDIChildWnd::ID_STEP_FLATTEN, CImageMDIChildFrm::ID_STEP_FLATTEN, CBgStepFlattenDlg::IDC_THRESHOLD, "0.5", true},
        {C3DViewMDIChildWnd::ID_HIGH_PASS, CImageMDIChildFrm::ID_HIGH_PASS, CHighPassSubtractDlg::IDC_WIDTH, "20", true},
        {C3DViewMDIChildWnd::ID_BACKGROUND_ZERO, CImageMDIChildFrm::ID_BACKGROUND_ZERO, 0, "", false},
        {C3DViewMDIChildWnd::ID_FAST_SCAN_SMOOTH, CImageMDIChildFrm::ID_FAST_SCAN_SMOOTH, CImageSmoothingDlg::IDC_SIZE, "5", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.viewCommand);
        // What a person does in either window's dialog: the value typed, Recalculate, OK.
        std::wstring title;
        bool undoEnabled = false;
        // The hook refers to variables of the loop body, so it is set anew in each round and
        // removed after the loop. An ASSERT in it leaves only the hook and not the test, which is
        // why the title and the undo state are checked outside.
        m_dialogs.OnDialog([&](QDialog& dialog) {
            auto* body = dynamic_cast<CProcessingParamDlg*>(&dialog);
            ASSERT_NE(body, nullptr);
            title = body->windowTitle().toStdWString();
            body->show();
            if (c.edit != 0)
                Type(body->GetEdit(c.edit), QString::fromLatin1(c.text));
            // The page's least value is 0 already: its mean moves it.
            if (QComboBox* mode = body->GetCombo(CBackGroundProcessDlg::IDC_MODE); c.edit == 0 && mode != nullptr)
                mode->setCurrentIndex(1);
            ASSERT_NE(body->GetUndoButton(), nullptr);
            EXPECT_FALSE(body->GetUndoButton()->isEnabled());
            // The dialog's own undo has nothing to take back until Recalculate has run once, so
            // its button is looked at both before and after this click.
            QTest::mouseClick(body->GetRecalculateButton(), Qt::LeftButton);
            undoEnabled = body->GetUndoButton()->isEnabled();
            if (c.viewCommand == C3DViewMDIChildWnd::ID_HIGH_PASS)
                SaveTestShot(dialog, "view3d-high-pass-dialog");
            // The dialog is accepted through its own handler, so the values it leaves behind are
            // those of the Recalculate above.
            body->OnOK();
        });
        const std::vector<int32_t> before = Values(*view->GetPage());
        const QImage picture = view->GetPicture().copy();
        // The answer has to be ready before the command, because the dialog runs and closes inside
        // trigger().
        m_dialogs.Answer(IDOK);
        view->GetAction(c.viewCommand)->trigger();
        EXPECT_FALSE(title.empty()) << "the dialog opened";
        const std::wstring viewTitle = title;
        EXPECT_TRUE(undoEnabled);
        const std::vector<int32_t> processed = Values(*view->GetPage());
        const float zScale = view->GetPage()->GetZScale();
        EXPECT_NE(processed, before);
        if (c.shapeChanges) {
            EXPECT_NE(view->GetPicture(), picture) << "the surface is drawn again";
        }
        view->GetAction(C3DViewMDIChildWnd::ID_EDIT_UNDO)->trigger();
        EXPECT_EQ(Values(*view->GetPage()), before);

        // Cleared, so that the title of the view's dialog cannot stand in for one that did not
        // open in the image window.
        title.clear();
        m_dialogs.Answer(IDOK);
        ASSERT_TRUE(image->OnCommand(c.imageCommand));
        EXPECT_EQ(title, viewTitle) << "the same dialog";
        // The counts and the Z scale are compared separately, because a height is their product:
        // equal counts under different scales would be different surfaces.
        EXPECT_EQ(Values(*image->GetPage()), processed);
        EXPECT_FLOAT_EQ(image->GetPage()->GetZScale(), zScale);
        image->OnCommand(CImageMDIChildFrm::ID_EDIT_UNDO);
    }
    // The hook still points at variables of the loop that are gone by now, so it must not stay set
    // for a later dialog.
    m_dialogs.OnDialog({});
}

// The same comparison for steps that need a confirmation and no parameters. Both pages are brought
// back by undo at the end of each round, so the steps are compared one at a time and not as a
// chain.
TEST_F(View3D, EachConfirmedStepGivesTheValuesTheImageWindowsStepGives)
{
    auto [image, view] = OpenPlaneView();
    ASSERT_NE(view, nullptr);
    struct Case {
        UINT viewCommand;
        UINT imageCommand;
    };
    const Case cases[] = {
        {C3DViewMDIChildWnd::ID_X_OFFSET, CImageMDIChildFrm::ID_X_OFFSET},
        {C3DViewMDIChildWnd::ID_Y_SLOPE, CImageMDIChildFrm::ID_Y_SLOPE},
        {C3DViewMDIChildWnd::ID_SMOOTH, CImageMDIChildFrm::ID_SMOOTH},
        {C3DViewMDIChildWnd::ID_SHARPEN, CImageMDIChildFrm::ID_SHARPEN},
        {C3DViewMDIChildWnd::ID_MEDIAN, CImageMDIChildFrm::ID_MEDIAN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.viewCommand);
        const std::vector<int32_t> before = Values(*view->GetPage());
        m_dialogs.Answer(IDOK);
        ASSERT_TRUE(view->OnCommand(c.viewCommand));
        // Copied before the undo, as these are the values the image window's result is held
        // against.
        const std::vector<int32_t> processed = Values(*view->GetPage());
        const float zScale = view->GetPage()->GetZScale();
        EXPECT_NE(processed, before);
        view->OnCommand(C3DViewMDIChildWnd::ID_EDIT_UNDO);
        EXPECT_EQ(Values(*view->GetPage()), before);

        m_dialogs.Answer(IDOK);
        m_dialogs.Answer(IDOK);
        ASSERT_TRUE(image->OnCommand(c.imageCommand));
        EXPECT_EQ(Values(*image->GetPage()), processed);
        EXPECT_FLOAT_EQ(image->GetPage()->GetZScale(), zScale);
        image->OnCommand(CImageMDIChildFrm::ID_EDIT_UNDO);
    }
}

// The view hands such commands to an image window opened on its current page. The plane is
// subtracted first, so the new window's values show whether it got the processed page or the one
// in the source window.
TEST_F(View3D, AnalysesOpenAnImageWindowOfTheViewsPageThatRunsThem)
{
    auto [image, view] = OpenPlaneView();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(view->OnCommand(C3DViewMDIChildWnd::ID_PLANE_SUBTRACT));
    ASSERT_NE(view->GetPlaneSubtractDlg(), nullptr);
    // Accepting the dialog without Best Fit still leaves the plane subtraction primed at opening
    // to the code behind the dialog; the values are read afterwards, so the checks below hold for
    // whatever page the view then has.
    view->GetPlaneSubtractDlg()->accept();
    const std::vector<int32_t> processed = Values(*view->GetPage());

    // New plot: the processed page in an image window of its own.
    const qsizetype windows = m_frame->GetMDIClient()->subWindowList().size();
    view->GetAction(C3DViewMDIChildWnd::ID_NEW_PLOT)->trigger();
    auto* plot = dynamic_cast<CImageMDIChildFrm*>(m_frame->GetLastNewWindow());
    ASSERT_NE(plot, nullptr);
    EXPECT_NE(plot, image);
    EXPECT_EQ(Values(*plot->GetPage()), processed);
    EXPECT_EQ(m_frame->GetMDIClient()->subWindowList().size(), windows + 1);

    // Statistics of the processed page, told as the image window tells them.
    const size_t calls = m_dialogs.Calls().size();
    view->GetAction(C3DViewMDIChildWnd::ID_STATISTICS)->trigger();
    auto* statistics = dynamic_cast<CImageMDIChildFrm*>(m_frame->GetLastNewWindow());
    ASSERT_NE(statistics, nullptr);
    ASSERT_GT(m_dialogs.Calls().size(), calls);
    // The expected text is worked out by the new window itself from the values of its region 0, so
    // the test does not fix the wording of the statistics.
    EXPECT_EQ(m_dialogs.Calls().back().text, statistics->GetStatisticsText(statistics->RegionValues(0)));
    plot->SetModifiedFlag(FALSE);
    statistics->SetModifiedFlag(FALSE);
}

// OnSizing receives the proposed size, the present size and the state of Ctrl, and returns the
// size to use. Changes of 5 and 8 pixels pass with Ctrl held, while 40 pixels are squared in spite
// of it.
TEST_F(View3D, CtrlKeepsTheAreaFreeForSmallChanges)
{
    auto [image, view] = OpenPlaneView();
    ASSERT_NE(view, nullptr);
    const QSize now = view->size();
    EXPECT_EQ(view->OnSizing(now + QSize(5, 0), now, true), now + QSize(5, 0));
    EXPECT_EQ(view->OnSizing(now + QSize(-8, 3), now, true), now + QSize(-8, 3));
    // Without Ctrl, or further, the area is square again.
    for (const auto& [change, control] : {std::pair{QSize(5, 0), false}, std::pair{QSize(40, 0), true}}) {
        const QSize square = view->OnSizing(now + change, now, control);
        // The frame and the title take up the difference between the window and its area, so it is
        // subtracted to get the area the proposed window would have. The area has to be square,
        // not the window.
        const QSize area = square - (view->size() - view->GetArea()->size());
        EXPECT_EQ(area.width(), area.height());
        EXPECT_EQ(area.width(), view->GetArea()->width() + change.width());
    }
    // A resize by the program is left as it is.
    view->resize(now + QSize(30, 0));
    QApplication::processEvents();
    EXPECT_EQ(view->size(), now + QSize(30, 0));
    // Dragging the frame's corner keeps the area square.
    const QPoint corner(view->width() - 2, view->height() - 2);
    QTest::mousePress(view, Qt::LeftButton, {}, corner);
    view->resize(view->size() + QSize(25, 0));
    QTest::mouseRelease(view, Qt::LeftButton, {}, corner);
    QApplication::processEvents();
    EXPECT_EQ(view->GetArea()->width(), view->GetArea()->height());
}

// With sides of 64 and 32 pixels the two pages cannot be laid over each other point by point. The
// view has to say so and still open with a picture.
TEST_F(View3D, DualViewOfOtherSizesIsToldAndDrawsTheFirstPageAlone)
{
    auto first = MakeImagePage(PlaneAndBump(64, 1));
    auto second = MakeImagePage(PlaneAndBump(32, 2));
    CImageMDIChildFrm* a = Open({first.get(), second.get()}, 0, L"pair.wz4");
    CImageMDIChildFrm* b = Open({first.get(), second.get()}, 1, L"pair2.wz4");
    ASSERT_TRUE(a != nullptr && b != nullptr);
    // The number of earlier dialogs is kept, so the search for the message looks only at what the
    // dual command itself has caused.
    const size_t told = m_dialogs.Calls().size();
    C3DViewMDIChildWnd* view = PickDual(*a, *b);
    ASSERT_NE(view, nullptr);
    bool toldSizes = false;
    for (size_t k = told; k < m_dialogs.Calls().size(); ++k)
        toldSizes = toldSizes || m_dialogs.Calls()[k].text == C3DViewMDIChildWnd::kDualSizesText;
    EXPECT_TRUE(toldSizes);
    // The renderer may thin out the page, so its grid width is multiplied by the reduction: a grid
    // of 32 points at a reduction of 2 also stands for 64 columns. The second page would give 32.
    EXPECT_EQ(view->GetRenderer().GetGridWidth() * view->GetRenderer().GetReductionX(), 64) << "the first page alone";
    EXPECT_FALSE(view->GetPicture().isNull());
}

TEST_F(View3D, PickingTwoImagesOfOneSizeOpensTheDualViewInTheSecondsColours)
{
    auto first = MakeImagePage(PlaneAndBump(64, 1));
    auto second = MakeImagePage(PlaneAndBump(64, 2));
    CImageMDIChildFrm* a = Open({first.get(), second.get()}, 0, L"pair.wz4");
    CImageMDIChildFrm* b = Open({first.get(), second.get()}, 1, L"pair2.wz4");
    ASSERT_TRUE(a != nullptr && b != nullptr);
    tagSContrast contrast;
    // The contrast is read first and two fields are changed, so the rest stays as the window had
    // it. The values are put on the second window before the picking, because the view takes over
    // its colours when it opens.
    b->GetContrast(contrast, FALSE);
    contrast.MapMode = 7;
    contrast.ZLimit = 12.5f;
    b->SetContrast(contrast);
    C3DViewMDIChildWnd* view = PickDual(*a, *b);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->GetOrqChildKind(), EOrqChildKind::Dual3DView);
    EXPECT_EQ(view->windowTitle(), QStringLiteral(" 3DView Window "));
    EXPECT_EQ(view->size(), QSize(250, 250));
    SOrqDisplayColors colors;
    view->GetDisplayColors(colors);
    EXPECT_EQ(colors.contrast.MapMode, 7);
    EXPECT_FLOAT_EQ(colors.contrast.ZLimit, 12.5f);
    SaveTestShot(*view, "view3d-dual");
}

// Each format must give a file of more than 1000 bytes, which rules out one with little but a
// header. The BMP is read back as well, to see that it has the size of the area and not that of
// the window with its frame.
TEST_F(View3D, ExportsWriteTheAreaAsShownInEachFormat)
{
    auto [image, view] = OpenPlaneView();
    ASSERT_NE(view, nullptr);
    for (const auto& [command, name] : {std::pair{C3DViewMDIChildWnd::ID_EXPORT_BMP, "view.bmp"},
                                        std::pair{C3DViewMDIChildWnd::ID_EXPORT_TIFF, "view.tif"},
                                        std::pair{C3DViewMDIChildWnd::ID_EXPORT_EPS, "view.eps"},
                                        std::pair{C3DViewMDIChildWnd::ID_EXPORT_COLOR_EPS, "colour.eps"},
                                        std::pair{C3DViewMDIChildWnd::ID_EXPORT_SUN_RASTER, "view.ras"},
                                        std::pair{C3DViewMDIChildWnd::ID_EXPORT_PCX, "view.pcx"}}) {
        const std::filesystem::path path = m_data.Path() / name;
        EXPECT_TRUE(view->ExportPicture(command, path)) << name;
        EXPECT_GT(std::filesystem::file_size(path), 1000u) << name;
    }
    const QImage bmp(QString::fromStdString((m_data.Path() / "view.bmp").string()));
    EXPECT_EQ(bmp.size(), view->GetArea()->size());
    // A command that is no export has to be refused instead of writing the file in some default
    // format.
    EXPECT_FALSE(view->ExportPicture(C3DViewMDIChildWnd::ID_SAVE, m_data.Path() / "none.bmp"));
}

// Covers both directions between the view and the bar's orientation page: values set on the page
// turn the view, and settings sent to the view appear on the page.
TEST_F(View3D, TheOrientationPageOfItsBarTurnsTheView)
{
    auto [image, view] = OpenPlaneView();
    ASSERT_NE(view, nullptr);
    const QSize area = view->GetArea()->size();
    ASSERT_TRUE(view->OnCommand(C3DViewMDIChildWnd::ID_IMAGE_MANIP_BAR));
    QApplication::processEvents();
    ASSERT_NE(view->GetManipBar(), nullptr);
    // The width from before the bar was opened is the measure, so the window has to make room for
    // the bar instead of taking it from the picture; 8 pixels of loss are allowed.
    EXPECT_GE(view->GetArea()->width(), area.width() - 8) << "the bar does not squeeze the picture";
    SaveTestShot(*view, "view3d-bar");
    EXPECT_FALSE(view->GetManipBar()->GetSheet()->GetColorMappingPage()->GetHistogramBitmap().isNull()) << "the page's histogram";
    CPlotOrientationPage* orientation = view->GetManipBar()->GetSheet()->GetPlotOrientationPage();
    ASSERT_NE(orientation, nullptr);
    // Called before the spin boxes are set, so that nothing the initialisation loads can replace
    // the 20 and -35 that follow.
    orientation->OnInitDialog();
    orientation->GetTiltSpin()->setValue(20.0);
    orientation->GetRotationSpin()->setValue(-35.0);
    orientation->Update3DWindow();
    EXPECT_FLOAT_EQ(view->GetView().fElevation, 20.0f);
    EXPECT_FLOAT_EQ(view->GetView().fAzimuth, -35.0f);
    // Settings another window sends show on the page as well.
    tagSPlotSet settings = orientation->GetPlotSet();
    // The field is a DWORD that holds the bits of a float. The bits are copied unchanged; an
    // ordinary conversion would store the integer 61, which read as a float is almost zero.
    settings.dwFields[CPlotOrientationPage::kTiltField] = std::bit_cast<DWORD>(61.0f);
    // The message carries the address of a local variable. That works because the call returns the
    // handler's result, so the handler has finished with the settings before they go out of scope.
    EXPECT_EQ(SendPrivateMessage(view, C3DViewMDIChildWnd::WM_UPDATE_SETTINGS, reinterpret_cast<WPARAM>(&settings), 1), 1);
    EXPECT_FLOAT_EQ(view->GetView().fElevation, 61.0f);
    EXPECT_DOUBLE_EQ(orientation->GetTiltSpin()->value(), 61.0);
    // The command is a switch: the same one that opened the bar now removes it, and the sheet and
    // page pointers taken from it must not be used any more.
    ASSERT_TRUE(view->OnCommand(C3DViewMDIChildWnd::ID_IMAGE_MANIP_BAR));
    EXPECT_EQ(view->GetManipBar(), nullptr);
}

// Three views are open, two of a page in metres and one of a page in volts. The settings reach the
// first two, the sender included, which is why the message returns 2.
TEST_F(View3D, SettingsForAllReachTheViewsOfTheSameZUnit)
{
    auto [image, view] = OpenPlaneView();
    ASSERT_NE(view, nullptr);
    C3DViewMDIChildWnd* same = Open3D(*image);
    SImageSpec volts = PlaneAndBump(64, 9);
    volts.zUnits = L"V";
    m_pages.push_back(MakeImagePage(volts));
    CImageMDIChildFrm* other = Open({m_pages.back().get()}, 0, L"volts.wz4");
    ASSERT_NE(other, nullptr);
    C3DViewMDIChildWnd* apart = Open3D(*other);
    ASSERT_TRUE(same != nullptr && apart != nullptr);
    tagSPlotSet settings = *CAppPrefPersistence::GetInstance().GetPlotSet();
    settings.dwFields[CPlotOrientationPage::kTiltField] = std::bit_cast<DWORD>(12.0f);
    const float before = apart->GetView().fElevation;
    EXPECT_EQ(SendPrivateMessage(view, C3DViewMDIChildWnd::WM_APPLY_TO_ALL, reinterpret_cast<WPARAM>(&settings), 0), 2);
    EXPECT_FLOAT_EQ(view->GetView().fElevation, 12.0f);
    EXPECT_FLOAT_EQ(same->GetView().fElevation, 12.0f);
    EXPECT_FLOAT_EQ(apart->GetView().fElevation, before) << "heights in volts keep theirs";
    // A null settings pointer is answered with 0, so no view is changed.
    EXPECT_EQ(SendPrivateMessage(view, C3DViewMDIChildWnd::WM_APPLY_TO_ALL, 0, 0), 0);
}

// Passes the state from one view to another through a session record in memory. No file lies in
// between, so the angles of the light are held to float accuracy here.
TEST_F(View3D, SessionRecordKeepsTheViewAndTheLightShading)
{
    auto [image, view] = OpenPlaneView();
    ASSERT_NE(view, nullptr);
    S3DViewParams turned = view->GetView();
    turned.fElevation = 33.0f;
    turned.fAzimuth = -70.0f;
    turned.fExaggeration = 2.5f;
    turned.nRenderMode = 3;
    view->SetView(turned);
    view->SetInteractiveLightShading(TRUE);
    // The shading mode is switched on first, and the move then turns the light. The contrast is
    // read only after that, so it holds the light's angles to be found again in the second view.
    view->OnLightShadeMove(10, 10);
    tagSContrast lit;
    view->GetContrast(lit, FALSE);
    // The record is given back through Release() and not by delete, so the smart pointer carries
    // its own deleter, which also runs when an ASSERT leaves the test early.
    std::unique_ptr<CKyvDataNode, void (*)(CKyvDataNode*)> record(view->GetSession(), [](CKyvDataNode* r) { r->Release(); });
    ASSERT_NE(dynamic_cast<C3DImgWndSession*>(record.get()), nullptr);
    EXPECT_EQ(dynamic_cast<C3DDualWndSession*>(record.get()), nullptr);

    C3DViewMDIChildWnd* again = Open3D(*image);
    ASSERT_NE(again, nullptr);
    again->SetSession(*record);
    EXPECT_FLOAT_EQ(again->GetView().fElevation, 33.0f);
    EXPECT_FLOAT_EQ(again->GetView().fAzimuth, -70.0f);
    EXPECT_FLOAT_EQ(again->GetView().fExaggeration, 2.5f);
    EXPECT_EQ(again->GetView().nRenderMode, 3);
    EXPECT_TRUE(again->IsLightShading());
    tagSContrast replayed;
    again->GetContrast(replayed, FALSE);
    EXPECT_FLOAT_EQ(replayed.Theta, lit.Theta);
    EXPECT_FLOAT_EQ(replayed.PI, lit.PI);
    // Leaving gives back the contrast before the shading.
    again->SetInteractiveLightShading(FALSE);
    EXPECT_FALSE(again->IsLightShading());
}

// The dialog works on the view's page at once: each entry confirmed with Enter takes effect, so
// Cancel closes the dialog without taking the changes back. The image window's page must keep its
// scale throughout.
TEST_F(View3D, ChangePageRescalesTheViewsOwnPageAndDrawsItAgain)
{
    auto [image, view] = OpenPlaneView();
    ASSERT_NE(view, nullptr);
    const std::wstring xBefore = view->GetLabelText('X');
    bool ran = false;
    m_dialogs.OnDialog([&](QDialog& dialog) {
        auto* dlg = dynamic_cast<CChangeImagePageDlg*>(&dialog);
        ASSERT_NE(dlg, nullptr);
        ran = true;
        dlg->show();
        QApplication::processEvents();
        // 64 pixels of 2 nm make a size of 128 nm. The dialog shows the size of the whole page and
        // not the step from pixel to pixel.
        EXPECT_NEAR(dlg->GetEdit(CChangeImagePageDlg::IDC_XSIZE).GetValue(), 128e-9, 1e-12);
        // Typed as a person does: the X size doubles, the Z scale is made ten times larger.
        for (const auto& [id, text] : {std::pair{CChangeImagePageDlg::IDC_XSIZE, "256n"}, std::pair{CChangeImagePageDlg::IDC_ZSCALE, "10p"}}) {
            QLineEdit* edit = dlg->GetEdit(id).GetEditWindow();
            edit->setFocus();
            edit->selectAll();
            QTest::keyClick(edit, Qt::Key_Backspace);
            QTest::keyClicks(edit, text);
            QTest::keyClick(edit, Qt::Key_Return);
        }
        dlg->OnCancel();
    });
    ASSERT_TRUE(view->OnCommand(C3DViewMDIChildWnd::ID_CHANGE_PAGE));
    ASSERT_TRUE(ran);
    CUtility utility;
    EXPECT_NE(view->GetLabelText('X'), xBefore);
    EXPECT_EQ(view->GetLabelText('X'), utility.PhysUnit(256e-9, L"m", 0, 2));
    const int32_t* values = view->GetPage()->GetPageData();
    const auto [lo, hi] = std::minmax_element(values, values + 64 * 64);
    EXPECT_EQ(view->GetLabelText('Z'), utility.PhysUnit((static_cast<double>(*hi) - *lo) * 1e-11, L"m", 0, 2));
    EXPECT_FALSE(view->GetPicture().isNull());
    EXPECT_TRUE(view->IsPageModified()) << "Cancel after a change marks the view modified";
    EXPECT_NEAR(image->GetPage()->GetXScale(), 2e-9f, 1e-15) << "the image window's page is its own";

    // A changed page not yet saved is told and not changed again.
    const size_t before = m_dialogs.Calls().size();
    // The hook is still in place, so the flag staying false shows that the dialog did not open
    // again. The one new entry in the record is the error message.
    ran = false;
    ASSERT_TRUE(view->OnCommand(C3DViewMDIChildWnd::ID_CHANGE_PAGE));
    EXPECT_FALSE(ran);
    ASSERT_EQ(m_dialogs.Calls().size(), before + 1);
    EXPECT_EQ(m_dialogs.Calls().back().kind, RecordingDialogs::EKind::MessageBox);
    EXPECT_EQ(m_dialogs.Calls().back().caption, L"Error");
}

// Saves to three kinds of target: a new file, a file that holds another page, and the same file
// with the question cancelled. Each file is read back and its values compared, so the result does
// not rest on the return value.
TEST_F(View3D, SaveAsWritesTheViewsPageToANewFileAndAppendsToAnOldOne)
{
    auto [image, view] = OpenPlaneView();
    ASSERT_NE(view, nullptr);
    m_dialogs.Answer(IDOK);
    ASSERT_TRUE(view->OnCommand(C3DViewMDIChildWnd::ID_SMOOTH));
    ASSERT_TRUE(view->IsPageModified());
    std::wstring oldPath;
    image->GetPage()->GetPath(oldPath);
    const std::uintmax_t oldSize = std::filesystem::file_size(oldPath);
    const std::filesystem::path target = m_data.Path() / "saved3d.wz4";
    ASSERT_TRUE(view->SavePageAs(target.wstring()));
    EXPECT_FALSE(view->IsPageModified());
    EXPECT_EQ(std::filesystem::file_size(oldPath), oldSize) << "the old file is left as it was";
    // The values are copied out while the reader still exists, because the list holds plain
    // pointers to the pages it has read. The number of values comes from each page, as the pages
    // differ in size.
    const auto pagesOf = [](const std::filesystem::path& path) {
        CKyvFileProcessor reader(path.wstring().c_str());
        std::list<CKyvPage*> pages;
        reader.GetPageList(&pages);
        std::vector<std::vector<int32_t>> values;
        for (CKyvPage* page : pages)
            values.emplace_back(page->GetPageData(), page->GetPageData() + page->GetPageDataHeld());
        return values;
    };
    const CKyvPage& shown = *view->GetPage();
    const std::vector<int32_t> smoothed(shown.GetPageData(), shown.GetPageData() + shown.GetPageDataHeld());
    std::vector<std::vector<int32_t>> stored = pagesOf(target);
    ASSERT_EQ(stored.size(), 1U);
    EXPECT_EQ(stored[0], smoothed);
    std::wstring newPath;
    view->GetPage()->GetPath(newPath);
    // After saving, the view's page belongs to the new file, so later commands that ask for its
    // path get this one.
    EXPECT_EQ(newPath, target.wstring());

    // Onto a file of another page, appended when the user says so.
    const std::filesystem::path other = m_data.Path() / "other.wz4";
    {
        m_pages.push_back(MakeImagePage(PlaneAndBump(16, 7)));
        std::list<CKyvPage*> list{m_pages.back().get()};
        // The writer lives inside this block, so it is gone before the view opens the same file to
        // append to it.
        CKyvFileProcessor writer;
        ASSERT_EQ(writer.PutImageFile(other.wstring().c_str(), &list, 0), 1);
    }
    m_dialogs.OnDialog([](QDialog& dialog) {
        if (auto* question = dynamic_cast<CAppendOverwriteDlg*>(&dialog))
            question->m_nAnswer = CAppendOverwriteDlg::kAppend;
    });
    ASSERT_TRUE(view->SavePageAs(other.wstring()));
    stored = pagesOf(other);
    // Appending puts the view's page after the 16-pixel page that was there, so it is found at
    // index 1 and the old one stays at index 0.
    ASSERT_EQ(stored.size(), 2U);
    EXPECT_EQ(stored[1], smoothed);
    // Cancelled: nothing written.
    m_dialogs.OnDialog([](QDialog& dialog) {
        if (auto* question = dynamic_cast<CAppendOverwriteDlg*>(&dialog))
            question->m_nAnswer = 0;
    });
    // An answer of 0 stands for the cancelled question: the call reports failure, and the file
    // must still hold the two pages from before.
    EXPECT_FALSE(view->SavePageAs(other.wstring()));
    EXPECT_EQ(pagesOf(other).size(), 2U);
    m_dialogs.OnDialog({});
}

// The sheet is an image that a painter prints on, so the layout can be measured in pixel rows. It
// is printed once without and once with the page information, and the place of the surface is
// compared.
TEST_F(View3D, PageInformationAndPrintingShowThePageAndTheSurfaceAsSeen)
{
    auto [image, view] = OpenPlaneView();
    ASSERT_NE(view, nullptr);
    std::wstring shownText;
    m_dialogs.OnDialog([&](QDialog& dialog) {
        if (auto* box = dynamic_cast<CMessageBoxDlg*>(&dialog))
            shownText = box->m_strText;
    });
    ASSERT_TRUE(view->OnCommand(C3DViewMDIChildWnd::ID_PAGE_INFO));
    std::wstring path;
    view->GetPage()->GetPath(path);
    EXPECT_NE(shownText.find(std::filesystem::path(path).filename().wstring()), std::wstring::npos) << "the file is named";
    shownText.clear();
    ASSERT_TRUE(view->OnCommand(C3DViewMDIChildWnd::ID_VINTOR_PAGE_INFO));
    m_dialogs.OnDialog({});

    // The sheet: the area's picture below the page information when asked.
    const auto firstInkRow = [](const QImage& sheet, bool surface) {
        for (int y = 0; y < sheet.height(); ++y)
            for (int x = 0; x < sheet.width(); ++x) {
                const QRgb p = sheet.pixel(x, y);
                const bool ink = surface ? (qRed(p) != qGreen(p) || qGreen(p) != qBlue(p)) : p != qRgb(255, 255, 255);
                if (ink)
                    return y;
            }
        return -1;
    };
    int surfaceTop[2] = {-1, -1};
    for (const BOOL info : {FALSE, TRUE}) {
        QImage sheet(600, 800, QImage::Format_RGB32);
        sheet.fill(Qt::white);
        view->SetPrintPageInfo(info);
        {
            // The painter lives in a block of its own, so it has finished with the sheet before
            // the pixels are read or the picture is saved.
            QPainter painter(&sheet);
            EXPECT_EQ(view->PrintPage(painter), 1);
        }
        if (info != FALSE)
            SaveTestShot(sheet, "view3d-printed");
        surfaceTop[info != FALSE ? 1 : 0] = firstInkRow(sheet, true);
        if (info != FALSE) {
            EXPECT_LT(firstInkRow(sheet, false), surfaceTop[1]) << "the text comes first";
        }
    }
    // Checked because -1 means that no coloured pixel was found, and the comparison after it would
    // then say little. The information text has to push the surface down by more than 50 rows.
    EXPECT_GE(surfaceTop[0], 0) << "the coloured surface is printed";
    EXPECT_GT(surfaceTop[1], surfaceTop[0] + 50);
}

TEST_F(View3D, SettingsOpenTheBarAtThePlotOrientationAndCorrelationAndFourierGoToAnImageWindow)
{
    auto [image, view] = OpenPlaneView();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(view->OnCommand(C3DViewMDIChildWnd::ID_3D_SETTINGS));
    QApplication::processEvents();
    ASSERT_NE(view->GetManipBar(), nullptr);
    CImageManipulationSheet* sheet = view->GetManipBar()->GetSheet();
    EXPECT_EQ(sheet->currentWidget(), sheet->GetPlotOrientationPage());
    // Again with the bar open: it stays, at the same page.
    sheet->setCurrentIndex(0);
    ASSERT_TRUE(view->OnCommand(C3DViewMDIChildWnd::ID_3D_SETTINGS_2));
    EXPECT_NE(view->GetManipBar(), nullptr);
    EXPECT_EQ(sheet->currentWidget(), sheet->GetPlotOrientationPage());

    // The image windows of the frame that were not there before.
    const auto imageWindows = [this] {
        std::vector<CImageMDIChildFrm*> windows;
        for (QMdiSubWindow* sub : m_frame->GetMDIClient()->subWindowList())
            if (auto* window = dynamic_cast<CImageMDIChildFrm*>(sub))
                windows.push_back(window);
        return windows;
    };
    // Finds the first image window that is not in the list taken before the command, or null when
    // none was opened. The list therefore has to be taken anew before each command.
    const auto newWindow = [&](const std::vector<CImageMDIChildFrm*>& before) -> CImageMDIChildFrm* {
        for (CImageMDIChildFrm* window : imageWindows())
            if (std::find(before.begin(), before.end(), window) == before.end())
                return window;
        return nullptr;
    };
    // The Fourier view opens in an image window of the view's page.
    std::vector<CImageMDIChildFrm*> before = imageWindows();
    ASSERT_TRUE(view->OnCommand(C3DViewMDIChildWnd::ID_FOURIER_VIEW));
    CImageMDIChildFrm* fourier = newWindow(before);
    ASSERT_NE(fourier, nullptr);
    EXPECT_TRUE(fourier->IsFourierView());
    // A correlation's template is a region the user draws in the new window.
    before = imageWindows();
    ASSERT_TRUE(view->OnCommand(C3DViewMDIChildWnd::ID_CORRELATE));
    CImageMDIChildFrm* correlation = newWindow(before);
    ASSERT_NE(correlation, nullptr);
    // The state is optional. A command the window does not know is counted as enabled here, so the
    // check passes only when the window says outright that it is disabled.
    EXPECT_FALSE(correlation->CommandEnabled(CImageMDIChildFrm::ID_IMAGE_CORRELATE).value_or(true)) << "no template yet";
}

// Takes the state through a file into a second frame, so the window, its page and its colours have
// to be built again from what was written, with nothing shared with the first view.
TEST_F(View3D, ASessionFileOfTheFrameOpensTheViewAgainTurnedAndShadedAsItWas)
{
    m_pages.push_back(MakeImagePage(PlaneAndBump()));
    CImageMDIChildFrm* image = OpenFromFile({m_pages.back().get()}, L"kept3d.wz4", 0, CKyvPage::kCopySameIdentity);
    ASSERT_NE(image, nullptr);
    C3DViewMDIChildWnd* view = Open3D(*image);
    ASSERT_NE(view, nullptr);
    S3DViewParams turned = view->GetView();
    turned.fElevation = 28.0f;
    turned.fAzimuth = 120.0f;
    turned.fExaggeration = 3.0f;
    turned.nRenderMode = 2;
    view->SetView(turned);
    view->SetInteractiveLightShading(TRUE);
    view->OnLightShadeMove(40, 30);
    tagSContrast lit;
    view->GetContrast(lit, FALSE);
    const std::filesystem::path path = m_data.Path() / "view3d.xms";
    ASSERT_EQ(m_frame->WriteSessionFile(path.wstring(), 1, 0, 0), 1);

    // A separate frame reads the file, so the windows found in it come from the session and not
    // from the first frame. It is a local object and goes away with its windows at the end of the
    // test.
    COrqMDIFrameWnd other(nullptr, nullptr, 2);
    other.show();
    EXPECT_EQ(other.ReadSessionFile(path.wstring()), 1);
    Settle();
    C3DViewMDIChildWnd* again = nullptr;
    for (QMdiSubWindow* sub : other.GetMDIClient()->subWindowList())
        if (auto* found = dynamic_cast<C3DViewMDIChildWnd*>(sub))
            again = found;
    ASSERT_NE(again, nullptr);
    EXPECT_FLOAT_EQ(again->GetView().fElevation, 28.0f);
    EXPECT_FLOAT_EQ(again->GetView().fAzimuth, 120.0f);
    EXPECT_FLOAT_EQ(again->GetView().fExaggeration, 3.0f);
    EXPECT_EQ(again->GetView().nRenderMode, 2);
    EXPECT_TRUE(again->IsLightShading());
    tagSContrast replayed;
    again->GetContrast(replayed, FALSE);
    EXPECT_NEAR(replayed.Theta, lit.Theta, 1e-3) << "the light's angles as the file writes them";
    EXPECT_NEAR(replayed.PI, lit.PI, 1e-3);
    // The page is the file's, drawn.
    ASSERT_NE(again->GetPage(), nullptr);
    // The reference is the page as stored in the image file, not the first view's copy, so the
    // comparison shows that the page was read from the file again.
    const CKyvPage& stored = *m_files.back()->Read(0);
    EXPECT_EQ(std::vector<int32_t>(again->GetPage()->GetPageData(), again->GetPage()->GetPageData() + 64 * 64),
              std::vector<int32_t>(stored.GetPageData(), stored.GetPageData() + 64 * 64));
    EXPECT_FALSE(again->GetPicture().isNull());
    // The image windows the session opened in the second frame are marked as unmodified while that
    // frame still exists, before it is destroyed at the end of the test.
    for (QMdiSubWindow* sub : other.GetMDIClient()->subWindowList())
        if (auto* window = dynamic_cast<CImageMDIChildFrm*>(sub))
            window->SetModifiedFlag(FALSE);
}

}  // namespace view_3d_test
