/*
 * Drives the colour button and its pop-up with synthetic mouse and key events, then checks the
 * painted pixels and the messages that reach the parent. Opening sends CPN_DROPDOWN; closing sends
 * CPN_CLOSEUP and then CPN_SELENDOK or CPN_SELENDCANCEL, with the colour in wParam and the
 * button's id in lParam. While the pop-up is open the button takes on the highlighted colour,
 * which a cancel undoes. The pop-up is destroyed by a deferred delete, so tests call FlushDeletes
 * before expecting GetPopUp to be null. The colour 0xFF000000 means automatic: the swatch then
 * shows the default colour.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

#include <QApplication>
#include <QMouseEvent>
#include <QPalette>
#include <QPointer>
#include <QTest>

#include "orvane/controls/ColorButton.h"
#include "orvane/foundation/SysColors.h"
#include "support/RecordingDialogs.h"
#include "support/RecordingNotifyParent.h"

namespace {

constexpr UINT kButtonId = 9565;

// A dialog with one colour button, shown offscreen; the parent records what the button tells it.
class ColorButtonTest : public testing::Test {
protected:
    ColorButtonTest()
    {
        parent.resize(200, 100);
        button = new CColorButton(&parent);
        // LastColor expects this id back as lParam, so it is set before any click can send a
        // message.
        button->setProperty("controlId", kButtonId);
        button->setGeometry(10, 10, 80, 24);
        parent.show();
    }

    // The colour is set before the click because the pop-up starts from it. Clearing the messages
    // drops CPN_DROPDOWN, so Codes later returns only what happened after the opening.
    CColorPopUp* Open(COLORREF color)
    {
        button->SetColor(color);
        button->click();
        parent.messages.clear();
        return button->GetPopUp();
    }

    // Keeps the order of arrival, so comparing the result also checks that CPN_CLOSEUP comes
    // before the outcome.
    std::vector<UINT> Codes() const
    {
        std::vector<UINT> codes;
        for (const auto& message : parent.messages)
            codes.push_back(message.message);
        return codes;
    }

    // The colour of the last message, after checking it carries the button's id.
    COLORREF LastColor() const
    {
        // A failed EXPECT does not leave the function, so the check below is needed to keep back()
        // off an empty vector.
        EXPECT_FALSE(parent.messages.empty());
        if (parent.messages.empty())
            return 0;
        EXPECT_EQ(parent.messages.back().lParam, static_cast<LPARAM>(kButtonId));
        return static_cast<COLORREF>(parent.messages.back().wParam);
    }

    // Hands the event straight to the widget, without a real pointer or a pressed button.
    // sendEvent returns after the handling, so the new highlight can be read at once.
    static void MoveTo(QWidget* widget, QPoint point)
    {
        QMouseEvent move(QEvent::MouseMove, point, widget->mapToGlobal(point), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(widget, &move);
    }

    static QPoint CellCentre(const CColorPopUp* popup, int cell) { return popup->GetGrid().GetCellRect(cell).center(); }

    // A deferred delete waits for an event loop, which these tests do not run themselves. The null
    // receiver delivers the pending deletes of all objects.
    static void FlushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    // Samples one pixel a third of the way across at half height: for the 80 by 24 button that is
    // (26, 12).
    QColor SwatchPixel() const { return button->grab().toImage().pixelColor(button->width() / 3, button->height() / 2); }

    RecordingNotifyParent parent;
    CColorButton* button = nullptr;   // a child of parent
};

}  // namespace

TEST(ColorButton, IsCreatableByClassNameWithItsDefaults)
{
    // The object is owned through its base type, and the cast below only borrows it.
    std::unique_ptr<CTClass> object(CTType::GetType(L"CColorButton").CreateObject());
    auto* button = dynamic_cast<CColorButton*>(object.get());
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->IsKindOf(CColorButton::GetClassType()));
    EXPECT_EQ(button->GetColor(), 0xFF000000u);
    EXPECT_EQ(button->GetDefaultColor(), GetSysColor(COLOR_APPWORKSPACE));
    EXPECT_EQ(button->m_strDefaultText, L"Automatic");
    EXPECT_EQ(button->m_strCustomText, L"More Colors...");
    EXPECT_FALSE(button->IsPopUpOpen());
    EXPECT_FALSE(button->GetTrackSelection());
}

TEST(ColorButton, AppWorkspaceColourComesFromThePalette)
{
    // The palette belongs to the whole application and other tests compare against this system
    // colour, so it has to be put back.
    const QPalette saved = QApplication::palette();
    QPalette palette = saved;
    palette.setColor(QPalette::Active, QPalette::Mid, QColor(31, 32, 33));
    QApplication::setPalette(palette);
    EXPECT_EQ(GetSysColor(COLOR_APPWORKSPACE), RGB(31, 32, 33));
    QApplication::setPalette(saved);
}

TEST_F(ColorButtonTest, SwatchShowsTheColourTheDefaultForAutomaticAndNothingWhenDisabled)
{
    // No colour was set yet, so the button is on automatic and shows the default colour.
    EXPECT_EQ(SwatchPixel(), QColorFromColorRef(GetSysColor(COLOR_APPWORKSPACE)));
    button->SetDefaultColor(RGB(20, 120, 60));
    EXPECT_EQ(SwatchPixel(), QColor(20, 120, 60));
    button->SetColor(RGB(255, 0, 0));
    EXPECT_EQ(SwatchPixel(), QColor(255, 0, 0));

    // The frame is pushed in while the pop-up is open.
    const QImage closed = button->grab().toImage();
    button->click();
    EXPECT_NE(button->grab().toImage(), closed);
    QTest::keyClick(button->GetPopUp(), Qt::Key_Escape);
    EXPECT_EQ(button->grab().toImage(), closed);

    button->setEnabled(false);
    const QImage disabled = button->grab().toImage();
    // Looks at the whole button, since red must not show up anywhere. ASSERT stops at the first
    // hit instead of reporting up to 1920 pixels.
    for (int y = 0; y < disabled.height(); ++y)
        for (int x = 0; x < disabled.width(); ++x)
            ASSERT_NE(disabled.pixelColor(x, y), QColor(255, 0, 0)) << x << "," << y;
    // Back on automatic while still disabled: the green default must stay hidden just like a
    // chosen colour.
    button->SetColor(0xFF000000);
    EXPECT_NE(SwatchPixel(), QColor(20, 120, 60));
}

TEST_F(ColorButtonTest, ClickOpensThePopUpBelowTheButtonOnTheCurrentColour)
{
    struct Case {
        COLORREF color;
        int chosen;
    };
    // The first colour is in the table, at cell 5. The second is in no cell, so the custom cell is
    // chosen. The default colour and the automatic value both lead to the default cell.
    const Case cases[] = {
        {RGB(0, 0, 139), 5},
        {RGB(1, 2, 3), CColorPopUpGrid::kCustomCell},
        {GetSysColor(COLOR_APPWORKSPACE), CColorPopUpGrid::kDefaultCell},
        {0xFF000000, CColorPopUpGrid::kDefaultCell},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.color);
        parent.messages.clear();
        button->SetColor(c.color);
        button->click();
        CColorPopUp* popup = button->GetPopUp();
        ASSERT_NE(popup, nullptr);
        EXPECT_TRUE(button->IsPopUpOpen());
        EXPECT_EQ(Codes(), std::vector<UINT>{CPN_DROPDOWN});
        // CPN_DROPDOWN carries the colour as it was set: 0xFF000000 arrives unchanged and is not
        // replaced by the default colour.
        EXPECT_EQ(LastColor(), c.color);
        EXPECT_TRUE(popup->isVisible());
        EXPECT_TRUE(popup->isWindow());
        // The pop-up's top left corner meets the button's lower left edge: local (0, 24), which is
        // (10, 34) in the parent.
        EXPECT_EQ(popup->pos(), button->mapToGlobal(QPoint(0, button->height())));
        EXPECT_TRUE(popup->HasCapture());
        EXPECT_EQ(popup->GetGrid().GetChosen(), c.chosen);
        EXPECT_FALSE(button->OnClicked());   // one pop-up at a time
        QTest::keyClick(popup, Qt::Key_Escape);
        FlushDeletes();
        EXPECT_EQ(button->GetPopUp(), nullptr);
    }
}

TEST_F(ColorButtonTest, EveryColourCellHasItsNameAsTip)
{
    CColorPopUp* popup = Open(RGB(0, 0, 0));
    TOOLINFO info;
    const QPoint centre = CellCentre(popup, 35);
    EXPECT_EQ(popup->OnToolHitTest(CPoint(centre.x(), centre.y()), &info), 35);
    EXPECT_EQ(info.text, L"Pale Green ");
    const QRect cell = popup->GetGrid().GetCellRect(35);
    // QRect's right() and bottom() name the last pixel inside, while RECT names the first one
    // outside. A cell with left 10 and width 18 has right() 27 and a RECT right of 28.
    EXPECT_EQ(info.rect, (RECT{cell.left(), cell.top(), cell.right() + 1, cell.bottom() + 1}));
    const QPoint text = CellCentre(popup, CColorPopUpGrid::kCustomCell);
    // The text cells are cells of the grid too, but they have no colour name, so they count as a
    // miss for tips.
    EXPECT_EQ(popup->OnToolHitTest(CPoint(text.x(), text.y()), &info), -1);
    EXPECT_EQ(popup->OnToolHitTest(CPoint(0, 0), &info), -1);
}

TEST_F(ColorButtonTest, PopUpPaintsEachCellInItsColourAndTheDefaultSample)
{
    button->SetDefaultColor(RGB(20, 120, 60));
    CColorPopUp* popup = Open(RGB(0, 0, 139));
    const QImage image = popup->grab().toImage();
    // Cell 5 is the chosen one here, and its centre must show the plain table colour like the
    // others.
    for (const int cell : {0, 5, 13, 16, 35, 39}) {
        SCOPED_TRACE(cell);
        const QColor expected = QColorFromColorRef(CColorPopUpGrid::Table()[static_cast<size_t>(cell)].color);
        EXPECT_EQ(image.pixelColor(CellCentre(popup, cell)), expected);
        // The grey frame, inset by the margin and one.
        const QRect rect = popup->GetGrid().GetCellRect(cell);
        EXPECT_EQ(image.pixelColor(rect.left() + 3, rect.center().y()), QColorFromColorRef(GetSysColor(COLOR_3DSHADOW)));
    }
    const QRect automatic = popup->GetGrid().GetCellRect(CColorPopUpGrid::kDefaultCell);
    EXPECT_EQ(image.pixelColor(automatic.left() + 5, automatic.center().y()), QColor(20, 120, 60));
}

TEST_F(ColorButtonTest, ArrowKeysWalkFromTheLastRowThroughTheTextCellsAndBack)
{
    CColorPopUp* popup = Open(RGB(152, 251, 152));   // cell 35, in the last row
    const int custom = CColorPopUpGrid::kCustomCell;
    const int automatic = CColorPopUpGrid::kDefaultCell;
    for (const int expected : {custom, automatic, 0}) {
        QTest::keyClick(popup, Qt::Key_Down);
        EXPECT_EQ(popup->GetGrid().GetHighlight(), expected);
    }
    // Starts from cell 0, where the walk down ended. It finishes on 39 and not on the 35 it set
    // out from, so the column is not remembered across the text cells.
    for (const int expected : {automatic, custom, 39}) {
        QTest::keyClick(popup, Qt::Key_Up);
        EXPECT_EQ(popup->GetGrid().GetHighlight(), expected);
    }
    EXPECT_TRUE(Codes().empty());   // the parent does not follow the highlight
}

TEST_F(ColorButtonTest, EscapeCancelsWithTheColourTheButtonHadBefore)
{
    CColorPopUp* popup = Open(RGB(0, 0, 139));
    QTest::keyClick(popup, Qt::Key_Right);   // the button shows the highlight meanwhile
    EXPECT_EQ(button->GetColor(), RGB(75, 0, 130));
    QTest::keyClick(popup, Qt::Key_Escape);
    EXPECT_EQ(Codes(), (std::vector<UINT>{CPN_CLOSEUP, CPN_SELENDCANCEL}));
    // The cancel reports the colour from the opening, not the highlighted RGB(75, 0, 130) that the
    // button showed a moment ago.
    EXPECT_EQ(LastColor(), RGB(0, 0, 139));
    EXPECT_EQ(button->GetColor(), RGB(0, 0, 139));
    EXPECT_FALSE(button->IsPopUpOpen());
    // The pop-up is closed but not yet deleted, so the pointer is still valid. After FlushDeletes
    // it dangles, and only GetPopUp may be asked.
    EXPECT_FALSE(popup->isVisible());
    EXPECT_FALSE(popup->HasCapture());
    FlushDeletes();
    EXPECT_EQ(button->GetPopUp(), nullptr);   // it destroyed itself
}

TEST_F(ColorButtonTest, EnterOrSpaceChoosesTheHighlightedCell)
{
    CColorPopUp* popup = Open(RGB(0, 0, 139));   // cell 5
    // A row has eight cells, so one step down leads from 5 to 13.
    QTest::keyClick(popup, Qt::Key_Down);         // cell 13
    QTest::keyClick(popup, Qt::Key_Return);
    EXPECT_EQ(Codes(), (std::vector<UINT>{CPN_CLOSEUP, CPN_SELENDOK}));
    EXPECT_EQ(LastColor(), RGB(0, 0, 255));
    EXPECT_EQ(button->GetColor(), RGB(0, 0, 255));
    EXPECT_FALSE(button->IsPopUpOpen());
    EXPECT_EQ(SwatchPixel(), QColor(0, 0, 255));
    // Clears away the closed pop-up before the next one is opened.
    FlushDeletes();

    // The default-text cell chooses the automatic colour.
    popup = Open(RGB(0, 0, 0));
    QTest::keyClick(popup, Qt::Key_Up);
    // An ASSERT, because Space on any other cell would choose a different colour and make the
    // checks below meaningless.
    ASSERT_EQ(popup->GetGrid().GetHighlight(), CColorPopUpGrid::kDefaultCell);
    QTest::keyClick(popup, Qt::Key_Space);
    EXPECT_EQ(Codes(), (std::vector<UINT>{CPN_CLOSEUP, CPN_SELENDOK}));
    // Choosing the default cell reports the automatic value itself, not the default colour it is
    // shown with.
    EXPECT_EQ(LastColor(), 0xFF000000u);
    EXPECT_EQ(button->GetColor(), 0xFF000000u);
}

TEST_F(ColorButtonTest, ReleaseInsideChoosesOutsideCancelsAndLosingActivationCancels)
{
    // One way to end the pop-up, with the closing message and the colour expected from it. The
    // lambdas capture nothing, so they convert to the plain function pointer.
    struct Case {
        const char* name;
        void (*end)(CColorPopUp* popup);
        UINT result;
        COLORREF color;
    };
    const Case cases[] = {
        {"release on cell 16",
         [](CColorPopUp* popup) {
             // The move highlights cell 16 first, as a real pointer would on its way to the
             // release.
             MoveTo(popup, CellCentre(popup, 16));
             QTest::mouseRelease(popup, Qt::LeftButton, {}, CellCentre(popup, 16));
         },
         CPN_SELENDOK, RGB(255, 0, 0)},
        {"release outside",
         [](CColorPopUp* popup) {
             // Highlighting cell 16 first gives the button another colour, so the cancel has
             // something to undo. The release then falls 5 pixels left of the pop-up and 5 below
             // its height.
             MoveTo(popup, CellCentre(popup, 16));
             QTest::mouseRelease(popup, Qt::LeftButton, {}, QPoint(-5, popup->height() + 5));
         },
         CPN_SELENDCANCEL, RGB(0, 0, 139)},
        {"deactivated",
         [](CColorPopUp* popup) {
             // Sent straight to the pop-up, so no other window has to take over the activation.
             QEvent deactivate(QEvent::WindowDeactivate);
             QApplication::sendEvent(popup, &deactivate);
         },
         CPN_SELENDCANCEL, RGB(0, 0, 139)},
        {"closed by the system", [](CColorPopUp* popup) { popup->close(); }, CPN_SELENDCANCEL, RGB(0, 0, 139)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CColorPopUp* popup = Open(RGB(0, 0, 139));
        QTest::mousePress(popup, Qt::LeftButton, {}, QPoint(-5, -5));   // a press decides nothing
        EXPECT_TRUE(popup->isVisible());
        c.end(popup);
        EXPECT_EQ(Codes(), (std::vector<UINT>{CPN_CLOSEUP, c.result}));
        EXPECT_EQ(LastColor(), c.color);
        EXPECT_EQ(button->GetColor(), c.color);
        FlushDeletes();
        EXPECT_EQ(button->GetPopUp(), nullptr);
    }
}

TEST_F(ColorButtonTest, TrackSelectionLetsTheParentFollowTheHighlight)
{
    CColorPopUp* popup = Open(RGB(0, 0, 0));
    MoveTo(popup, CellCentre(popup, 16));
    EXPECT_EQ(popup->GetGrid().GetHighlight(), 16);
    // Without tracking the highlight moves, but the parent hears nothing until the pop-up closes.
    EXPECT_TRUE(Codes().empty());
    QTest::keyClick(popup, Qt::Key_Escape);
    FlushDeletes();

    button->SetTrackSelection(TRUE);
    popup = Open(RGB(0, 0, 0));
    MoveTo(popup, CellCentre(popup, 16));
    MoveTo(popup, CellCentre(popup, 16) + QPoint(1, 1));   // the same cell: no news
    MoveTo(popup, QPoint(0, 0));                          // between cells: the highlight stays
    EXPECT_EQ(popup->GetGrid().GetHighlight(), 16);
    // Three moves give a single message: only the first one changed the highlight.
    ASSERT_EQ(Codes(), std::vector<UINT>{CPN_SELCHANGE});
    EXPECT_EQ(LastColor(), RGB(255, 0, 0));
    MoveTo(popup, CellCentre(popup, CColorPopUpGrid::kDefaultCell));
    // While tracking, the default cell reports the colour it stands for, whereas choosing it
    // reports 0xFF000000.
    EXPECT_EQ(LastColor(), button->GetDefaultColor());
    MoveTo(popup, CellCentre(popup, CColorPopUpGrid::kCustomCell));
    EXPECT_EQ(LastColor(), RGB(0, 0, 0));   // the initial colour
    QTest::keyClick(popup, Qt::Key_Escape);
    // The cancel reports the initial colour even though the parent was following other colours
    // meanwhile.
    EXPECT_EQ(LastColor(), RGB(0, 0, 0));
}

TEST_F(ColorButtonTest, MoreColorsAsksTheColourDialogFromTheInitialColour)
{
    RecordingDialogs dialogs;
    // The answers are used up in order: the first case gets a colour, the second a dialog that was
    // cancelled.
    dialogs.AnswerColor(RGB(10, 20, 30));
    dialogs.AnswerColor(std::nullopt);
    struct Case {
        COLORREF initial;
        UINT result;
        COLORREF color;
        // The colour the dialog must start with. For automatic that is the default colour, which
        // is still the system colour here, as no test step set another.
        COLORREF offered;
    };
    const Case cases[] = {
        {RGB(1, 2, 3), CPN_SELENDOK, RGB(10, 20, 30), RGB(1, 2, 3)},
        {0xFF000000, CPN_SELENDCANCEL, 0xFF000000, GetSysColor(COLOR_APPWORKSPACE)},   // refused
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.initial);
        // The recorded calls add up over the cases, so each case checks for exactly one more.
        const size_t calls = dialogs.Calls().size();
        CColorPopUp* popup = Open(c.initial);
        MoveTo(popup, CellCentre(popup, CColorPopUpGrid::kCustomCell));
        // The dialog is asked and answered while the release is being handled, so the outcome can
        // be checked straight afterwards.
        QTest::mouseRelease(popup, Qt::LeftButton, {}, CellCentre(popup, CColorPopUpGrid::kCustomCell));
        ASSERT_EQ(dialogs.Calls().size(), calls + 1);
        EXPECT_EQ(dialogs.Calls().back().kind, RecordingDialogs::EKind::PickColor);
        EXPECT_EQ(dialogs.Calls().back().colour, c.offered);
        EXPECT_EQ(Codes(), (std::vector<UINT>{CPN_CLOSEUP, c.result}));
        EXPECT_EQ(LastColor(), c.color);
        EXPECT_EQ(button->GetColor(), c.color);
        EXPECT_FALSE(popup->isVisible());
        FlushDeletes();
    }
}

TEST_F(ColorButtonTest, ButtonGoingAwayTakesItsOpenPopUpAlong)
{
    // QPointer turns null when its object is destroyed, so it can be tested where a raw pointer
    // would dangle.
    QPointer<CColorPopUp> popup = Open(RGB(0, 0, 0));
    ASSERT_FALSE(popup.isNull());
    // No FlushDeletes follows: the pop-up has to go together with the button, not at some later
    // event.
    delete button;
    button = nullptr;
    EXPECT_TRUE(popup.isNull());
    // Open cleared the list, so this shows that the parent gets no closing or cancel message from
    // a button being destroyed.
    EXPECT_TRUE(parent.messages.empty());
}
