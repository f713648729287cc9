// The image window's spectral view as a person uses it: the spectra panel of cursor mode 6 on an
// image whose data file holds spectroscopy pages with a position for each spectrum.

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QCheckBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include "fotrix/Analyze.h"
#include "orvane/analysis/CursorModeAngleLatticeDlg.h"
#include "orvane/analysis/CursorModeFormView.h"
#include "orvane/analysis/CursorModeSpectraViewDlg.h"
#include "orvane/analysis/ImageGraphLink.h"
#include "orvane/analysis/ImageMDIChildFrm.h"
#include "orvane/analysis/ImageView.h"
#include "orvane/analysis/OrqGraphMDIChildFrm.h"
#include "orvane/pagegraph/KyvGraphWnd.h"
#include "orvane/tests/support/ImageFrameFixture.h"
#include "orvane/tests/support/RecordText.h"
#include "orvane/tests/support/TestShots.h"
#include "qmvfileformat/KyvPage.h"
#include "qmvfileformat/LoadString.h"
#include "qmvfileformat/SpectraPage.h"

namespace spectra_view_test {

using analysis_pages::MakeImagePage;
using analysis_pages::SImageSpec;

constexpr int kSide = 16;
constexpr int kSamples = 8;
// SpectraOf gives pages with positions this data source and pages without them the source 1, so
// the two kinds differ in more than their empty coordinate lists.
constexpr int kPositionedSource = 16;
constexpr int kSpectrumLineType = 7;

struct SPixel {
    int x;
    int y;
};

// The four grid points the spectra were taken at, in page pixels.
const std::vector<SPixel> kGrid = {{3, 3}, {3, 12}, {12, 3}, {12, 12}};

// The two slopes differ, so the picture changes along both axes and swapped coordinates would give
// another image.
std::unique_ptr<CImageDataPage> GridImage()
{
    SImageSpec spec;
    spec.width = kSide;
    spec.height = kSide;
    spec.value = [](int x, int y) { return 40 * x + 7 * y; };
    return MakeImagePage(spec);
}

// A spectroscopy page of the image's group: spectrum i (values 100 i + sample) at kGrid[i],
// positions as physical coordinates (none when positioned is false).
std::unique_ptr<CLineDataPage> SpectraOf(const CKyvPage& image, uint8_t id, const std::wstring& label, bool positioned = true)
{
    const auto count = static_cast<int>(kGrid.size());
    auto page = std::make_unique<CLineDataPage>(tagPlotType{kSpectrumLineType}, tagDataSource{positioned ? kPositionedSource : 1});
    // The spectra carry the image's group id, which ties them to this image within the file.
    page->SetGroupId(image.GetGroupId());
    // Each row is one spectrum: 8 samples wide and 4 rows high, in the order of kGrid.
    page->SetPageRect({0, 0, kSamples, count});
    page->SetPageDataType(OUTPUT_LINE_DATA);
    page->SetXScale(0.1f);
    page->SetZScale(1.0f);
    page->SetXUnits(L"V");
    page->SetZUnits(L"A");
    page->SetLabel(label);
    page->SetPageId(analysis_pages::PageGuid(id));
    const auto values = static_cast<size_t>(kSamples * count);
    auto data = std::make_unique<int32_t[]>(values);
    // Index 27 is sample 3 of spectrum 3, because 27 / 8 = 3 and 27 % 8 = 3, and holds 303. The
    // integer division picks the spectrum.
    for (size_t i = 0; i < values; ++i)
        data[i] = static_cast<int32_t>(100 * (i / kSamples) + i % kSamples);
    page->SetPageData(std::move(data), values);
    // The size is in bytes, four for each of the 32 integers, while SetPageData above takes the
    // number of values.
    page->SetPageDataSize(static_cast<uint32_t>(values * 4));
    if (positioned)
        for (const SPixel& p : kGrid) {
            // The positions are derived from the image itself, so they turn back into exactly the
            // pixels of kGrid. The last argument chooses the axis, 0 for X and 1 for Y.
            page->m_pXCoords.push_back(fotrix::CAnalyze::PixelToPhys(&image, static_cast<float>(p.x), static_cast<float>(p.y), 0));
            page->m_pYCoords.push_back(fotrix::CAnalyze::PixelToPhys(&image, static_cast<float>(p.x), static_cast<float>(p.y), 1));
        }
    return page;
}

std::wstring Text(UINT id) { return CLoadString(id).GetResourceString(); }

// Adds the spectral view's steps to the image frame fixture: opening a file in cursor mode 6,
// clicking and dragging in page pixels, and reading the newest graph and message. The helpers that
// send mouse input settle the windows before they return, so a test can look at the result at
// once.
class SpectraView : public ImageFrameFixture {
protected:
    SpectraView() : ImageFrameFixture("spectra-view") {}

    // The image of a file with two spectroscopy channels (or the pages given), in cursor mode 6.
    CImageMDIChildFrm* OpenGridImage(const std::wstring& name, bool positioned = true, bool withSpectra = true)
    {
        // The pages live until this function returns, which covers the OpenFromFile call that uses
        // the raw pointers. The image is first in the list and is opened as page 0.
        auto image = GridImage();
        auto current = SpectraOf(*image, 20, L"Current", positioned);
        auto force = SpectraOf(*image, 21, L"Force", positioned);
        std::vector<CKyvPage*> pages{image.get()};
        if (withSpectra) {
            pages.push_back(current.get());
            pages.push_back(force.get());
        }
        CImageMDIChildFrm* window = OpenFromFile(pages, name, 0, CKyvPage::kCopySameIdentity);
        // A refused mode does not make the result null. The window comes back in its former mode,
        // so tests that need the spectral view check GetCursorMode themselves.
        if (window != nullptr && window->SetCursorMode(6) != FALSE)
            Settle();
        return window;
    }
    static CCursorModeSpectraViewDlg* Panel(CImageMDIChildFrm& window)
    {
        return window.GetCursorModeFormView()->GetSpectraViewDlgPtr();
    }
    static void ClickPixel(CImageMDIChildFrm& window, int x, int y)
    {
        QTest::mouseClick(window.GetImageView(), Qt::LeftButton, {}, ViewPoint(window, x, y));
        Settle();
    }
    static void DragRegion(CImageMDIChildFrm& window, int x0, int y0, int x1, int y1)
    {
        // The command must come before the press; it is what makes the following drag draw a
        // rectangle.
        window.OnCommand(CImageView::ID_DRAW_RECTANGLE);
        QWidget* view = window.GetImageView();
        const QPoint from = ViewPoint(window, x0, y0);
        const QPoint to = ViewPoint(window, x1, y1);
        QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, from);
        // The move by way of the midpoint gives the view a drag in two steps, like a real hand,
        // before the button is released at the end point.
        QTest::mouseMove(view, (from + to) / 2);
        QTest::mouseMove(view, to);
        QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, to);
        Settle();
    }
    // A click on the check box's square, as a person ticks it.
    static void Tick(QCheckBox& check)
    {
        // The point lies 6 pixels from the left edge at half height, where the square is. The
        // centre of a wide check box can fall beyond its text, where a click does not toggle it.
        QTest::mouseClick(&check, Qt::LeftButton, {}, QPoint(6, check.height() / 2));
        Settle();
    }
    // Null when the newest window is of another kind, for example when the request was refused and
    // the image window is still the last one.
    COrqGraphMDIChildFrm* NewestGraph() const { return dynamic_cast<COrqGraphMDIChildFrm*>(m_frame->GetLastNewWindow()); }
    // Gives an empty string when nothing has been told yet, so a comparison fails plainly instead
    // of reading from an empty list.
    std::wstring LastMessage() const { return m_dialogs.Calls().empty() ? std::wstring() : m_dialogs.Calls().back().text; }
    static std::vector<std::wstring> Labels(COrqGraphMDIChildFrm& graph)
    {
        std::vector<std::wstring> labels;
        for (CKyvPage* page : graph.GetPages()) {
            std::wstring label;
            page->GetLabel(label);
            labels.push_back(label);
        }
        return labels;
    }
};

// Goes from a click to the linked graph and then checks the link's stored point, its written
// record, the moved mark, the displayed curve and a refresh from the image.
TEST_F(SpectraView, TheSpectralViewShowsItsPanelAndSpectraByPointTakeTheNearestGridPointIntoALinkedGraph)
{
    CImageMDIChildFrm* window = OpenGridImage(L"grid-point.wz4");
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(window->GetCursorMode(), 6);
    CCursorModeSpectraViewDlg* panel = Panel(*window);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_FALSE(window->GetCursorModeFormView()->GetSectionViewNewDlgPtr()->isVisible());
    EXPECT_FALSE(window->GetCursorModeFormView()->GetAngleLatticeDlgPtr()->isVisible());
    EXPECT_EQ(panel->GetButton(CCursorModeSpectraViewDlg::IDC_SPECTRA_BY_POINT)->text(), QStringLiteral("Spectra by &Point"));

    // A click beside the last grid point, then the point button.
    ClickPixel(*window, 11, 10);
    // The click at (11, 10) is at squared distance 1 + 4 = 5 from (12, 12), but 50 from (12, 3)
    // and 68 from (3, 12), so the fourth grid point is the nearest.
    QTest::mouseClick(panel->GetButton(CCursorModeSpectraViewDlg::IDC_SPECTRA_BY_POINT), Qt::LeftButton);
    Settle();
    COrqGraphMDIChildFrm* graph = NewestGraph();
    // If no graph opened, the message the person was shown is printed with the failure, as it
    // usually names the reason.
    ASSERT_NE(graph, nullptr) << (m_dialogs.Calls().empty() ? "" : QString::fromStdWString(LastMessage()).toStdString());
    EXPECT_EQ(Labels(*graph), (std::vector<std::wstring>{L"Current", L"Force"}));
    auto* link = dynamic_cast<CSpectralViewImageGraphLink*>(graph->GetImageGraphLink());
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->GetSourceWnd(), window);
    EXPECT_EQ(link->m_nMode, CSpectralViewImageGraphLink::kPoint);
    // The link keeps the grid point and not the clicked pixel, so a later refresh asks for the
    // same spectrum.
    EXPECT_EQ(link->m_fPointX, 12.0f);
    EXPECT_EQ(link->m_fPointY, 12.0f);
    EXPECT_NE(WrittenRecord(*link).find(L"Mode=\"2\""), std::wstring::npos) << WrittenRecord(*link);
    // The mark moved onto the grid point the spectra were taken at.
    POINT marked = window->GetImageView()->GetStartPoint();
    // ClientToImageCoordinate converts its arguments in place, so the view coordinates are copied
    // into variables of their own first.
    LONG mx = marked.x;
    LONG my = marked.y;
    ASSERT_TRUE(window->ClientToImageCoordinate(mx, my));
    EXPECT_EQ(mx, 12);
    EXPECT_EQ(my, 12);
    // The graph shows that grid point's spectrum, the fourth.
    ASSERT_NE(graph->GetGraphWnd(), nullptr);
    // Curves are counted from 1 here, so kGrid[3] is curve 4.
    EXPECT_EQ(graph->GetGraphWnd()->GetDisplayedCurveStartIndex(), 4);
    // The link takes the graph's pages again from the image.
    EXPECT_EQ(link->UpdateTarget(), 1);
    // A refresh must replace the pages; if it added them, each label would appear twice.
    EXPECT_EQ(Labels(*graph), (std::vector<std::wstring>{L"Current", L"Force"}));
    SaveTestShot(*window, "spectra-view-panel");
    SaveTestShot(*graph, "spectra-view-point-graph");
}

// The region is drawn before the spectral view is entered, so this also shows that a change of
// mode keeps it.
TEST_F(SpectraView, SpectraByRectangleTakeTheSpectraInsideTheDrawnRegion)
{
    CImageMDIChildFrm* window = OpenGridImage(L"grid-rectangle.wz4");
    ASSERT_NE(window, nullptr);
    // The rectangle is drawn without a cursor mode, from top-right to bottom-left over the left
    // column of the grid; the spectral view keeps it.
    ASSERT_TRUE(window->SetCursorMode(0));
    // The drag runs against both axes, from (8, 14) to (1, 1). It encloses (3, 3) and (3, 12),
    // while the other two points at x = 12 stay outside.
    DragRegion(*window, 8, 14, 1, 1);
    ASSERT_EQ(window->GetImageView()->GetRegions().size(), 1u);
    ASSERT_TRUE(window->SetCursorMode(6));
    Settle();
    QTest::mouseClick(Panel(*window)->GetButton(CCursorModeSpectraViewDlg::IDC_SPECTRA_BY_RECTANGLE), Qt::LeftButton);
    Settle();
    COrqGraphMDIChildFrm* graph = NewestGraph();
    ASSERT_NE(graph, nullptr) << QString::fromStdWString(LastMessage()).toStdString();
    EXPECT_EQ(Labels(*graph).size(), 2u);
    auto* link = dynamic_cast<CSpectralViewImageGraphLink*>(graph->GetImageGraphLink());
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->m_nMode, CSpectralViewImageGraphLink::kRegion);
    // The rectangle in page pixels, ordered, holding the left grid points and no others.
    EXPECT_LE(link->m_nRectLeft, 3);
    // The bounds are checked as ranges and not as exact pixels, because the way from page to view
    // coordinates and back may round. What matters is that left and top come out as the smaller
    // values.
    EXPECT_LE(link->m_nRectTop, 3);
    EXPECT_GE(link->m_nRectRight, 3);
    EXPECT_LT(link->m_nRectRight, 12);
    EXPECT_GE(link->m_nRectBottom, 12);
    fotrix::CAnalyze analyze;
    int x1 = link->m_nRectLeft;
    int y1 = link->m_nRectTop;
    // The selection is computed again from the link's own rectangle, which shows that the stored
    // numbers are enough to find the same spectra.
    ASSERT_EQ(analyze.CalcSpectra(window->GetPage(), 1, x1, y1, link->m_nRectRight, link->m_nRectBottom), 1);
    ASSERT_FALSE(analyze.m_vSpectraView.empty());
    const fotrix::tagSSpectraViewCM& selection = analyze.m_vSpectraView.front();
    // The count is the length of the flag array, one entry for each spectrum, and not the number
    // selected: here 4 entries of which two are set.
    ASSERT_EQ(selection.nSelectedCount, 4);
    EXPECT_EQ((std::array{selection.pSelected[0], selection.pSelected[1], selection.pSelected[2], selection.pSelected[3]}),
              (std::array<int32_t, 4>{1, 1, 0, 0}));
}

// Saves a session with a point graph and reads it back. The graph found afterwards must still know
// its point and be able to collect both channels from the image.
TEST_F(SpectraView, ASpectraGraphComesBackFromASessionFileAndFindsAllItsChannelsAgain)
{
    CImageMDIChildFrm* window = OpenGridImage(L"grid-session.wz4");
    ASSERT_NE(window, nullptr);
    ClickPixel(*window, 4, 11);
    // The return value counts the channels taken, Current and Force. The click at (4, 11) is
    // nearest to (3, 12), the point expected after reading.
    ASSERT_EQ(window->CreateSpectraPage(CImageMDIChildFrm::kSpectraByPoint), 2);
    Settle();
    const std::wstring path = (m_data / "spectra.xms").wstring();
    ASSERT_EQ(m_frame->WriteSessionFile(path, 0, 0, 0), 1);
    ASSERT_EQ(m_frame->ReadSessionFile(path), 1);
    Settle();
    COrqGraphMDIChildFrm* graph = nullptr;
    // The restored window is searched for in the child list, since the pointers from before the
    // reading are no longer to be used. An entry whose widget has gone holds null, which the cast
    // passes on as no match.
    for (const QPointer<QWidget>& child : m_frame->GetChildList())
        if (auto* found = dynamic_cast<COrqGraphMDIChildFrm*>(child.data()))
            graph = found;
    ASSERT_NE(graph, nullptr);
    auto* link = dynamic_cast<CSpectralViewImageGraphLink*>(graph->GetImageGraphLink());
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->m_nMode, CSpectralViewImageGraphLink::kPoint);
    EXPECT_EQ((std::array{link->m_fPointX, link->m_fPointY}), (std::array{3.0f, 12.0f}));
    EXPECT_FALSE(Labels(*graph).empty());
    // The first refresh finds the image's page, the next one every channel's spectra.
    link->UpdateTarget();
    // Two refreshes are needed after a reading, so only the result of the second is checked, and
    // the complete list of labels after it.
    EXPECT_EQ(link->UpdateTarget(), 1);
    EXPECT_EQ(Labels(*graph), (std::vector<std::wstring>{L"Current", L"Force"}));
}

// Puts a rectangle, a marked point and the shown grid into one view, because the session must keep
// them side by side without one replacing another.
TEST_F(SpectraView, TheSessionKeepsTheSpectralViewsPointGridAndRectangle)
{
    CImageMDIChildFrm* window = OpenGridImage(L"grid-mode-session.wz4");
    ASSERT_NE(window, nullptr);
    DragRegion(*window, 2, 2, 9, 13);
    ClickPixel(*window, 12, 3);
    Tick(*Panel(*window)->GetShowGridCheck());
    ASSERT_EQ(window->GetImageView()->GetSpectralGridPoints().size(), kGrid.size());
    // The region and the point are copied by value before the session is read. Reading closes this
    // window, so window must not be used after that.
    const std::array<int, 5> region = window->RegionValues(0);
    const auto point = window->GetImageView()->GetNormalizedPoint(0);
    const std::wstring path = (m_data / "spectral-view.xms").wstring();
    ASSERT_EQ(m_frame->WriteSessionFile(path, 0, 0, 0), 1);
    // Reading closes the windows open before and makes them again.
    ASSERT_EQ(m_frame->ReadSessionFile(path), 1);
    Settle();
    CImageMDIChildFrm* read = nullptr;
    for (const QPointer<QWidget>& child : m_frame->GetChildList())
        if (auto* found = dynamic_cast<CImageMDIChildFrm*>(child.data()))
            read = found;
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->GetCursorMode(), 6);
    EXPECT_TRUE(Panel(*read)->GetShowGridFlag());
    EXPECT_EQ(read->GetImageView()->GetSpectralGridPoints().size(), kGrid.size());
    ASSERT_EQ(read->GetImageView()->GetRegions().size(), 1u);
    EXPECT_EQ(read->RegionValues(0), region);
    // Normalized coordinates are compared because they do not depend on the size the restored
    // window happens to get.
    EXPECT_FLOAT_EQ(read->GetImageView()->GetNormalizedPoint(0).x, point.x);
    EXPECT_FLOAT_EQ(read->GetImageView()->GetNormalizedPoint(0).y, point.y);
}

// Each refusal must do three things: tell the right message once, open no window and leave no link
// on the image.
TEST_F(SpectraView, WithoutAPointARectangleOrSpectraThereThePersonIsToldAndNoGraphOpens)
{
    struct Case {
        const char* name;
        int kind;
        // The step that sets up a case runs on the freshly opened window. It is empty where the
        // absence of a point or rectangle is itself the case.
        std::function<void(SpectraView&, CImageMDIChildFrm&)> prepare;
        UINT message;
    };
    // In the last case the rectangle covers pixels 6 to 9 on both axes, between the grid's columns
    // and rows at 3 and 12, so a region exists but holds no spectrum.
    const std::vector<Case> cases = {
        {"no point marked", CImageMDIChildFrm::kSpectraByPoint, [](SpectraView&, CImageMDIChildFrm&) {},
         CImageMDIChildFrm::IDS_SPECTRA_NO_POINT},
        {"no rectangle drawn", CImageMDIChildFrm::kSpectraByRectangle, [](SpectraView&, CImageMDIChildFrm&) {},
         CImageMDIChildFrm::IDS_SPECTRA_NO_RECTANGLE},
        {"a rectangle between the grid points", CImageMDIChildFrm::kSpectraByRectangle,
         // Drawn in the spectral view itself.
         [](SpectraView&, CImageMDIChildFrm& w) { DragRegion(w, 6, 6, 9, 9); },
         CImageMDIChildFrm::IDS_SPECTRA_NONE},
    };
    int file = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The running number gives each case a file of its own, so no case writes over the file of
        // a window that is still open.
        CImageMDIChildFrm* window = OpenGridImage(L"grid-refused-" + std::to_wstring(file++) + L".wz4");
        ASSERT_NE(window, nullptr);
        c.prepare(*this, *window);
        // The newest window and the number of messages are taken after the preparation, so that
        // only the effect of the button is measured.
        const QWidget* before = m_frame->GetLastNewWindow();
        const size_t calls = m_dialogs.Calls().size();
        const UINT button = c.kind == CImageMDIChildFrm::kSpectraByPoint ? CCursorModeSpectraViewDlg::IDC_SPECTRA_BY_POINT
                                                                         : CCursorModeSpectraViewDlg::IDC_SPECTRA_BY_RECTANGLE;
        QTest::mouseClick(Panel(*window)->GetButton(button), Qt::LeftButton);
        Settle();
        ASSERT_EQ(m_dialogs.Calls().size(), calls + 1);
        EXPECT_EQ(LastMessage(), Text(c.message));
        EXPECT_EQ(m_frame->GetLastNewWindow(), before);
        EXPECT_TRUE(window->GetImageGraphLinkList().empty());
    }
}

TEST_F(SpectraView, ShowGridMarksEachSpectrumPositionOnTheImageUntilItIsUncheckedOrTheModeChanges)
{
    CImageMDIChildFrm* window = OpenGridImage(L"grid-marks.wz4");
    ASSERT_NE(window, nullptr);
    CImageView* view = window->GetImageView();
    // A copy of the picture from before the marks is kept, because the view's own picture is drawn
    // over when the grid appears.
    const QImage plain = view->GetMemoryPicture().copy();
    QCheckBox* check = Panel(*window)->GetShowGridCheck();
    Tick(*check);
    EXPECT_TRUE(check->isChecked());
    const auto& marks = view->GetSpectralGridPoints();
    ASSERT_EQ(marks.size(), kGrid.size());
    for (size_t i = 0; i < kGrid.size(); ++i) {
        // A mark sits at the centre of its pixel, hence the half: grid point 3 is marked at 3.5
        // and 12 at 12.5.
        EXPECT_FLOAT_EQ(marks[i].x, static_cast<float>(kGrid[i].x) + 0.5f) << i;
        EXPECT_FLOAT_EQ(marks[i].y, static_cast<float>(kGrid[i].y) + 0.5f) << i;
        // Each is drawn where its pixel shows, a blue square.
        const QPoint at = ViewPoint(*window, kGrid[i].x, kGrid[i].y);
        EXPECT_EQ(view->GetMemoryPicture().pixelColor(at), QColor(0, 0, 255)) << i;
        // The same place was not blue before, so the colour found above comes from the mark and
        // not from the image.
        EXPECT_NE(plain.pixelColor(at), QColor(0, 0, 255)) << i;
    }
    SaveTestShot(*window, "spectra-view-grid");

    Tick(*check);
    EXPECT_FALSE(check->isChecked());
    EXPECT_TRUE(view->GetSpectralGridPoints().empty());
    // Comparing whole pictures shows that no trace of a square is left behind, which the empty
    // list alone would not prove.
    EXPECT_EQ(view->GetMemoryPicture(), plain);

    // The grid is switched on again through the panel, this time to see that leaving the mode
    // clears both the marks and the check box.
    Panel(*window)->SetShowGridFlag(TRUE);
    ASSERT_EQ(view->GetSpectralGridPoints().size(), kGrid.size());
    ASSERT_TRUE(window->SetCursorMode(0));
    Settle();
    EXPECT_TRUE(view->GetSpectralGridPoints().empty());
    EXPECT_FALSE(check->isChecked());
}

// Two different lacks are told apart: without spectroscopy pages the mode itself is refused, and
// without positions only the grid is, while the view still opens.
TEST_F(SpectraView, WithoutSpectroscopyPagesTheModeIsRefusedAndWithoutPositionsTheGrid)
{
    // An image alone in its file: the spectral view does not open.
    CImageMDIChildFrm* alone = OpenGridImage(L"grid-alone.wz4", true, false);
    ASSERT_NE(alone, nullptr);
    // The window stays in mode 0, which is why OpenGridImage returns it even though the mode was
    // not taken.
    EXPECT_EQ(alone->GetCursorMode(), 0);
    EXPECT_EQ(LastMessage(), Text(CImageMDIChildFrm::IDS_SPECTRA_FAILED));
    EXPECT_FALSE(alone->GetCursorModeFormView()->GetSpectraViewDlgPtr()->isVisible());
    // The panel is hidden in this case, so the grid is asked for directly on the window; that must
    // fail with its own message.
    EXPECT_FALSE(alone->DrawSpectralGrid(TRUE));
    EXPECT_EQ(LastMessage(), Text(CImageMDIChildFrm::IDS_SPECTRA_NO_GRID));

    // Spectra stored without positions: the view opens, the grid is refused.
    CImageMDIChildFrm* window = OpenGridImage(L"grid-unpositioned.wz4", false, true);
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(window->GetCursorMode(), 6);
    QCheckBox* check = Panel(*window)->GetShowGridCheck();
    Tick(*check);
    EXPECT_EQ(LastMessage(), Text(CImageMDIChildFrm::IDS_SPECTRA_NO_POSITIONS));
    // The tick is taken back after the refusal, so the check box does not claim a grid that is not
    // drawn.
    EXPECT_FALSE(check->isChecked());
    EXPECT_TRUE(window->GetImageView()->GetSpectralGridPoints().empty());
}

}  // namespace spectra_view_test
