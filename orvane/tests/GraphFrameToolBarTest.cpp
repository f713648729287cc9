// The graph child frame's tool bar offscreen: the curve-window edits and group buttons, the
// cursor-line check boxes and the curve-selection flag.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMdiArea>
#include <QToolBar>

#include "orvane/foundation/PrivateMessage.h"
#include "orvane/graphframe/GraphMDIChildFrm.h"
#include "orvane/pagegraph/KyvGraphWnd.h"
#include "support/RecordingDialogs.h"

namespace {

// A loaded graph frame in a shown MDI area, built anew for each test. The dialogs come first, so
// they are in place before the frame exists and until the area is gone.
struct SToolBarFrame {
    RecordingDialogs dialogs;
    QMdiArea area;
    CGraphMDIChildFrm* frame = new CGraphMDIChildFrm;

    explicit SToolBarFrame(bool curveSelection = true)
    {
        // A dialog that opens unexpectedly is answered with Cancel instead of holding up the test.
        dialogs.defaultAnswer = IDCANCEL;
        // Wide enough for every button: the bar's overflow would hide the last ones.
        area.resize(2400, 900);
        // A widget counts as visible when all its parents are shown, so the visibility checks need
        // the area on screen.
        area.show();
        // The flag must be set before LoadFrame, which is when the tool bar takes it up.
        frame->SetCurveSelection(curveSelection ? 1 : 0);
        // An ASSERT would not compile here, as it returns from the function and a constructor
        // cannot return a value.
        EXPECT_EQ(frame->LoadFrame(QRect(10, 10, 2300, 500), &area), 1);
    }
    CKyvGraphWnd& Graph() { return *frame->GetGraphWnd(); }
    // Finds a tool bar action by the command id kept in its data, or gives nullptr. Separators and
    // other actions without data read as 0.
    QAction* Action(UINT id) const
    {
        for (QAction* action : frame->GetGraphToolBar()->actions())
            if (action->data().toUInt() == id)
                return action;
        return nullptr;
    }
};

// Typing text and pressing Enter in the edit.
void Enter(QLineEdit& edit, const QString& text)
{
    // Setting the text does not count as entering it; the edit takes the value up on the Return
    // key. sendEvent delivers the key at once, so the result can be checked right after.
    edit.setText(text);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(&edit, &press);
}

// The check boxes post their clicks; delivering the queue hands them to the frame.
void Click(QAbstractButton& box)
{
    box.click();
    QCoreApplication::sendPostedEvents();
}

}  // namespace

TEST(GraphFrameToolBar, EditsShowTheGraphWindowsValuesAndTakeTypedOnesWithOneAsTheLeast)
{
    SToolBarFrame f;
    QLineEdit* count = f.frame->GetCountEdit();
    QLineEdit* start = f.frame->GetStartEdit();
    ASSERT_NE(count, nullptr);
    ASSERT_NE(start, nullptr);
    EXPECT_EQ(count->text(), QStringLiteral("512"));
    EXPECT_EQ(start->text(), QStringLiteral("1"));
    EXPECT_EQ(count->property("controlId").toUInt(), 0xE830U);
    EXPECT_EQ(start->property("controlId").toUInt(), 0xE831U);

    struct Case {
        const char* typed;
        int value;
    };
    // The edit is read back after Enter, since a refused text is also replaced on screen: "x"
    // turns into "1". The 7 at the end shows that a good value gets through.
    const Case cases[] = {{"0", 1}, {"-3", 1}, {"x", 1}, {"7", 7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        Enter(*count, QString::fromUtf8(c.typed));
        EXPECT_EQ(count->text(), QString::number(c.value));
        EXPECT_EQ(f.Graph().GetNoOfCurvesToDisplay(), c.value);
        Enter(*start, QString::fromUtf8(c.typed));
        EXPECT_EQ(start->text(), QString::number(c.value));
        EXPECT_EQ(f.Graph().GetDisplayedCurveStartIndex(), c.value);
    }
}

TEST(GraphFrameToolBar, GroupButtonsMoveTheFirstCurveAndShowIt)
{
    SToolBarFrame f;
    // First curve 3, five curves shown. Going back would reach -2 and stops at 1; going forward
    // from there gives 6.
    f.frame->UpdateCurveDisplyParams(3, 5);
    f.frame->OnCmdMsg(CGraphMDIChildFrm::ID_CURVE_GROUP_PREV);
    EXPECT_EQ(f.Graph().GetDisplayedCurveStartIndex(), 1);
    EXPECT_EQ(f.frame->GetStartEdit()->text(), QStringLiteral("1"));
    f.frame->OnCmdMsg(CGraphMDIChildFrm::ID_CURVE_GROUP_NEXT);
    EXPECT_EQ(f.Graph().GetDisplayedCurveStartIndex(), 6);
    EXPECT_EQ(f.frame->GetStartEdit()->text(), QStringLiteral("6"));
    // A count of 0 is raised to 1, as with typed values.
    f.frame->UpdateCurveDisplyParams(2, 0);
    EXPECT_EQ(f.frame->GetCountEdit()->text(), QStringLiteral("1"));
}

TEST(GraphFrameToolBar, CheckBoxesStartDisabledAndFollowTheVerticalLines)
{
    SToolBarFrame f;
    const char* texts[] = {"Vertical Line 1", "Vertical Line 2", "Diagonal", "Horizontal - Both"};
    for (int i = 0; i < CCursorLineBoxes::BOX_COUNT; ++i) {
        QAbstractButton* box = f.frame->GetCheckBox(i);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->text(), QString::fromUtf8(texts[i]));
        EXPECT_FALSE(box->isEnabled());
        // The control ids run on from 0xF006 in box order, so the horizontal box has 0xF009.
        EXPECT_EQ(box->property("controlId").toUInt(), 0xF006U + static_cast<UINT>(i));
    }
    f.frame->OnCmdMsg(CGraphMDIChildFrm::ID_CURSOR_MODE);
    QAbstractButton& line1 = *f.frame->GetCheckBox(CCursorLineBoxes::VLINE1);
    QAbstractButton& line2 = *f.frame->GetCheckBox(CCursorLineBoxes::VLINE2);
    QAbstractButton& diagonal = *f.frame->GetCheckBox(CCursorLineBoxes::DIAGONAL);
    QAbstractButton& horizontal = *f.frame->GetCheckBox(CCursorLineBoxes::HORIZONTAL);
    EXPECT_TRUE(line1.isEnabled());
    EXPECT_FALSE(line2.isEnabled());

    Click(line1);
    EXPECT_TRUE(line2.isEnabled());
    EXPECT_TRUE(horizontal.isEnabled());
    EXPECT_FALSE(diagonal.isEnabled());
    // With both vertical lines on, the diagonal is enabled and checked without a click of its own,
    // and the graph window has to be told as well.
    Click(line2);
    EXPECT_TRUE(diagonal.isEnabled());
    EXPECT_TRUE(diagonal.isChecked());
    EXPECT_EQ(f.Graph().GetCursorModeDLine(), 1);
    Click(horizontal);
    EXPECT_EQ(f.Graph().GetCursorModeHLines(), 1);

    Click(line1);
    for (QAbstractButton* other : {&line2, &diagonal, &horizontal}) {
        EXPECT_FALSE(other->isEnabled());
        EXPECT_FALSE(other->isChecked());
    }
    // The lines must also go in the graph window, not just in the boxes.
    EXPECT_EQ(f.Graph().GetCursorModeVLine2(), 0);
    EXPECT_EQ(f.Graph().GetCursorModeHLines(), 0);
}

// The tool bar lays its slots out again from its queue, so the queue is delivered after each message.
TEST(GraphFrameToolBar, FrequencySweepModeHidesTheCheckBoxes)
{
    SToolBarFrame f;
    // The values 0 and 1 hide the boxes; 7 and 0 further down bring them back.
    SendPrivateMessage(f.frame, CGraphMDIChildFrm::WM_FREQUENCY_SWEEP_MODE_CHANGE, 0, 1);
    QCoreApplication::sendPostedEvents();
    for (int i = 0; i < CCursorLineBoxes::BOX_COUNT; ++i)
        EXPECT_FALSE(f.frame->GetCheckBox(i)->isVisible());
    SendPrivateMessage(f.frame, CGraphMDIChildFrm::WM_FREQUENCY_SWEEP_MODE_CHANGE, 7, 0);
    QCoreApplication::sendPostedEvents();
    for (int i = 0; i < CCursorLineBoxes::BOX_COUNT; ++i)
        EXPECT_TRUE(f.frame->GetCheckBox(i)->isVisible());
}

TEST(GraphFrameToolBar, WithoutCurveSelectionNoNavigationButtonsOrEdits)
{
    for (bool selection : {true, false}) {
        SCOPED_TRACE(selection);
        // A fresh frame for each value, because the flag is read while the frame loads.
        SToolBarFrame f(selection);
        for (UINT id : {CGraphMDIChildFrm::ID_PREV_CURVE, CGraphMDIChildFrm::ID_NEXT_CURVE, CGraphMDIChildFrm::ID_CURVE_GROUP_PREV,
                        CGraphMDIChildFrm::ID_CURVE_GROUP_NEXT}) {
            QAction* action = f.Action(id);
            // The actions exist in both passes; without curve selection they are hidden, not left
            // out.
            ASSERT_NE(action, nullptr) << id;
            EXPECT_EQ(action->isVisible(), selection) << id;
        }
        EXPECT_EQ(f.frame->GetCountEdit()->isVisible(), selection);
        EXPECT_EQ(f.frame->GetStartEdit()->isVisible(), selection);
        // A button that has nothing to do with curves must stay visible, which shows that the bar
        // as a whole was not hidden.
        ASSERT_NE(f.Action(CGraphMDIChildFrm::ID_INTER_ZOOM), nullptr);
        EXPECT_TRUE(f.Action(CGraphMDIChildFrm::ID_INTER_ZOOM)->isVisible());
    }
}
