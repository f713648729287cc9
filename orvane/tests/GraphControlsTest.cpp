/*
 * Drives the tool bar, combo box, tool tip and edit controls with made-up input and checks their
 * state, images and notifications. The Send helpers pass events straight to a widget, so its
 * handlers have run when they return; posted messages arrive only when Delivered flushes the event
 * queue. The combo box tip, its timer and the last tipped entry are reached through static
 * functions and are shared by all combo boxes, so a tip left by one test can be met by the next.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMouseEvent>
#include <QTest>
#include <QWheelEvent>

#include "orvane/controls/ColorPopup.h"
#include "orvane/controls/EditExEnter.h"
#include "orvane/controls/HiColorToolBar.h"
#include "orvane/controls/MsgControls.h"
#include "orvane/controls/ToolTipComboBox.h"
#include "orvane/controls/ToolTipCtrlEx.h"
#include "orvane/foundation/SysColors.h"
#include "orvane/tests/support/RecordingNotifyParent.h"

namespace {

// A move with no button held. The global position is derived from the local one, so a handler may
// use either.
void SendMove(QWidget* to, QPoint local)
{
    QMouseEvent move(QEvent::MouseMove, QPointF(local), QPointF(to->mapToGlobal(local)), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(to, &move);
}

void SendMouse(QWidget* to, QEvent::Type type, QPoint local)
{
    // On a release, Qt reports the released button as the cause but no longer among the buttons
    // held down, hence the two different button arguments.
    QMouseEvent event(type, QPointF(local), QPointF(to->mapToGlobal(local)), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(to, &event);
}

void SendWheel(QWidget* to, int delta)
{
    // The turn is given as an angle along y: 120 is one notch of an ordinary wheel, and a negative
    // value turns it towards the user.
    QWheelEvent wheel(QPointF(5, 5), QPointF(to->mapToGlobal(QPoint(5, 5))), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(to, &wheel);
}

void SendFocusOut(QWidget* to)
{
    // Sends the event without moving the real focus, so the tests don't depend on which window the
    // desktop has activated.
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(to, &out);
}

QImage Filled(int width, int height, QImage::Format format, QRgb colour)
{
    // The fill takes a raw pixel value: a colour for the 32-bit formats but an index into the
    // colour table for Format_Indexed8.
    QImage image(width, height, format);
    image.fill(colour);
    return image;
}

std::vector<RecordingNotifyParent::SMessage> Delivered(RecordingNotifyParent& owner)
{
    // Returns a copy of everything received so far. The owner's list keeps growing unless a test
    // clears it.
    QCoreApplication::sendPostedEvents();
    return owner.messages;
}

}  // namespace

// ---- tool bar ----

TEST(HiColorToolBar, ReplacesTheBackgroundAndGreysOnlyFullColourImages)
{
    const QRgb face = QColorFromColorRef(GetSysColor(COLOR_BTNFACE)).rgb();
    QImage image(2, 1, QImage::Format_RGB32);
    image.setPixel(0, 0, qRgb(200, 100, 50));
    image.setPixel(1, 0, qRgb(192, 192, 192));

    const QImage grey = CHiColorToolBar::ProcessImage(image, GetSysColor(COLOR_BTNFACE), true);
    // The grey level is (30 * 200 + 59 * 100 + 11 * 50) / 100 = 124 in whole numbers.
    EXPECT_EQ(grey.pixel(0, 0), qRgb(124, 124, 124));
    // The pixel 192, 192, 192 counts as background and takes the face colour. Greying alone would
    // have left it at 192.
    EXPECT_EQ(grey.pixel(1, 0), face);
    const QImage plain = CHiColorToolBar::ProcessImage(image.convertToFormat(QImage::Format_RGB888), GetSysColor(COLOR_BTNFACE), false);
    EXPECT_EQ(plain.pixel(0, 0), qRgb(200, 100, 50));
    EXPECT_EQ(plain.pixel(1, 0), face);

    // Images of other depths are used as they are.
    for (const QImage::Format format : {QImage::Format_Indexed8, QImage::Format_ARGB32, QImage::Format_RGB16}) {
        SCOPED_TRACE(static_cast<int>(format));
        const QImage other = image.convertToFormat(format);
        const QImage processed = CHiColorToolBar::ProcessImage(other, GetSysColor(COLOR_BTNFACE), true);
        EXPECT_EQ(processed, other);
        EXPECT_EQ(processed.format(), format);
    }
}

TEST(HiColorToolBar, CutsItsBitmapsAmongTheButtonsAndGreysTheMissingDisabledList)
{
    CHiColorToolBar bar;
    const UINT buttons[] = {101, CHiColorToolBar::ID_SEPARATOR, 102, 103};
    bar.SetButtons(buttons);
    // Three images of 16 by 16 side by side, told apart by their green part of 0, 100 and 200.
    QImage strip(48, 16, QImage::Format_RGB32);
    for (int i = 0; i < 3; ++i)
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                strip.setPixel(i * 16 + x, y, qRgb(200, 100 * i, 50));
    ASSERT_EQ(bar.AttachToolbarImages(strip, QImage(), QImage()), TRUE);

    // Three images for four entries: the separator takes none, so the last button, 103, has image
    // 2.
    ASSERT_EQ(bar.GetImageList(CHiColorToolBar::NORMAL).size(), 3U);
    ASSERT_EQ(bar.GetImageList(CHiColorToolBar::DISABLED).size(), 3U);
    // Only the disabled list is made from the normal one; a missing hot list stays empty.
    EXPECT_TRUE(bar.GetImageList(CHiColorToolBar::HOT).empty());
    EXPECT_EQ(bar.GetImageList(CHiColorToolBar::NORMAL)[1].size(), QSize(16, 16));
    EXPECT_EQ(bar.GetImageList(CHiColorToolBar::NORMAL)[2].toImage().pixel(3, 3), qRgb(200, 200, 50));
    const int level = (30 * 200 + 59 * 100 + 11 * 50) / 100;
    EXPECT_EQ(bar.GetImageList(CHiColorToolBar::DISABLED)[1].toImage().pixel(3, 3), qRgb(level, level, level));
    EXPECT_EQ(bar.iconSize(), QSize(16, 16));
    EXPECT_FALSE(bar.CommandAction(103)->icon().isNull());

    // A replacement image must be full colour and for a button there is.
    EXPECT_EQ(bar.SetToolbarIcon(102, Filled(16, 16, QImage::Format_RGB32, qRgb(1, 2, 3))), TRUE);
    // Button 102 is the third entry of the bar but has image 1, as the separator isn't counted
    // among the images.
    EXPECT_EQ(bar.GetImageList(CHiColorToolBar::NORMAL)[1].toImage().pixel(0, 0), qRgb(1, 2, 3));
    EXPECT_EQ(bar.SetToolbarIcon(102, Filled(16, 16, QImage::Format_Indexed8, 0)), FALSE);
    EXPECT_EQ(bar.SetToolbarIcon(999, Filled(16, 16, QImage::Format_RGB32, 0)), FALSE);

    // A given disabled bitmap is used as it is, not greyed.
    bar.AttachToolbarImages(strip, Filled(48, 16, QImage::Format_RGB32, qRgb(9, 8, 7)), QImage());
    // Greying would have turned 9, 8, 7 into 8, 8, 8, since 819 / 100 is 8 in whole numbers.
    EXPECT_EQ(bar.GetImageList(CHiColorToolBar::DISABLED)[0].toImage().pixel(0, 0), qRgb(9, 8, 7));
}

TEST(HiColorToolBar, EmbeddedControlsSitInTheirButtonsSlots)
{
    // The resource has to be registered before a bar can load it; 4712 never is, so loading it
    // fails.
    CHiColorToolBar::RegisterToolBarResource(4711, {201, 202, CHiColorToolBar::ID_SEPARATOR, 203});
    CHiColorToolBar bar;
    ASSERT_EQ(bar.LoadToolBar(4711), TRUE);
    EXPECT_EQ(bar.LoadToolBar(4712), FALSE);
    // Unlike the image lists, the button count and the index include the separator, so 203 is at
    // 3.
    EXPECT_EQ(bar.GetButtonCount(), 4);
    EXPECT_EQ(bar.CommandToIndex(203), 3);

    // Turns the entry at index 1, so far command 202, into a slot 42 pixels wide with a new ID.
    // The control is put there under the same ID.
    bar.SetButtonInfo(1, 0xE831, CHiColorToolBar::TBBS_SEPARATOR, 42);
    auto* edit = new CEditExEnter;
    edit->setMinimumWidth(100);   // wider than its slot: it is shrunk
    bar.SetCtrlInfo(0xE831, edit);
    bar.resize(300, 40);
    bar.show();
    // The layout is done by events after the bar is shown, so the geometry can't be checked before
    // they are processed.
    QCoreApplication::processEvents();

    EXPECT_EQ(bar.GetCtrl(0xE831), edit);
    // The control takes over an entry that was there, so the count stays at 4.
    EXPECT_EQ(bar.GetButtonCount(), 4);
    EXPECT_EQ(bar.CommandToIndex(0xE831), 1);
    QWidget* slot = bar.widgetForAction(bar.CommandAction(0xE831));
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(edit->parentWidget(), slot);
    EXPECT_EQ(slot->width(), 42);
    EXPECT_LE(edit->width(), 42);
    // The edit is a child of the slot, so both centres are in the slot's coordinates and can be
    // compared directly.
    EXPECT_EQ(edit->geometry().center().x(), slot->rect().center().x());

    bar.HideButton(0xE831, TRUE);
    QCoreApplication::processEvents();
    // Asks for visibility relative to the bar, so the answer doesn't depend on whether the bar
    // itself is on screen.
    EXPECT_FALSE(edit->isVisibleTo(&bar));
    bar.HideButton(0xE831, FALSE);
    bar.HideButton(201, TRUE);
    EXPECT_FALSE(bar.CommandAction(201)->isVisible());
}

TEST(HiColorToolBar, DocksBesideTheOtherBarOnItsSide)
{
    QMainWindow main;
    main.resize(600, 400);
    auto* first = new QToolBar(&main);
    first->addAction("one");
    main.addToolBar(Qt::TopToolBarArea, first);
    auto* bar = new CHiColorToolBar(TRUE, &main);
    bar->addAction("two");
    // Starts on the other side of the window, so the area checked below proves that the bar was
    // moved.
    main.addToolBar(Qt::BottomToolBarArea, bar);
    main.show();

    // The bar given as the argument keeps the left place: this one ends up in the same row, to its
    // right.
    bar->DockAtLeftOf(first);
    QCoreApplication::processEvents();
    EXPECT_EQ(main.toolBarArea(bar), Qt::TopToolBarArea);
    EXPECT_EQ(bar->y(), first->y());
    EXPECT_GT(bar->x(), first->x());
    EXPECT_EQ(bar->GetDisableClose(), TRUE);
}

// ---- tool-tip combo box ----

TEST(ToolTipComboBox, TipsOnlyTextThatDoesNotFit)
{
    const QString longText = QString("a far longer text than this narrow combo box has room for ").repeated(3);
    CToolTipComboBox combo;
    combo.addItems({"ok", longText});
    combo.resize(90, 24);
    combo.show();

    SendMove(&combo, QPoint(10, 10));
    QLabel* tip = CToolTipComboBox::GetTipWindow();
    // No tip may have been made yet, or a hidden one may be there from another test, as all combo
    // boxes share it.
    EXPECT_TRUE(tip == nullptr || !tip->isVisible());

    combo.setCurrentIndex(1);
    SendMove(&combo, QPoint(10, 10));
    tip = CToolTipComboBox::GetTipWindow();
    ASSERT_NE(tip, nullptr);
    EXPECT_TRUE(tip->isVisible());
    EXPECT_EQ(tip->text(), longText);
    EXPECT_EQ(CToolTipComboBox::GetTipTimer().interval(), 9000);
    EXPECT_TRUE(CToolTipComboBox::GetTipTimer().isActive());
    EXPECT_LE(tip->x(), combo.mapToGlobal(QPoint(0, 0)).x() + 10);

    // A press hides it first; so do leaving and a tip that turns off.
    SendMouse(&combo, QEvent::MouseButtonPress, QPoint(10, 10));
    EXPECT_FALSE(tip->isVisible());
    // The press may have opened the list, so it is closed before the next move over the box.
    combo.hidePopup();
    SendMove(&combo, QPoint(10, 10));
    ASSERT_TRUE(tip->isVisible());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&combo, &leave);
    EXPECT_FALSE(tip->isVisible());
    combo.EnableToolTip(FALSE);
    SendMove(&combo, QPoint(10, 10));
    EXPECT_FALSE(tip->isVisible());
}

TEST(ToolTipComboBox, TipsTheTextOfItsEditAndOfTheOpenList)
{
    // Long enough to be too wide for the open list as well, not just for the narrow box.
    const QString longText = QString("an entry far wider than the combo box that shows it ").repeated(40);
    CToolTipComboBox combo;
    combo.setEditable(true);
    combo.addItems({longText, "ok"});
    combo.resize(90, 24);
    combo.show();
    ASSERT_NE(combo.lineEdit(), nullptr);
    // In an editable combo box the edit covers the text and gets the mouse moves, so the event
    // goes there.
    SendMove(combo.lineEdit(), QPoint(5, 5));
    QLabel* tip = CToolTipComboBox::GetTipWindow();
    ASSERT_NE(tip, nullptr);
    EXPECT_TRUE(tip->isVisible());
    // The tip belongs to the edit and not to an entry of the list, which is what -1 stands for.
    EXPECT_EQ(CToolTipComboBox::GetLastTippedItem(), -1);

    combo.showPopup();
    QAbstractItemView* list = combo.view();
    // An item view gets its mouse events on the viewport, and visualRect is in the viewport's
    // coordinates. Moving onto "ok", which fits, also has to hide the tip shown for the edit.
    SendMove(list->viewport(), list->visualRect(combo.model()->index(1, 0)).center());
    EXPECT_FALSE(tip->isVisible());
    SendMove(list->viewport(), list->visualRect(combo.model()->index(0, 0)).center());
    EXPECT_TRUE(tip->isVisible());
    EXPECT_EQ(CToolTipComboBox::GetLastTippedItem(), 0);
    EXPECT_EQ(tip->text(), longText);
    combo.hidePopup();
    // The tip is shared, so it is hidden here before the next test can meet it.
    CToolTipComboBox::HideTip();
}

TEST(ToolTipComboBox, DisabledEntriesAreGreyAndNeverChosen)
{
    CToolTipComboBox combo;
    combo.addItems({"A", "B", "C", "D"});
    // Two neighbouring entries are disabled, so one turn of the wheel has to step over more than
    // one of them.
    combo.SetItemDisabled(1, TRUE);
    combo.SetItemDisabled(2, TRUE);
    combo.setCurrentIndex(0);
    combo.resize(120, 24);
    combo.show();

    EXPECT_EQ(combo.GetEntryColors(1, true).crText, GetSysColor(COLOR_GRAYTEXT));
    // Entry 1 doesn't get the highlight even when asked for with the same argument that gives it
    // to entry 3.
    EXPECT_NE(combo.GetEntryColors(1, true).crBack, GetSysColor(COLOR_HIGHLIGHT));
    EXPECT_EQ(combo.GetEntryColors(3, true).crBack, GetSysColor(COLOR_HIGHLIGHT));
    EXPECT_EQ(combo.GetEntryColors(3, true).crText, GetSysColor(COLOR_HIGHLIGHTTEXT));

    // The wheel steps over the disabled entries, both ways, and stops at the ends.
    SendWheel(&combo, -120);
    // One notch goes from 0 over 1 and 2 to 3. The next finds nothing further and stays, and a
    // notch back goes from 3 to 0.
    EXPECT_EQ(combo.currentIndex(), 3);
    SendWheel(&combo, -120);
    EXPECT_EQ(combo.currentIndex(), 3);
    SendWheel(&combo, 120);
    EXPECT_EQ(combo.currentIndex(), 0);

    // A click on a disabled entry of the open list chooses nothing.
    combo.showPopup();
    QAbstractItemView* list = combo.view();
    const QPoint disabled = list->visualRect(combo.model()->index(2, 0)).center();
    SendMouse(list->viewport(), QEvent::MouseButtonPress, disabled);
    SendMouse(list->viewport(), QEvent::MouseButtonRelease, disabled);
    EXPECT_EQ(combo.currentIndex(), 0);
    combo.hidePopup();

    combo.ClearDisabledItems();
    EXPECT_EQ(combo.IsItemDisabled(1), FALSE);
    SendWheel(&combo, -120);
    // With nothing disabled, the same turn from 0 now stops at 1.
    EXPECT_EQ(combo.currentIndex(), 1);
}

// ---- tool tips ----

TEST(ToolTipCtrlEx, RectangleToolsComeBeforeTheWindowsOwn)
{
    QWidget window;
    window.resize(200, 100);
    QWidget other;
    CToolTipCtrlEx tips;
    EXPECT_EQ(tips.AddWindowTool(&window, L"Interactive Zoom"), TRUE);
    EXPECT_EQ(tips.AddRectTool(&window, L"corner", RECT{0, 0, 20, 20}, 7), TRUE);
    EXPECT_EQ(tips.AddWindowTool(nullptr, L"none"), FALSE);

    // The point lies in both tools. The rectangle wins although it was added after the window's
    // own tool.
    EXPECT_EQ(tips.HitTest(&window, QPoint(5, 5)), std::optional<std::wstring>(L"corner"));
    // The right side of the rectangle is outside it: x = 20 is no longer in 0 to 20.
    EXPECT_EQ(tips.HitTest(&window, QPoint(20, 5)), std::optional<std::wstring>(L"Interactive Zoom"));
    EXPECT_EQ(tips.HitTest(&other, QPoint(5, 5)), std::nullopt);
    // The refused tool without a window is not counted.
    EXPECT_EQ(tips.GetToolCount(), 2);
}

// ---- edit with Enter ----

TEST(EditExEnter, TellsItsTargetOfEnterAndFocusLossAndDropsFileNameCharacters)
{
    RecordingNotifyParent parent;
    RecordingNotifyParent target;
    auto* edit = new CEditExEnter(&parent);
    // The notification's idFrom is taken from this property.
    edit->setProperty("controlId", 0xE831);

    QTest::keyClick(edit, Qt::Key_Return);
    SendFocusOut(edit);
    ASSERT_EQ(parent.notifications.size(), 2U);
    EXPECT_EQ(parent.notifications[0].header.code, CEditExEnter::NM_EDIT_ENTER);
    EXPECT_EQ(parent.notifications[1].header.code, CEditExEnter::NM_EDIT_KILLFOCUS);
    EXPECT_EQ(parent.notifications[0].header.idFrom, 0xE831U);
    EXPECT_EQ(parent.notifications[0].header.hwndFrom, static_cast<CWnd*>(edit));

    edit->SetNotifyWnd(&target);
    QTest::keyClick(edit, Qt::Key_Enter);
    // Setting a target replaces the parent as the receiver, so the parent still has only its first
    // two.
    EXPECT_EQ(parent.notifications.size(), 2U);
    ASSERT_EQ(target.notifications.size(), 1U);
    EXPECT_EQ(target.notifications[0].header.code, CEditExEnter::NM_EDIT_ENTER);

    QTest::keyClicks(edit, "a:b/c*d");
    // Shows that the characters are accepted as long as the restriction is off.
    EXPECT_EQ(edit->text(), QString("a:b/c*d"));
    edit->clear();
    edit->SetFileNameCharsOnly(TRUE);
    QTest::keyClicks(edit, "a:b/c*d?.txt");
    EXPECT_EQ(edit->text(), QString("abcd.txt"));
    edit->setCursorPosition(2);
    // Of the six characters only "x" is allowed. It goes in at position 2, so the cursor ends at 3
    // and not at 8.
    edit->insert("<|>\\\"x");   // as a paste does
    EXPECT_EQ(edit->text(), QString("abxcd.txt"));
    EXPECT_EQ(edit->cursorPosition(), 3);
}

// ---- notifying controls ----

TEST(MsgControls, EachPostsItsMessageWithColumnAndRowToItsOwner)
{
    // Held by a pointer so that it can be destroyed in the middle of the test. The controls belong
    // to the page and outlive it.
    auto owner = std::make_unique<RecordingNotifyParent>();
    QWidget page;
    auto* button = new CMsgButton(owner.get(), 0x8101, 1, 2, &page);
    auto* combo = new CMsgComboBox(owner.get(), 0x8102, 3, 4, &page);
    combo->addItems({"a", "b"});
    auto* edit = new CMsgEdit(owner.get(), 0x8103, 5, 6, &page);
    auto* colour = new CMsgColorButton(owner.get(), 0x8104, 7, 8, &page);
    CKyvMsgEdit number(owner.get(), 0x8105, 9, 10);
    number.Create(&page, 77);

    button->click();
    button->SetCheck(0, FALSE);   // no post unless asked
    button->SetCheck(1, TRUE);
    emit combo->activated(1);
    SendFocusOut(edit);
    SendPrivateMessage(colour, CPN_SELENDOK, 0x123456, 0);
    number.GetEditWindow()->setText("5");
    // setText clears the modified flag of a QLineEdit, so the flag is set by hand to make the text
    // look typed.
    number.GetEditWindow()->setModified(true);
    SendFocusOut(number.GetEditWindow());   // a change by leaving the field posts once

    const std::vector<RecordingNotifyParent::SMessage> messages = Delivered(*owner);
    // Six posts in the order of the steps above: the click, the checked SetCheck, the combo box,
    // the edit, the colour and the number. SetCheck with FALSE adds none.
    const std::vector<std::array<uintptr_t, 3>> expected = {
        {0x8101, 1, 2}, {0x8101, 1, 2}, {0x8102, 3, 4}, {0x8103, 5, 6}, {0x8104, 7, 8}, {0x8105, 9, 10}};
    ASSERT_EQ(messages.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(messages[i].message, expected[i][0]);
        EXPECT_EQ(messages[i].wParam, expected[i][1]);
        EXPECT_EQ(static_cast<uintptr_t>(messages[i].lParam), expected[i][2]);
    }
    EXPECT_EQ(button->GetCheck(), 1);
    EXPECT_EQ(colour->GetColor(), 0x123456U);
    EXPECT_FLOAT_EQ(number.GetValue(), 5.0F);

    // A step of the numeric edit changes the value and posts too.
    owner->messages.clear();
    // The list was cleared first, so the one message found is the one from this step.
    number.ChangeValue(1);
    EXPECT_EQ(Delivered(*owner).size(), 1U);

    // Once the owner is gone nothing is posted, and nothing breaks.
    owner.reset();
    button->click();
    emit combo->activated(0);
    SendFocusOut(edit);
    SendPrivateMessage(colour, CPN_SELENDOK, 0x10, 0);
    SendFocusOut(number.GetEditWindow());
    // Flushes the queue, so that a message posted after the owner's end would be handled here and
    // not in a later test.
    QCoreApplication::sendPostedEvents();
    SUCCEED();
}

TEST(MsgControls, ParentDetailsRedirectAButton)
{
    RecordingNotifyParent first;
    RecordingNotifyParent second;
    CMsgButton button(&first, 1, 0, 3);
    // Replaces the owner, the message and the first parameter. The row 3 from the constructor
    // stays and arrives as lParam.
    button.SetParentDetails(&second, 0x8200, 4);
    button.click();
    EXPECT_TRUE(Delivered(first).empty());
    const auto messages = Delivered(second);
    ASSERT_EQ(messages.size(), 1U);
    EXPECT_EQ(messages[0].message, 0x8200U);
    EXPECT_EQ(messages[0].wParam, 4U);
    EXPECT_EQ(messages[0].lParam, 3);
}
