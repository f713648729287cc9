/*
 * Tests a report list with a header, from its row arithmetic up to the pixels it paints. A typical
 * test puts the list under a parent, adds columns, gives it a size worked out from row height,
 * header height and frame so that a known number of rows is in view, and then calls PopulateList.
 * Notifications go straight to the parent, where SListParent keeps their row ranges, while the
 * check box test needs the event queue to run before its posted messages arrive.
 */
#include <gtest/gtest.h>

#include <vector>

#include <QApplication>
#include <QMouseEvent>

#include "orvane/controls/MsgControls.h"
#include "orvane/controls/ReportList.h"
#include "orvane/foundation/SysColors.h"
#include "orvane/tests/support/RecordingNotifyParent.h"

namespace {

// The range is half open: last is one past the final row, so an empty view has first equal to
// last.
struct SRows {
    UINT code;
    int first;
    int last;
};

// A parent that keeps the rows each notification of the list carried.
struct SListParent {
    RecordingNotifyParent parent;
    std::vector<SRows> rows;
    SListParent()
    {
        parent.onNotify = [this](const NMHDR& header, void* record) -> intptr_t {
            // The cast is unchecked, so whatever notifies this parent has to pass an NMREPORTROWS
            // as its record.
            const auto* report = static_cast<const NMREPORTROWS*>(record);
            rows.push_back({header.code, report->nFirstRow, report->nLastRow});
            return 0;
        };
    }
};

CHeaderCtrlEx::SColumn Column(const wchar_t* text, int width, bool checkBox = false)
{
    CHeaderCtrlEx::SColumn column;
    column.text = text;
    column.nWidth = width;
    column.bCheckBox = checkBox;
    return column;
}

// Sends only the press, without a release, so it works for widgets that act on the press itself.
// The point is in the widget's own coordinates, and the handler has run by the time this returns.
void Click(QWidget* to, QPoint local)
{
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(local), QPointF(to->mapToGlobal(local)), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(to, &press);
}

}  // namespace

TEST(ReportList, RowsInViewEndAtTheRowCount)
{
    // The end is the smaller of first plus rows in view and the row count: 95 + 10 would be 105,
    // so it stops at 100. With no room for a row the range is empty.
    const int cases[][5] = {
        // first, in view, rows -> first, last
        {0, 10, 100, 0, 10},
        {95, 10, 100, 95, 100},
        {0, 10, 3, 0, 3},
        {0, 0, 5, 0, 0},
    };
    for (const auto& c : cases) {
        const NMREPORTROWS rows = CReportList::RowsInView(c[0], c[1], c[2]);
        EXPECT_EQ(rows.nFirstRow, c[3]);
        EXPECT_EQ(rows.nLastRow, c[4]);
    }
}

TEST(ReportList, AVirtualListReportsTheRowsInViewAfterPopulatingAndScrolling)
{
    SListParent owner;
    auto* list = new CReportList(30, 25, &owner.parent);
    // This property is what the notifications carry as idFrom, checked below.
    list->setProperty("controlId", 0x414);
    list->SetVirtual(TRUE);
    list->AddColumn(0, Column(L"Curve", 100), static_cast<COLORREF>(-1));
    // Header of 25, ten rows of 30 and the frame at top and bottom, so exactly ten rows are in
    // view.
    list->resize(300, 25 + 10 * 30 + 2 * list->GetView()->frameWidth());
    list->SetRowCount(100);
    owner.parent.show();
    // Drops whatever setting up and showing the list has reported, so the counts below start at
    // PopulateList.
    owner.rows.clear();

    list->PopulateList();
    ASSERT_EQ(owner.rows.size(), 1U);
    EXPECT_EQ(owner.rows[0].code, CReportList::NM_POPULATED);
    EXPECT_EQ(owner.rows[0].first, 0);
    EXPECT_EQ(owner.rows[0].last, 10);
    EXPECT_EQ(owner.parent.notifications[0].header.idFrom, 0x414U);

    // The first row is held back so that the last page stays full: 100 rows less 10 in view gives
    // 90, not 95.
    list->SetFirstRow(95);
    ASSERT_EQ(owner.rows.size(), 2U);
    EXPECT_EQ(owner.rows[1].code, CReportList::NM_SCROLLED);
    EXPECT_EQ(owner.rows[1].first, 90);   // the last page of rows
    EXPECT_EQ(owner.rows[1].last, 100);

    // A list that is not virtual tells nobody.
    list->SetVirtual(FALSE);
    list->PopulateList();
    list->SetFirstRow(3);
    // Still the two reports from before, although the list was populated and scrolled again.
    EXPECT_EQ(owner.rows.size(), 2U);
}

TEST(ReportList, TakesThePlaceOfItsPlaceholderAndWidensTheLastColumn)
{
    QWidget dialog;
    auto* placeholder = new QWidget(&dialog);
    placeholder->setProperty("controlId", 0xE7C7);
    placeholder->setGeometry(10, 20, 400, 200);
    auto* list = new CReportList(30, 25);
    // No child of the dialog has this controlId, so the call fails, and the same list can still be
    // placed by the next call.
    EXPECT_EQ(list->CreateView(&dialog, 0xE7C6), FALSE);
    ASSERT_EQ(list->CreateView(&dialog, 0xE7C7), TRUE);
    EXPECT_EQ(list->parentWidget(), &dialog);
    EXPECT_EQ(list->geometry(), QRect(10, 20, 400, 200));
    EXPECT_EQ(list->property("controlId").toUInt(), 0xE7C7U);
    // isHidden is the useful question here: the dialog is never shown, so isVisible would be false
    // for any child.
    EXPECT_TRUE(placeholder->isHidden());

    list->AddColumn(0, Column(L"Show", 60), 0x00FFFF);
    list->AddColumn(1, Column(L"Colour", 80), static_cast<COLORREF>(-1));
    // The width left for columns once the frame is taken off both sides. The last column asked for
    // 80 but gets all that remains after the first one's 60.
    const int inside = 400 - 2 * list->GetView()->frameWidth();
    EXPECT_EQ(list->GetColumnWidths(), (std::vector<int>{60, inside - 60}));
    EXPECT_EQ(list->GetHeader()->GetItem(1)->nWidth, inside - 60);
    EXPECT_EQ(list->GetColumnColour(0), 0x00FFFFU);

    // Rows beyond the view leave room for the scroll bar.
    list->SetRowCount(20);
    const int bar = list->GetView()->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    EXPECT_EQ(list->GetColumnWidths().back(), inside - bar - 60);
}

TEST(ReportList, PlacesCellWindowsByTheirFlagsAndHidesRowsOutOfView)
{
    QWidget dialog;
    auto* list = new CReportList(30, 25, &dialog);
    list->AddColumn(0, Column(L"A", 100), static_cast<COLORREF>(-1));
    list->AddColumn(1, Column(L"B", 100), static_cast<COLORREF>(-1));
    list->resize(200 + 2 * list->GetView()->frameWidth(), 25 + 3 * 30 + 2 * list->GetView()->frameWidth());
    dialog.show();
    auto* centred = new QWidget;
    auto* full = new QWidget;
    auto* right = new QWidget;
    auto* hidden = new QWidget;
    auto* below = new QWidget;
    // The arguments are column, row, window, width, height and flags. The windows are made without
    // a parent; the list moves them into its viewport, so their positions are viewport
    // coordinates.
    list->SetItemWindow(0, 0, centred, 20, 10, RLC_HCENTER | RLC_VCENTER);
    list->SetItemWindow(1, 0, full, 20, 10, RLC_FULL);
    list->SetItemWindow(0, 1, right, 20, 10, RLC_RIGHT);
    list->SetItemWindow(1, 1, hidden, 20, 10, RLC_HIDDEN);
    list->SetItemWindow(0, 5, below, 20, 10, 0);
    list->SetItemText(1, 2, L"text");
    list->PopulateList();

    // Nobody set a row count: putting a window in row 5 made the list grow to six rows.
    EXPECT_EQ(list->GetRowCount(), 6);
    EXPECT_EQ(centred->parentWidget(), list->GetView()->viewport());
    // Centred in a cell of 100 by 30: (100 - 20) / 2 = 40 and (30 - 10) / 2 = 10.
    EXPECT_EQ(centred->geometry(), QRect(40, 10, 20, 10));
    EXPECT_EQ(full->geometry(), list->GetCellRect(1, 0));
    // Right aligned at 100 - 20 = 80. Without a vertical flag it sits at the top of row 1, which
    // is y 30.
    EXPECT_EQ(right->geometry(), QRect(80, 30, 20, 10));
    EXPECT_FALSE(hidden->isVisible());
    EXPECT_FALSE(below->isVisible());
    EXPECT_EQ(list->GetCell(1, 2)->text, L"text");

    list->SetFirstRow(3);
    EXPECT_FALSE(centred->isVisible());
    EXPECT_TRUE(below->isVisible());
    // Row 5 is now two rows below the first one shown, so its top is (5 - 3) * 30 = 60. Scrolling
    // alone moves the windows, with no new PopulateList.
    EXPECT_EQ(below->geometry(), QRect(0, 60, 20, 10));
}

TEST(ReportList, AHeaderCheckBoxSetsItsColumnAndEachCellPostsOnce)
{
    RecordingNotifyParent owner;
    QWidget dialog;
    auto* list = new CReportList(30, 25, &dialog);
    list->AddColumn(0, Column(L"Curve", 80), static_cast<COLORREF>(-1));
    list->AddColumn(1, Column(L"Show", 80, true), static_cast<COLORREF>(-1));
    list->resize(300, 200);
    std::vector<CMsgButton*> boxes;
    for (int row = 0; row < 3; ++row) {
        boxes.push_back(new CMsgButton(&owner, 0x8300, 1, row));
        // FALSE keeps the change from being posted to the owner; otherwise these calls would add
        // to the three messages counted at the end.
        boxes.back()->SetCheck(1, FALSE);
        list->SetItemWindow(1, row, boxes.back(), 13, 13, RLC_HCENTER | RLC_VCENTER);
    }
    dialog.show();

    // All rows checked: the header box is checked.
    list->PopulateList();
    EXPECT_TRUE(list->GetHeader()->GetCheck(1));
    // One unchecked row is enough to clear the header box, but the header is only expected to
    // agree after PopulateList.
    boxes[1]->SetCheck(0, FALSE);
    list->PopulateList();
    EXPECT_FALSE(list->GetHeader()->GetCheck(1));

    // A click on the header of a column without a box does nothing.
    Click(list->GetHeader(), list->GetHeader()->GetItemRect(0).center());
    Click(list->GetHeader(), list->GetHeader()->GetCheckRect(1).center());
    EXPECT_TRUE(list->GetHeader()->GetCheck(1));
    QCoreApplication::sendPostedEvents();   // the header's message to the list
    QCoreApplication::sendPostedEvents();   // the cells' messages to their owner
    for (CMsgButton* box : boxes)
        EXPECT_EQ(box->GetCheck(), 1);
    // One message for each row, in row order, including rows 0 and 2, whose boxes were already
    // checked before the click.
    ASSERT_EQ(owner.messages.size(), 3U);
    for (int row = 0; row < 3; ++row) {
        EXPECT_EQ(owner.messages[static_cast<size_t>(row)].message, 0x8300U);
        EXPECT_EQ(owner.messages[static_cast<size_t>(row)].wParam, 1U);
        EXPECT_EQ(owner.messages[static_cast<size_t>(row)].lParam, row);
    }
}

TEST(ReportList, DrawsTheGridInItsColourAndTheHighlightedRow)
{
    QWidget dialog;
    auto* list = new CReportList(30, 25, &dialog);
    list->AddColumn(0, Column(L"A", 100), static_cast<COLORREF>(-1));
    list->AddColumn(1, Column(L"B", 100), 0x0000FF);
    // Room for four rows while only three exist, which leaves an empty strip from y 90 to 119 to
    // look at.
    list->resize(200 + 2 * list->GetView()->frameWidth(), 25 + 4 * 30 + 2 * list->GetView()->frameWidth());
    list->SetRowCount(3);
    list->SetGridLines(TRUE);
    list->SetHighlightRow(1);
    dialog.show();
    list->PopulateList();
    // The viewport holds neither header nor frame, so row 0 starts at y 0 and row 1, the
    // highlighted one, covers 30 to 59.
    const QImage image = list->GetView()->viewport()->grab().toImage();

    // Grid lines take the last pixel of a cell: x 99 for a 100 wide column, and y 29 for a row of
    // 30.
    EXPECT_EQ(QColor(image.pixel(99, 10)), QColorFromColorRef(0xC0C0C0));    // a column edge
    EXPECT_EQ(QColor(image.pixel(50, 29)), QColorFromColorRef(0xC0C0C0));    // between rows
    // A COLORREF keeps red in its low byte, so 0x0000FF is red, not blue.
    EXPECT_EQ(QColor(image.pixel(150, 10)), QColorFromColorRef(0x0000FF));   // the column's colour
    EXPECT_EQ(QColor(image.pixel(50, 45)), QColorFromColorRef(GetSysColor(COLOR_HIGHLIGHT)));
    EXPECT_EQ(QColor(image.pixel(50, 110)), QColorFromColorRef(GetSysColor(COLOR_BTNFACE)));   // below the rows
    EXPECT_EQ(list->GetGridColour(), CReportList::kDefaultGridColour);
}
