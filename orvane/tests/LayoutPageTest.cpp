// The layout page on a page graph window: title and labels, colours, the shared X range with its
// zoom steps, and the per-pane Y labels and Y ranges.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include <QCheckBox>
#include <QCoreApplication>
#include <QFontDialog>
#include <QLineEdit>

#include "orvane/chart/ChartLabels.h"
#include "orvane/controls/ColorButton.h"
#include "orvane/controls/MsgControls.h"
#include "orvane/controls/ReportList.h"
#include "orvane/foundation/Event.h"
#include "orvane/graphframe/GraphLayoutPropPage.h"
#include "orvane/tests/KyvPageClassesFixture.h"
#include "orvane/tests/support/RecordingDialogs.h"

namespace layout_page_test {

using namespace kyv_page_classes_fixture;
using kyv_page_graph_fixture::CDataModifiedLog;
using kyv_page_graph_fixture::MakeLinePage;
using Page = CGraphLayoutPropPage;

// A window of `charts` charts over the shared X range 0..75, each showing a 2-line page with
// the Y range 0..10 fixed.
struct SLayoutGraph : SPageWindow {
    CDataModifiedLog log;
    std::unique_ptr<CLineDataPage> page = MakeLinePage({{1, 2, 3, 4}, {4, 3, 2, 1}}, true);
    Page layout;

    // Charts, ranges and the Y label are set up before the page gets the window, so UpdateControls
    // fills the controls from the finished state. The log listens from the first line, so it also
    // holds what the setup calls raise.
    explicit SLayoutGraph(int charts = 1, int kind = 0)
    {
        window->AddListener(CMutationEvent::DOMDataModified, &log, 0, 0);
        window->SetGraphItemType(kind);
        EXPECT_EQ(window->AddPageYLabel(page.get(), 0), 1);
        for (int i = 0; i < charts; ++i) {
            window->CreateChartAt(-1);
            EXPECT_EQ(window->ChangeAxis(0, i, 1), 1);
            // With auto-scale off, the 0..10 written next is a fixed range, and the tests can
            // trace exact limits from it.
            Chart(i)->SetSharedYDataRangeAutoScale(0);
            float y0 = 0.0F;
            float y1 = 10.0F;
            Chart(i)->SetSharedYDataRange(&y0, &y1);
        }
        window->SetSharedXDataRange(BOOL{1});
        window->SetSharedXDataRangeAutoScale(0);
        float x0 = 0.0F;
        float x1 = 75.0F;
        window->SetSharedXDataRange(&x0, &x1);
        Create();
        layout.SetGraphWnd(window);
        layout.UpdateControls();
    }
    // The log is a member and dies right after this body, so the window must give up its address
    // first; the arguments repeat those of AddListener.
    ~SLayoutGraph() { window->RemoveListener(CMutationEvent::DOMDataModified, &log, 0, 0); }
    int Count(UINT id) const { return static_cast<int>(std::count(log.m_ids.begin(), log.m_ids.end(), id)); }
    NGraphPageRules::SRange SharedX() const
    {
        NGraphPageRules::SRange range;
        window->GetSharedXDataRange(&range.fMin, &range.fMax);
        return range;
    }
    // The cast gives null when the control under the id is not a check box, so pass check box ids
    // only.
    QCheckBox* Check(UINT id) const { return dynamic_cast<QCheckBox*>(layout.GetControl(id)); }
};

TEST(LayoutPage, ListsHaveARowPerPossiblePaneAndDisableMissingCharts)
{
    struct Case {
        const char* what;
        int kind, rows;
    };
    const Case cases[] = {{"ordinary", 0, 4}, {"frequency sweep", 1, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SLayoutGraph graph(1, c.kind);
        ASSERT_EQ(graph.layout.GetRowCount(), c.rows);
        EXPECT_EQ(graph.layout.GetYLabelList()->GetRowCount(), c.rows);
        EXPECT_EQ(graph.layout.GetYScaleList()->GetRowCount(), c.rows);
        // One chart exists while the lists have 4 or 2 rows. The enabled rows are counted, and a
        // row's Auto box must agree with its label edit, so that neither list offers a pane
        // without a chart.
        int enabled = 0;
        for (int row = 0; row < c.rows; ++row) {
            const bool on = graph.layout.GetYLabelEdit(row, 1)->isEnabled();
            EXPECT_EQ(graph.layout.GetYAutoBox(row)->isEnabled(), on) << row;
            enabled += on ? 1 : 0;
        }
        EXPECT_EQ(enabled, 1);
        EXPECT_EQ(graph.layout.GetYScaleList()->GetRowHeight(), 30);
        EXPECT_EQ(graph.layout.GetYScaleList()->GetColumnCount(), 5);
        EXPECT_EQ(graph.layout.GetYLabelList()->GetColumnCount(), 3);
    }
}

// Each limit moves by 1/75 of the width at that moment, the min first. Zooming in on 0..75 lifts
// the min by 75/75 to 1, then drops the max by 74/75 to 74.013333. Zooming out lowers the min to
// -1, and the max then rises by 76/75 to 76.013333.
TEST(LayoutPage, ZoomStepsMoveTheSharedRangeAndEveryVisiblePaneOffAutoScale)
{
    SLayoutGraph graph(2);
    graph.Chart(1)->SetVisible(0);
    // Auto is checked beforehand so that the zoom has something to switch off.
    graph.Check(Page::IDC_X_AUTO)->setChecked(true);
    graph.layout.OnZoom(true);
    NGraphPageRules::SRange x = graph.SharedX();
    EXPECT_FLOAT_EQ(x.fMin, 1.0F);
    EXPECT_FLOAT_EQ(x.fMax, 74.013333F);
    EXPECT_FALSE(graph.Check(Page::IDC_X_AUTO)->isChecked());
    EXPECT_EQ(graph.window->GetSharedXDataRangeAutoScale(), 0);
    EXPECT_EQ(graph.layout.GetYAutoBox(0)->GetCheck(), 0);
    float y0 = 0.0F;
    float y1 = 0.0F;
    graph.Chart(0)->GetSharedYDataRange(&y0, &y1);
    EXPECT_FLOAT_EQ(y0, 10.0F / 75.0F) << "the visible pane's Y range zooms by the same rule";
    graph.Chart(1)->GetSharedYDataRange(&y0, &y1);
    EXPECT_FLOAT_EQ(y0, 0.0F) << "a hidden pane keeps its range";

    // Back to 0..75, so the zoom out does not start from the zoomed-in range and its numbers can
    // be read on their own.
    float lo = 0.0F;
    float hi = 75.0F;
    graph.window->SetSharedXDataRange(&lo, &hi);
    graph.layout.OnZoom(false);
    x = graph.SharedX();
    EXPECT_FLOAT_EQ(x.fMin, -1.0F);
    EXPECT_FLOAT_EQ(x.fMax, 76.013333F);
    EXPECT_FLOAT_EQ(graph.layout.GetXMinEdit().GetValue(), -1.0F) << "the X controls follow";
}

TEST(LayoutPage, AnXMaxNotAboveTheMinLeavesTheSharedRange)
{
    SLayoutGraph graph;
    // Equal counts as not above: with the min at 0, a max of 0 is refused as well as -3.
    EXPECT_FALSE(graph.layout.OnXRangeChanging(Page::IDC_X_MAX, 0.0F));
    EXPECT_FALSE(graph.layout.OnXRangeChanging(Page::IDC_X_MAX, -3.0F));
    EXPECT_EQ(graph.SharedX(), (NGraphPageRules::SRange{0.0F, 75.0F}));

    // Through the edit: taken, then refused with the value it had kept.
    CKyvEditEx& max = graph.layout.GetXMaxEdit();
    max.GetEditWindow()->setText("20");
    max.UpdateValue();
    EXPECT_EQ(graph.SharedX(), (NGraphPageRules::SRange{0.0F, 20.0F}));
    // -5 is below the min of 0. By now the kept value is 20, which shows that the edit returns to
    // the last accepted max and not to the 75 it began with.
    max.GetEditWindow()->setText("-5");
    max.UpdateValue();
    EXPECT_FLOAT_EQ(max.GetValue(), 20.0F);
    EXPECT_EQ(graph.SharedX(), (NGraphPageRules::SRange{0.0F, 20.0F}));
}

TEST(LayoutPage, ARefusedYRangeRestoresTheEditsToTheRangeThatStays)
{
    SLayoutGraph graph(2);
    CKyvMsgEdit& min = *graph.layout.GetYRangeEdit(0, 1);
    CKyvMsgEdit& max = *graph.layout.GetYRangeEdit(0, 2);
    // Both edits are filled before the one call, since OnYRangeChanged judges the pair; 5..2 is
    // reversed, so the chart's 0..10 comes back into the edits.
    min.SetValue(5.0F);
    max.SetValue(2.0F);
    graph.layout.OnYRangeChanged(0);
    EXPECT_FLOAT_EQ(min.GetValue(), 0.0F);
    EXPECT_FLOAT_EQ(max.GetValue(), 10.0F);

    min.SetValue(2.0F);
    max.SetValue(5.0F);
    graph.layout.OnYRangeChanged(0);
    float y0 = 0.0F;
    float y1 = 0.0F;
    graph.Chart(0)->GetSharedYDataRange(&y0, &y1);
    EXPECT_FLOAT_EQ(y0, 2.0F);
    EXPECT_FLOAT_EQ(y1, 5.0F);

    // A chart without a range of its own shows 0 and 1.
    graph.Chart(1)->SetSharedYDataRange(BOOL{0});
    CKyvMsgEdit& min2 = *graph.layout.GetYRangeEdit(1, 1);
    CKyvMsgEdit& max2 = *graph.layout.GetYRangeEdit(1, 2);
    // Equal limits are refused too, and row 1 has no chart range to fall back on.
    min2.SetValue(3.0F);
    max2.SetValue(3.0F);
    graph.layout.OnYRangeChanged(1);
    EXPECT_FLOAT_EQ(min2.GetValue(), 0.0F);
    EXPECT_FLOAT_EQ(max2.GetValue(), 1.0F);
}

TEST(LayoutPage, LogOnSwitchesTheRowsAutoScaleOn)
{
    SLayoutGraph graph;
    ASSERT_EQ(graph.layout.GetYAutoBox(0)->GetCheck(), 0);
    graph.layout.GetYLogBox(0)->SetCheck(1, FALSE);
    graph.layout.OnYLog(0);
    EXPECT_NE(graph.Chart(0)->GetLogarthmic(), 0);
    // OnYLog sets the box itself, but the chart's own flag is read only after the posted events
    // have run, because the change reaches it through the box's notification.
    EXPECT_EQ(graph.layout.GetYAutoBox(0)->GetCheck(), 1);
    QCoreApplication::sendPostedEvents();   // the Auto box's own notification
    EXPECT_NE(graph.Chart(0)->GetSharedYDataRangeAutoScale(), 0);
    EXPECT_FALSE(graph.layout.GetYRangeEdit(0, 1)->GetEditWindow()->isEnabled()) << "no range edits while auto";
}

TEST(LayoutPage, XAutoLogAndInteractiveZoomReachTheGraphWindow)
{
    SLayoutGraph graph(2);
    graph.Check(Page::IDC_X_LOG)->setChecked(true);
    graph.layout.OnXLog();
    EXPECT_NE(graph.Chart(0)->GetXAxis()->GetLogarithmic(), 0);
    EXPECT_NE(graph.Chart(1)->GetXAxis()->GetLogarithmic(), 0);
    EXPECT_NE(graph.window->GetSharedXDataRangeAutoScale(), 0) << "log X switches X auto on";
    EXPECT_TRUE(graph.Check(Page::IDC_X_AUTO)->isChecked());
    EXPECT_FALSE(graph.layout.GetXMinEdit().GetEditWindow()->isEnabled());

    graph.Check(Page::IDC_INTERACTIVE_ZOOM)->setChecked(true);
    graph.layout.OnInteractiveZoom();
    EXPECT_NE(graph.window->GetZoomEnable(), 0);
    // The window is changed behind the page's back, so the box can learn of it only through the
    // event.
    graph.window->SetZoomEnable(0);
    SendDataModifiedEvent(graph.window, NDataModified::InteractiveZoom, nullptr, graph.window, nullptr);
    EXPECT_TRUE(graph.Check(Page::IDC_INTERACTIVE_ZOOM)->isChecked()) << "not listening: unchanged";
    CEventNode root;   // stands in for the MDI main frame's node
    // The event is sent at the window while the page listens at the parent node, so it arrives
    // there from the child.
    root.AppendChild(graph.window);
    graph.layout.ListenAt(&root);
    SendDataModifiedEvent(graph.window, NDataModified::InteractiveZoom, nullptr, graph.window, nullptr);
    EXPECT_FALSE(graph.Check(Page::IDC_INTERACTIVE_ZOOM)->isChecked());
    // root is declared after graph and is destroyed first, so the page must stop listening to it
    // and the window must leave it before the test ends.
    graph.layout.ListenAt(nullptr);
    root.RemoveChild(graph.window);
}

TEST(LayoutPage, TitleLabelsFontsAndColoursGoToTheGraph)
{
    RecordingDialogs dialogs;
    SLayoutGraph graph;
    auto* title = dynamic_cast<QLineEdit*>(graph.layout.GetControl(Page::IDC_TITLE));
    title->setText("My Title");
    graph.layout.OnTitleChanged();
    ASSERT_NE(graph.window->GetTitle(), nullptr);
    EXPECT_EQ(graph.window->GetTitle()->GetTitleText(), L"My Title");

    QFont chosen("Liberation Serif");
    chosen.setPixelSize(21);
    // The callback runs when OnTitleFont opens its dialog and takes the place of the user's
    // choice; chosen is captured by reference and must live until then.
    dialogs.OnDialog([&chosen](QDialog& dialog) {
        if (auto* fonts = dynamic_cast<QFontDialog*>(&dialog))
            fonts->setCurrentFont(chosen);
    });
    graph.layout.OnTitleFont();
    // A negative lfHeight gives the character height rather than the cell height, so a pixel size
    // of 21 reads as -21.
    EXPECT_EQ(graph.window->GetTitle()->GetTitleFont().lfHeight, -21);
    // One font choice raises the font and the colour event once each. As the log runs from
    // construction, neither the setup nor the title text raised one.
    EXPECT_EQ(graph.Count(NDataModified::TitleFont), 1);
    EXPECT_EQ(graph.Count(NDataModified::TitleColour), 1);

    auto* xLabel = dynamic_cast<QLineEdit*>(graph.layout.GetControl(Page::IDC_X_LABEL));
    xLabel->setText("Bias");
    graph.layout.OnXLabelChanged();
    EXPECT_EQ(graph.window->GetXLabelText(), L"Bias");

    graph.layout.GetYLabelEdit(0, 1)->setText("Tunnel current");
    graph.layout.OnYLabelChanged(1, 0);
    std::wstring text;
    graph.Axis(0)->GetLabel()->GetLabelText(&text);
    EXPECT_EQ(text, L"Tunnel current");

    dynamic_cast<CColorButton*>(graph.layout.GetControl(Page::IDC_GRID_COLOUR))->SetColor(0x112233);
    dynamic_cast<CColorButton*>(graph.layout.GetControl(Page::IDC_BACK_COLOUR))->SetColor(0x445566);
    // One call passes both colours on, so both buttons are set before it.
    graph.layout.OnColourChosen();
    COLORREF colour = 0;
    graph.window->GetGridColor(colour);
    EXPECT_EQ(colour, 0x112233U);
    graph.window->GetBackColor(colour);
    EXPECT_EQ(colour, 0x445566U);
}

}  // namespace layout_page_test
