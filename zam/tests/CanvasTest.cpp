/*
 * Drives CTDCanvas through its public calls and checks scrolling, coordinate conversion, tool
 * routing, menus, tool tips, cursors and painting. The fixture puts a canvas in a recording
 * parent, lets OnInitialUpdate build the diagram and selection tool, and only then attaches a fake
 * window. Effects are read from what the helpers record: the parent's notifications, the window's
 * menus, the input state's cursors and the logging tool's lines. Tests without the fixture build a
 * canvas by hand to look at ownership, or at its behaviour with no tool or diagram.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <QColor>
#include <QImage>
#include <QPainter>

#include "zam/InputState.h"
#include "zam/TDCanvas.h"
#include "zam/TDDiagram.h"
#include "zam/TDEditor.h"
#include "zam/TDEvent.h"
#include "zam/TDSelectionTool.h"
#include "zam/TDUITool.h"
#include "zam/tests/support/CanvasTestObjects.h"
#include "zam/tests/support/FakeInputState.h"
#include "zam/tests/support/FakeWnd.h"

namespace {

// The cast to CTDSelectionTool* comes before the conversion to void*, because a void* has lost its
// type: the address passed on has to be that of the CTDSelectionTool part, not of the derived
// object.
void* MakeRecordingSelectionTool(const wchar_t*, void*)
{
    return static_cast<CTDSelectionTool*>(new CRecordingSelectionTool);
}

// A diagram that reports its destruction and may refuse its initial update.
class CProbeDiagram : public CTDDiagram {
public:
    explicit CProbeDiagram(bool* destroyed = nullptr, int initialUpdate = 1)
        : m_pDestroyed(destroyed), m_nInitialUpdate(initialUpdate)
    {
    }
    // Sets the flag in the destructor, so a test can tell after the owners are gone that the
    // diagram was really deleted. The flag must outlive the diagram.
    ~CProbeDiagram() override
    {
        if (m_pDestroyed)
            *m_pDestroyed = true;
    }
    // The value given to the constructor is the answer: 1 accepts the initial update, 0 makes the
    // canvas's own OnInitialUpdate fail.
    int OnInitialUpdate() override { return m_nInitialUpdate; }

private:
    bool* m_pDestroyed;
    int m_nInitialUpdate;
};

// Carries the diagram a test has prepared into MakeNextDiagram, which is a plain function and
// cannot capture it.
CTDDiagram* g_pNextDiagram = nullptr;

// Hands out the same pointer on every call and makes nothing itself, so a test sets g_pNextDiagram
// before the initial update and clears it afterwards.
void* MakeNextDiagram(const wchar_t*, void*)
{
    return g_pNextDiagram;
}

// A tool that logs every raw input with the point it received.
class CLoggingTool : public CTDUITool {
public:
    // The log is held by reference and can be shared by several tools, which makes the order of
    // their calls visible. It must outlive them. The result is what every handler returns: 0
    // declines the input, 1 claims it.
    CLoggingTool(std::string name, std::vector<std::string>& log, int result = 1)
        : m_name(std::move(name)), m_log(log), m_nResult(result)
    {
    }

    int OnMouseMove(unsigned, const CTPointF& p) override { return Log("move", p); }
    int OnMouseWheel(unsigned, short, const CTPointF& p) override { return Log("wheel", p); }
    int OnLButtonDown(unsigned, const CTPointF& p) override { return Log("ldown", p); }
    int OnLButtonUp(unsigned, const CTPointF& p) override { return Log("lup", p); }
    int OnLButtonDblClk(unsigned, const CTPointF& p) override { return Log("ldbl", p); }
    int OnRButtonDown(unsigned, const CTPointF& p) override { return Log("rdown", p); }
    int OnRButtonUp(unsigned, const CTPointF& p) override { return Log("rup", p); }
    int OnRButtonDblClk(unsigned, const CTPointF& p) override { return Log("rdbl", p); }
    int OnMButtonDown(unsigned, const CTPointF& p) override { return Log("mdown", p); }
    int OnMButtonUp(unsigned, const CTPointF& p) override { return Log("mup", p); }
    int OnMButtonDblClk(unsigned, const CTPointF& p) override { return Log("mdbl", p); }
    int OnXButtonDown(unsigned, const CTPointF& p) override { return Log("xdown", p); }
    int OnXButtonUp(unsigned, const CTPointF& p) override { return Log("xup", p); }
    int OnXButtonDblClk(unsigned, const CTPointF& p) override { return Log("xdbl", p); }
    // Keys carry no point, so the line holds the key code instead: key 46 sent to the tool "sel"
    // gives "sel key 46".
    int OnKeyDown(unsigned nChar, unsigned, unsigned) override
    {
        m_log.push_back(m_name + " key " + std::to_string(nChar));
        return m_nResult;
    }
    int OnKeyUp(unsigned, unsigned, unsigned) override
    {
        m_log.push_back(m_name + " keyup");
        return m_nResult;
    }

private:
    // Coordinates are cut to whole numbers to keep the text exact: the point (110.0, 60.0)
    // reaching tool "t" by a mouse move becomes "t move 110,60".
    int Log(const char* what, const CTPointF& p)
    {
        m_log.push_back(m_name + " " + what + " " + std::to_string(static_cast<int>(p.X)) + "," +
                        std::to_string(static_cast<int>(p.Y)));
        return m_nResult;
    }

    std::string m_name;
    std::vector<std::string>& m_log;
    int m_nResult;
};

using RawCall = int (*)(CTDCanvas&, const CTPointF&);

// Pairs one raw canvas call with the word CLoggingTool writes for it, so a single loop can check
// that each input arrives at its own handler and not at a neighbour's.
struct SRouted {
    const char* pszName;
    RawCall call;
};

// The lambdas capture nothing, which is what lets them convert to the plain function pointer
// RawCall. The names must match the words passed to CLoggingTool::Log.
const SRouted kRouted[] = {
    {"move", [](CTDCanvas& c, const CTPointF& p) { return c.OnMouseMove(0, p); }},
    {"wheel", [](CTDCanvas& c, const CTPointF& p) { return c.OnMouseWheel(0, 120, p); }},
    {"ldown", [](CTDCanvas& c, const CTPointF& p) { return c.OnLButtonDown(0, p); }},
    {"lup", [](CTDCanvas& c, const CTPointF& p) { return c.OnLButtonUp(0, p); }},
    {"ldbl", [](CTDCanvas& c, const CTPointF& p) { return c.OnLButtonDblClk(0, p); }},
    {"rdown", [](CTDCanvas& c, const CTPointF& p) { return c.OnRButtonDown(0, p); }},
    {"rup", [](CTDCanvas& c, const CTPointF& p) { return c.OnRButtonUp(0, p); }},
    {"rdbl", [](CTDCanvas& c, const CTPointF& p) { return c.OnRButtonDblClk(0, p); }},
    {"mdown", [](CTDCanvas& c, const CTPointF& p) { return c.OnMButtonDown(0, p); }},
    {"mup", [](CTDCanvas& c, const CTPointF& p) { return c.OnMButtonUp(0, p); }},
    {"mdbl", [](CTDCanvas& c, const CTPointF& p) { return c.OnMButtonDblClk(0, p); }},
    {"xdown", [](CTDCanvas& c, const CTPointF& p) { return c.OnXButtonDown(0, p); }},
    {"xup", [](CTDCanvas& c, const CTPointF& p) { return c.OnXButtonUp(0, p); }},
    {"xdbl", [](CTDCanvas& c, const CTPointF& p) { return c.OnXButtonDblClk(0, p); }},
};

// A canvas in a recording parent with a fake window, after its initial update.
class CanvasTest : public testing::Test {
protected:
    // The order matters: the canvas looks for creators through its parent, so it is appended and
    // the creator added before OnInitialUpdate. The records are cleared last, so that a test sees
    // only the notifications it causes itself.
    void SetUp() override
    {
        m_pCanvas = new CTDCanvas;
        m_parent.AppendChild(*m_pCanvas);
        m_parent.AddCreator(CTDSelectionTool::GetClassname(), &MakeRecordingSelectionTool);
        ASSERT_EQ(m_pCanvas->OnInitialUpdate(), 1);
        m_pCanvas->SetWindow(&m_window);
        m_parent.m_records.clear();
    }
    void TearDown() override { m_parent.RemoveAllChild(); }

    CTDDiagram& Diagram() { return *m_pCanvas->GetDiagram(); }
    // Works only because the fixture's creator supplied the tool; with a selection tool of another
    // class the reference cast would throw std::bad_cast.
    CRecordingSelectionTool& Selection() { return dynamic_cast<CRecordingSelectionTool&>(*m_pCanvas->GetSelectionTool()); }

    // Members are destroyed in reverse order, so the parent goes before the window and the input
    // state that its canvas uses.
    CScopedFakeInputState m_input;
    CFakeWnd m_window;
    CRecordingParent m_parent;
    CTDCanvas* m_pCanvas = nullptr;   // held by the parent
};

// One expected notification. Which fields count depends on nCode: 2 uses nMin, nMax and nPage, 3
// uses nPos, both use nBar and nRedraw, and 1 carries no scroll data. Fields that do not count are
// written as 0.
struct SExpectedNotify {
    unsigned nCode;
    int nBar, nPos, nMin, nMax, nPage, nRedraw;
};

// Compares the notifications in order and prints the index of a mismatch. A failed ASSERT leaves
// only this function, and the calling test goes on.
void ExpectNotifications(const std::vector<CRecordingParent::SRecord>& records,
                         const std::vector<SExpectedNotify>& expected)
{
    ASSERT_EQ(records.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const auto& r = records[i];
        const auto& e = expected[i];
        EXPECT_EQ(r.nCode, e.nCode) << i;
        if (e.nCode == 1) {
            EXPECT_FALSE(r.scroll) << i;
            continue;
        }
        // Stops here if the scroll data is absent, since the lines below read through it.
        ASSERT_TRUE(r.scroll) << i;
        EXPECT_EQ(r.scroll->nBar, e.nBar) << i;
        EXPECT_EQ(r.scroll->nRedraw, e.nRedraw) << i;
        if (e.nCode == 2) {
            EXPECT_EQ(r.scroll->nMin, e.nMin) << i;
            EXPECT_EQ(r.scroll->nMax, e.nMax) << i;
            EXPECT_EQ(r.scroll->nPage, e.nPage) << i;
        } else {
            EXPECT_EQ(r.scroll->nPos, e.nPos) << i;
        }
    }
}

TEST_F(CanvasTest, ScrollBarsFollowALargeDiagram)
{
    float sw = 0;
    float sh = 0;
    // The scrollable size is the diagram less the visible area: 2000 - 600 = 1400 across and 1024
    // - 400 = 624 down.
    m_pCanvas->GetScrollableSize(sw, sh);
    EXPECT_EQ(sw, 1400.0f);
    EXPECT_EQ(sh, 624.0f);
    EXPECT_EQ(m_pCanvas->IsScrollable(SB_HORZ), 1);
    EXPECT_EQ(m_pCanvas->IsScrollable(2), 0);

    m_pCanvas->UpdateScrollBar();
    // Each bar sends its range and page (2) without a redraw, then its position (3) with one; bar
    // 0 comes before bar 1, and a single code 1 closes the update.
    ExpectNotifications(m_parent.m_records, {{2, 0, 0, 0, 2000, 600, 0},
                                             {3, 0, 0, 0, 0, 0, 1},
                                             {2, 1, 0, 0, 1024, 400, 0},
                                             {3, 1, 0, 0, 0, 0, 1},
                                             {1, 0, 0, 0, 0, 0, 0}});

    m_parent.m_records.clear();
    // The origin is held between 0 and the scrollable size: 5000 becomes 1400 and -3 becomes 0.
    // The horizontal position in the second notification is the limited value, not the requested
    // one.
    m_pCanvas->SetOrigin(5000, -3, 1);
    float x = -1;
    float y = -1;
    m_pCanvas->GetOrigin(x, y);
    EXPECT_EQ(x, 1400.0f);
    EXPECT_EQ(y, 0.0f);
    ExpectNotifications(m_parent.m_records, {{2, 0, 0, 0, 2000, 600, 0},
                                             {3, 0, 1400, 0, 0, 0, 1},
                                             {2, 1, 0, 0, 1024, 400, 0},
                                             {3, 1, 0, 0, 0, 0, 1},
                                             {1, 0, 0, 0, 0, 0, 0}});
    m_parent.m_records.clear();
    // The same request is limited to the same (1400, 0), so the origin does not change and nothing
    // is sent.
    m_pCanvas->SetOrigin(5000, -3, 1);
    EXPECT_TRUE(m_parent.m_records.empty());
}

TEST_F(CanvasTest, ASmallDiagramDoesNotScrollAndCentresOnRequest)
{
    // 300 is narrower than the 600 wide view, so the scrollable width stops at 0 and does not
    // become -300. The height still leaves 2000 - 400 = 1600.
    Diagram().SetSize(300, 2000);
    float sw = -1;
    float sh = -1;
    m_pCanvas->GetScrollableSize(sw, sh);
    EXPECT_EQ(sw, 0.0f);
    EXPECT_EQ(sh, 1600.0f);
    EXPECT_EQ(m_pCanvas->IsScrollable(SB_HORZ), 0);
    int h = -1;
    int v = -1;
    m_pCanvas->GetScrollable(h, v);
    EXPECT_EQ(h, 0);
    EXPECT_EQ(v, 1);

    m_pCanvas->UpdateScrollBar();
    ASSERT_GE(m_parent.m_records.size(), 1u);
    ASSERT_TRUE(m_parent.m_records[0].scroll);
    // The true sizes are still reported when there is nothing to scroll: a range of 300 with a
    // page of 600.
    EXPECT_EQ(m_parent.m_records[0].scroll->nMax, 300);
    EXPECT_EQ(m_parent.m_records[0].scroll->nPage, 600);

    m_pCanvas->SetFlags(CTDCanvas::kFlagCentre);
    // The width does not scroll, so the 100 asked for has no effect and centring gives (600 - 300)
    // / 2 = 150. The height does scroll: its offset stays 0 and the matrix moves by the origin,
    // -500.
    m_pCanvas->SetOrigin(100, 500, 1);
    Gdiplus::Matrix m;
    m_pCanvas->GetMatrix(m);
    EXPECT_EQ(m.dx(), 150.0);
    EXPECT_EQ(m.dy(), -500.0);
    EXPECT_EQ(m_pCanvas->GetOffset().X, 150.0f);
    EXPECT_EQ(m_pCanvas->GetOffset().Y, 0.0f);

    // Without a diagram the drawing is 1 x 1.
    CTDCanvas bare;
    float dw = 0;
    float dh = 0;
    bare.GetDiagramSize(dw, dh);
    EXPECT_EQ(dw, 1.0f);
    EXPECT_EQ(dh, 1.0f);
}

TEST_F(CanvasTest, CanvasAndDiagramPointsConvertBothWays)
{
    m_pCanvas->SetOrigin(100, 50, 1);
    const CTPointF points[] = {{0.0f, 0.0f}, {10.0f, 10.0f}, {-35.5f, 812.25f}, {1999.0f, 1023.0f}};
    for (const CTPointF& start : points) {
        CTPointF p = start;
        // Going to the canvas subtracts the origin, so with (100, 50) the point (10, 10) becomes
        // (-90, -40). Points outside the view or the diagram convert like the others, with no
        // limiting.
        m_pCanvas->DiagramToCanvas(p);
        EXPECT_FLOAT_EQ(p.X, start.X - 100);
        EXPECT_FLOAT_EQ(p.Y, start.Y - 50);
        m_pCanvas->CanvasToDiagram(p);
        EXPECT_FLOAT_EQ(p.X, start.X);
        EXPECT_FLOAT_EQ(p.Y, start.Y);
    }
}

TEST(Canvas, EditModeBitsAndToolTypes)
{
    CTDCanvas canvas;
    canvas.SetEditMode(CTDCanvas::kEditModeLock);
    EXPECT_EQ(canvas.IsEditMode(3), 0);
    EXPECT_EQ(canvas.IsEditMode(1), 1);
    EXPECT_EQ(canvas.IsEditModeLocked(), 1);
    canvas.SetEditMode(1 | 4 | 8);
    // The second argument chooses between clearing (0) and setting (1) the given bits: 1 | 4 | 8
    // is 13, clearing 1 leaves 12, and setting 2 gives 14. The other bits stay as they were.
    canvas.ModifyEditMode(1, 0);
    EXPECT_EQ(canvas.GetEditMode(), 4 | 8);
    EXPECT_EQ(canvas.IsEditModeLocked(), 0);
    canvas.ModifyEditMode(2, 1);
    EXPECT_EQ(canvas.GetEditMode(), 2 | 4 | 8);

    CTRefPtr<CTDZoomTool> tool(new CTDZoomTool);
    // A tool type that is neither TOOL_CURRENT nor TOOL_SELECTION is ignored completely: no slot
    // changes, no reference is taken, and the tool is not told of a canvas.
    const auto other = static_cast<CTDCanvas::TOOL_TYPE>(2);
    canvas.SetTool(tool.Get(), other);
    EXPECT_EQ(canvas.GetTool(other), nullptr);
    EXPECT_EQ(canvas.GetTool(CTDCanvas::TOOL_CURRENT), nullptr);
    EXPECT_EQ(canvas.GetTool(CTDCanvas::TOOL_SELECTION), nullptr);
    EXPECT_EQ(tool->GetRefCount(), 1);
    EXPECT_EQ(tool->GetCanvas(), nullptr);

    canvas.SetTool(tool.Get(), CTDCanvas::TOOL_CURRENT);
    // Setting the tool that is already there must not count it again: the two references are the
    // local CTRefPtr and the canvas.
    canvas.SetTool(tool.Get(), CTDCanvas::TOOL_CURRENT);
    EXPECT_EQ(tool->GetRefCount(), 2);
    EXPECT_EQ(tool->GetCanvas(), &canvas);
    // A new canvas is 600 x 400 before anyone sizes it. The scrolling figures of the fixture tests
    // rest on this size.
    EXPECT_EQ(canvas.GetRect().Width, 600);
    EXPECT_EQ(canvas.GetRect().Height, 400);
}

TEST(Canvas, InitialUpdateUsesTheCreatorsOfItsParent)
{
    bool destroyed = false;
    {
        // The parent ends with this block and takes the canvas along, so destroyed can be checked
        // right after it.
        CRecordingParent parent;
        auto* canvas = new CTDCanvas;
        parent.AppendChild(*canvas);
        parent.AddCreator(CTDSelectionTool::GetClassname(), &MakeRecordingSelectionTool);
        g_pNextDiagram = new CProbeDiagram(&destroyed);
        parent.AddCreator(CTDDiagram::GetClassname(), &MakeNextDiagram);
        ASSERT_EQ(canvas->OnInitialUpdate(), 1);
        // The canvas now holds the diagram, and the pointer would dangle once that canvas is gone.
        g_pNextDiagram = nullptr;

        auto* selection = dynamic_cast<CRecordingSelectionTool*>(canvas->GetSelectionTool());
        ASSERT_NE(selection, nullptr);
        EXPECT_EQ(canvas->IsChildNode(*selection, 0), 1);
        // The selection tool fills both slots after the initial update, so it receives the input
        // until another current tool is set.
        EXPECT_EQ(canvas->GetTool(CTDCanvas::TOOL_CURRENT), selection);
        EXPECT_EQ(canvas->GetTool(CTDCanvas::TOOL_SELECTION), selection);
        EXPECT_EQ(selection->GetCanvas(), canvas);
        EXPECT_NE(dynamic_cast<CProbeDiagram*>(canvas->GetDiagram()), nullptr);
        // The canvas's reference is the only one, although the diagram came from a creator as a
        // bare pointer. The diagram is no child node either, so that one reference decides how
        // long it lives.
        EXPECT_EQ(canvas->GetDiagram()->GetRefCount(), 1);
        EXPECT_EQ(canvas->GetDiagram()->GetParentNode(), nullptr);
    }
    EXPECT_TRUE(destroyed);
}

TEST(Canvas, InitialUpdateFailsWithADiagramThatRefuses)
{
    CRecordingParent parent;
    auto* canvas = new CTDCanvas;
    parent.AppendChild(*canvas);
    canvas->SetDiagram(new CProbeDiagram(nullptr, 0));
    // The refusal becomes the canvas's result, but it does not undo the rest: the selection tool
    // is still in place.
    EXPECT_EQ(canvas->OnInitialUpdate(), 0);
    EXPECT_NE(canvas->GetSelectionTool(), nullptr);
    parent.RemoveAllChild();
}

TEST(Canvas, ADiagramGivenBeforeTheInitialUpdateIsFreedWithTheCanvas)
{
    bool destroyed = false;
    {
        CRecordingParent parent;
        auto* canvas = new CTDCanvas;
        parent.AppendChild(*canvas);
        auto* diagram = new CProbeDiagram(&destroyed);
        canvas->SetDiagram(diagram);
        // Setting the same diagram again must leave its count at 1. Dropping the old reference
        // before taking the new one would pass through 0 and delete the diagram.
        canvas->SetDiagram(diagram);
        EXPECT_EQ(diagram->GetRefCount(), 1);
        ASSERT_EQ(canvas->OnInitialUpdate(), 1);
        // A diagram that is already set is kept; the initial update does not replace it or add a
        // reference to it.
        EXPECT_EQ(canvas->GetDiagram(), diagram);
        EXPECT_EQ(diagram->GetRefCount(), 1);
    }
    EXPECT_TRUE(destroyed);

    // An editor canvas does the same.
    CRecordingParent parent;
    auto* editor = new CTDEditor;
    parent.AppendChild(*editor);
    EXPECT_EQ(editor->OnInitialUpdate(), 1);
    EXPECT_TRUE(editor->GetSelectedObject().empty());
    EXPECT_EQ(CTType::GetType(L"CTDEditor").GetBase(), &CTDCanvas::GetClassType());
}

TEST_F(CanvasTest, MouseInputReachesTheCurrentToolInDiagramUnits)
{
    std::vector<std::string> log;
    CTRefPtr<CLoggingTool> tool(new CLoggingTool("t", log));
    m_pCanvas->SetTool(tool.Get(), CTDCanvas::TOOL_CURRENT);
    // With this origin the canvas point (10, 10) is the diagram point (110, 60), which is what the
    // tool has to log.
    m_pCanvas->SetOrigin(100, 50, 1);
    for (const SRouted& routed : kRouted) {
        log.clear();
        EXPECT_EQ(routed.call(*m_pCanvas, CTPointF(10.0f, 10.0f)), 1) << routed.pszName;
        EXPECT_EQ(log, std::vector<std::string>{std::string("t ") + routed.pszName + " 110,60"});
    }

    // A canvas without tools answers 0 to every routed input.
    CTDCanvas bare;
    for (const SRouted& routed : kRouted)
        EXPECT_EQ(routed.call(bare, CTPointF(10.0f, 10.0f)), 0) << routed.pszName;
}

TEST(Canvas, KeysGoToTheSelectionToolThenTheCurrentTool)
{
    std::vector<std::string> log;
    CTDCanvas canvas;
    // This selection tool returns 0, so the key goes on to the current tool, whose 1 becomes the
    // result. The log shows both calls in that order.
    CTRefPtr<CLoggingTool> selection(new CLoggingTool("sel", log, 0));
    CTRefPtr<CLoggingTool> current(new CLoggingTool("cur", log, 1));
    canvas.SetTool(selection.Get(), CTDCanvas::TOOL_SELECTION);
    canvas.SetTool(current.Get(), CTDCanvas::TOOL_CURRENT);
    EXPECT_EQ(canvas.OnKeyDown(46, 1, 0), 1);
    EXPECT_EQ(log, (std::vector<std::string>{"sel key 46", "cur key 46"}));

    log.clear();
    // The same key with a selection tool that returns 1: it stops there and the current tool logs
    // nothing.
    CTRefPtr<CLoggingTool> claiming(new CLoggingTool("sel", log, 1));
    canvas.SetTool(claiming.Get(), CTDCanvas::TOOL_SELECTION);
    EXPECT_EQ(canvas.OnKeyDown(46, 1, 0), 1);
    EXPECT_EQ(log, std::vector<std::string>{"sel key 46"});

    log.clear();
    // Key-up is not passed on: the result is 0 and neither tool logs a line, though both would
    // record it.
    EXPECT_EQ(canvas.OnKeyUp(46, 1, 0), 0);
    EXPECT_TRUE(log.empty());
}

TEST_F(CanvasTest, TheContextMenuShowsTheSelectedObjectsItems)
{
    auto* object = new CCanvasTestObject("a");
    object->SetRect(CTRectF(50.0f, 50.0f, 100.0f, 100.0f));
    object->m_menuItems = {{7, L"Properties"}, {8, L"Delete"}};
    Diagram().AppendChild(*object);
    Selection().SetObjectSelection(object, 0);

    // The fake window answers the menu with this command, as if the user had picked item 8; it
    // must come back to the selected object.
    m_window.m_nMenuCommand = 8;
    EXPECT_EQ(m_pCanvas->OnContextMenu(&m_window, CPoint(300, 200)), 0);
    ASSERT_EQ(m_window.m_menusShown.size(), 1u);
    const auto& shown = m_window.m_menusShown[0];
    EXPECT_EQ(shown.nFlags, 0x142u);
    EXPECT_EQ(shown.screenPoint.x, 300);
    ASSERT_EQ(shown.menu.GetMenuItemCount(), 2);
    EXPECT_EQ(shown.menu.GetItem(0)->nID, 7u);
    EXPECT_EQ(shown.menu.GetItem(1)->text, L"Delete");
    EXPECT_EQ(object->m_commands, std::vector<unsigned>{8});

    // With nothing selected no menu opens, so the number of menus shown stays at 1.
    Selection().DeselectAll(0);
    m_pCanvas->OnContextMenu(&m_window, CPoint(300, 200));
    EXPECT_EQ(m_window.m_menusShown.size(), 1u);
}

TEST_F(CanvasTest, ToolTipsComeFromTheHoveredObject)
{
    auto* tipped = new CCanvasTestObject("a");
    tipped->SetRect(CTRectF(50.0f, 50.0f, 100.0f, 100.0f));
    tipped->m_tip = L"Lock-in amplifier";
    auto* silent = new CCanvasTestObject("b");
    silent->SetRect(CTRectF(300.0f, 50.0f, 100.0f, 100.0f));
    Diagram().AppendChild(*tipped);
    Diagram().AppendChild(*silent);
    // Places the window away from the screen's origin, so that mixing screen and window
    // coordinates would show in the results.
    m_window.m_offset = POINT{1000, 500};

    // The tip belongs to the object last hovered, which OnSetCursor establishes, so it is called
    // before the hit test whenever the point moves.
    m_pCanvas->OnSetCursor(CTPointF(60.0f, 70.0f), HTCLIENT);
    TOOLINFO info;
    // Set beforehand so the test can see the canvas clear it: uId holds the object's address here
    // and not a window handle.
    info.uFlags = TTF_IDISHWND;
    EXPECT_EQ(m_pCanvas->OnToolHitTest(CPoint(60, 70), &info), reinterpret_cast<intptr_t>(tipped));
    EXPECT_EQ(info.text, L"Lock-in amplifier");
    EXPECT_EQ(info.uId, reinterpret_cast<uintptr_t>(tipped));
    EXPECT_EQ(info.uFlags & TTF_IDISHWND, 0u);
    // The tip's area reaches 10 to each side of the point (60, 70), giving 50 to 70 and 60 to 80.
    // It stays in window coordinates, without the offset of 1000 and 500.
    EXPECT_EQ(info.rect.left, 50);
    EXPECT_EQ(info.rect.top, 60);
    EXPECT_EQ(info.rect.right, 70);
    EXPECT_EQ(info.rect.bottom, 80);

    CFakeWnd other;
    // Another window lies under the point, so there is no tip even though the object is still the
    // hovered one.
    m_window.m_pWindowUnderPoint = &other;
    EXPECT_EQ(m_pCanvas->OnToolHitTest(CPoint(60, 70), &info), -1);
    m_window.m_pWindowUnderPoint = nullptr;

    // An object without tip text gives -1, just like the empty spot tried after it.
    m_pCanvas->OnSetCursor(CTPointF(320.0f, 70.0f), HTCLIENT);
    EXPECT_EQ(m_pCanvas->OnToolHitTest(CPoint(320, 70), &info), -1);
    m_pCanvas->OnSetCursor(CTPointF(500.0f, 300.0f), HTCLIENT);
    EXPECT_EQ(m_pCanvas->OnToolHitTest(CPoint(500, 300), &info), -1);
}

TEST_F(CanvasTest, TheCursorIsTheArrowWhenTheToolDeclines)
{
    m_input->m_cursorsSet.clear();
    EXPECT_EQ(m_pCanvas->OnSetCursor(CTPointF(10.0f, 10.0f), HTCLIENT), 1);
    EXPECT_EQ(m_input->m_cursorsSet, std::vector<unsigned>{IDC_ARROW});

    // Without any tool the canvas still sets the arrow and reports the cursor as handled.
    CTDCanvas bare;
    m_input->m_cursorsSet.clear();
    EXPECT_EQ(bare.OnSetCursor(CTPointF(10.0f, 10.0f), HTCLIENT), 1);
    EXPECT_EQ(m_input->m_cursorsSet, std::vector<unsigned>{IDC_ARROW});
}

TEST_F(CanvasTest, DrawPaintsBackgroundDiagramAndSelection)
{
    auto* object = new CTDRectObject;
    object->SetRect(CTRectF(100.0f, 100.0f, 100.0f, 100.0f));
    Diagram().AppendChild(*object);
    Selection().SetObjectSelection(object, 0);

    QImage target(600, 400, QImage::Format_ARGB32);
    // Starts out black, so the white corners read below can only come from the canvas's
    // background.
    target.fill(QColor(0, 0, 0));
    {
        // The inner block ends the painter before the pixels are read.
        QPainter painter(&target);
        m_pCanvas->Draw(painter);
    }
    EXPECT_EQ(target.pixel(10, 10) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(target.pixel(599, 399) & 0xFFFFFF, 0xFFFFFFu);
    const QColor inside(target.pixel(150, 150));
    EXPECT_GT(inside.blue(), inside.red());
    // Looks for the selection's frame along the object's left edge at x = 100: five columns by 100
    // rows, 500 pixels. Equal channels between 81 and 199 leave out the white background and the
    // bluish fill. More than 10 hits are enough, so the exact pattern of the line does not matter.
    int grey = 0;
    for (int y = 100; y < 200; ++y) {
        for (int x = 98; x <= 102; ++x) {
            const QColor c(target.pixel(x, y));
            if (c.red() == c.green() && c.green() == c.blue() && c.red() > 80 && c.red() < 200)
                ++grey;
        }
    }
    EXPECT_GT(grey, 10);
}

TEST_F(CanvasTest, MouseEventsKnowTheirCanvasAndWindow)
{
    CTRefPtr<CTDUIMouseEvent> event = m_pCanvas->CreateMouseEvent();
    // The call returns the general mouse event type; the cast shows that the object is really the
    // canvas's own kind, which knows its canvas and window.
    auto* canvasEvent = dynamic_cast<CTDMouseEvent*>(event.Get());
    ASSERT_NE(canvasEvent, nullptr);
    EXPECT_EQ(canvasEvent->GetCanvas(), m_pCanvas);
    EXPECT_EQ(canvasEvent->GetWindow(), &m_window);
}

}  // namespace
