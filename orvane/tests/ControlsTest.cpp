/*
 * Drives custom list, combo, tab, splitter and button controls and checks what they show and what
 * they tell their parent. The sending helpers deliver each event before they return, so the next
 * line can check its effect. Where messages matter, the control sits in a recording parent, and
 * its lists are compared by code, id and order. That parent can also answer a notification, which
 * the tab test uses to refuse a change. Layout changes need the posted events to be delivered
 * before sizes are read.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPalette>
#include <QSplitterHandle>
#include <QTabWidget>
#include <QTest>

#include "orvane/controls/ControlCodes.h"
#include "orvane/controls/CustomComboBox.h"
#include "orvane/controls/KyvListBox.h"
#include "orvane/controls/SmallControls.h"
#include "orvane/controls/SplitterWndEx.h"
#include "orvane/controls/TabCtrlEx.h"
#include "orvane/foundation/SysColors.h"
#include "orvane/tests/support/RecordingNotifyParent.h"

namespace {

// Sends a move with no button held. The point is in the receiver's own coordinates, so for a list
// the receiver has to be its viewport. The real pointer stays where it is.
void SendMove(QWidget* to, QPoint local)
{
    QMouseEvent move(QEvent::MouseMove, QPointF(local), QPointF(to->mapToGlobal(local)), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(to, &move);
}

// Sends a left press with no release after it, so a control passes only if it acts on the press
// itself.
void SendPress(QWidget* to, QPoint local)
{
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(local), QPointF(to->mapToGlobal(local)), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(to, &press);
}

// Delivers the key straight to the widget, whether or not it has the focus. The event carries no
// text, so it suits command keys such as Return and the arrows, not typing.
void SendKey(QWidget* to, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(to, &press);
}

// Keeps only the codes, in the order of arrival, so that one comparison also catches an extra,
// missing or misplaced command.
std::vector<UINT> CommandCodes(const RecordingNotifyParent& parent)
{
    std::vector<UINT> codes;
    for (const auto& c : parent.commands)
        codes.push_back(c.code);
    return codes;
}

}  // namespace

TEST(KyvListBox, ShowsTheWholeTextOfATruncatedItemAtTheItem)
{
    CKyvListBox list;
    list.resize(90, 120);
    list.addItem("short");
    list.addItem("an item whose text is far wider than the list");
    list.show();
    QLabel* tip = nullptr;
    const QRect fitting = list.visualItemRect(list.item(0));
    const QRect truncated = list.visualItemRect(list.item(1));

    SendMove(list.viewport(), fitting.center());
    // The tip window may not exist yet or may exist hidden; both count as no tip.
    EXPECT_TRUE(list.GetTip().GetTipWindow() == nullptr || !list.GetTip().GetTipWindow()->isVisible());

    SendMove(list.viewport(), truncated.center());
    tip = list.GetTip().GetTipWindow();
    ASSERT_NE(tip, nullptr);
    EXPECT_TRUE(tip->isVisible());
    EXPECT_EQ(tip->text(), QString("an item whose text is far wider than the list"));
    // Item rectangles are in viewport coordinates, so the viewport, not the list, maps them to the
    // screen. The tip lies exactly over the item's corner.
    EXPECT_EQ(tip->pos(), list.viewport()->mapToGlobal(truncated.topLeft()));
    EXPECT_EQ(list.GetTip().GetTimer().interval(), 80);
    EXPECT_TRUE(list.GetTip().GetTimer().isActive());

    // Back on a fitting item the tip goes at once; after leaving, the timer takes it away.
    SendMove(list.viewport(), fitting.center());
    EXPECT_FALSE(tip->isVisible());
    SendMove(list.viewport(), truncated.center());
    ASSERT_TRUE(tip->isVisible());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&list, &leave);
    // Leaving does not hide the tip directly, so the test runs the event loop until the timer
    // does. Two seconds is ample for an interval of 80 ms.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !tip->isVisible(); }, 2000));
    EXPECT_FALSE(list.GetTip().GetTimer().isActive());
}

TEST(KyvCombo, PreviewsHoveredItemsAndRestoresACancelledList)
{
    RecordingNotifyParent parent;
    auto* combo = new CKyvCombo(&parent);
    // The parent hears this property as the command's id, which the last check of the test
    // compares.
    combo->setProperty("controlId", 55);
    combo->addItems({"A", "B", "C"});
    combo->setCurrentIndex(0);
    parent.show();

    // Without preview, hovering changes nothing.
    combo->showPopup();
    // Emitting the view's signal stands in for the pointer entering the item.
    emit combo->view()->entered(combo->model()->index(1, 0));
    EXPECT_EQ(combo->currentIndex(), 0);
    combo->hidePopup();
    EXPECT_EQ(CommandCodes(parent), (std::vector<UINT>{NControlCodes::CBN_DROPDOWN}));

    parent.commands.clear();
    combo->EnablePreview(TRUE);
    combo->showPopup();
    // Opening the list stores the selection, here 0, which a close without a choice brings back.
    EXPECT_EQ(combo->GetSavedSelection(), 0);
    emit combo->view()->entered(combo->model()->index(1, 0));
    EXPECT_EQ(combo->currentIndex(), 1);
    emit combo->view()->entered(combo->model()->index(2, 0));
    emit combo->view()->entered(combo->model()->index(2, 0));   // the same item again: nothing new
    EXPECT_EQ(combo->currentIndex(), 2);
    combo->hidePopup();   // closed without a choice
    EXPECT_EQ(combo->currentIndex(), 0);
    // One drop-down, then a change to item 1, a change to item 2 with none for the repeated hover,
    // and a last change for the return to item 0.
    const std::vector<UINT> expected = {NControlCodes::CBN_DROPDOWN, NControlCodes::CBN_SELCHANGE, NControlCodes::CBN_SELCHANGE,
                                        NControlCodes::CBN_SELCHANGE};
    EXPECT_EQ(CommandCodes(parent), expected);
    EXPECT_EQ(parent.commands.back().id, 55u);
}

TEST(KyvCombo, ShowsItsTruncatedTextInATipBesideItself)
{
    // Wider than the screen, so that even the open list cuts it.
    const QString longText = QString("a text far too long for so narrow a combo box ").repeated(20);
    CKyvCombo combo;
    // Qt selects the first item added to an empty combo, so the long text is current from the
    // start.
    combo.addItems({longText, "ok"});
    combo.resize(80, 24);
    combo.show();
    SendMove(&combo, QPoint(10, 10));
    QLabel* tip = combo.GetTip().GetTipWindow();
    ASSERT_NE(tip, nullptr);
    EXPECT_TRUE(tip->isVisible());
    EXPECT_EQ(tip->pos(), combo.mapToGlobal(QPoint(1, 3)));
    EXPECT_EQ(tip->text(), longText);
    combo.setCurrentIndex(1);
    SendMove(&combo, QPoint(10, 10));
    EXPECT_FALSE(tip->isVisible());

    // The open list shows the whole text of its truncated items too.
    combo.showPopup();
    QAbstractItemView* list = combo.view();
    const QRect item = list->visualRect(combo.model()->index(0, 0));
    SendMove(list->viewport(), item.center());
    // The open list has its own tip, apart from the combo's, and closing the list must hide it at
    // once.
    QLabel* listTip = combo.GetListTip().GetTipWindow();
    ASSERT_NE(listTip, nullptr);
    EXPECT_TRUE(listTip->isVisible());
    EXPECT_EQ(listTip->pos(), list->viewport()->mapToGlobal(item.topLeft()));
    combo.hidePopup();
    EXPECT_FALSE(listTip->isVisible());
}

TEST(CustomComboBox, EnterAddsANewTextOnce)
{
    RecordingNotifyParent parent;
    auto* combo = new CCustomComboBox(&parent);
    combo->setProperty("controlId", 77);
    // Replaces the whole text and presses Return in the edit, where the combo listens for the key.
    const auto enter = [&](const char* text) {
        combo->GetEdit()->setText(text);
        SendKey(combo->GetEdit(), Qt::Key_Return);
    };
    enter("Alpha");
    ASSERT_EQ(combo->count(), 1);
    EXPECT_EQ(combo->itemText(0), QString("Alpha"));
    ASSERT_EQ(parent.notifications.size(), 1u);
    EXPECT_EQ(parent.notifications[0].header.code, NControlCodes::NM_RETURN);
    EXPECT_EQ(parent.notifications[0].header.idFrom, 77u);
    EXPECT_EQ(parent.notifications[0].header.hwndFrom, combo);

    enter("Alpha");
    EXPECT_EQ(combo->count(), 1);
    enter("Al");   // an item starts with it: chosen, not added
    EXPECT_EQ(combo->count(), 1);
    EXPECT_EQ(combo->currentIndex(), 0);
    enter("Beta");
    EXPECT_EQ(combo->count(), 2);
    EXPECT_EQ(combo->currentIndex(), 1);
    enter("");
    EXPECT_EQ(combo->count(), 2);
    // Return was pressed five times and the parent heard each one, although only "Alpha" and
    // "Beta" were added. The notification does not depend on a new item.
    EXPECT_EQ(parent.notifications.size(), 5u);
}

TEST(ToolBarComboBox, UsesATenPixelSansFont)
{
    CToolBarComboBox combo;
    EXPECT_EQ(combo.font().family(), QString("Liberation Sans"));
    EXPECT_EQ(combo.font().pixelSize(), 10);
    EXPECT_EQ(combo.font().weight(), QFont::Normal);
    // The face name stays the Windows one that was asked for, while the Qt font behind it uses a
    // substitute family.
    EXPECT_EQ(combo.GetFaceName(), L"MS Sans Serif");
    // As in Win32, a negative height is the character height: -12 gives a 12 pixel font. Weight
    // 700 is bold.
    EXPECT_EQ(combo.CreateFontW(-12, 700, L"Arial"), TRUE);
    EXPECT_EQ(combo.font().pixelSize(), 12);
    EXPECT_EQ(combo.font().weight(), QFont::Bold);
}

namespace {

// Five tabs, 1 and 3 disabled, under a parent that hears the changes.
struct STabs {
    // Needs at least four tabs for tab 3 to exist. With exactly four, the last tab is a disabled
    // one.
    explicit STabs(int count = 5)
    {
        tabs = new CTabCtrlEx(&parent);
        for (int i = 0; i < count; ++i)
            tabs->addTab(QString("Tab %1").arg(i));
        tabs->DisableTab(1);
        tabs->DisableTab(3);
        tabs->setCurrentIndex(0);
        parent.resize(600, 60);
        tabs->resize(600, 40);
        parent.show();
    }
    RecordingNotifyParent parent;
    CTabCtrlEx* tabs = nullptr;
};

}  // namespace

TEST(TabCtrlEx, KeysAndClicksSkipDisabledTabs)
{
    STabs t;
    // Tab 1 is disabled, so Right goes from 0 to 2; Ctrl+Tab then passes over 3 to reach 4.
    SendKey(t.tabs, Qt::Key_Right);
    EXPECT_EQ(t.tabs->currentIndex(), 2);
    SendKey(t.tabs, Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(t.tabs->currentIndex(), 4);
    SendKey(t.tabs, Qt::Key_Right);   // no wrapping
    EXPECT_EQ(t.tabs->currentIndex(), 4);
    SendKey(t.tabs, Qt::Key_Left);
    EXPECT_EQ(t.tabs->currentIndex(), 2);

    SendPress(t.tabs, t.tabs->tabRect(1).center());
    EXPECT_EQ(t.tabs->currentIndex(), 2);
    // Earlier steps have already notified the parent, so only what comes after this count belongs
    // to the press. The control asks first, then reports the change.
    const size_t heard = t.parent.notifications.size();
    SendPress(t.tabs, t.tabs->tabRect(0).center());
    EXPECT_EQ(t.tabs->currentIndex(), 0);
    ASSERT_EQ(t.parent.notifications.size(), heard + 2);
    EXPECT_EQ(t.parent.notifications[heard].header.code, NControlCodes::TCN_SELCHANGING);
    EXPECT_EQ(t.parent.notifications[heard + 1].header.code, NControlCodes::TCN_SELCHANGE);

    // The parent keeps the tab with a negative answer.
    t.parent.answer = -1;
    EXPECT_EQ(t.tabs->SetActiveTab(2), FALSE);
    EXPECT_EQ(t.tabs->currentIndex(), 0);
    // Without this the parent would go on refusing, and the selections below would fail.
    t.parent.answer = 0;

    // A disabled tab is refused with -1. The 0 for tab 4 is no failure: it is the index of the tab
    // that was current before.
    EXPECT_EQ(t.tabs->SetCurSel(3), -1);
    EXPECT_EQ(t.tabs->SetCurSel(4), 0);
    // With TRUE the search goes round the ends, from 4 to 0 and from 0 to 4; with FALSE it gives
    // -1 when no enabled tab is left in that direction.
    EXPECT_EQ(t.tabs->NextEnabledTab(4, TRUE), 0);
    EXPECT_EQ(t.tabs->PrevEnabledTab(0, TRUE), 4);
    EXPECT_EQ(t.tabs->PrevEnabledTab(0, FALSE), -1);
    CTabCtrlEx::tagITEMINFO info{};
    // Tab 2 was never disabled and has no information to give, so the call fails; tab 1 has an
    // entry because it was disabled.
    EXPECT_FALSE(t.tabs->GetItemInfo(2, info));
    ASSERT_TRUE(t.tabs->GetItemInfo(1, info));
    EXPECT_EQ(info.bEnabled, FALSE);
    EXPECT_EQ(info.crBackground, GetSysColor(COLOR_BTNFACE));

    CTabCtrlEx::STabNotify notify;
    notify.nTab = 3;
    // The answer 1 holds back the notification for disabled tab 3. Enabled tab 2 gets 0, and so
    // does tab 3 once the code is a different one.
    EXPECT_EQ(t.tabs->OnReflectedNotify(notify), 1);
    notify.nTab = 2;
    EXPECT_EQ(t.tabs->OnReflectedNotify(notify), 0);
    notify.nTab = 3;
    notify.hdr.code = 5;
    EXPECT_EQ(t.tabs->OnReflectedNotify(notify), 0);
}

TEST(TabCtrlEx, StaysOnTheLastEnabledTabAndGuardsHomeAndEnd)
{
    STabs t(4);
    t.tabs->SetCurSel(2);
    SendKey(t.tabs, Qt::Key_Right);
    EXPECT_EQ(t.tabs->currentIndex(), 2);
    SendKey(t.tabs, Qt::Key_End);   // the last tab is disabled
    EXPECT_EQ(t.tabs->currentIndex(), 2);
    SendKey(t.tabs, Qt::Key_Home);
    EXPECT_EQ(t.tabs->currentIndex(), 0);

    t.tabs->DisableTab(0);
    // Attaching must not leave a disabled tab current: 0 and 1 are both disabled, so the selection
    // moves on to 2.
    EXPECT_EQ(t.tabs->SubclassDlgItem(0, &t.parent), TRUE);
    EXPECT_EQ(t.tabs->currentIndex(), 2);
}

TEST(TabCtrlEx, DisabledTabsPaintEmbossed)
{
    // The palette belongs to the whole application, so it is kept here and put back at the end;
    // otherwise later tests would paint with the test colour.
    const QPalette saved = QApplication::palette();
    QPalette palette = saved;
    // A colour that nothing else here should use, so that each pixel of it can be counted as
    // disabled text.
    palette.setColor(QPalette::Disabled, QPalette::Text, QColor(200, 0, 200));
    QApplication::setPalette(palette);
    {
        STabs t;
        // Large bold strokes have fully covered pixels that keep the exact colour. Thin smoothed
        // text might give only blends, which the count would miss.
        QFont big("Liberation Sans");
        big.setPixelSize(18);
        big.setBold(true);
        t.tabs->setFont(big);
        const QImage image = t.tabs->grab().toImage();
        // Counts the exact matches inside one tab, cut to the image so that no pixel outside it is
        // read.
        const auto count = [&](int tab) {
            int n = 0;
            const QRect r = t.tabs->tabRect(tab).intersected(image.rect());
            for (int y = r.top(); y <= r.bottom(); ++y)
                for (int x = r.left(); x <= r.right(); ++x)
                    n += image.pixelColor(x, y) == QColor(200, 0, 200) ? 1 : 0;
            return n;
        };
        EXPECT_GT(count(1), 0);
        EXPECT_GT(count(3), 0);
        EXPECT_EQ(count(0), 0);
        EXPECT_EQ(count(2), 0);
    }
    QApplication::setPalette(saved);
}

TEST(SplitterWndEx, HidesAColumnAndBringsItBackWhereItWas)
{
    CSplitterWndEx splitter;
    ASSERT_EQ(splitter.CreateStatic(1, 2), TRUE);
    auto* left = new QWidget;
    auto* right = new QWidget;
    splitter.SetPane(0, 0, left);
    splitter.SetPane(0, 1, right);
    splitter.resize(400, 200);
    splitter.show();
    // The outer splitter holds the rows, and each row is a splitter holding its columns, so column
    // widths are set on the row.
    auto* row = qobject_cast<QSplitter*>(splitter.widget(0));
    ASSERT_NE(row, nullptr);
    row->setSizes({120, 280});
    QCoreApplication::sendPostedEvents();
    // The bar takes some of the 400 pixels, so 120 and 280 cannot both hold. The widths actually
    // laid out are kept for the later comparison.
    const std::vector<int> before = splitter.GetColumnWidths();
    const int leftX = left->mapTo(&splitter, QPoint(0, 0)).x();
    EXPECT_EQ(left->property("controlId").toUInt(), 0xE900u);
    EXPECT_EQ(right->property("controlId").toUInt(), 0xE901u);

    // Makes the column that is about to go the active one, so that hiding it has to pass the
    // active pane on to the right one.
    splitter.SetActivePane(0, 0);
    splitter.HideColumn(0);
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(splitter.GetColumnCount(), 1);
    EXPECT_EQ(splitter.GetHiddenColumn(), 0);
    EXPECT_FALSE(left->isVisible());
    // Indices count visible columns only: the right pane is now column 0, takes that column's id
    // and, with no bar left, has the full 400 pixels.
    EXPECT_EQ(splitter.GetPane(0, 0), right);
    EXPECT_EQ(splitter.GetColumnWidths(), std::vector<int>{400});
    EXPECT_EQ(right->property("controlId").toUInt(), 0xE900u);
    EXPECT_EQ(left->property("controlId").toUInt(), 0xE901u);   // after the visible range
    EXPECT_EQ(splitter.GetActivePane(), right);

    splitter.ShowColumn();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(splitter.GetColumnCount(), 2);
    EXPECT_TRUE(left->isVisible());
    EXPECT_EQ(splitter.GetColumnWidths(), before);
    EXPECT_EQ(left->mapTo(&splitter, QPoint(0, 0)).x(), leftX);
    EXPECT_EQ(left->property("controlId").toUInt(), 0xE900u);
}

TEST(SplitterWndEx, HidesARowAndKeepsItsBarsStillUnlessTracking)
{
    CSplitterWndEx splitter;
    splitter.CreateStatic(2, 2);
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 2; ++c)
            splitter.SetPane(r, c, new QWidget);
    // A pane's id is 0xE900 + 16 x row + column, so pane (1, 1) has 0xE911.
    EXPECT_EQ(splitter.GetPane(1, 1)->property("controlId").toUInt(), 0xE900u + 16 + 1);
    // Qt's handle 0 is never shown; handle 1 is the bar between the first two panes.
    EXPECT_FALSE(splitter.handle(1)->isEnabled());
    splitter.SetTracking(TRUE);
    EXPECT_TRUE(splitter.handle(1)->isEnabled());
    EXPECT_TRUE(qobject_cast<QSplitter*>(splitter.widget(1))->handle(1)->isEnabled());

    // The pointer is kept because the pane's row changes: hiding row 0 makes it row 0 and lowers
    // its id by 16, and showing the row again undoes both.
    QWidget* lower = splitter.GetPane(1, 0);
    splitter.HideRow(0);
    EXPECT_EQ(splitter.GetRowCount(), 1);
    EXPECT_EQ(splitter.GetPane(0, 0), lower);
    EXPECT_EQ(lower->property("controlId").toUInt(), 0xE900u);
    splitter.ShowRow();
    EXPECT_EQ(splitter.GetPane(1, 0), lower);
    EXPECT_EQ(lower->property("controlId").toUInt(), 0xE900u + 16);
}

TEST(SmallControls, DropDownButtonKeepsItsImageForNoIdAndPageCaptionsNameTheirTabs)
{
    CDropDownButton button;
    // The answer is the image id held before the call. Passing 0 therefore reads the present id
    // and leaves it in place.
    EXPECT_EQ(button.SetImage(981001), 0u);
    EXPECT_EQ(button.SetImage(0), 981001u);
    EXPECT_EQ(button.GetImage(), 981001u);
    button.SetPressed(TRUE);
    button.resize(60, 24);
    EXPECT_FALSE(button.grab().isNull());

    QTabWidget sheet;
    auto* page = new CPropertyPageExt(L"Old", nullptr);
    sheet.addTab(page, "Old");
    // The new caption must reach the tab of the sheet that holds the page as well as the page's
    // own text.
    page->SetCaption(L"Scan");
    EXPECT_EQ(sheet.tabText(0), QString("Scan"));
    EXPECT_EQ(page->GetCaption(), L"Scan");
}
