/*
 * Exercises the tabbed property sheet of a graph: how it hands a graph window to its pages, keeps
 * colours and an enabled flag per tab, finds the graph frame around it and passes Escape there,
 * and registers on the main frame. Helper classes record what reaches them, such as the windows
 * given to a page or the keys seen by a filter. The sheet brings pages of its own, so added pages
 * are reached through GetPageIndex or the kOwnPages offset and not by fixed numbers. The last test
 * follows a page through its first sizing and its activation.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include <QApplication>
#include <QDockWidget>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>

#include "orvane/foundation/SysColors.h"
#include "orvane/graphframe/GraphMDIChildFrm.h"
#include "orvane/graphframe/GraphPropertySheet.h"
#include "orvane/graphframe/TracelPropPage.h"
#include "orvane/pagegraph/KyvGraphWnd.h"

namespace {

// A page that edits a graph window, as the sheet's own pages do.
class CGraphPage : public CTracelPropPage, public IGraphWndPage {
public:
    explicit CGraphPage(const std::wstring& caption) : CTracelPropPage(0x410, caption) {}
    // Appends rather than overwrites, so a page that is handed the window twice holds two entries
    // and fails the comparison with a one-element list.
    void SetGraphWnd(CKyvGraphWnd* graph) override { m_graphs.push_back(graph); }
    std::vector<CKyvGraphWnd*> m_graphs;
};

// Notes the key presses a window receives.
class CKeyLog : public QObject {
public:
    // Returning false lets the event travel on to the watched object, so logging does not change
    // how keys are handled.
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress)
            m_keys.push_back(static_cast<QKeyEvent*>(event)->key());
        return false;
    }
    std::vector<int> m_keys;
};

class CMainFrame : public QMainWindow, public CTWin, public CEventNode {
public:
    // QMainWindow is the first base and so is already built when CTWin takes this. Area can use a
    // static_cast because the central widget is set here.
    CMainFrame() : CTWin(this), CEventNode(L"frame") { setCentralWidget(new QMdiArea); }
    QMdiArea* Area() const { return static_cast<QMdiArea*>(centralWidget()); }
};

}  // namespace

TEST(GraphPropertySheet, HandsTheGraphWindowToEveryPageThatEditsOne)
{
    CGraphPropertySheet sheet(L"Graph");
    auto* curves = new CGraphPage(L"Curves");
    auto* plain = new CTracelPropPage(0, L"Plain");
    sheet.AddPage(curves);
    sheet.AddPage(plain);
    CKyvGraphWnd graph;
    sheet.SetGraphWnd(&graph);
    auto* layout = new CGraphPage(L"Layout");
    sheet.AddPage(layout);   // a page added later takes the window the sheet has

    EXPECT_EQ(curves->m_graphs, std::vector<CKyvGraphWnd*>{&graph});
    EXPECT_EQ(layout->m_graphs, std::vector<CKyvGraphWnd*>{&graph});
    EXPECT_EQ(sheet.GetGraphWnd(), &graph);
    // The sheet's own pages come before those added.
    const int own = CGraphPropertySheet::kOwnPages;
    ASSERT_EQ(sheet.GetPageCount(), own + 3);
    EXPECT_EQ(sheet.GetPage(own + 1), plain);
    EXPECT_EQ(sheet.GetPageIndex(layout), own + 2);
    EXPECT_EQ(sheet.tabText(own), QString("Curves"));
    for (CTracelPropPage* page : {static_cast<CTracelPropPage*>(curves), plain, static_cast<CTracelPropPage*>(layout)})
        EXPECT_EQ(page->GetParentNode(), &sheet);
    EXPECT_EQ(sheet.GetTabCtrlEx(), sheet.tabBar());
}

TEST(GraphPropertySheet, TabSettersChangeOneFieldOfTheTabsRecord)
{
    CGraphPropertySheet sheet(L"Graph");
    auto* first = new CTracelPropPage(0, L"One");
    auto* second = new CTracelPropPage(0, L"Two");
    sheet.AddPage(first);
    sheet.AddPage(second);
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    const COLORREF text = GetSysColor(COLOR_BTNTEXT);

    // The setters are lambdas without captures, which convert to plain function pointers. Each
    // expected record differs from the defaults in one field; disabling with TRUE reads back as
    // bEnabled FALSE.
    struct Case {
        const char* what;
        void (*set)(CGraphPropertySheet&, const CTracelPropPage*);
        CTabCtrlEx::tagITEMINFO expected;
        bool byIndex;
    };
    const Case cases[] = {
        {"background by index", [](CGraphPropertySheet& s, const CTracelPropPage*) { s.SetTabCtrlBkColor(0, 0x0000FF); },
         {0x0000FF, text, TRUE}, true},
        {"text by page", [](CGraphPropertySheet& s, const CTracelPropPage* p) { s.SetTabCtrlTextColor(p, 0x00FF00); },
         {face, 0x00FF00, TRUE}, false},
        {"disabled by page", [](CGraphPropertySheet& s, const CTracelPropPage* p) { s.SetTabCtrlDisable(p, TRUE); },
         {face, text, FALSE}, false},
        {"disabled by index", [](CGraphPropertySheet& s, const CTracelPropPage*) { s.SetTabCtrlDisable(0, TRUE); },
         {face, text, FALSE}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh sheet per case keeps one setter's change from showing up in the next case's
        // record.
        CGraphPropertySheet fresh(L"Graph");
        auto* page = new CTracelPropPage(0, L"One");
        fresh.AddPage(page);
        c.set(fresh, page);
        // The index setters change the sheet's first page, the page setters the added one.
        const CTabCtrlEx::tagITEMINFO info = fresh.GetTabInfo(c.byIndex ? 0 : fresh.GetPageIndex(page));
        EXPECT_EQ(info.crBackground, c.expected.crBackground);
        EXPECT_EQ(info.crText, c.expected.crText);
        EXPECT_EQ(info.bEnabled, c.expected.bEnabled);
    }

    // The fields add up, the other tab keeps its defaults, and a page not in the sheet changes nothing.
    const int tab = sheet.GetPageIndex(second);
    sheet.SetTabCtrlBkColor(second, 0x112233);
    sheet.SetTabCtrlDisable(tab, TRUE);
    sheet.SetTabCtrlDisable(tab, FALSE);
    CTracelPropPage stranger(0, L"Other");
    sheet.SetTabCtrlTextColor(&stranger, 0x445566);
    EXPECT_EQ(sheet.GetTabInfo(tab).crBackground, 0x112233U);
    EXPECT_EQ(sheet.GetTabInfo(tab).crText, text);
    EXPECT_EQ(sheet.GetTabInfo(tab).bEnabled, TRUE);
    EXPECT_EQ(sheet.GetTabInfo(sheet.GetPageIndex(first)).crText, text);
    EXPECT_EQ(sheet.GetTabCtrlEx()->IsTabEnabled(tab), TRUE);
}

TEST(GraphPropertySheet, FindsItsGraphFrameAndPassesEscapeToIt)
{
    CGraphMDIChildFrm frame;
    auto* inner = new QMainWindow;
    frame.setWidget(inner);
    auto* bar = new QDockWidget(inner);
    inner->addDockWidget(Qt::RightDockWidgetArea, bar);
    auto* sheet = new CGraphPropertySheet(L"Graph");
    bar->setWidget(sheet);
    CKeyLog keys;
    frame.installEventFilter(&keys);

    EXPECT_EQ(sheet->GetGraphChildFrame(), &frame);
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(sheet, &escape);
    QKeyEvent other(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
    QApplication::sendEvent(sheet, &other);
    // Flushes posted events first, so an Escape that is forwarded by posting is counted too.
    QCoreApplication::sendPostedEvents();
    // Qt passes an unaccepted key press on to the parent widgets, so the frame may see the A as
    // well, and the count picks out Escape. A count of exactly 1 also rules out Escape arriving
    // twice, once forwarded and once by that route.
    EXPECT_EQ(std::count(keys.m_keys.begin(), keys.m_keys.end(), Qt::Key_Escape), 1);

    QWidget plain;
    // Declared after plain so that it is destroyed first: a parent widget deletes its children,
    // which would be fatal for one on the stack.
    CGraphPropertySheet alone(L"Graph");
    EXPECT_EQ(alone.GetGraphChildFrame(), nullptr);
    alone.Create(&plain);
    EXPECT_EQ(alone.GetGraphChildFrame(), nullptr);
}

TEST(GraphPropertySheet, ListensOnItsMainFrameWhileItLives)
{
    CMainFrame main;
    QMdiSubWindow* child = main.Area()->addSubWindow(new QWidget);
    const int before = main.GetListenerCount();
    auto* sheet = new CGraphPropertySheet(L"Graph");
    ASSERT_EQ(sheet->Create(child->widget()), 1);
    EXPECT_EQ(main.GetListenerCount(), before + 2);
    delete sheet;
    EXPECT_EQ(main.GetListenerCount(), before);

    // A main frame that goes first takes the sheet with it.
    auto doomed = std::make_unique<CMainFrame>();
    QPointer<CGraphPropertySheet> held = new CGraphPropertySheet(L"Graph");
    held->Create(doomed->Area()->addSubWindow(new QWidget)->widget());
    // Bases are destroyed in reverse order, so the frame's event node part is gone before its
    // QMainWindow part deletes the child widgets, the sheet among them. The sheet's destructor
    // must therefore not reach for that node.
    doomed.reset();
    EXPECT_TRUE(held.isNull());
}

TEST(TracelPropPage, NotesItsFirstSizeAndWhenItIsShown)
{
    CGraphPropertySheet sheet(L"Graph");
    auto* first = new CTracelPropPage(0, L"One");
    auto* second = new CTracelPropPage(0, L"Two");
    EXPECT_EQ(first->GetFirstSize(), TRUE);
    sheet.AddPage(first);
    sheet.AddPage(second);
    sheet.resize(300, 200);
    sheet.show();
    sheet.setCurrentIndex(sheet.GetPageIndex(first));
    // Lets pending show and resize events arrive. The first-size flag starts TRUE and has dropped
    // once the page has been laid out in the shown sheet.
    QCoreApplication::processEvents();
    EXPECT_EQ(first->GetFirstSize(), FALSE);
    EXPECT_EQ(first->IsActive(), TRUE);
    // Switching tabs moves the active mark from one page to the other at once, without another
    // round of events.
    sheet.setCurrentIndex(sheet.GetPageIndex(second));
    EXPECT_EQ(first->IsActive(), FALSE);
    EXPECT_EQ(second->IsActive(), TRUE);
    EXPECT_EQ(first->palette().color(QPalette::Window), QColorFromColorRef(GetSysColor(COLOR_BTNFACE)));
}
