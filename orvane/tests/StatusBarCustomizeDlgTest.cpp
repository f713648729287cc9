/*
 * Exercises the dialog for customising a status bar: its pane list, its two buttons and the
 * Alt-click that opens it. A fixture builds a bar with one frame's default panes and a parent that
 * records notifications. The tests drive the dialog by list, button or mouse event, then compare
 * the bar's panes, the list's boxes and the number of notifications. Tests that open message,
 * colour or modal dialogs first create a recorder that answers and counts them.
 */
#include "orvane/controls/StatusBarCustomizeDlg.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QPushButton>

#include "orvane/controls/CustomSBPersist.h"
#include "orvane/controls/CustomStatusBar.h"
#include "orvane/controls/StatusBarPaneTables.h"
#include "orvane/tests/support/RecordingDialogs.h"
#include "orvane/tests/support/RecordingNotifyParent.h"

namespace {

// The real-time frame's bar with its stored arrangement, and its customise dialog.
struct SCustomizing {
    SCustomizing()
    {
        parent.resize(1300, 100);
        bar = new CCustomStatusBar(&parent);
        bar->resize(1200, 30);
        std::vector<UINT> ids;
        for (const CCustomStatusBar::SPaneItem& pane : g_csQuonFrameSBPaneItem)
            ids.push_back(pane.m_nID);
        bar->SetIndicators(ids);
        CCustomSBPersist record;
        record.SetDefaultPanes(g_csQuonFrameSBPaneItem);
        record.SetToControl(*bar);
    }
    // Setting up may notify the parent too, so tests compare this count before and after a step.
    size_t Heard() const { return parent.notifications.size(); }

    RecordingNotifyParent parent;
    CCustomStatusBar* bar = nullptr;   // owned by parent
};

constexpr int kDspPane = 3;

}  // namespace

TEST(StatusBarCustomizeDlg, ListsPanesWithTheirModesBelowThem)
{
    SCustomizing c;
    // Hidden before the dialog exists, so row 5 must take its unchecked box from the bar when the
    // list is filled.
    c.bar->SetPaneVisible(5, FALSE, FALSE);
    CStatusBarCustomizeDlg dialog(c.bar, CPoint(700, 500));
    CCustomStatusBarListCtrl* list = dialog.GetListCtrl();
    EXPECT_EQ(list->property("controlId").toInt(), 1002);
    EXPECT_EQ(dialog.GetResetAllColorsButton()->property("controlId").toInt(), 9716);
    EXPECT_EQ(dialog.GetShowAllButton()->property("controlId").toInt(), 9717);
    EXPECT_EQ(list->headerItem()->text(0), QString("Name"));
    EXPECT_EQ(list->headerItem()->text(1), QString("Text Color"));
    EXPECT_EQ(list->headerItem()->text(2), QString("Back Color"));
    EXPECT_EQ(list->columnWidth(0), 150);
    EXPECT_EQ(list->columnWidth(1), 73);
    EXPECT_EQ(list->columnWidth(2), 73);
    ASSERT_EQ(list->topLevelItemCount(), 9);
    EXPECT_EQ(list->Row(kDspPane)->text(0), QString("DSP State"));
    ASSERT_EQ(list->Row(kDspPane)->childCount(), 2);
    EXPECT_EQ(list->Row(kDspPane, 1)->text(0), QString("Online"));
    EXPECT_EQ(CCustomStatusBarListCtrl::ModeOf(list->Row(kDspPane, 1)), 1);
    EXPECT_EQ(list->Row(5)->checkState(0), Qt::Unchecked);
    EXPECT_EQ(list->Row(4)->checkState(0), Qt::Checked);

    // Bottom-right corner at the click's x and the bar's top.
    const QRect placed = dialog.geometry();
    EXPECT_EQ(placed.right() + 1, 700);
    // If the bar lies nearer the top of the screen than the dialog is high, the expected edge is
    // the dialog's height, which puts its top at 0. One is added because QRect::bottom() names the
    // last row inside.
    EXPECT_EQ(placed.bottom() + 1, std::max(c.bar->mapToGlobal(QPoint(0, 0)).y(), placed.height()));
}

TEST(StatusBarCustomizeDlg, KeepsTheLastVisiblePaneAndPanesThatCannotBeHidden)
{
    RecordingDialogs dialogs;
    SCustomizing c;
    // Leaves panes 0 and 8 visible, so the first uncheck below is allowed and the second would
    // empty the bar.
    for (int pane = 1; pane < 8; ++pane)
        c.bar->SetPaneVisible(pane, FALSE, FALSE);
    c.bar->SetSelectable(3, FALSE);
    CStatusBarCustomizeDlg dialog(c.bar, CPoint(700, 500));
    CCustomStatusBarListCtrl* list = dialog.GetListCtrl();
    const size_t heard = c.Heard();

    list->Row(0)->setCheckState(0, Qt::Unchecked);
    EXPECT_EQ(c.bar->GetPaneVisible(0), FALSE);
    EXPECT_EQ(c.Heard(), heard + 1);
    // Pane 8 is the last one visible: its box is put back, the bar stays as it was, one message is
    // shown and the parent hears nothing.
    list->Row(8)->setCheckState(0, Qt::Unchecked);
    EXPECT_EQ(list->Row(8)->checkState(0), Qt::Checked);
    EXPECT_EQ(c.bar->GetPaneVisible(8), TRUE);
    ASSERT_EQ(dialogs.Calls().size(), 1u);
    EXPECT_EQ(dialogs.Calls()[0].text, L"Atleast one Pane should be visible");
    EXPECT_EQ(c.Heard(), heard + 1);

    // The box of a pane the user may not hide does not react.
    EXPECT_FALSE(list->Row(3)->flags() & Qt::ItemIsUserCheckable);
    // setCheckState works from code even without the checkable flag, so the list itself has to
    // undo the change.
    list->Row(3)->setCheckState(0, Qt::Checked);
    EXPECT_EQ(list->Row(3)->checkState(0), Qt::Unchecked);
    EXPECT_EQ(c.bar->GetPaneVisible(3), FALSE);
}

TEST(StatusBarCustomizeDlg, ControlClickResetsOnlyAColourOfItsOwn)
{
    SCustomizing c;
    c.parent.show();
    CStatusBarCustomizeDlg dialog(c.bar, CPoint(700, 500));
    dialog.show();
    CCustomStatusBarListCtrl* list = dialog.GetListCtrl();
    QTreeWidgetItem* online = list->Row(kDspPane, 1);
    const size_t heard = c.Heard();

    // Through the mouse, as the user does it.
    const QPoint cell = list->visualItemRect(online).topLeft() + QPoint(150 + 73 + 20, 4);
    // The first two columns are 150 and 73 wide, so an x 20 beyond them falls in Back Color. The
    // event goes to the viewport, where a tree widget receives its mouse input.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(cell), QPointF(list->viewport()->mapToGlobal(cell)), Qt::LeftButton,
                      Qt::LeftButton, Qt::ControlModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(cell), QPointF(list->viewport()->mapToGlobal(cell)), Qt::LeftButton,
                        Qt::NoButton, Qt::ControlModifier);
    QApplication::sendEvent(list->viewport(), &press);
    QApplication::sendEvent(list->viewport(), &release);
    EXPECT_EQ(c.bar->GetPaneModeBackColor(kDspPane, 1), kSystemColor);
    EXPECT_EQ(c.Heard(), heard + 1);
    // The system colour is not this mode's default, so clearing the colour gives the reset button
    // work.
    EXPECT_TRUE(dialog.GetResetAllColorsButton()->isEnabled());

    // Already "Default": nothing happens.
    list->OnClick(online, CCustomStatusBarListCtrl::kColumnBack, true, CPoint(0, 0));
    EXPECT_EQ(c.Heard(), heard + 1);
    // A pane row with modes has no colours to click.
    list->OnClick(list->Row(kDspPane), CCustomStatusBarListCtrl::kColumnBack, true, CPoint(0, 0));
    EXPECT_EQ(c.bar->GetPaneModeBackColor(kDspPane, 0), 0x0000FFu);
}

TEST(StatusBarCustomizeDlg, ButtonsAreEnabledExactlyWhenTheyHaveWork)
{
    RecordingDialogs dialogs;
    SCustomizing c;
    CStatusBarCustomizeDlg dialog(c.bar, CPoint(700, 500));
    QPushButton* showAll = dialog.GetShowAllButton();
    QPushButton* reset = dialog.GetResetAllColorsButton();
    EXPECT_FALSE(showAll->isEnabled());
    EXPECT_FALSE(reset->isEnabled());

    dialog.GetListCtrl()->Row(6)->setCheckState(0, Qt::Unchecked);
    EXPECT_TRUE(showAll->isEnabled());
    // A hidden pane that the user may not toggle is no work for the button. The bar is changed
    // here without the dialog, hence the call to UpdateButtons.
    c.bar->SetSelectable(6, FALSE);
    dialog.UpdateButtons();
    EXPECT_FALSE(showAll->isEnabled());
    c.bar->SetSelectable(6, TRUE);
    dialog.UpdateButtons();
    // click() does nothing on a disabled button, so the pane has to be selectable and the buttons
    // refreshed first.
    showAll->click();
    EXPECT_EQ(c.bar->GetPaneVisible(6), TRUE);
    EXPECT_EQ(dialog.GetListCtrl()->Row(6)->checkState(0), Qt::Checked);
    EXPECT_FALSE(showAll->isEnabled());

    // The answer is set before the click, because the colour is asked for inside OnClick.
    dialogs.AnswerColor(0x334455);
    dialog.GetListCtrl()->OnClick(dialog.GetListCtrl()->Row(kDspPane, 0), CCustomStatusBarListCtrl::kColumnText, false, CPoint(0, 0));
    EXPECT_EQ(c.bar->GetPaneModeTextColor(kDspPane, 0), 0x334455u);
    EXPECT_TRUE(reset->isEnabled());
    c.bar->SetPaneBackColor(7, 0x010101);
    const size_t heard = c.Heard();
    reset->click();
    EXPECT_TRUE(c.bar->IsAllPaneColorDefault());
    EXPECT_FALSE(reset->isEnabled());
    // Two colours are reset, a mode's and a pane's, but the parent is told once.
    EXPECT_EQ(c.Heard(), heard + 1);
}

TEST(StatusBarCustomizeDlg, AltClickOnTheBarRunsTheDialog)
{
    RecordingDialogs dialogs;
    SCustomizing c;
    // Runs in place of the modal loop, so it has to be set before the press. A failed ASSERT_NE
    // leaves only this lambda, not the test.
    dialogs.OnDialog([](QDialog& dialog) {
        auto* customize = dynamic_cast<CStatusBarCustomizeDlg*>(&dialog);
        ASSERT_NE(customize, nullptr);
        customize->GetListCtrl()->Row(2)->setCheckState(0, Qt::Unchecked);
        customize->GetOKButton()->click();
    });
    RECT r{};
    c.bar->GetItemRect(4, r);
    const QPoint point((r.left + r.right) / 2, 10);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(point), QPointF(c.bar->mapToGlobal(point)), Qt::LeftButton, Qt::LeftButton,
                      Qt::AltModifier);
    QApplication::sendEvent(c.bar, &press);
    ASSERT_EQ(dialogs.Calls().size(), 1u);
    EXPECT_EQ(dialogs.Calls()[0].kind, RecordingDialogs::EKind::DoModal);
    EXPECT_EQ(c.bar->GetPaneVisible(2), FALSE);

    // Without a bar the dialog gives IDCANCEL and is not run, so the count of calls stays at 1.
    CStatusBarCustomizeDlg noBar(nullptr, CPoint(0, 0));
    EXPECT_EQ(noBar.DoModal(), IDCANCEL);
    EXPECT_EQ(dialogs.Calls().size(), 1u);
}
