// The section and lattice panels of the analysis image window: the sections cut stay on the
// image in their colours with their labels, the line is drawn in the panel's colour, the lattice
// edits move the lattice points, and a session file keeps both panels' choices with their marks.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>

#include "orvane/analysis/CursorModeAngleLatticeDlg.h"
#include "orvane/analysis/CursorModeFormView.h"
#include "orvane/analysis/CursorModeSectionViewNewDlg.h"
#include "orvane/analysis/CursorModeSpectraViewDlg.h"
#include "orvane/analysis/ImageMDIChildFrm.h"
#include "orvane/analysis/ImageView.h"
#include "orvane/analysis/OrqMDIFrameWnd.h"
#include "orvane/foundation/Help.h"
#include "orvane/tests/support/AnalysisPages.h"
#include "orvane/tests/support/ImageFrameFixture.h"
#include "orvane/tests/support/RecordingUrlHandler.h"
#include "orvane/tests/support/TestShots.h"
#include "qmvfileformat/ImagePage.h"

namespace cursor_mode_session_test {

using analysis_pages::MakeImagePage;
using analysis_pages::SImageSpec;

// COLORREF keeps red in its low byte, so 0xFF0000 gives GetBValue 255 and GetRValue 0, where a web
// colour of the same digits would be red.
constexpr COLORREF kBlue = 0xFF0000;    // 0x00BBGGRR
constexpr COLORREF kGreen = 0x00FF00;

// The comparison is exact. The three-argument QColor is opaque, so a pixel blended by
// anti-aliasing or drawn translucent does not count as the colour.
bool SameColour(const QColor& shown, COLORREF colour)
{
    return shown == QColor(GetRValue(colour), GetGValue(colour), GetBValue(colour));
}

// Fixture shared by the tests of this file. Each test opens a synthetic ramp image, puts its
// window in a cursor mode (3 for the section panel, 4 for the lattice panel), works the panel's
// controls and then looks at the view's stored marks, its lattice points or the pixels on the
// screen.
class CursorModePanels : public ImageFrameFixture {
protected:
    CursorModePanels() : ImageFrameFixture("cursor-panels") {}

    // Opens a 64 by 64 page whose value is 100 * x, so it rises along a row and is constant down a
    // column. The page built here is freed on return, and the window comes back as a pointer that
    // the tests check for null before use.
    CImageMDIChildFrm* OpenRamp(const std::wstring& name)
    {
        SImageSpec spec;
        spec.width = 64;
        spec.height = 64;
        spec.zScale = 1.0f;
        spec.value = [](int x, int) { return 100 * x; };
        auto page = MakeImagePage(spec);
        // The window keeps the page's identity, so that a session finds it in its file again.
        return OpenFromFile({page.get()}, name, 0, CKyvPage::kCopySameIdentity);
    }
    // Whether the view shows the colour within the page pixel (x, y) as drawn on the screen.
    static bool ShowsAt(CImageMDIChildFrm& window, int x, int y, COLORREF colour)
    {
        // Grabbing the widget paints it into an image, so the answer depends on what is really
        // drawn and not on the marks the view has stored.
        const QImage shown = window.GetImageView()->grab().toImage();
        const QPoint a = ViewPoint(window, x, y);
        const QPoint b = ViewPoint(window, x + 1, y + 1);
        // The reach is the larger side of one page pixel on the screen. With a page pixel of 8
        // screen pixels the scan covers 17 by 17 pixels around its corner. When the view is zoomed
        // out so far that both points fall together, the lower bound of 1 still leaves a 3 by 3
        // search.
        const int reach = std::max(1, std::max(b.x() - a.x(), b.y() - a.y()));
        // The search tolerates a line drawn some pixels off the corner. Offsets outside the
        // grabbed image are skipped, so a point near the border can be asked for too.
        for (int dy = -reach; dy <= reach; ++dy)
            for (int dx = -reach; dx <= reach; ++dx)
                if (shown.valid(a.x() + dx, a.y() + dy) && SameColour(shown.pixelColor(a.x() + dx, a.y() + dy), colour))
                    return true;
        return false;
    }
    // Sends the open windows through a session file and returns the image windows that are there
    // afterwards. The caller must copy whatever it wants to compare before calling, and tells the
    // windows apart by their cursor mode.
    std::vector<CImageMDIChildFrm*> ReadBack(const std::wstring& name)
    {
        // Only the image windows: the section graphs hold pages of no file.
        for (const QPointer<QWidget>& child : m_frame->GetChildList())
            if (child && dynamic_cast<CImageMDIChildFrm*>(child.data()) == nullptr)
                child->close();
        Settle();
        // A widget closed with delayed deletion lives on until its DeferredDelete event is
        // delivered. Delivering these now keeps the closed graphs out of the session written next.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const std::wstring path = (m_data / name).wstring();
        // These are EXPECT and not ASSERT because the function returns a value, and a fatal gtest
        // assertion can only leave a void function.
        EXPECT_EQ(m_frame->WriteSessionFile(path, 0, 0, 0), 1);
        EXPECT_EQ(m_frame->ReadSessionFile(path), 1);
        Settle();
        std::vector<CImageMDIChildFrm*> windows;
        for (const QPointer<QWidget>& child : m_frame->GetChildList())
            if (auto* found = dynamic_cast<CImageMDIChildFrm*>(child.data()))
                windows.push_back(found);
        return windows;
    }
};

TEST_F(CursorModePanels, SectionsCutStayOnTheImageInTheirColoursWithTheirLabelsUntilClear)
{
    CImageMDIChildFrm* window = OpenRamp(L"sections.wz4");
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(window->SetCursorMode(3));
    Settle();
    CCursorModeSectionViewNewDlg* panel = window->GetCursorModeFormView()->GetSectionViewNewDlgPtr();
    CImageView* view = window->GetImageView();
    // The line is drawn in the panel's colour.
    panel->SetSectionViewColor(kBlue);
    // Radio 1 lays the line along a row and radio 2, used below, along a column. The row is read
    // at once because the panel's line changes when the other radio is chosen.
    QTest::mouseClick(panel->GetRadio(1), Qt::LeftButton);
    const int row = panel->GetLine().nStartY;
    SaveTestShot(*window->GetImageView(), "section-line-colour");
    EXPECT_TRUE(ShowsAt(*window, 20, row, kBlue));
    QTest::mouseClick(panel->GetButton(CCursorModeSectionViewNewDlg::IDC_SECTION), Qt::LeftButton);
    Settle();
    // A fatal check, since the next lines index the first mark.
    ASSERT_EQ(view->GetSectionViewPoints().size(), 1u);
    EXPECT_EQ(view->GetSectionViewPoints()[0].label, L"A");
    EXPECT_EQ(view->GetSectionViewPoints()[0].colour, kBlue);

    // A vertical one in green: the first stays where it was cut, in blue.
    window->activateWindow();
    // The new colour must apply to the next cut only; the mark already stored keeps its blue.
    panel->SetSectionViewColor(kGreen);
    QTest::mouseClick(panel->GetRadio(2), Qt::LeftButton);
    QTest::mouseClick(panel->GetButton(CCursorModeSectionViewNewDlg::IDC_SECTION), Qt::LeftButton);
    Settle();
    ASSERT_EQ(view->GetSectionViewPoints().size(), 2u);
    EXPECT_EQ(view->GetSectionViewPoints()[1].label, L"B");
    EXPECT_EQ(view->GetSectionViewPoints()[1].colour, kGreen);
    // The panel is green by now, so blue on this row comes from the stored mark and not from the
    // line being placed.
    EXPECT_TRUE(ShowsAt(*window, 10, row, kBlue));
    const int column = panel->GetLine().nStartX;
    EXPECT_TRUE(ShowsAt(*window, column, 10, kGreen));
    SaveTestShot(*window, "section-marks");

    // Other modes show the image alone; Clear takes the sections away.
    window->SetCursorMode(0);
    // This also shows that the image itself has no pure blue here, so the checks that expect blue
    // are not met by the palette. The marks are hidden and not dropped: going back to mode 3 draws
    // them again without a new cut.
    EXPECT_FALSE(ShowsAt(*window, 10, row, kBlue));
    window->SetCursorMode(3);
    EXPECT_TRUE(ShowsAt(*window, 10, row, kBlue));
    // Both the stored list and the drawing are checked, as an emptied list without a repaint would
    // leave the old line on the screen.
    QTest::mouseClick(panel->GetButton(CCursorModeSectionViewNewDlg::IDC_CLEAR), Qt::LeftButton);
    EXPECT_TRUE(view->GetSectionViewPoints().empty());
    EXPECT_FALSE(ShowsAt(*window, 10, row, kBlue));
}

// Sets up one window per panel, sends both through a single session file and compares the windows
// read with values copied beforehand.
TEST_F(CursorModePanels, ASessionKeepsTheSectionAndLatticePanelsWithTheirMarks)
{
    CImageMDIChildFrm* sections = OpenRamp(L"session-sections.wz4");
    ASSERT_NE(sections, nullptr);
    ASSERT_TRUE(sections->SetCursorMode(3));
    Settle();
    CCursorModeSectionViewNewDlg* panel = sections->GetCursorModeFormView()->GetSectionViewNewDlgPtr();
    panel->SetSectionViewColor(kGreen);
    panel->SetCrossSectionPoints(9);
    panel->SetDualScan(TRUE);
    QTest::mouseClick(panel->GetRadio(1), Qt::LeftButton);
    QTest::mouseClick(panel->GetButton(CCursorModeSectionViewNewDlg::IDC_SECTION), Qt::LeftButton);
    Settle();
    panel->SetSectionViewLabel(L"ridge");
    // A copy, so that the comparison after the read does not depend on the first window still
    // existing. It is taken after the panel's label is set, so it holds the mark as the session
    // will write it.
    const std::vector<CImageView::SSectionMark> marks = sections->GetImageView()->GetSectionViewPoints();
    ASSERT_EQ(marks.size(), 1u);

    CImageMDIChildFrm* lattice = OpenRamp(L"session-lattice.wz4");
    ASSERT_NE(lattice, nullptr);
    ASSERT_TRUE(lattice->SetCursorMode(4));
    Settle();
    CCursorModeAngleLatticeDlg* latticePanel = lattice->GetCursorModeFormView()->GetAngleLatticeDlgPtr();
    // Three points in image pixels: two legs of 10 pixels that meet at a right angle in (10, 10).
    lattice->SetLatticePoints({{{10, 10}, {20, 10}, {10, 20}}});
    // The first two values are lengths in Ångström and the third an angle in degrees; 2.5 is read
    // back below as 2.5e-10 metres.
    latticePanel->SetCorrectValues(2.5f, 3.5f, 60.0f);
    latticePanel->SetPeriodValues(2, 3);
    latticePanel->SetLatticeColor(kBlue);
    QTest::mouseClick(latticePanel->GetButton(CCursorModeAngleLatticeDlg::IDC_LATTICE_PERIODS), Qt::LeftButton);
    const std::vector<CImageView::SLatticeGridPoint> grid = lattice->GetImageView()->GetLatticeGridPoints();
    // With an empty grid the loop after the read would compare nothing and the test would pass
    // without checking a point.
    ASSERT_FALSE(grid.empty());

    const std::vector<CImageMDIChildFrm*> read = ReadBack(L"panels.xms");
    CImageMDIChildFrm* readSections = nullptr;
    CImageMDIChildFrm* readLattice = nullptr;
    // Whatever is not in mode 3 lands in the lattice pointer, so the mode of that window is
    // asserted afterwards.
    for (CImageMDIChildFrm* window : read)
        (window->GetCursorMode() == 3 ? readSections : readLattice) = window;
    ASSERT_NE(readSections, nullptr);
    ASSERT_NE(readLattice, nullptr);
    ASSERT_EQ(readLattice->GetCursorMode(), 4);

    CCursorModeSectionViewNewDlg* section = readSections->GetCursorModeFormView()->GetSectionViewNewDlgPtr();
    EXPECT_EQ(section->GetSectionViewColor(), kGreen);
    EXPECT_EQ(section->GetCrossSectionPoints(), 9);
    EXPECT_EQ(section->GetPointsCombo()->currentText(), QStringLiteral("9"));
    EXPECT_TRUE(section->GetDualScan());
    EXPECT_FALSE(section->GetRelatedPages());
    EXPECT_EQ(section->GetSectionViewLabel(), L"ridge");
    EXPECT_TRUE(section->GetRadio(1)->isChecked());
    const auto& readMarks = readSections->GetImageView()->GetSectionViewPoints();
    ASSERT_EQ(readMarks.size(), 1u);
    EXPECT_EQ(readMarks[0].label, marks[0].label);
    EXPECT_EQ(readMarks[0].colour, kGreen);
    EXPECT_FLOAT_EQ(readMarks[0].y1, marks[0].y1);
    EXPECT_FLOAT_EQ(readMarks[0].x2, marks[0].x2);
    // The row comes from the mark copied before the session, so the line must be drawn at its old
    // place in the window read back.
    EXPECT_TRUE(ShowsAt(*readSections, 10, static_cast<int>(marks[0].y1), kGreen));

    CCursorModeAngleLatticeDlg* readPanel = readLattice->GetCursorModeFormView()->GetAngleLatticeDlgPtr();
    // Periods in Ångström on a page in metres.
    EXPECT_NEAR(readPanel->GetCorrectEdit(0).GetValue(), 2.5e-10, 1e-15);
    // The tolerance is about three millionths of the value, which leaves room for float rounding
    // and little else.
    EXPECT_NEAR(readPanel->GetCorrectEdit(1).GetValue(), 3.5e-10, 1e-15);
    EXPECT_NEAR(readPanel->GetCorrectEdit(2).GetValue(), 60.0f, 1e-4f);
    EXPECT_EQ(readPanel->GetCount1(), 2);
    EXPECT_EQ(readPanel->GetCount2(), 3);
    EXPECT_EQ(readPanel->GetLatticeColor(), kBlue);
    const auto& readGrid = readLattice->GetImageView()->GetLatticeGridPoints();
    ASSERT_EQ(readGrid.size(), grid.size());
    // The sizes were asserted equal, so one index serves both grids. A coordinate of 12.34567
    // comes back as 12.3457, off by 0.00003 and within the tolerance of 1e-4.
    for (size_t i = 0; i < grid.size(); ++i) {
        // Written with six digits.
        EXPECT_NEAR(readGrid[i].x, grid[i].x, 1e-4f) << i;
        EXPECT_NEAR(readGrid[i].y, grid[i].y, 1e-4f) << i;
        EXPECT_EQ(readGrid[i].colour, kBlue) << i;
    }
}

TEST_F(CursorModePanels, TheLatticePanelsEditsMoveTheLatticePoints)
{
    CImageMDIChildFrm* window = OpenRamp(L"lattice-edits.wz4");
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(window->SetCursorMode(4));
    Settle();
    CCursorModeAngleLatticeDlg* panel = window->GetCursorModeFormView()->GetAngleLatticeDlgPtr();
    CImageView* view = window->GetImageView();
    // A click places the origin with A and B 25 pixels up-left and down-right.
    QTest::mouseClick(view, Qt::LeftButton, {}, ViewPoint(*window, 32, 32));
    Settle();
    CKyvEditEx& lengthA = panel->GetEdit(CCursorModeAngleLatticeDlg::IDC_LENGTH_A);
    CKyvEditEx& lengthB = panel->GetEdit(CCursorModeAngleLatticeDlg::IDC_LENGTH_B);
    CKyvEditEx& angle = panel->GetEdit(CCursorModeAngleLatticeDlg::IDC_ANGLE);
    CKyvEditEx& centreX = panel->GetEdit(CCursorModeAngleLatticeDlg::IDC_CENTER_X);
    // 25 pixels each way at 1 nm per pixel make 35.355 nm, held in metres like the values the
    // edits return.
    const double diagonal = std::hypot(25.0, 25.0) * 1e-9;
    ASSERT_NEAR(lengthA.GetValue(), diagonal, 1e-10);
    // A and B point in opposite directions from the origin, hence the straight angle.
    ASSERT_NEAR(angle.GetValue(), 180.0, 0.5);
    // Replaces an edit's text as a user would: focus, select all, delete, type, and Tab to leave
    // the field and so commit it. The window must be active first, because a widget gets keyboard
    // focus only in an active window. An ASSERT in here leaves the lambda and not the test.
    const auto type = [&](CKyvEditEx& edit, const QString& text) {
        m_frame->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_frame.get()));
        edit.GetEditWindow()->setFocus(Qt::MouseFocusReason);
        edit.GetEditWindow()->selectAll();
        QTest::keyClick(edit.GetEditWindow(), Qt::Key_Backspace);
        QTest::keyClicks(edit.GetEditWindow(), text);
        QTest::keyClick(edit.GetEditWindow(), Qt::Key_Tab);
        Settle();
    };
    struct SCase {
        const char* what;
        CKyvEditEx* edit;
        QString text;
        std::function<void()> check;
    };
    // Copied before the edits, as the later cases compare the moved origin with it.
    const POINT origin = view->GetStartPoint();
    // The cases build on each other and must run in this order: the last one expects A still
    // halved and the angle still at 90 degrees. The first types 17.6777 nm, half of 35.3553.
    const std::vector<SCase> cases = {
        // A halved: its end half-way to the origin; B as it was.
        {"length A", &lengthA, QString::number(diagonal / 2 * 1e9, 'f', 4) + QStringLiteral(" nm"),
         [&] {
             EXPECT_NEAR(lengthA.GetValue(), diagonal / 2, 0.05e-9);
             EXPECT_NEAR(lengthB.GetValue(), diagonal, 0.05e-9);
             EXPECT_EQ(view->GetStartPoint().x, origin.x);
         }},
        // B turned to a right angle from A, its length kept.
        {"angle", &angle, QStringLiteral("90"),
         [&] {
             EXPECT_NEAR(angle.GetValue(), 90.0, 1.0);
             EXPECT_NEAR(lengthB.GetValue(), diagonal, 0.2e-9);
         }},
        // The origin moved to x = 24 nm, both vectors along with it.
        {"centre", &centreX, QStringLiteral("24 nm"),
         [&] {
             EXPECT_NEAR(centreX.GetValue(), 24e-9, 0.5e-9);
             // The click put the origin near x = 32, so a centre at 24 nm has to lie to the left
             // of it.
             EXPECT_LT(view->GetStartPoint().x, origin.x);
             EXPECT_NEAR(lengthA.GetValue(), diagonal / 2, 0.2e-9);
             EXPECT_NEAR(angle.GetValue(), 90.0, 1.0);
         }},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        type(*c.edit, c.text);
        c.check();
    }
    // The status pane tells the lattice as it is now.
    EXPECT_NE(view->GetStatusText().find(L"90.0"), std::wstring::npos);
    SaveTestShot(*window, "lattice-moved-by-edits");
}

TEST_F(CursorModePanels, FOneOnAPanelsControlOpensItsTopic)
{
    const std::filesystem::path help = GetHelpFilePath(EHelpFile::Analysis);
    // The temporary stream is closed at the end of this statement, so the file exists before the
    // first key is sent.
    std::ofstream(help) << "help";
    RecordingUrlHandler urls;
    CImageMDIChildFrm* window = OpenRamp(L"help.wz4");
    ASSERT_NE(window, nullptr);
    CCursorModeFormView* panels = window->GetCursorModeFormView();
    struct SCase {
        int mode;
        QWidget* control;
        UINT id;
    };
    CCursorModeSectionViewNewDlg* section = panels->GetSectionViewNewDlgPtr();
    CCursorModeAngleLatticeDlg* lattice = panels->GetAngleLatticeDlgPtr();
    // The controls are fetched before any mode is set, so the panels must exist whatever mode the
    // window is in. For the length edit the key goes to the inner edit window, while the topic
    // expected is that of the control around it.
    const SCase cases[] = {
        {3, section->GetPointsCombo(), CCursorModeSectionViewNewDlg::IDC_POINTS},
        {3, section->GetButton(CCursorModeSectionViewNewDlg::IDC_SECTION), CCursorModeSectionViewNewDlg::IDC_SECTION},
        {4, lattice->GetEdit(CCursorModeAngleLatticeDlg::IDC_LENGTH_B).GetEditWindow(), CCursorModeAngleLatticeDlg::IDC_LENGTH_B},
        {4, lattice->GetButton(CCursorModeAngleLatticeDlg::IDC_RESCALE), CCursorModeAngleLatticeDlg::IDC_RESCALE},
        {6, panels->GetSpectraViewDlgPtr()->GetButton(CCursorModeSpectraViewDlg::IDC_SPECTRA_BY_POINT),
         CCursorModeSpectraViewDlg::IDC_SPECTRA_BY_POINT},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.id);
        ASSERT_NE(c.control, nullptr);
        // The spectra case leaves the window in mode 4 from the case before; its key is sent
        // straight to the button.
        if (c.mode != 6)
            window->SetCursorMode(c.mode);
        const size_t before = urls.Urls().size();
        QTest::keyClick(c.control, Qt::Key_F1);
        // One key press must open exactly one address, whose fragment is the control's id in
        // decimal.
        ASSERT_EQ(urls.Urls().size(), before + 1);
        EXPECT_EQ(urls.Urls().back().fragment(), QString::number(c.id));
    }
}

}  // namespace cursor_mode_session_test
