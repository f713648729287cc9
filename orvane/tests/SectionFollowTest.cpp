// The graph of a section follows its line while a person drags the line's end, and stays where it
// was cut once a new line is started.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "orvane/analysis/CursorModeFormView.h"
#include "orvane/analysis/CursorModeSectionViewNewDlg.h"
#include "orvane/analysis/ImageGraphLink.h"
#include "orvane/analysis/ImageMDIChildFrm.h"
#include "orvane/analysis/ImageView.h"
#include "orvane/analysis/OrqGraphMDIChildFrm.h"
#include "orvane/tests/support/ImageFrameFixture.h"
#include "qmvfileformat/KyvPage.h"
#include "qmvfileformat/SpectraPage.h"

namespace section_follow_test {

using analysis_pages::MakeImagePage;
using analysis_pages::SImageSpec;

constexpr int kSide = 32;

class SectionFollow : public ImageFrameFixture {
protected:
    SectionFollow() : ImageFrameFixture("section-follow") {}

    // A drag on the view from page pixel a to page pixel b.
    static void Drag(CImageMDIChildFrm& window, QPoint a, QPoint b)
    {
        QWidget* view = window.GetImageView();
        const QPoint from = ViewPoint(window, a.x(), a.y());
        const QPoint to = ViewPoint(window, b.x(), b.y());
        QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, from);
        QTest::mouseMove(view, (from + to) / 2);
        QTest::mouseMove(view, to);
        QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, to);
        Settle();
    }
    static int Samples(COrqGraphMDIChildFrm& graph)
    {
        const std::vector<CKyvPage*> pages = graph.GetPages();
        return pages.empty() || pages.front() == nullptr ? 0 : pages.front()->GetPageDataCount();
    }
};

TEST_F(SectionFollow, DraggingTheLinesEndRecutsItsGraphUntilANewLineStarts)
{
    SImageSpec spec;
    spec.width = kSide;
    spec.height = kSide;
    spec.value = [](int x, int y) { return 10 * x + y; };
    auto page = MakeImagePage(spec);
    CImageMDIChildFrm* window = OpenFromFile({page.get()}, L"follow.wz4", 0, CKyvPage::kCopySameIdentity);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(window->SetCursorMode(3));
    Settle();
    // A free line along row 10 from x 2 to x 12, then Section.
    Drag(*window, {2, 10}, {12, 10});
    CCursorModeSectionViewNewDlg* panel = window->GetCursorModeFormView()->GetSectionViewNewDlgPtr();
    QTest::mouseClick(panel->GetButton(CCursorModeSectionViewNewDlg::IDC_SECTION), Qt::LeftButton, Qt::ShiftModifier);
    Settle();
    auto* graph = dynamic_cast<COrqGraphMDIChildFrm*>(m_frame->GetLastNewWindow());
    ASSERT_NE(graph, nullptr);
    auto* link = dynamic_cast<CSectionViewImageGraphLink*>(graph->GetImageGraphLink());
    ASSERT_NE(link, nullptr);
    ASSERT_EQ(window->GetSectionViewGraphLink(), link);
    const std::wstring label = link->m_strLabel;
    const int before = Samples(*graph);
    ASSERT_GT(before, 0);

    // The end dragged further along the row: the graph is cut again, longer, its label kept.
    const POINT end = window->GetImageView()->GetEndPoint();
    const QPoint far = ViewPoint(*window, 28, 10);
    QWidget* view = window->GetImageView();
    QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, QPoint(static_cast<int>(end.x), static_cast<int>(end.y)));
    QTest::mouseMove(view, (QPoint(static_cast<int>(end.x), static_cast<int>(end.y)) + far) / 2);
    QTest::mouseMove(view, far);
    QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, far);
    Settle();
    const int after = Samples(*graph);
    EXPECT_GT(after, before);
    EXPECT_GE(link->m_nEndX, 26);
    EXPECT_EQ(link->m_strLabel, label);

    // A new line elsewhere leaves the graph where it was.
    Drag(*window, {4, 20}, {8, 24});
    EXPECT_EQ(window->GetSectionViewGraphLink(), nullptr);
    EXPECT_EQ(Samples(*graph), after);
    EXPECT_GE(link->m_nEndX, 26);
}

TEST_F(SectionFollow, ThePanelsPointsAcrossAndHorizontalButtonRecutTheGraphAndClearLetsItGo)
{
    SImageSpec spec;
    spec.width = kSide;
    spec.height = kSide;
    spec.value = [](int x, int y) { return 10 * x + y * y; };
    auto page = MakeImagePage(spec);
    CImageMDIChildFrm* window = OpenFromFile({page.get()}, L"follow-panel.wz4", 0, CKyvPage::kCopySameIdentity);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(window->SetCursorMode(3));
    Settle();
    Drag(*window, {4, 8}, {14, 8});
    CCursorModeSectionViewNewDlg* panel = window->GetCursorModeFormView()->GetSectionViewNewDlgPtr();
    QTest::mouseClick(panel->GetButton(CCursorModeSectionViewNewDlg::IDC_SECTION), Qt::LeftButton, Qt::ShiftModifier);
    Settle();
    auto* graph = dynamic_cast<COrqGraphMDIChildFrm*>(m_frame->GetLastNewWindow());
    ASSERT_NE(graph, nullptr);
    auto* link = dynamic_cast<CSectionViewImageGraphLink*>(graph->GetImageGraphLink());
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->m_nSectionPoints, 1);

    // Five points across, chosen with the keyboard: the link cuts with them.
    QComboBox* points = panel->GetPointsCombo();
    points->setFocus();
    QTest::keyClick(points, Qt::Key_Down);
    Settle();
    ASSERT_EQ(points->currentIndex(), 1);
    EXPECT_EQ(link->m_nSectionPoints, 5);
    // Horizontal: the line runs across the whole image, and so does the graph.
    const int before = Samples(*graph);
    QTest::mouseClick(panel->GetRadio(1), Qt::LeftButton);
    Settle();
    EXPECT_GT(Samples(*graph), before);
    EXPECT_EQ(link->m_nStartY, link->m_nEndY);
    const int across = Samples(*graph);

    // Clear: the graph stays as it was cut.
    QTest::mouseClick(panel->GetButton(CCursorModeSectionViewNewDlg::IDC_CLEAR), Qt::LeftButton);
    Settle();
    EXPECT_EQ(window->GetSectionViewGraphLink(), nullptr);
    EXPECT_EQ(Samples(*graph), across);
}

}  // namespace section_follow_test
