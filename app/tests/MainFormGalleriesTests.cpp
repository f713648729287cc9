// What the main form's drop-downs list, read as plain content, and how their widgets behave.

#include <QAction>
#include <QApplication>
#include <QListWidget>
#include <QMenu>
#include <QScrollBar>
#include <QTest>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/MainFormGalleries.h"
#include "app/MainRibbon.h"
#include "orvane/tests/support/TestShots.h"

namespace {

using App::FillGalleryMenu;
using App::FillPanelsMenu;
using App::FormatTextWithDots;
using App::ModeGalleryContent;
using App::PanelsMenuContent;
using App::ProcedureGalleryContent;
using App::SGalleryContent;
using App::SGalleryEntry;
using App::SGalleryGroup;
using App::SPanelItem;
using App::SPanelMenuEntry;
using App::SProcedureEntry;

// Builds the content of the procedure gallery, the mode gallery and the panels menu from plain
// lists, then fills real menus from it and clicks in them. Content is computed before any widget
// exists, so order, filtering and check marks can be tested without one. Entries carry an index
// into the caller's list, which the menu hands to a callback when clicked. Captions flattens a
// gallery to one list, with group captions in brackets, so that a single comparison covers
// grouping and order.
std::vector<std::wstring> Captions(const SGalleryContent& content)
{
    std::vector<std::wstring> captions;
    for (const SGalleryGroup& group : content.groups) {
        captions.push_back(L"[" + group.strCaption + L"]");
        for (const SGalleryEntry& entry : group.entries)
            captions.push_back(entry.strCaption);
    }
    return captions;
}

TEST(ProcedureGallery, GroupsFollowTheExecutionManagersTypeOrderAndEntriesTheFormList)
{
    const std::vector<SProcedureEntry> procedures{
        {L"Scan", L"Scan", 1}, {L"Approach", L"Mode", 0}, {L"Init", L"Global Procedure", 2}, {L"Image", L"Scan", 0}};
    // The order of this list sets the order of the groups. Spectroscopy has no procedure and so
    // gets no group, and within Scan the entries keep the order of the procedure list.
    const std::vector<std::wstring> types{L"Global Procedure", L"Mode", L"Spectroscopy", L"Scan"};
    const SGalleryContent content = ProcedureGalleryContent(procedures, types);
    EXPECT_EQ(Captions(content), (std::vector<std::wstring>{L"[Global Procedure]", L"Init", L"[Mode]", L"Approach",
                                                            L"[Scan]", L"Scan", L"Image"}));
    // Each entry shows its validation picture and leads back to its procedure.
    const auto entries = content.Entries();
    ASSERT_EQ(entries.size(), 4u);
    // Init stands third in the procedure list, so its index is 2 although it is shown first.
    EXPECT_EQ(entries[0]->nImage, 2);
    EXPECT_EQ(entries[0]->nIndex, 2);
    EXPECT_EQ(entries[3]->nIndex, 3);
    // Rows count the entries only; the three group captions are not included.
    EXPECT_EQ(content.nRows, 4);
    EXPECT_FALSE(content.bScrolls);
    // A procedure of a type the list does not hold is not offered.
    const std::vector<SProcedureEntry> stray{{L"Odd", L"Unknown", 0}};
    EXPECT_EQ(Captions(ProcedureGalleryContent(stray, types)),
              (std::vector<std::wstring>{L"[No Procedure Available]", L"No Procedure Available"}));
}

TEST(ProcedureGallery, WithoutProceduresTheGalleryShowsNoProcedureAvailableAndBeyondTenEntriesItScrolls)
{
    const std::vector<std::wstring> types{L"Scan"};
    const SGalleryContent empty = ProcedureGalleryContent({}, types);
    EXPECT_EQ(Captions(empty), (std::vector<std::wstring>{L"[No Procedure Available]", L"No Procedure Available"}));
    // The placeholder is an entry too, and -1 marks that no procedure stands behind it.
    EXPECT_EQ(empty.Entries()[0]->nIndex, -1);

    struct SCase {
        int nProcedures;
        int nRows;
        bool bScrolls;
    };
    // Ten is the most rows shown: ten procedures still fit without scrolling, while the eleventh
    // leaves nRows at 10 and turns the scroll bar on.
    for (const SCase& test : {SCase{1, 1, false}, SCase{10, 10, false}, SCase{11, 10, true}}) {
        std::vector<SProcedureEntry> procedures;
        for (int i = 0; i < test.nProcedures; ++i)
            procedures.push_back({L"P" + std::to_wstring(i), L"Scan", 0});
        const SGalleryContent content = ProcedureGalleryContent(procedures, types);
        EXPECT_EQ(content.nRows, test.nRows) << test.nProcedures;
        EXPECT_EQ(content.bScrolls, test.bScrolls) << test.nProcedures;

        QMenu menu;
        int nChosen = -1;
        FillGalleryMenu(menu, content, [&nChosen](int nIndex) { nChosen = nIndex; });
        auto* const pList = menu.findChild<QListWidget*>(QStringLiteral("Gallery"));
        ASSERT_NE(pList, nullptr);
        EXPECT_EQ(pList->verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOn, test.bScrolls);
        // The menu has to be on screen before the item rectangles are measured and clicked, since
        // the list gets its final size when shown.
        menu.popup(QPoint(10, 10));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
        // The header and the rows shown fit the list; the eleventh row lies below its foot.
        const QRect last = pList->visualItemRect(pList->item(pList->count() - 1));
        EXPECT_EQ(last.bottom() > pList->viewport()->height(), test.bScrolls) << test.nProcedures;
        if (test.nProcedures == 11)
            SaveTestShot(*pList, "procedure-gallery");
        // Item 0 of the list is the group header, so the first procedure is item 1 and reports
        // index 0. Choosing it also closes the menu.
        QTest::mouseClick(pList->viewport(), Qt::LeftButton, {}, pList->visualItemRect(pList->item(1)).center());
        EXPECT_EQ(nChosen, 0);
        EXPECT_FALSE(menu.isVisible());
    }
}

TEST(ModeGallery, ListsTheProceduresOfTypeModeComparedWithCaseAndChecksTheOneTheButtonHolds)
{
    const std::vector<SProcedureEntry> procedures{
        {L"Contact", L"Mode", 1}, {L"Lower", L"mode", 1}, {L"Scan", L"Scan", 1}, {L"Tapping", L"Mode", 0}};
    // The 3 is a position in the procedure list, not in the gallery: it means Tapping, which is
    // the second entry shown because Lower and Scan are left out.
    const SGalleryContent content = ModeGalleryContent(procedures, 3);
    EXPECT_EQ(Captions(content), (std::vector<std::wstring>{L"[Mode]", L"Contact", L"Tapping"}));
    EXPECT_FALSE(content.Entries()[0]->bChecked);
    EXPECT_TRUE(content.Entries()[1]->bChecked);
    EXPECT_TRUE(content.bCheckEntries);
    // The type is matched with case, so a lone procedure of type mode leaves the gallery with its
    // placeholder.
    const std::vector<SProcedureEntry> none{{L"Lower", L"mode", 1}};
    EXPECT_EQ(Captions(ModeGalleryContent(none, -1)),
              (std::vector<std::wstring>{L"[No Procedure Available]", L"No Procedure Available"}));
}

TEST(PanelsMenu, IsSortedAndLeavesOutDockDescriptorsHiddenPanelsAndItemsWithoutPanel)
{
    // After the caption come four flags: has a dashboard panel, parameter 3, wants a dock window,
    // and sits in its dock. An item is listed only with the first two true and the third false;
    // the last one just decides the check mark, inverted.
    const std::vector<SPanelItem> items{
        {L"Z Feedback", true, true, false, true},
        {L"Approach", true, true, false, false},
        {L"Tip Bias", true, false, false, false},    // parameter 3 FALSE
        {L"Camera", true, true, true, false},        // its descriptor wants a dock window
        {L"Clock", false, true, false, false},       // no dashboard panel
        {L"Lock-In", true, true, false, true},
    };
    const std::vector<SPanelMenuEntry> entries = PanelsMenuContent(items);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].strCaption, L"Approach");
    EXPECT_TRUE(entries[0].bChecked);   // out of its dock
    // Sorting moves the entries but not their indices: Approach comes first and still points to
    // item 1.
    EXPECT_EQ(entries[0].nIndex, 1);
    EXPECT_EQ(entries[1].strCaption, L"Lock-In");
    EXPECT_FALSE(entries[1].bChecked);
    EXPECT_EQ(entries[2].strCaption, L"Z Feedback");

    // A click toggles the panel and leaves the menu open for the next one.
    QMenu menu;
    std::vector<std::pair<int, bool>> toggled;
    // The callback gets the item's index and the state after the click.
    FillPanelsMenu(menu, entries, [&toggled](int nIndex, bool bChecked) { toggled.emplace_back(nIndex, bChecked); });
    menu.popup(QPoint(10, 10));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
    QAction* const pLockIn = menu.actions().at(1);
    QTest::mouseClick(&menu, Qt::LeftButton, {}, menu.actionGeometry(pLockIn).center());
    EXPECT_TRUE(menu.isVisible());
    EXPECT_TRUE(pLockIn->isChecked());
    QTest::mouseClick(&menu, Qt::LeftButton, {}, menu.actionGeometry(menu.actions().at(0)).center());
    // Lock-In, item 5, goes from unchecked to checked, and Approach, item 1, from checked to
    // unchecked. The order of the pairs is the order of the clicks.
    EXPECT_EQ(toggled, (std::vector<std::pair<int, bool>>{{5, true}, {1, false}}));
    menu.close();
}

TEST(FormatTextWithDots, KeepsShortTextsAndCutsLongerOnesAfterTheirFirstCharacters)
{
    struct SCase {
        const wchar_t* text;
        const wchar_t* shown;
    };
    // The limit of 4 counts kept characters, not the dots: Scan has exactly 4 and stays whole,
    // while Scans has 5 and becomes the longer Scan... with 7.
    for (const SCase& test : {SCase{L"Approach", L"Appr..."}, SCase{L"Scan", L"Scan"}, SCase{L"Scans", L"Scan..."},
                              SCase{L"", L""}, SCase{L"Tip", L"Tip"}})
        EXPECT_EQ(FormatTextWithDots(test.text, 4), test.shown) << test.text;
}

}  // namespace
