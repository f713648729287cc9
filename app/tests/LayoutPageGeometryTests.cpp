// How large a generated page is for its controls, and the buttons of its tiles as a user
// works them.
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

#include "app/CheckDropDownButton.h"
#include "app/KzoLayoutPropertyPage.h"

namespace App {
namespace {

// Checks the static size and interlock rules of KzoLayoutPropertyPage from tables of plain
// numbers, with no page created, and then works a real CheckDropDownButton with the mouse. Page
// sizes follow from the number of controls, the width of one control and the scroll bar's
// thickness. Only the button test needs a window on screen.
TEST(LayoutPropertyPage, PageSizeFollowsControlCountAndSizeClass)
{
    struct Case {
        int nControls;
        int nSizeClass;
        int nColumns;
        int nRows;
        int nWidth;
    };
    // A page is columns times column width: 25 medium controls take 3 columns of 156, which is
    // 468, and 10 rows. Ten controls still fit one column. The unknown size class 99 is given the
    // medium width, and no controls still leave one column but zero rows.
    const Case cases[] = {
        {25, KzoLayoutPropertyPage::eMedium, 3, 10, 468},
        {8, KzoLayoutPropertyPage::eMedium, 1, 8, 156},
        {10, KzoLayoutPropertyPage::eSmall, 1, 10, 106},
        // Eleven begin a second column; twenty make three by the count rule, the last one empty.
        {11, KzoLayoutPropertyPage::eLarge, 2, 10, 412},
        {20, KzoLayoutPropertyPage::eExtraLarge, 3, 10, 768},
        {0, KzoLayoutPropertyPage::eMedium, 1, 0, 156},
        {3, 99, 1, 3, 156},
    };
    // A fixed thickness keeps the expected heights independent of the platform's style; ten rows
    // give 10 * 48 + 17 = 497.
    const int nScrollBar = 17;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.nControls << " controls, size class " << c.nSizeClass);
        EXPECT_EQ(KzoLayoutPropertyPage::ColumnCount(c.nControls), c.nColumns);
        EXPECT_EQ(KzoLayoutPropertyPage::RowCount(c.nControls), c.nRows);
        const QSize size = KzoLayoutPropertyPage::PageSize(
            c.nControls, KzoLayoutPropertyPage::ControlWidth(c.nSizeClass), nScrollBar);
        EXPECT_EQ(size, QSize(c.nWidth, c.nRows * 48 + nScrollBar));
    }
}

TEST(LayoutPropertyPage, TheCompactSizeStacksFiveRowsAColumn)
{
    struct Case {
        int nControls;
        int nWidth;
        int nRows;
    };
    // At the small width: five a column, a sixth starts the next, none still one column wide.
    const Case cases[] = {{8, 212, 5}, {5, 106, 5}, {6, 212, 5}, {3, 106, 3}, {11, 318, 5}, {0, 106, 0}};
    const int nScrollBar = 17;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.nControls << " controls");
        // A control width of 100 gives columns of 106, so 8 controls make 2 * 106 = 212 wide and 5
        // * 48 + 17 = 257 high.
        EXPECT_EQ(KzoLayoutPropertyPage::CompactPageSize(c.nControls, 100, nScrollBar),
                  QSize(c.nWidth, c.nRows * 48 + nScrollBar));
    }
}

TEST(LayoutPropertyPage, InterlockOfTheGroupFollowsTheOptionsOf101And205)
{
    struct Case {
        int n101;
        int n205;
        bool b205;
        bool b102;
        bool b201;
    };
    // In these rows 205 is enabled once 101 is not 0; then 205 decides between the other two, 201
    // at 0 and 102 at any other value. With 101 at 0 all three are off, whatever 205 holds.
    const Case cases[] = {
        {0, 0, false, false, false},
        {0, 1, false, false, false},
        {1, 0, true, false, true},
        {1, 1, true, true, false},
        {2, 3, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "101 at " << c.n101 << ", 205 at " << c.n205);
        // An empty optional equals neither true nor false, so expecting false also demands that
        // there is an answer.
        EXPECT_EQ(KzoLayoutPropertyPage::InterlockEnabled(205, c.n101, c.n205), c.b205);
        EXPECT_EQ(KzoLayoutPropertyPage::InterlockEnabled(102, c.n101, c.n205), c.b102);
        EXPECT_EQ(KzoLayoutPropertyPage::InterlockEnabled(201, c.n101, c.n205), c.b201);
        EXPECT_EQ(KzoLayoutPropertyPage::InterlockEnabled(101, c.n101, c.n205), std::nullopt);
    }
}

TEST(CheckDropDownButton, ButtonTogglesAndArrowCarriesTheMenu)
{
    QWidget host;
    auto* pButton = new CheckDropDownButton(&host);
    pButton->setText("Auto");
    pButton->GetDropDownMenu().addAction("Once");
    pButton->setGeometry(5, 5, 90, 26);
    host.resize(100, 36);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    // x = 10 lies in the button's left part, away from the arrow at the right edge, so the click
    // toggles and opens no menu.
    QTest::mouseClick(pButton, Qt::LeftButton, {}, QPoint(10, 13));
    EXPECT_TRUE(pButton->isChecked());
    QTest::mouseClick(pButton, Qt::LeftButton, {}, QPoint(10, 13));
    EXPECT_FALSE(pButton->isChecked());
    EXPECT_EQ(pButton->menu(), &pButton->GetDropDownMenu());
    EXPECT_EQ(pButton->popupMode(), QToolButton::MenuButtonPopup);

    HoverButton hover;
    EXPECT_TRUE(hover.autoRaise());
}

}  // namespace
}  // namespace App
