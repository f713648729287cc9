#include "orvane/controls/CustomStatusBar.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include <QApplication>
#include <QFontMetrics>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QSizeGrip>

#include "orvane/controls/CustomSBPersist.h"
#include "orvane/controls/StatusBarPaneTables.h"
#include "orvane/foundation/SysColors.h"
#include "orvane/tests/support/RecordingDialogs.h"
#include "orvane/tests/support/RecordingNotifyParent.h"

namespace {

// A bar whose context menu is answered by the test instead of the user.
class CScriptedBar : public CCustomStatusBar {
public:
    using CCustomStatusBar::CCustomStatusBar;

    // Answers are used up in the order they were queued. With none left it returns 0, which the
    // bar reads as a menu closed without a choice, so a test that just inspects a menu needs to
    // queue nothing.
    UINT TrackPopupMenu(const CMenu& menu, UINT, const POINT&) override
    {
        // Stored by value, so a test can inspect items, flags and ids after OnContextMenu has
        // returned.
        menus.push_back(menu);
        if (answers.empty())
            return 0;
        const UINT answer = answers.front();
        answers.pop_front();
        return answer;
    }

    std::vector<CMenu> menus;
    std::deque<UINT> answers;
};

// Panes of the real-time frame's bar, as its frame sets them up: the indicators, then the
// stored arrangement applied when the bar asks for it.
struct SQuonBar {
    // The order matters: the bar learns its command ids from SetIndicators first, and the record
    // then fills in names, widths and modes for panes that exist by that time. The parent is wider
    // than the bar, so x = 1300 lies outside the bar.
    SQuonBar()
    {
        parent.resize(1300, 100);
        bar = new CScriptedBar(&parent);
        bar->resize(1200, 40);
        for (const CCustomStatusBar::SPaneItem& pane : g_csQuonFrameSBPaneItem)
            ids.push_back(pane.m_nID);
        bar->SetIndicators(ids);
        record.SetDefaultPanes(g_csQuonFrameSBPaneItem);
        record.SetToControl(*bar);
    }

    // The centre of a visible pane, in screen coordinates.
    CPoint Centre(int index) const
    {
        // The index counts visible panes: once pane 0 is hidden, index 0 gives the rectangle of
        // pane 1. While nothing is hidden, both numberings agree. A failed lookup is reported, but
        // the function still returns the centre of an empty rectangle.
        RECT r{};
        EXPECT_TRUE(bar->GetItemRect(index, r));
        const QPoint global = bar->mapToGlobal(QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2));
        return CPoint(global.x(), global.y());
    }
    QPoint Local(const CPoint& screen) const { return bar->mapFromGlobal(QPoint(screen.x, screen.y)); }

    // Sends the event synchronously, so the bar's handlers have finished when this returns and
    // state can be checked on the next line.
    void Mouse(QEvent::Type type, QPoint local, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // Qt separates the button that caused an event from the buttons held after it. A move is
        // caused by no button but has the left one held, as in a drag; a release is caused by the
        // left button and leaves none held.
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, QPointF(local), QPointF(bar->mapToGlobal(local)), button, buttons, modifiers);
        QApplication::sendEvent(bar, &event);
    }

    // Codes of the notifications the frame heard.
    std::vector<UINT> Codes() const
    {
        std::vector<UINT> codes;
        for (const auto& n : parent.notifications)
            codes.push_back(n.header.code);
        return codes;
    }

    // The painted colour at the middle of a visible pane's left part, clear of its text.
    QColor PaintedBack(int index) const
    {
        // Grabs the bar anew on each call, so the colour reflects the modes and colours set just
        // before it.
        RECT r{};
        bar->GetItemRect(index, r);
        return bar->grab().toImage().pixelColor(r.left + 2, r.top + 2);
    }

    // Owns the bar as its child widget, so destroying the fixture deletes the bar along with it.
    RecordingNotifyParent parent;
    CScriptedBar* bar = nullptr;   // owned by parent
    std::vector<UINT> ids;
    CCustomSBPersist record;
};

constexpr int kDsp = 3;   // "DSP State", modes "Offline" and "Online"

}  // namespace

TEST(CustomStatusBar, TakesItsPanesFromTheIndicatorsAndTheStoredArrangement)
{
    SQuonBar quon;
    // One code in total: setting the indicators notifies the parent, while applying the stored
    // arrangement adds no notification of its own. Later tests count from this baseline.
    EXPECT_EQ(quon.Codes(), std::vector<UINT>{CCustomStatusBar::kIndicatorsSet});
    auto* record = static_cast<CCustomStatusBar::CSB_NMHDR*>(quon.parent.notifications[0].record);
    ASSERT_NE(record, nullptr);   // the record lives only while the parent hears it; the header was copied
    EXPECT_EQ(quon.parent.notifications[0].header.hwndFrom, quon.bar);

    // GetPaneCount counts the panes that exist and GetCount those that are visible. They agree
    // here and part as soon as a pane is hidden.
    EXPECT_EQ(quon.bar->GetPaneCount(), 9);
    EXPECT_EQ(quon.bar->GetCount(), 9);
    EXPECT_EQ(quon.bar->GetPaneModeName(kDsp, 0), L"Offline");
    EXPECT_EQ(quon.bar->GetPaneModeCount(1), 2);
    EXPECT_EQ(quon.bar->GetPaneModeBackColor(1, 0), 0xB9DAFFu);   // loop hold: the tip-retract colours
    EXPECT_EQ(quon.bar->GetPaneSize(4), 136);
    EXPECT_EQ(quon.bar->GetPaneArray()[4].m_strName, L"PRM Filename");
    EXPECT_EQ(quon.bar->CommandToIndex(44029), 8);
    EXPECT_EQ(quon.bar->CommandToIndex(1), -1);
    // Out of range: the fallbacks.
    EXPECT_EQ(quon.bar->GetPaneVisible(9), -1);
    // Styles are unsigned, so the fallback is all bits set instead of the -1 used by the signed
    // getters. A caller testing single style bits would find them set for a bad index.
    EXPECT_EQ(quon.bar->GetPaneStyle(-1), 0xFFFFFFFFu);
    EXPECT_EQ(quon.bar->GetPaneMode(9), -1);
    EXPECT_EQ(quon.bar->GetPaneModeCount(9), -1);
    EXPECT_EQ(quon.bar->SetPaneText(9, L"x"), FALSE);
    EXPECT_EQ(quon.bar->AddPaneModeItem(9, L"x", 0, 0, 0, 0), -1);
    // The pane is valid but mode 5 is not. The mode getter hands back the kSystemColor marker
    // itself, while GetPaneBackColor gives the real button face colour the marker stands for.
    EXPECT_EQ(quon.bar->GetPaneModeTextColor(kDsp, 5), kSystemColor);
    EXPECT_EQ(quon.bar->GetPaneBackColor(kDsp, 5), GetSysColor(COLOR_BTNFACE));
}

// Hides the first visible pane nine times over. Rounds 1 to 8 remove panes 0 to 7; round 9 finds
// pane 8 alone and must be refused with one message box.
TEST(CustomStatusBar, RefusesToHideTheLastVisiblePaneOnce)
{
    RecordingDialogs dialogs;
    SQuonBar quon;
    for (int k = 0; k < 9; ++k) {
        quon.bar->answers.push_back(CCustomStatusBar::kMenuHidePane);
        // The centre is looked up afresh in each round, because hiding a pane moves the next one
        // into first place.
        quon.bar->OnContextMenu(quon.Centre(0));
    }
    ASSERT_EQ(quon.bar->menus.size(), 9u);
    EXPECT_EQ(quon.bar->menus[0].GetItem(2)->text, L"Hide Pane");
    // The second menu opens on pane 1, which shows that index 0 moved on after the first hide. The
    // first pane's own menu has the plain text without a name.
    EXPECT_EQ(quon.bar->menus[1].GetItem(2)->text, L"Hide Pane 'Loop Hold State'");
    EXPECT_EQ(quon.bar->GetCount(), 1);
    EXPECT_EQ(quon.bar->GetPaneVisible(8), TRUE);
    ASSERT_EQ(dialogs.Calls().size(), 1u);
    EXPECT_EQ(dialogs.Calls()[0].text, L"Atleast one Pane should be visible");
    EXPECT_EQ(dialogs.Calls()[0].caption, L"Status Bar");
    EXPECT_EQ(dialogs.Calls()[0].type & MB_ICONMASK, MB_ICONEXCLAMATION);
    // The dialog belongs to the bar's parent, not to the bar.
    EXPECT_EQ(dialogs.Calls()[0].owner, &quon.parent);
    // Eight hides told the frame; the refusal did not.
    EXPECT_EQ(quon.Codes().size(), 1u + 8u);
    EXPECT_EQ(quon.Codes().back(), CCustomStatusBar::kPaneStructChanged);
}

// A closed menu answers 0 and the first hidden pane has index 0. The two must not be confused, or
// closing the menu would bring pane 0 back.
TEST(CustomStatusBar, ACancelledMenuNeverShowsTheHiddenMessagePane)
{
    RecordingDialogs dialogs;
    SQuonBar quon;
    ASSERT_EQ(quon.bar->SetPaneVisible(0, FALSE, TRUE), TRUE);
    // Pane 0 is hidden by now, so this opens the menu on the first pane still visible.
    quon.bar->OnContextMenu(quon.Centre(0));   // answered 0: closed without a choice
    EXPECT_EQ(quon.bar->GetPaneVisible(0), FALSE);

    const CMenu::SItem* show = quon.bar->menus[0].GetItem(3);
    ASSERT_NE(show, nullptr);
    EXPECT_EQ(show->text, L"Show");
    ASSERT_EQ(show->subItems.size(), 1u);
    EXPECT_EQ(show->subItems[0].text, L"Prompt");
    // A pane's show command is kShowPane plus its index, so pane 0 gets kShowPane itself and pane
    // 5 would get kShowPane + 5.
    EXPECT_EQ(show->subItems[0].nID, CCustomStatusBar::kShowPane + 0);
    EXPECT_EQ(quon.bar->menus[0].GetItem(5)->text, L"Customize ...");

    // The id has to be read before the next menu opens: show points into the recorded menus, and
    // recording another one may move them in memory.
    quon.bar->answers.push_back(show->subItems[0].nID);
    quon.bar->OnContextMenu(quon.Centre(0));
    EXPECT_EQ(quon.bar->GetPaneVisible(0), TRUE);
    EXPECT_EQ(quon.Codes().back(), CCustomStatusBar::kPaneStructChanged);
}

TEST(CustomStatusBar, ModesSwitchThePaintedBackground)
{
    SQuonBar quon;
    quon.bar->SetPaneMode(kDsp, 0);
    // Colours are stored as 0x00BBGGRR, so the mode's 0x0000FF is painted red and 0x00FF00 green.
    EXPECT_EQ(quon.PaintedBack(kDsp), QColor(Qt::red));
    quon.bar->SetPaneMode(kDsp, 1);
    EXPECT_EQ(quon.PaintedBack(kDsp), QColor(Qt::green));
    quon.bar->SetPaneMode(kDsp, 2);   // out of range: ignored
    EXPECT_EQ(quon.bar->GetPaneMode(kDsp), 1);
    // Pane 4 has no modes and no colour of its own, so it is painted in the system's button face
    // colour.
    EXPECT_EQ(quon.PaintedBack(4), QColorFromColorRef(GetSysColor(COLOR_BTNFACE)));
}

// Changes a colour through the menu and the colour dialog, then undoes it. A mode of -1 stands for
// the pane's current mode, here mode 1.
TEST(CustomStatusBar, SetBackColorChangesOnlyTheCurrentModeAndResetRestoresIt)
{
    RecordingDialogs dialogs;
    SQuonBar quon;
    quon.bar->SetPaneMode(kDsp, 1);
    // Must be set before the menu opens, because OnContextMenu runs the colour dialog before it
    // returns.
    dialogs.AnswerColor(0x123456);
    quon.bar->answers.push_back(CCustomStatusBar::kMenuBackColor);
    quon.bar->OnContextMenu(quon.Centre(kDsp));
    ASSERT_EQ(dialogs.Calls().size(), 1u);
    EXPECT_EQ(dialogs.Calls()[0].kind, RecordingDialogs::EKind::PickColor);
    // The dialog is opened with the current mode's colour, green, as its starting value.
    EXPECT_EQ(dialogs.Calls()[0].colour, 0x00FF00u);
    EXPECT_EQ(quon.bar->GetPaneModeBackColor(kDsp, 1), 0x123456u);
    // Mode 0 keeps its red, since the choice applies to the mode that was current when the menu
    // opened.
    EXPECT_EQ(quon.bar->GetPaneModeBackColor(kDsp, 0), 0x0000FFu);
    EXPECT_FALSE(quon.bar->IsPaneBackColorDefault(kDsp, -1));
    EXPECT_FALSE(quon.bar->IsAllPaneColorDefault());
    EXPECT_EQ(quon.Codes().back(), CCustomStatusBar::kPaneStructChanged);

    quon.bar->ResetPaneBackColor(kDsp, -1);
    EXPECT_EQ(quon.bar->GetPaneModeBackColor(kDsp, 1), 0x00FF00u);
    EXPECT_TRUE(quon.bar->IsAllPaneColorDefault());

    // A chosen colour equal to the system one is stored as the system colour.
    dialogs.AnswerColor(GetSysColor(COLOR_BTNTEXT));
    EXPECT_EQ(quon.bar->PickPaneTextColor(4, quon.Centre(4), nullptr, -1), TRUE);
    // Storing the marker instead of the colour's number lets the pane count as having its default
    // colour.
    EXPECT_EQ(quon.bar->GetPaneTextColor(4), kSystemColor);
    // Cancelled: 0 and nothing changes.
    EXPECT_EQ(quon.bar->PickPaneBackColor(4, quon.Centre(4), nullptr, -1), FALSE);
}

// The last argument of AddPaneModeItem locks the mode's colours. The two colour items are then
// greyed, hiding stays possible, and the pick methods return TRUE without opening a dialog.
TEST(CustomStatusBar, ALockedModeGreysTheColourItemsAndNeedsNoPicking)
{
    RecordingDialogs dialogs;
    SQuonBar quon;
    // Returns the new mode's index; 0 shows that pane 4 had no modes before, which makes this one
    // current.
    ASSERT_EQ(quon.bar->AddPaneModeItem(4, L"Locked", kSystemColor, 0x00FFFF, kSystemColor, 0x00FFFF, 1), 0);
    quon.bar->OnContextMenu(quon.Centre(4));
    ASSERT_EQ(quon.bar->menus.size(), 1u);
    EXPECT_NE(quon.bar->menus[0].GetItem(0)->nFlags & MF_GRAYED, 0u);
    EXPECT_NE(quon.bar->menus[0].GetItem(1)->nFlags & MF_GRAYED, 0u);
    EXPECT_EQ(quon.bar->menus[0].GetItem(2)->nFlags & MF_GRAYED, 0u);
    EXPECT_EQ(quon.bar->PickPaneBackColor(4, quon.Centre(4), nullptr, -1), TRUE);
    EXPECT_EQ(quon.bar->PickPaneTextColor(4, quon.Centre(4), nullptr, -1), TRUE);
    EXPECT_TRUE(dialogs.Calls().empty());

    // Not selectable: hiding is greyed.
    quon.bar->SetSelectable(5, FALSE);
    quon.bar->OnContextMenu(quon.Centre(5));
    EXPECT_NE(quon.bar->menus[1].GetItem(2)->nFlags & MF_GRAYED, 0u);
}

// Ctrl with a left press resets the background, and Ctrl with Shift resets the text colour. The
// press does the work; the release adds no second notification.
TEST(CustomStatusBar, ControlClicksResetColours)
{
    SQuonBar quon;
    quon.bar->SetPaneBackColor(5, 0x112233);
    quon.bar->SetPaneTextColor(5, 0x445566);
    // Counted after the two setters, so the differences checked below come from the clicks alone.
    const size_t heard = quon.Codes().size();
    const QPoint centre = quon.Local(quon.Centre(5));
    quon.Mouse(QEvent::MouseButtonPress, centre, Qt::ControlModifier);
    quon.Mouse(QEvent::MouseButtonRelease, centre, Qt::ControlModifier);
    EXPECT_EQ(quon.bar->GetPaneModeBackColor(5, -1), kSystemColor);
    EXPECT_EQ(quon.bar->GetPaneTextColor(5), 0x445566u);
    quon.Mouse(QEvent::MouseButtonPress, centre, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(quon.bar->GetPaneTextColor(5), kSystemColor);
    EXPECT_EQ(quon.Codes().size(), heard + 2);
    // Nothing left to reset: nothing to tell.
    quon.Mouse(QEvent::MouseButtonPress, centre, Qt::ControlModifier);
    EXPECT_EQ(quon.Codes().size(), heard + 2);
}

// Gives disabled and enabled text two unmistakable palette colours and counts their pixels in the
// pane, so the way the text is drawn can be told from the picture.
TEST(CustomStatusBar, DisabledPanesPaintEmbossed)
{
    const QPalette saved = QApplication::palette();
    QPalette palette = saved;
    palette.setColor(QPalette::Disabled, QPalette::Text, QColor(200, 0, 200));
    palette.setColor(QPalette::Active, QPalette::ButtonText, QColor(0, 0, 200));
    QApplication::setPalette(palette);
    {
        // The inner block destroys the bar before the saved palette is put back for the tests that
        // follow.
        SQuonBar quon;
        QFont big("Liberation Sans");
        // Counting needs exact colour matches, and smoothed glyph edges are blends. Large bold
        // strokes have solid interiors that keep the pure colour.
        big.setPixelSize(20);
        big.setBold(true);
        quon.bar->setFont(big);
        quon.bar->SetPaneText(6, L"WWWW");
        const auto count = [&](QColor colour) {
            RECT r{};
            quon.bar->GetItemRect(6, r);
            const QImage image = quon.bar->grab().toImage();
            int n = 0;
            // The rectangle's right and bottom edges are exclusive, hence the < in both loops.
            for (int y = r.top; y < r.bottom; ++y)
                for (int x = r.left; x < r.right; ++x)
                    n += image.pixelColor(x, y) == colour ? 1 : 0;
            return n;
        };
        const auto enable = [&](BOOL on) {
            // The callback is told the command id, not the index, so it picks pane 6 by its id
            // 59292 and leaves other panes as they are.
            quon.bar->OnUpdateCmdUI([&](CCustomStatusBar::CCStatusCmdUI& ui) {
                if (ui.m_nID == 59292)
                    ui.Enable(on);
            });
        };
        enable(FALSE);
        // Enable works through the pane's style: FALSE sets SBPS_DISABLED, and painting follows
        // that bit.
        EXPECT_NE(quon.bar->GetPaneStyle(6) & SBPS_DISABLED, 0u);
        EXPECT_GT(count(QColor(200, 0, 200)), 0);
        EXPECT_EQ(count(QColor(0, 0, 200)), 0);
        enable(TRUE);
        EXPECT_EQ(count(QColor(200, 0, 200)), 0);
        EXPECT_GT(count(QColor(0, 0, 200)), 0);
    }
    QApplication::setPalette(saved);
}

// Pane widths were chosen for a narrower font: a text longer than its pane widens the pane and
// is drawn whole, as many text pixels as the same text painted on its own; the stretching pane
// keeps taking the rest.
TEST(CustomStatusBar, ALongerTextWidensItsPaneAndIsDrawnWhole)
{
    const QPalette saved = QApplication::palette();
    QPalette palette = saved;
    palette.setColor(QPalette::Active, QPalette::ButtonText, QColor(0, 0, 200));
    QApplication::setPalette(palette);
    {
        SQuonBar quon;
        // The parent grows before the bar, leaving room for the widened pane while the stretching
        // one still keeps some width.
        quon.parent.resize(2000, 100);
        quon.bar->resize(1900, 40);
        QFont font("Liberation Sans");
        font.setPixelSize(14);
        quon.bar->setFont(font);
        const int nScanSize = 7, nScanCount = 8;
        const int before = quon.bar->GetPaneSize(nScanSize);
        const std::wstring text = L"Scan Size: 10.000 um x 10.000 um";
        quon.bar->SetPaneText(nScanSize, text);
        quon.bar->SetPaneText(nScanCount, L"Scan");   // shorter: the pane keeps its width
        EXPECT_GT(quon.bar->GetPaneSize(nScanSize), before);
        EXPECT_EQ(quon.bar->GetPaneSize(nScanCount), 110);
        RECT r{};
        ASSERT_TRUE(quon.bar->GetItemRect(nScanSize, r));
        const QString shown = QString::fromStdWString(text);
        const int nAdvance = QFontMetrics(font).horizontalAdvance(shown);
        // The border gap on both sides is taken off first, so the text's full advance has to fit
        // between the gaps.
        EXPECT_GE(r.right - r.left - 2 * CCustomStatusBar::kBorderGap, nAdvance);
        RECT first{};
        ASSERT_TRUE(quon.bar->GetItemRect(0, first));
        EXPECT_GT(first.right - first.left, 0);

        // Counts pixels of exactly the text colour. QRect's right and bottom are inclusive, so
        // these loops use <=, unlike those over a RECT.
        const auto inked = [](const QImage& image, const QRect& area) {
            int n = 0;
            for (int y = area.top(); y <= area.bottom(); ++y)
                for (int x = area.left(); x <= area.right(); ++x)
                    n += image.pixelColor(x, y) == QColor(0, 0, 200) ? 1 : 0;
            return n;
        };
        // A RECT ends one past its last pixel, while a QRect built from two corners includes both,
        // hence the - 1.
        const QRect pane(QPoint(r.left, r.top), QPoint(r.right - 1, r.bottom - 1));
        const int nDrawn = inked(quon.bar->grab().toImage(), pane);
        // The reference is wider than the pane by the whole advance, so its text cannot be cut
        // off. The height is the pane's, which gives the same vertical centring.
        QImage alone(pane.size() + QSize(nAdvance, 0), QImage::Format_ARGB32_Premultiplied);
        alone.fill(Qt::white);
        {
            QPainter painter(&alone);
            painter.setFont(font);
            painter.setPen(QColor(0, 0, 200));
            painter.drawText(QRect(QPoint(0, 0), alone.size()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
        }
        const int nAlone = inked(alone, alone.rect());
        EXPECT_GT(nAlone, 0);
        // Allows a difference of one twentieth, so 400 reference pixels accept 380 to 420. Losing
        // a character or two at the end would fall outside that.
        EXPECT_NEAR(nDrawn, nAlone, nAlone / 20);

        // A larger font set afterwards widens the pane again.
        QFont larger = font;
        larger.setPixelSize(20);
        // The text is not set again: changing the font alone has to measure it anew.
        quon.bar->setFont(larger);
        ASSERT_TRUE(quon.bar->GetItemRect(nScanSize, r));
        EXPECT_GE(r.right - r.left - 2 * CCustomStatusBar::kBorderGap, QFontMetrics(larger).horizontalAdvance(shown));
    }
    QApplication::setPalette(saved);
}

// Drags borders with the mouse and checks where they stop. Moving one border changes the panes on
// both sides of it and leaves the other borders where they were.
TEST(CustomStatusBar, DraggedBordersStopBeforeTheirNeighboursAndTheSizeGrip)
{
    SQuonBar quon;
    quon.parent.show();   // a hidden bar hears of its new size only when shown
    quon.bar->setSizeGripEnabled(true);
    // The width has to differ from the present 1200, since resizing to the same size would cause
    // no new layout.
    quon.bar->resize(1201, 40);   // laid out again with the grip
    const int grip = quon.bar->findChild<QSizeGrip*>()->sizeHint().width();
    const std::vector<int> before = quon.bar->GetPaneRights();
    ASSERT_EQ(before.size(), 9u);
    EXPECT_EQ(before.back(), 1201 - grip);
    const int margin = CCustomStatusBar::kBorderGap + 6;

    const size_t heard = quon.Codes().size();
    quon.Mouse(QEvent::MouseButtonPress, QPoint(before[kDsp] + 1, 20));
    quon.Mouse(QEvent::MouseMove, QPoint(before[kDsp] + 20, 20));
    // The press was one pixel beside the border, yet the border lands exactly where the mouse is,
    // so the grab offset is not kept.
    EXPECT_EQ(quon.bar->GetPaneRights()[kDsp], before[kDsp] + 20);
    quon.Mouse(QEvent::MouseMove, QPoint(1190, 20));
    quon.Mouse(QEvent::MouseButtonRelease, QPoint(1190, 20));
    // The mouse went far past the next border; the dragged one stops margin pixels before it,
    // leaving that pane a size of 0.
    EXPECT_EQ(quon.bar->GetPaneRights()[kDsp], before[kDsp + 1] - margin);
    EXPECT_EQ(quon.bar->GetPaneRights()[kDsp + 1], before[kDsp + 1]);
    EXPECT_EQ(quon.bar->GetPaneSize(kDsp + 1), 0);
    // A pane starts 2 pixels after the border on its left and loses another 6 to its size. If the
    // left border were 500, the right neighbour's 800 and margin 8, this would be 800 - 8 - 502 -
    // 6 = 284.
    EXPECT_EQ(quon.bar->GetPaneSize(kDsp), before[kDsp + 1] - margin - (before[kDsp - 1] + 2) - 6);
    // The press, two moves and release make two notifications together.
    EXPECT_EQ(quon.Codes().size(), heard + 2);
    quon.Mouse(QEvent::MouseMove, QPoint(1190, 20));   // released: no more sizing
    EXPECT_EQ(quon.Codes().size(), heard + 2);

    quon.Mouse(QEvent::MouseButtonPress, QPoint(before[8], 20));
    quon.Mouse(QEvent::MouseMove, QPoint(before[8] + 500, 20));
    quon.Mouse(QEvent::MouseButtonRelease, QPoint(before[8] + 500, 20));
    // The last pane has no neighbour to the right, so the size grip's left edge takes that part.
    EXPECT_EQ(quon.bar->GetPaneRights()[8], 1201 - grip - margin);

    // Leftwards the message pane's border stops short of the bar's left end.
    quon.Mouse(QEvent::MouseButtonPress, QPoint(before[0], 20));
    quon.Mouse(QEvent::MouseMove, QPoint(-300, 20));
    quon.Mouse(QEvent::MouseButtonRelease, QPoint(-300, 20));
    // The leftmost limit is measured from x = 10, not from 0.
    EXPECT_EQ(quon.bar->GetPaneRights()[0], 10 + margin);
}

TEST(CustomStatusBar, TipsNameThePaneUnderTheMouse)
{
    SQuonBar quon;
    quon.bar->SetPaneText(4, L"run.prm");
    RECT r{};
    quon.bar->GetItemRect(4, r);
    TOOLINFO info;
    // Takes a point in the bar's own coordinates and returns the pane's command id, not its index.
    // A point past the bar's 1200 pixels gives -1.
    EXPECT_EQ(quon.bar->OnToolHitTest(CPoint(r.left + 3, 10), &info), 44386);
    EXPECT_EQ(info.text, L"run.prm");
    EXPECT_EQ(info.pWnd, quon.bar);
    EXPECT_EQ(info.rect.left, r.left);
    EXPECT_EQ(quon.bar->OnToolHitTest(CPoint(1300, 10), &info), -1);
}

// Changes one bar in several ways, collects it into its record and applies that to a fresh bar,
// which must then match pane by pane.
TEST(CustomSBPersistOnABar, CollectsAndAppliesEverything)
{
    SQuonBar quon;
    quon.bar->SetPaneVisible(5, FALSE, FALSE);
    quon.bar->SetPaneSize(4, 140);
    quon.bar->SetPaneStyle(7, SBPS_POPOUT);
    quon.bar->SetPaneMode(kDsp, 1);
    quon.bar->SetPaneModeBackColor(kDsp, 0, 0x000080);
    quon.bar->SetPaneTextColor(8, 0x010203);
    // Addressed by command id, unlike the setters above that take an index; 44324 is pane 7.
    quon.bar->SetPaneName(44324, L"Size of scan");
    quon.record.GetFromControl(*quon.bar);

    SQuonBar other;
    quon.record.SetToControl(*other.bar);
    for (int pane = 0; pane < 9; ++pane) {
        SCOPED_TRACE(pane);
        const auto& a = quon.bar->GetPaneArray()[static_cast<size_t>(pane)];
        const auto& b = other.bar->GetPaneArray()[static_cast<size_t>(pane)];
        EXPECT_EQ(a.m_strName, b.m_strName);
        EXPECT_EQ(a.m_bVisible, b.m_bVisible);
        EXPECT_EQ(a.m_nStyle, b.m_nStyle);
        EXPECT_EQ(a.m_crTextColor, b.m_crTextColor);
        EXPECT_EQ(a.m_nCurrentMode, b.m_nCurrentMode);
        // Pane 0 stretches to take the space the others leave, so its width is a result of layout
        // and is not compared.
        if (pane != 0) {
            EXPECT_EQ(a.m_nWidth, b.m_nWidth);
        }
        // Stops here when the counts differ, because the loop below indexes both lists by the same
        // number.
        ASSERT_EQ(a.m_modes.size(), b.m_modes.size());
        for (size_t m = 0; m < a.m_modes.size(); ++m) {
            EXPECT_EQ(a.m_modes[m].m_strName, b.m_modes[m].m_strName);
            EXPECT_EQ(a.m_modes[m].m_crBackColor, b.m_modes[m].m_crBackColor);
        }
    }
    EXPECT_EQ(other.bar->GetCount(), 8);
    EXPECT_EQ(other.bar->GetPaneMode(kDsp), 1);
    EXPECT_EQ(other.bar->GetPaneModeBackColor(kDsp, 0), 0x000080u);
    EXPECT_EQ(other.bar->GetPaneArray()[7].m_strName, L"Size of scan");
}

TEST(CustomSBPersistOnABar, KeepsTheBarWidthForNoSizeAndIgnoresUnknownPanes)
{
    // A stored width of 0 or -1 means that no size was recorded; the pane must then keep the width
    // the bar has.
    for (int size : {0, -1}) {
        SCOPED_TRACE(size);
        SQuonBar quon;
        quon.record.GetPanePersist(44386, FALSE)->m_sItem.m_nWidth = size;
        // Passing TRUE makes an entry for an id the bar does not have. Applying it must neither
        // add a pane nor fail.
        quon.record.GetPanePersist(4242, TRUE)->m_sItem.m_bVisible = FALSE;
        quon.bar->SetPaneSize(4, 150);
        quon.record.SetToControl(*quon.bar);
        EXPECT_EQ(quon.bar->GetPaneSize(4), 150);
        EXPECT_EQ(quon.bar->GetPaneCount(), 9);
        EXPECT_EQ(quon.bar->CommandToIndex(4242), -1);
    }
}
