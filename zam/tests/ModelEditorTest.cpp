/*
 * Tests the model editor at two levels. Plain tests build diagrams, blocks and connectors directly
 * and check layout, hit testing, curve geometry and lifetime. Fixture tests put a canvas under a
 * recording parent and send it mouse input, which reaches the selected object's tool through the
 * selection tool. The recording diagram logs the notifications this causes and can be given
 * answers that refuse a block or a connection. Tests that call a tool directly must first set its
 * state and hit code by hand, as they bypass the canvas. Drawing is checked by sampling pixels of
 * an in-memory image.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <vector>

#include <QImage>

#include "platform/Files.h"
#include "zam/InputState.h"
#include "zam/TDSelectionTool.h"
#include "zam/TGraphics.h"
#include "zam/TMBlock.h"
#include "zam/TMBlockTool.h"
#include "zam/TMConnector.h"
#include "zam/TMConnectorTool.h"
#include "zam/TMModelCanvas.h"
#include "zam/TMModelDiagram.h"
#include "zam/tests/support/CanvasTestObjects.h"
#include "zam/tests/support/FakeInputState.h"
#include "zam/tests/support/FakeWnd.h"
#include "zam/tests/support/ModelTestObjects.h"

namespace {

using NTModelNotify::kAddBlock;
using NTModelNotify::kConnect;
using NTModelNotify::kConnectEnded;
using NTModelNotify::kPinPressed;

// Pin positions are relative to the block's top left corner, so the block's origin is added to get
// a diagram point. The block must have been laid out by UpdatePinInfo for the result to mean
// anything.
CTPointF PinAt(CTMBlock& block, const CTRefPtr<CTMBlockPin>& pin)
{
    return CTPointF(block.GetRect().X + pin->GetPosition().X, block.GetRect().Y + pin->GetPosition().Y);
}

CTPointF BezierAt(const CTPointF& p0, const CTPointF& c1, const CTPointF& c2, const CTPointF& p3, float t)
{
    const float u = 1 - t;
    return CTPointF(u * u * u * p0.X + 3 * u * u * t * c1.X + 3 * u * t * t * c2.X + t * t * t * p3.X,
                    u * u * u * p0.Y + 3 * u * u * t * c1.Y + 3 * u * t * t * c2.Y + t * t * t * p3.Y);
}

// A model canvas at scale 1 and origin 0 (canvas pixels are diagram units) showing a recording
// model diagram; input goes through the canvas as the window sends it.
class ModelEditorTest : public testing::Test {
protected:
    // The recording diagram is set before the initial update, because a canvas that has none by
    // then makes a diagram of its own. A failed assertion here makes gtest skip the test body, so
    // tests can use both pointers unchecked.
    void SetUp() override
    {
        m_pCanvas = new CTMModelCanvas;
        m_parent.AppendChild(*m_pCanvas);
        m_pDiagram = new CRecordingModelDiagram;
        m_pCanvas->SetDiagram(m_pDiagram);
        ASSERT_EQ(m_pCanvas->OnInitialUpdate(), 1);
        m_pCanvas->SetWindow(&m_window);
    }
    // Runs before the fixture's members are destroyed, so the canvas leaves the parent while the
    // window it points to still exists.
    void TearDown() override { m_parent.RemoveAllChild(); }

    // Creates a block of the wanted kind, puts it in the block layer and lays it out, so its size
    // and pins are ready for PinAt. The returned pointer is plain: a test that removes the block
    // and still wants to look at it needs a reference of its own.
    template <class T = CTestBlock>
    T* AddBlock(float x, float y)
    {
        auto* block = new T;
        block->SetXY(x, y);
        m_pDiagram->GetBlockLayer().AppendChild(*block);
        block->UpdatePinInfo();
        return block;
    }

    CTDSelectionTool& Selection() { return *m_pCanvas->GetSelectionTool(); }
    // The cast gives null when nothing is selected or when the selected object has another kind of
    // tool, so callers assert the result before using it.
    CTMConnectorTool* ConnectorTool() { return dynamic_cast<CTMConnectorTool*>(Selection().GetSelectedObjectTool()); }
    CTMBlockTool* BlockTool() { return dynamic_cast<CTMBlockTool*>(Selection().GetSelectedObjectTool()); }

    int Hover(const CTPointF& p) { return m_pCanvas->OnSetCursor(p, HTCLIENT); }
    // The cursor message goes first at the same point, in the order a window delivers it, so the
    // canvas has seen the position before the button goes down.
    int Press(const CTPointF& p)
    {
        Hover(p);
        return m_pCanvas->OnLButtonDown(MK_LBUTTON, p);
    }
    int Move(const CTPointF& p)
    {
        Hover(p);
        return m_pCanvas->OnMouseMove(MK_LBUTTON, p);
    }
    // The flags are 0 because the left button is already up when this message arrives. No cursor
    // message is sent, so the last one is that of the preceding Move or Press.
    int Release(const CTPointF& p) { return m_pCanvas->OnLButtonUp(0, p); }
    void Click(const CTPointF& p)
    {
        Press(p);
        Release(p);
    }
    // Clicks halfway across the block and 5 units below its top. Pins stand on the left and right
    // edges, so a block at (100, 100) that is 40 wide is clicked at (120, 105), on its body.
    void Select(CTMBlock& block) { Click(CTPointF(block.GetRect().X + block.GetRect().Width / 2, block.GetRect().Y + 5)); }

    // Drags from A's output pin 1 to point, the block selected first.
    void DragFromOutput(CTMBlock& a, const CTPointF& to)
    {
        Select(a);
        // Cleared after the selecting click, so that the records hold just the notifications of
        // the drag itself and tests can index them from 0.
        m_pDiagram->m_records.clear();
        Press(PinAt(a, a.GetOutPin()[1]));
        Move(to);
        Release(to);
    }

    // Members are destroyed in reverse order, so the picture folder and the input state outlast
    // the window and the parent declared after them.
    CScopedPictureFolder m_pictures;
    CScopedFakeInputState m_input;
    CFakeWnd m_window;
    CRecordingParent m_parent;
    CTMModelCanvas* m_pCanvas = nullptr;
    CRecordingModelDiagram* m_pDiagram = nullptr;   // held by the canvas
};

// --- Model diagram ---

TEST(ModelDiagramTest, TheLayersBecomeChildrenAtTheInitialUpdateOnlyOnce)
{
    CTMModelDiagram diagram;
    CTDObject* hit = nullptr;
    EXPECT_EQ(diagram.HasChildNodes(), 0);
    EXPECT_EQ(diagram.HitTestChild(Gdiplus::Matrix(), CTPointF(5, 5), &hit), CTDObject::kHitNothing);

    ASSERT_EQ(diagram.OnInitialUpdate(), 1);
    // The second call must succeed as well but add nothing. The connector layer is the first
    // child, the block layer is its sibling and also the last child, so there are exactly two
    // children.
    ASSERT_EQ(diagram.OnInitialUpdate(), 1);
    EXPECT_EQ(diagram.GetFirstChild(), &diagram.GetConnectorLayer());
    EXPECT_EQ(diagram.GetFirstChild()->GetNextSibling(), &diagram.GetBlockLayer());
    EXPECT_EQ(diagram.GetLastChild(), &diagram.GetBlockLayer());
}

TEST(ModelDiagramTest, AConnectorOverABlockIsHitFirstAndAHeapDiagramIsFreedCleanly)
{
    // With false the folder holds no pictures, so blocks are laid out from their pins and name
    // alone.
    CScopedPictureFolder pictures(false);
    CTRefPtr<CTMModelDiagram> diagram(new CTMModelDiagram);
    diagram->OnInitialUpdate();
    auto* block = new CTMBlock;
    block->SetXY(100, 100);
    diagram->GetBlockLayer().AppendChild(*block);
    block->UpdatePinInfo();
    auto* other = new CTMBlock;
    other->SetXY(300, 100);
    diagram->GetBlockLayer().AppendChild(*other);
    other->UpdatePinInfo();

    auto* connector = new CTMConnector;
    // Wiring has two sides: the connector stores its block and pin, and the pin lists the
    // connector. Code that wires by hand has to do both for each end.
    connector->SetSource(block, block->GetOutPin()[0].Get());
    block->GetOutPin()[0]->AddConnector(connector);
    connector->SetTarget(other, other->GetInPin()[0].Get());
    other->GetInPin()[0]->AddConnector(connector);
    diagram->GetConnectorLayer().AppendChild(*connector);

    // A third block lies under the middle of the curve.
    CTPointF p0, c1, c2, p3;
    ASSERT_EQ(connector->GetCurvePoints(p0, c1, c2, p3), 1);
    const CTPointF onCurve = BezierAt(p0, c1, c2, p3, 0.5f);
    auto* under = new CTMBlock;
    // The curve point lies 5 units inside this block's corner, so block and connector both cover
    // it. The order in which the layers are searched therefore decides which one is reported.
    under->SetXY(onCurve.X - 5, onCurve.Y - 5);
    diagram->GetBlockLayer().AppendChild(*under);
    ASSERT_TRUE(under->GetRect().Contains(onCurve.X, onCurve.Y));
    CTDObject* hit = nullptr;
    EXPECT_EQ(diagram->HitTestChild(Gdiplus::Matrix(), onCurve, &hit), CTDObject::kHitBody);
    EXPECT_EQ(hit, connector);
}

TEST(ModelDiagramTest, AModelCanvasMakesAModelDiagramThatBothToolsFind)
{
    CRecordingParent parent;
    auto* canvas = new CTMModelCanvas;
    parent.AppendChild(*canvas);
    // No diagram was set before this call, so the canvas has to create one, and the cast below
    // proves that it is a model diagram.
    ASSERT_EQ(canvas->OnInitialUpdate(), 1);
    auto* diagram = dynamic_cast<CTMModelDiagram*>(canvas->GetDiagram());
    ASSERT_NE(diagram, nullptr);

    CTRefPtr<CTMBlockTool> blockTool(new CTMBlockTool);
    CTRefPtr<CTMConnectorTool> connectorTool(new CTMConnectorTool);
    // A tool finds its diagram through its canvas, so without a canvas the answer is null and not
    // an error.
    EXPECT_EQ(blockTool->GetModelDiagram(), nullptr);
    blockTool->SetCanvas(canvas);
    connectorTool->SetCanvas(canvas);
    EXPECT_EQ(blockTool->GetModelCanvas(), canvas);
    EXPECT_EQ(blockTool->GetModelDiagram(), diagram);
    EXPECT_EQ(connectorTool->GetModelDiagram(), diagram);
    parent.RemoveAllChild();
}

TEST(ModelDiagramTest, EveryClassIsRegisteredUnderItsNameWithItsBase)
{
    struct SCase {
        const CTType& type;
        const wchar_t* name;
        const CTType& base;
    };
    const SCase cases[] = {
        {CTMModelDiagram::GetClassType(), L"CTMModelDiagram", CTDDiagram::GetClassType()},
        {CTMModelCanvas::GetClassType(), L"CTMModelCanvas", CTDCanvas::GetClassType()},
        {CTMBlock::GetClassType(), L"CTMBlock", CTDRectObject::GetClassType()},
        {CTMConnector::GetClassType(), L"CTMConnector", CTDObject::GetClassType()},
        {CTMConnectorTool::GetClassType(), L"CTMConnectorTool", CTDObjectTool::GetClassType()},
        {CTMBlockTool::GetClassType(), L"CTMBlockTool", CTDObjectTool::GetClassType()},
    };
    for (const SCase& c : cases) {
        EXPECT_EQ(std::wstring(c.type.GetName()), c.name);
        // Addresses are compared, not contents: a class has one type object, and the lookup by
        // name must return that same object.
        EXPECT_EQ(c.type.GetBase(), &c.base);
        EXPECT_EQ(&CTType::GetType(c.name), &c.type);
    }
}

// --- Layout ---

TEST(BlockLayoutTest, ABaseBlockWithoutPictureIsLaidOutAroundItsPinsAndName)
{
    CScopedPictureFolder pictures(false);
    CTMBlock block;
    EXPECT_EQ(block.GetImage(), nullptr);
    block.UpdatePinInfo();
    CSize name;
    // The expected sizes are built from the measured name, so the test holds whatever font is in
    // use. 20 and 60 are the body's width and height before the name is counted.
    block.GetNameSize(name, 20, 60);
    const float nw = static_cast<float>(name.cx);
    const float nh = static_cast<float>(name.cy);
    ASSERT_GT(nh, 1);
    EXPECT_FLOAT_EQ(block.GetRect().Width, std::max(20.0f, nw));
    EXPECT_FLOAT_EQ(block.GetRect().Height, 60 + nh);
    ASSERT_EQ(block.GetInPin().size(), 3u);
    ASSERT_EQ(block.GetOutPin().size(), 2u);
    // Pins on one side stand 15 apart and are centred on the 60 high body: three inputs at 15, 30
    // and 45, two outputs at 22.5 and 37.5. Half the name's height is then added to each.
    const float inputs[] = {15, 30, 45};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_FLOAT_EQ(block.GetInPin()[i]->GetPosition().X, 0);
        EXPECT_FLOAT_EQ(block.GetInPin()[i]->GetPosition().Y, nh / 2 + inputs[i]);
    }
    const float outputs[] = {22.5f, 37.5f};
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_FLOAT_EQ(block.GetOutPin()[i]->GetPosition().X, block.GetRect().Width);
        EXPECT_FLOAT_EQ(block.GetOutPin()[i]->GetPosition().Y, nh / 2 + outputs[i]);
    }
    EXPECT_EQ(block.NeedsPinInfo(), 0);
}

TEST(BlockLayoutTest, SizesFollowPinsNamesAndItemKinds)
{
    CScopedPictureFolder pictures(false);
    CTestBlock noPins(0, 0);
    noPins.UpdatePinInfo();
    CSize name;
    noPins.GetNameSize(name, 20, 10);
    // Without pins the body is 10 high instead of the 60 that three inputs and two outputs need.
    EXPECT_FLOAT_EQ(noPins.GetRect().Height, 10.0f + static_cast<float>(name.cy));

    CTestBlock unnamed(3, 2, L"");
    unnamed.GetNameSize(name, 20, 60);
    // An empty name measures 1 by 1, not 0 by 0.
    EXPECT_EQ(name, CSize(1, 1));

    CScriptBlock state;
    CTestBlock plain;
    // Both blocks start from the same oversized rectangle. The script block keeps it through
    // UpdatePinInfo, while the plain block shrinks to the size its pins and name need.
    for (CTMBlock* block : {static_cast<CTMBlock*>(&state), static_cast<CTMBlock*>(&plain)})
        block->SetRect(CTRectF(0.0f, 0.0f, 300.0f, 200.0f));
    state.UpdatePinInfo();
    plain.UpdatePinInfo();
    EXPECT_FLOAT_EQ(state.GetRect().Width, 300);
    EXPECT_FLOAT_EQ(state.GetRect().Height, 200);
    EXPECT_LT(plain.GetRect().Width, 300);
    EXPECT_LT(plain.GetRect().Height, 200);

    // A long name wraps inside one and a half times the width.
    CTestBlock wordy(3, 2, L"A rather long block name that wraps");
    wordy.GetNameSize(name, 20, 60);
    // The wrapping limit is 1.5 * 20 = 30, and the measured width is one more, just as the empty
    // name measures 1 and not 0.
    EXPECT_EQ(name.cx, 31);
    EXPECT_GT(name.cy, 20);
}

// --- Hits and moves ---

TEST_F(ModelEditorTest, PinBoxesGivePinCodesAndTheUpArrow)
{
    CTestBlock* block = AddBlock(100, 100);
    const Gdiplus::Matrix m;
    // The hit code carries the pin index: inputs count from 1024 and outputs from 1536, so input 2
    // answers 1026 and output 1 answers 1537. An input's box reaches left of the pin, and a point
    // 10 to the right, inside the block, must not answer with the pin's code.
    for (unsigned i = 0; i < 3; ++i) {
        const CTPointF pin = PinAt(*block, block->GetInPin()[i]);
        EXPECT_EQ(block->HitTest(m, CTPointF(pin.X - 5, pin.Y - 5)), 1024 + i);
        EXPECT_NE(block->HitTest(m, CTPointF(pin.X + 10, pin.Y)), 1024 + i);
    }
    for (unsigned i = 0; i < 2; ++i) {
        const CTPointF pin = PinAt(*block, block->GetOutPin()[i]);
        EXPECT_EQ(block->HitTest(m, CTPointF(pin.X, pin.Y)), 1536 + i);
    }
    // Just inside the top left corner and above the first input, which sits at least 15 units
    // down, so the body answers.
    EXPECT_EQ(block->HitTest(m, CTPointF(105, 102)), CTDObject::kHitBody);
    m_input->m_cursorsSet.clear();
    EXPECT_EQ(block->SetCursor(1537), 1);
    EXPECT_EQ(m_input->m_cursorsSet, std::vector<unsigned>{IDC_UPARROW});
}

TEST_F(ModelEditorTest, ABodyDragMovesTheBlockAndMarksTheModelModified)
{
    CTestBlock* block = AddBlock(100, 100);
    Select(*block);
    // The click that selects a block must not count as a change to the model.
    EXPECT_EQ(m_pDiagram->GetModified(), 0);
    const CTPointF grab(110, 110);
    Press(grab);
    // Pressing the body of a block that is already selected marks the model modified at once,
    // before the mouse has moved.
    EXPECT_EQ(m_pDiagram->GetModified(), 1);
    // The mouse goes from (110, 110) to (120, 115), so the block shifts by (10, 5), from (100,
    // 100) to (110, 105).
    Move(CTPointF(120, 115));
    Release(CTPointF(120, 115));
    EXPECT_FLOAT_EQ(block->GetRect().X, 110);
    EXPECT_FLOAT_EQ(block->GetRect().Y, 105);
}

TEST(BlockMoveTest, TheContainerMarginStopsAMoveAndABlockWithoutContainerStays)
{
    CScopedPictureFolder pictures(false);
    CTMModelDiagram diagram;
    diagram.OnInitialUpdate();
    CTRefPtr<CTMBlock> block(new CTMBlock);
    block->SetXY(20, 100);
    diagram.GetBlockLayer().AppendChild(*block);
    float dx = -32;   // 12 past the left side
    float dy = 0;
    // A move that goes too far is shortened, not refused. From 20 a shift of -32 would end at -12,
    // but the margin of 5 stops the block after -15.
    ASSERT_EQ(block->ValidateMove(dx, dy), 1);
    block->Move(dx, dy);
    EXPECT_FLOAT_EQ(block->GetRect().X, 5);

    CTMBlock alone;
    dx = 10;
    dy = 5;
    // Without a container there are no bounds to check against, and the answer is 0: the block may
    // not move.
    EXPECT_EQ(alone.ValidateMove(dx, dy), 0);
    diagram.GetBlockLayer().RemoveAllChild();
}

// --- Connectors ---

TEST(ConnectorTest, AutomaticControlPointsLeaveAndEnterHorizontally)
{
    struct SCase {
        CTPointF p0, p3, c1, c2;
    };
    // With the target to the right, both control points lie at half the horizontal distance: 100
    // apart gives X = 50. With the target to the left, each arm is 75 long and still leaves to the
    // right (100 + 75) and enters from the left (0 - 75), so the curve swings round both ends.
    const SCase cases[] = {
        {CTPointF(0, 0), CTPointF(100, 50), CTPointF(50, 0), CTPointF(50, 50)},
        {CTPointF(100, 0), CTPointF(0, 50), CTPointF(175, 0), CTPointF(-75, 50)},
    };
    CTMConnector connector;
    for (const SCase& c : cases) {
        CTPointF c1, c2;
        connector.GetBezierCurvePoints(c.p0, c1, c2, c.p3);
        EXPECT_FLOAT_EQ(c1.X, c.c1.X);
        EXPECT_FLOAT_EQ(c1.Y, c.c1.Y);
        EXPECT_FLOAT_EQ(c2.X, c.c2.X);
        EXPECT_FLOAT_EQ(c2.Y, c.c2.Y);
    }
}

TEST(ConnectorTest, LineStylesMapToDashStyles)
{
    // Styles 1 to 5 map to the number one below. Values outside that range, here 0 and 9, fall
    // back to 2, the same result as style 3.
    const std::pair<int, int> cases[] = {{1, 0}, {2, 1}, {3, 2}, {4, 3}, {5, 4}, {0, 2}, {9, 2}};
    for (const auto& [style, dash] : cases)
        EXPECT_EQ(CTMConnector::GetDashStyle(static_cast<CTMConnector::LINE_STYLE>(style)), dash) << style;
}

TEST(ConnectorTest, APointOneUnitFromTheCurveHitsAndThreeUnitsDoesNot)
{
    CTRefPtr<CTMBlock> block(new CTMBlock);
    CTRefPtr<CTMBlockPin> pin(new CTMBlockPin);
    CTMConnector connector;
    // A connector without a source has no curve, so even a test at the origin finds nothing.
    EXPECT_EQ(connector.HitTest(Gdiplus::Matrix(), CTPointF(0, 0)), CTDObject::kHitNothing);
    block->SetXY(0, 0);
    connector.SetSource(block.Get(), pin.Get());
    // In this mode the curve ends at the free point and needs no target pin.
    connector.SetHitTest(CTMConnector::kFreeEnd);
    connector.SetFreePoint(CTPointF(100, 50));
    // At t = 0.5 the curve passes (50, 25) heading along (1, 1).
    const float n = std::sqrt(0.5f);
    // (-n, n) with n = sqrt(0.5) has length 1 and is perpendicular to (1, 1), so the two points
    // really lie 1 and 3 units from the curve. The hit tolerance lies between those distances.
    EXPECT_EQ(connector.HitTest(Gdiplus::Matrix(), CTPointF(50 - n, 25 + n)), CTDObject::kHitBody);
    EXPECT_EQ(connector.HitTest(Gdiplus::Matrix(), CTPointF(50 - 3 * n, 25 + 3 * n)), CTDObject::kHitNothing);
}

// --- Wiring ---

TEST_F(ModelEditorTest, APinPressStartsAConnectorThatFollowsTheMouse)
{
    CTestBlock* a = AddBlock(100, 100);
    Select(*a);
    m_pDiagram->m_records.clear();
    CTMBlockPin* pin = a->GetOutPin()[1].Get();
    Press(PinAt(*a, a->GetOutPin()[1]));

    // The press alone reports just the pin. The question whether to connect comes at the release.
    ASSERT_EQ(m_pDiagram->Codes(), std::vector<unsigned>{kPinPressed});
    const auto& pressed = m_pDiagram->m_records[0];
    EXPECT_EQ(pressed.pNode, a);
    EXPECT_EQ(pressed.record.pOwner, m_pDiagram);
    EXPECT_EQ(pressed.record.pSourceBlock, a);
    EXPECT_EQ(pressed.record.pSourcePin, pin);

    // The press has replaced the block by the new connector as the selected object, which is why
    // the connector's tool can be reached through the selection below.
    auto* connector = dynamic_cast<CTMConnector*>(Selection().GetSelectedObject());
    ASSERT_NE(connector, nullptr);
    EXPECT_EQ(connector->GetSourcePin(), pin);
    EXPECT_EQ(connector->GetSourceBlock(), a);
    ASSERT_NE(ConnectorTool(), nullptr);
    EXPECT_EQ(ConnectorTool()->GetState(), CTMConnectorTool::kStateDrawing);
    EXPECT_EQ(ConnectorTool()->GetOriginBlock(), a);
    // The selection tool stays current and passes input on to the connector's tool; the latter
    // never becomes the canvas's own tool.
    EXPECT_EQ(m_pCanvas->GetTool(CTDCanvas::TOOL_CURRENT), &Selection());

    Move(CTPointF(250, 300));
    EXPECT_FLOAT_EQ(connector->GetFreePoint().X, 250);
    EXPECT_FLOAT_EQ(connector->GetFreePoint().Y, 300);
    // Ends the drag over empty ground, which removes the connector again, so the pointer above
    // must not be used after this.
    Release(CTPointF(250, 300));
}

TEST_F(ModelEditorTest, AnAcceptedReleaseOnAnInputPinConnects)
{
    CTestBlock* a = AddBlock(100, 100);
    CTestBlock* b = AddBlock(300, 100);
    std::vector<std::wstring> events;
    CTRefPtr<CTDObject> keep;
    DragFromOutput(*a, PinAt(*b, b->GetInPin()[0]));

    // No answer is set for kConnect, which counts as consent. The order matters to owners: they
    // are asked before the end of the drag is reported.
    ASSERT_EQ(m_pDiagram->Codes(), (std::vector<unsigned>{kPinPressed, kConnect, kConnectEnded}));
    const auto& ask = m_pDiagram->m_records[1];
    EXPECT_EQ(ask.pNode, a);
    EXPECT_EQ(ask.record.pOwner, m_pDiagram);
    EXPECT_EQ(ask.record.pSourceBlock, a);
    EXPECT_EQ(ask.record.pSourcePin, a->GetOutPin()[1].Get());
    EXPECT_EQ(ask.record.pTargetBlock, b);
    EXPECT_EQ(ask.record.pTargetPin, b->GetInPin()[0].Get());
    ASSERT_NE(ask.record.pConnector, nullptr);
    EXPECT_EQ(m_pDiagram->m_records[2].pNode, a);

    // The connector shown to the owner in the question is the very object that ends up in the
    // layer, not a copy.
    ASSERT_EQ(m_pDiagram->GetConnectorLayer().GetFirstChild(), ask.record.pConnector);
    auto* connector = ask.record.pConnector;
    EXPECT_EQ(connector->GetTargetPin(), b->GetInPin()[0].Get());
    EXPECT_EQ(a->GetOutPin()[1]->GetConnectors(), std::vector<CTMConnector*>{connector});
    EXPECT_EQ(b->GetInPin()[0]->GetConnectors(), std::vector<CTMConnector*>{connector});
    // The free end mode is over: from now on the target pin determines where the curve ends.
    EXPECT_EQ(connector->GetHitTest(), CTDObject::kHitNothing);
    // A block is a start item as long as none of its inputs has a connector. The drag filled an
    // input of b, but only an output of a.
    EXPECT_EQ(b->IsStartItem(), 0);
    EXPECT_EQ(a->IsStartItem(), 1);
}

TEST_F(ModelEditorTest, ARefusedOrMissedReleaseRemovesTheConnector)
{
    struct SCase {
        bool bOverPin;
        unsigned nAnswer;
        std::vector<unsigned> codes;
    };
    // In the first case the owner refuses with 1. In the second the mouse is released over empty
    // ground, so the owner is not asked at all, yet the end of the drag is still reported.
    const SCase cases[] = {
        {true, 1, {kPinPressed, kConnect, kConnectEnded}},
        {false, 0, {kPinPressed, kConnectEnded}},
    };
    for (const SCase& c : cases) {
        // Removes the blocks of the previous case, so that both cases work with fresh blocks at
        // the same places.
        m_pDiagram->GetBlockLayer().RemoveAllChild();
        CTestBlock* a = AddBlock(100, 100);
        CTestBlock* b = AddBlock(300, 100);
        m_pDiagram->m_answers[kConnect] = c.nAnswer;
        DragFromOutput(*a, c.bOverPin ? PinAt(*b, b->GetInPin()[0]) : CTPointF(500, 500));
        EXPECT_EQ(m_pDiagram->Codes(), c.codes);
        EXPECT_EQ(m_pDiagram->m_records.back().pNode, a);
        // The abandoned connector must be gone everywhere: from the layer, from both pins' lists
        // and from the selection.
        EXPECT_EQ(m_pDiagram->GetConnectorLayer().HasChildNodes(), 0);
        EXPECT_TRUE(a->GetOutPin()[1]->GetConnectors().empty());
        EXPECT_TRUE(b->GetInPin()[0]->GetConnectors().empty());
        EXPECT_EQ(Selection().GetSelectedObject(), nullptr);
    }
}

TEST_F(ModelEditorTest, AReleaseOnTheOriginsOwnInputConnectsOnlyACompositeItem)
{
    CTestBlock* plain = AddBlock(100, 100);
    DragFromOutput(*plain, PinAt(*plain, plain->GetInPin()[0]));
    EXPECT_EQ(m_pDiagram->GetConnectorLayer().HasChildNodes(), 0);

    CCompositeBlock* composite = AddBlock<CCompositeBlock>(100, 300);
    DragFromOutput(*composite, PinAt(*composite, composite->GetInPin()[0]));
    EXPECT_EQ(m_pDiagram->GetConnectorLayer().HasChildNodes(), 1);
    EXPECT_EQ(composite->GetInPin()[0]->GetConnectors().size(), 1u);
}

// --- Placing ---

class PlacingTest : public ModelEditorTest {
protected:
    // A block tool placing a new block, current on the canvas, as new-object mode leaves it.
    CTRefPtr<CTMBlockTool> Placer()
    {
        CTRefPtr<CTMBlockTool> tool(new CTMBlockTool);
        tool->SetCanvas(m_pCanvas);
        tool->SetState(CTMBlockTool::kStatePlacing);
        m_pCanvas->SetTool(tool.Get(), CTDCanvas::TOOL_CURRENT);
        CTDObject* hit = nullptr;
        // While placing, a point over empty ground still counts as a hit on the tool, because the
        // new block can go there.
        EXPECT_EQ(tool->HitTest(Gdiplus::Matrix(), CTPointF(1, 1), &hit), CTDObject::kHitToolPoint);
        // These tests call the tool's button handler directly, so the hit code is stored by hand.
        tool->SetHitTest(CTDObject::kHitToolPoint);
        return tool;
    }
};

TEST_F(PlacingTest, APlacingPressAsksTheOwnerAndAddsTheBlockSelected)
{
    CTRefPtr<CTMBlockTool> tool = Placer();
    EXPECT_EQ(tool->OnLButtonDown(MK_LBUTTON, CTPointF(200, 150)), 1);
    ASSERT_EQ(m_pDiagram->Codes(), std::vector<unsigned>{kAddBlock});
    auto* block = dynamic_cast<CTMBlock*>(m_pDiagram->GetBlockLayer().GetFirstChild());
    ASSERT_NE(block, nullptr);
    // The block already exists when the owner is asked and is itself the sender of the
    // notification.
    EXPECT_EQ(m_pDiagram->m_records[0].pNode, block);
    EXPECT_EQ(m_pDiagram->m_records[0].record.pOwner, m_pDiagram);
    // The press point becomes the block's top left corner.
    EXPECT_FLOAT_EQ(block->GetRect().X, 200);
    EXPECT_FLOAT_EQ(block->GetRect().Y, 150);
    EXPECT_EQ(Selection().GetSelectedObject(), block);
    // Placing is good for one block: the selection tool takes over again, with the new block
    // selected.
    EXPECT_EQ(m_pCanvas->GetTool(CTDCanvas::TOOL_CURRENT), &Selection());
    EXPECT_EQ(m_pDiagram->GetModified(), 1);
}

TEST_F(PlacingTest, ARefusedBlockLeavesTheDiagramUnchanged)
{
    m_pDiagram->m_answers[kAddBlock] = 1;
    CTRefPtr<CTMBlockTool> tool = Placer();
    // The press counts as handled even when the owner refuses. Only the block is dropped, and the
    // placing tool stays current.
    EXPECT_EQ(tool->OnLButtonDown(MK_LBUTTON, CTPointF(200, 150)), 1);
    EXPECT_EQ(m_pDiagram->Codes(), std::vector<unsigned>{kAddBlock});
    EXPECT_EQ(m_pDiagram->GetBlockLayer().HasChildNodes(), 0);
    EXPECT_EQ(m_pCanvas->GetTool(CTDCanvas::TOOL_CURRENT), tool.Get());
}

TEST_F(PlacingTest, ABlockPlacedOverAStateItemGoesInsideIt)
{
    CStateBlock* state = AddBlock<CStateBlock>(100, 100);
    // Enlarged to span 100 to 400 across and 100 to 300 down, so that the press at (200, 150)
    // falls inside.
    state->SetRect(CTRectF(100.0f, 100.0f, 300.0f, 200.0f));
    CTRefPtr<CTMBlockTool> tool = Placer();
    EXPECT_EQ(tool->OnLButtonDown(MK_LBUTTON, CTPointF(200, 150)), 1);
    ASSERT_EQ(state->m_added.size(), 1u);
    EXPECT_EQ(state->m_added[0]->GetParentNode(), state->m_pLayer);
    // First and last child are both the state item, so the new block did not also land beside it
    // in the diagram's layer.
    EXPECT_EQ(m_pDiagram->GetBlockLayer().GetFirstChild(), state);
    EXPECT_EQ(m_pDiagram->GetBlockLayer().GetLastChild(), state);
}

TEST_F(ModelEditorTest, TheLockedEditModeStartsNeitherConnectorNorMove)
{
    CTestBlock* block = AddBlock(100, 100);
    // Selected before the lock is set, so that the block's tool exists when the presses below are
    // sent to it.
    Select(*block);
    m_pCanvas->ModifyEditMode(CTDCanvas::kEditModeLock, 1);
    CTMBlockTool* tool = BlockTool();
    ASSERT_NE(tool, nullptr);
    // 1536 is the code of output 0, which would start a connector without the lock.
    tool->SetHitTest(1536);
    EXPECT_EQ(tool->OnLButtonDown(MK_LBUTTON, PinAt(*block, block->GetOutPin()[0])), 1);
    tool->SetHitTest(CTDObject::kHitBody);
    EXPECT_EQ(tool->OnLButtonDown(MK_LBUTTON, CTPointF(110, 110)), 1);
    EXPECT_EQ(tool->GetState(), CTMBlockTool::kStateIdle);
    // The presses were answered as handled but left the tool idle, so a mouse move finds no drag
    // to continue and returns 0.
    EXPECT_EQ(tool->OnMouseMove(MK_LBUTTON, CTPointF(150, 150)), 0);
    EXPECT_EQ(m_pDiagram->GetConnectorLayer().HasChildNodes(), 0);
    EXPECT_FLOAT_EQ(block->GetRect().X, 100);
}

TEST_F(ModelEditorTest, ADragOntoTheBodyStartsAMoveAndOtherCodesDoNothing)
{
    CTestBlock* block = AddBlock(100, 100);
    Select(*block);
    CTMBlockTool* tool = BlockTool();
    ASSERT_NE(tool, nullptr);
    tool->SetHitTest(CTDObject::kHitNothing);
    EXPECT_EQ(tool->DragAddObject(110, 110), 0);
    // The model is marked modified even though this drag was turned down for its hit code.
    EXPECT_EQ(m_pDiagram->GetModified(), 1);
    tool->SetHitTest(CTDObject::kHitBody);
    // The drag starts at (110, 110), so the mouse move to (130, 120) shifts the block by (20, 10)
    // to (120, 110).
    EXPECT_EQ(tool->DragAddObject(110, 110), 1);
    EXPECT_EQ(tool->GetState(), CTMBlockTool::kStateMoving);
    EXPECT_EQ(tool->OnMouseMove(MK_LBUTTON, CTPointF(130, 120)), 1);
    EXPECT_FLOAT_EQ(block->GetRect().X, 120);
    EXPECT_FLOAT_EQ(block->GetRect().Y, 110);
    EXPECT_EQ(tool->OnLButtonUp(0, CTPointF(130, 120)), 1);
    EXPECT_EQ(tool->GetState(), CTMBlockTool::kStateIdle);
}

// --- Curve editing ---

class CurveEditingTest : public ModelEditorTest {
protected:
    // A connector from a's output 0 to b's input 0, selected with its tool.
    CTMConnector* Connect(CTMBlock& a, CTMBlock& b)
    {
        // The connector leaves output pin 1, the one DragFromOutput presses, and the lookup below
        // relies on it being the only connector in the layer.
        DragFromOutput(a, PinAt(b, b.GetInPin()[0]));
        auto* connector = dynamic_cast<CTMConnector*>(m_pDiagram->GetConnectorLayer().GetFirstChild());
        EXPECT_NE(connector, nullptr);
        // Selected explicitly, so that ConnectorTool() returns the tool of this connector for the
        // rest of the test.
        Selection().SetObjectSelection(connector, 1);
        return connector;
    }
};

TEST_F(CurveEditingTest, ThePointDragsSetOffsetsAndTheStartPointRestoresTheAutomaticCurve)
{
    CTMConnector* connector = Connect(*AddBlock(100, 100), *AddBlock(300, 100));
    CTPointF p0, c1, c2, p3;
    ASSERT_EQ(connector->GetCurvePoints(p0, c1, c2, p3), 1);
    // The end box enters curve editing.
    Press(CTPointF(p3.X - 5, p3.Y));
    ASSERT_NE(ConnectorTool(), nullptr);
    EXPECT_EQ(ConnectorTool()->GetState(), CTMConnectorTool::kStateEditCurve);
    Release(CTPointF(p3.X - 5, p3.Y));

    Press(c1);
    EXPECT_EQ(ConnectorTool()->GetSubMode(), CTMConnectorTool::kModeFirstPoint);
    Move(CTPointF(c1.X + 10, c1.Y + 20));
    // The offset is measured from the start point, not from the old control point. The automatic
    // arm is horizontal, so c1.Y equals p0.Y and the Y offset is just the 20 units moved.
    EXPECT_FLOAT_EQ(connector->GetStartControlOffset().X, c1.X + 10 - p0.X);
    EXPECT_FLOAT_EQ(connector->GetStartControlOffset().Y, 20);
    // Dropping the control point on the start point gives the offset (0, 0), which stands for the
    // automatic curve. That is why the control point below is back at c1 and not at p0.
    Move(p0);
    Release(p0);
    EXPECT_FLOAT_EQ(connector->GetStartControlOffset().X, 0);
    EXPECT_FLOAT_EQ(connector->GetStartControlOffset().Y, 0);
    CTPointF q0, d1, d2, q3;
    connector->GetCurvePoints(q0, d1, d2, q3);
    EXPECT_FLOAT_EQ(d1.X, c1.X);
    EXPECT_FLOAT_EQ(d1.Y, c1.Y);
}

TEST_F(CurveEditingTest, AnArmDragOfAVerticalConnectorStaysFiniteAndHoldsTheCapture)
{
    CTestBlock* a = AddBlock(100, 100);
    CTestBlock* b = AddBlock(100, 300);
    // Output 0 of a and input 0 of b line up vertically once b is shifted by a's width.
    b->SetXY(100 + a->GetRect().Width, 300);
    CTMConnector* connector = Connect(*a, *b);
    CTPointF p0, c1, c2, p3;
    ASSERT_EQ(connector->GetCurvePoints(p0, c1, c2, p3), 1);
    ASSERT_FLOAT_EQ(p0.X, p3.X);

    CTMConnectorTool* tool = ConnectorTool();
    ASSERT_NE(tool, nullptr);
    tool->SetState(CTMConnectorTool::kStateEditCurve);
    tool->SetHitTest(CTMConnectorTool::kHitFirstArm);
    // The press lies on the arm's anchor, so the mouse distance is 0. The arm's length is the
    // mouse distance divided by the ratio, so a ratio of 0 taken from here would lead to a
    // division by zero.
    ASSERT_EQ(tool->OnLButtonDown(MK_LBUTTON, p0), 1);
    EXPECT_TRUE(m_window.m_bCapture);
    EXPECT_TRUE(std::isfinite(tool->GetRatio()));
    tool->OnMouseMove(MK_LBUTTON, CTPointF(p0.X + 30, p0.Y + 40));
    // Back on the anchor the mouse gives no direction for the arm, so the previous offset of (30,
    // 40) has to stay.
    tool->OnMouseMove(MK_LBUTTON, p0);
    const CTPointF& offset = connector->GetStartControlOffset();
    EXPECT_TRUE(std::isfinite(offset.X) && std::isfinite(offset.Y));
    EXPECT_FLOAT_EQ(offset.X, 30);
    EXPECT_FLOAT_EQ(offset.Y, 40);
    EXPECT_EQ(tool->OnLButtonUp(0, p0), 1);
    EXPECT_FALSE(m_window.m_bCapture);
    EXPECT_EQ(m_window.m_nReleasedCaptures, 1);
    // Only the first arm was dragged, so the curve is rebuilt from the new first control point and
    // the old c2, and its middle must be hit.
    EXPECT_EQ(connector->HitTest(Gdiplus::Matrix(), BezierAt(p0, CTPointF(p0.X + 30, p0.Y + 40), c2, p3, 0.5f)),
              CTDObject::kHitBody);
}

TEST_F(CurveEditingTest, ATurnedArmKeepsItsProportionToTheMouseDistance)
{
    CTMConnector* connector = Connect(*AddBlock(100, 100), *AddBlock(300, 100));
    CTPointF p0, c1, c2, p3;
    ASSERT_EQ(connector->GetCurvePoints(p0, c1, c2, p3), 1);
    CTMConnectorTool* tool = ConnectorTool();
    ASSERT_NE(tool, nullptr);
    tool->SetState(CTMConnectorTool::kStateEditCurve);

    // Pressed halfway along the first arm: the arm is twice the mouse distance.
    tool->SetHitTest(CTMConnectorTool::kHitFirstArm);
    ASSERT_EQ(tool->OnLButtonDown(MK_LBUTTON, CTPointF((p0.X + c1.X) / 2, p0.Y)), 1);
    EXPECT_FLOAT_EQ(tool->GetRatio(), 0.5f);
    tool->OnMouseMove(MK_LBUTTON, CTPointF(p0.X + 30, p0.Y + 40));
    // The mouse is sqrt(30 * 30 + 40 * 40) = 50 from the anchor. Divided by the ratio 0.5 this
    // makes an arm of 100 in the same direction, (60, 80).
    EXPECT_FLOAT_EQ(connector->GetStartControlOffset().X, 60);
    EXPECT_FLOAT_EQ(connector->GetStartControlOffset().Y, 80);
    tool->OnLButtonUp(0, p0);

    // Pressed at three times the second arm's length beyond its anchor: a third of the distance.
    tool->SetHitTest(CTMConnectorTool::kHitSecondArm);
    ASSERT_EQ(tool->OnLButtonDown(MK_LBUTTON, CTPointF(p3.X - 3 * (p3.X - c2.X), p3.Y)), 1);
    EXPECT_FLOAT_EQ(tool->GetRatio(), 3.0f);
    // The mouse is now 90 straight above the anchor, and 90 / 3 = 30 gives an arm of 30 pointing
    // up.
    tool->OnMouseMove(MK_LBUTTON, CTPointF(p3.X, p3.Y - 90));
    // Compared with an absolute tolerance, because EXPECT_FLOAT_EQ allows next to no rounding
    // error around zero.
    EXPECT_NEAR(connector->GetEndControlOffset().X, 0, 1e-4);
    EXPECT_FLOAT_EQ(connector->GetEndControlOffset().Y, -30);
    tool->OnLButtonUp(0, p3);
    EXPECT_FALSE(m_window.m_bCapture);
}

TEST_F(CurveEditingTest, HandlesBeyondTheVisibleAreaAreDrawnLighterAtItsEdge)
{
    CTMConnector* connector = Connect(*AddBlock(100, 100), *AddBlock(300, 200));
    CTMConnectorTool* tool = ConnectorTool();
    ASSERT_NE(tool, nullptr);
    tool->SetState(CTMConnectorTool::kStateEditCurve);
    CTPointF p0, c1, c2, p3;
    // Read once before the loop: changing the control offsets moves the handles but not the end
    // points p0 and p3.
    ASSERT_EQ(connector->GetCurvePoints(p0, c1, c2, p3), 1);
    // The canvas shows 600 x 400 from the origin: the first arm leaves to the right, the second
    // through the top, and a third drawing sends them left and down.
    struct Case {
        CTPointF start;   // control offsets
        CTPointF end;
        CTPointF firstHandle;   // where the handles must be drawn
        CTPointF secondHandle;
    };
    // The arms are purely horizontal or vertical, so a handle pulled back to the edge keeps its
    // other coordinate. The limits are 5 at the left and top and 7 short of the far sides: 600 - 7
    // = 593 and 400 - 7 = 393.
    const Case cases[] = {
        {CTPointF(900, 0), CTPointF(0, -500), CTPointF(593.0f, p0.Y), CTPointF(p3.X, 5.0f)},
        {CTPointF(-500, 0), CTPointF(0, 600), CTPointF(5.0f, p0.Y), CTPointF(p3.X, 393.0f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.firstHandle.X);
        connector->SetStartControlOffset(c.start);
        connector->SetEndControlOffset(c.end);
        QImage image(600, 400, QImage::Format_ARGB32);
        image.fill(Qt::white);
        {
            // The painter lives in its own scope so that it has finished with the image before
            // pixels are read.
            QPainter painter(&image);
            EXPECT_EQ(tool->DrawSelection(painter), 1);
        }
        // Off the arm line, inside the handle's circle: black at alpha 50 over white; seven
        // pixels back towards the anchor the circle has ended.
        const auto grey = [&](float x, float y) { return qGray(image.pixel(static_cast<int>(x), static_cast<int>(y))); };
        // The expected grey is 205. A handle in view is drawn at alpha 100, which gives 155 and
        // would fail this check.
        EXPECT_NEAR(grey(c.firstHandle.X, c.firstHandle.Y + 2), 255 - 50, 14);
        EXPECT_NEAR(grey(c.secondHandle.X + 2, c.secondHandle.Y), 255 - 50, 14);
        // The step points towards the anchor: a handle at 593 right of p0 is sampled at 586, one
        // at 5 left of it at 12.
        const float back1 = p0.X > c.firstHandle.X ? 7.0f : -7.0f;
        const float back2 = p3.Y > c.secondHandle.Y ? 7.0f : -7.0f;
        EXPECT_GT(grey(c.firstHandle.X + back1, c.firstHandle.Y + 2), 250);
        EXPECT_GT(grey(c.secondHandle.X + 2, c.secondHandle.Y + back2), 250);
    }
}

TEST_F(CurveEditingTest, TheEditedCurveShowsARedAndAGreenArmWithHandles)
{
    CTMConnector* connector = Connect(*AddBlock(100, 100), *AddBlock(300, 200));
    CTMConnectorTool* tool = ConnectorTool();
    ASSERT_NE(tool, nullptr);
    QImage image(600, 400, QImage::Format_ARGB32);
    image.fill(Qt::white);
    tool->SetState(CTMConnectorTool::kStateEditCurve);
    {
        QPainter painter(&image);
        EXPECT_EQ(tool->DrawSelection(painter), 1);
    }
    CTPointF p0, c1, c2, p3;
    ASSERT_EQ(connector->GetCurvePoints(p0, c1, c2, p3), 1);
    // The darkest of the pixels across the line at t along a to b (anti-aliasing spreads it).
    const auto at = [&](const CTPointF& a, const CTPointF& b, float t) {
        const int x = static_cast<int>(std::lround(a.X + t * (b.X - a.X)));
        const int y = static_cast<int>(std::lround(a.Y + t * (b.Y - a.Y)));
        QColor darkest(Qt::white);
        // Looking one pixel up and down is enough because the automatic arms are horizontal.
        for (int dy = -1; dy <= 1; ++dy) {
            const QColor c(image.pixel(x, y + dy));
            if (qGray(c.rgb()) < qGray(darkest.rgb()))
                darkest = c;
        }
        return darkest;
    };
    const QColor red = at(p0, c1, 0.3f);
    EXPECT_GT(red.red(), red.green() + 60);
    // A red line blended with white leaves green and blue equal, whatever the strength of the
    // blending.
    EXPECT_NEAR(red.green(), red.blue(), 5);
    const QColor green = at(p3, c2, 0.3f);
    EXPECT_GT(green.green(), green.red() + 40);
    EXPECT_NEAR(green.red(), green.blue(), 5);
    // A handle: black at alpha 100 over white.
    EXPECT_NEAR(qGray(at(c1, c1, 0).rgb()), 255 - 100, 12);
}

// --- Removal ---

TEST_F(ModelEditorTest, RemovingABlockRemovesItsConnectorsAndEmptiesThePins)
{
    CTestBlock* a = AddBlock(100, 100);
    CTestBlock* b = AddBlock(300, 100);
    DragFromOutput(*a, PinAt(*b, b->GetInPin()[0]));
    // Both drags start at output 1 of a, so that pin now holds two connectors, leading to
    // different inputs of b.
    DragFromOutput(*a, PinAt(*b, b->GetInPin()[1]));
    ASSERT_EQ(b->GetInPin()[1]->GetConnectors().size(), 1u);
    // Clears the selection first, so that it does not still refer to a connector that is about to
    // be removed.
    Selection().DeselectAll(0);
    // Keeps b alive after the layer has let go of it, so that its parent and pins can still be
    // examined.
    const CTRefPtr<CTMBlock> keep(b);
    // The request goes through a different block than the one being removed.
    EXPECT_EQ(a->RemoveObject(b, 0), 1);
    EXPECT_EQ(m_pDiagram->GetConnectorLayer().HasChildNodes(), 0);
    EXPECT_EQ(b->GetParentNode(), nullptr);
    EXPECT_TRUE(a->GetOutPin()[1]->GetConnectors().empty());
    for (const auto& pin : b->GetInPin())
        EXPECT_TRUE(pin->GetConnectors().empty());
}

TEST(ConnectorLifetimeTest, AConnectorDestroyedWhileAttachedLeavesNoPointerBehind)
{
    CScopedPictureFolder pictures(false);
    CTRefPtr<CTMBlock> a(new CTMBlock);
    CTRefPtr<CTMBlock> b(new CTMBlock);
    a->UpdatePinInfo();
    b->UpdatePinInfo();
    {
        // No layer holds this connector, so the end of the scope destroys it while both pins still
        // list it.
        CTRefPtr<CTMConnector> connector(new CTMConnector);
        connector->SetSource(a.Get(), a->GetOutPin()[0].Get());
        a->GetOutPin()[0]->AddConnector(connector.Get());
        connector->SetTarget(b.Get(), b->GetInPin()[2].Get());
        b->GetInPin()[2]->AddConnector(connector.Get());
        EXPECT_EQ(b->IsStartItem(), 0);
    }
    // The pins keep plain pointers, so the connector has to take itself off both lists when it is
    // destroyed. Otherwise they would point to freed memory.
    EXPECT_TRUE(a->GetOutPin()[0]->GetConnectors().empty());
    EXPECT_TRUE(b->GetInPin()[2]->GetConnectors().empty());
    EXPECT_EQ(b->IsStartItem(), 1);
    // Only the local reference is left: the connector's end must not leave a count behind on its
    // source block.
    EXPECT_EQ(a->GetRefCount(), 1);
}

// --- Drawing ---

TEST_F(ModelEditorTest, TwoBlocksAndASolidConnectorRenderWithTheirPinPictures)
{
    CTestBlock* a = AddBlock(100, 100);
    CTestBlock* b = AddBlock(300, 100);
    DragFromOutput(*a, PinAt(*b, b->GetInPin()[0]));
    Selection().DeselectAll(0);
    auto* connector = dynamic_cast<CTMConnector*>(m_pDiagram->GetConnectorLayer().GetFirstChild());
    ASSERT_NE(connector, nullptr);
    // A solid line has no gaps, so the pixel at the middle of the curve is sure to be painted.
    connector->SetLineStyle(CTMConnector::LINE_SOLID);

    QImage image(600, 400, QImage::Format_ARGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        m_pDiagram->Draw(painter);
    }
    const CTRectF& r = a->GetRect();
    // The mask drops the alpha byte, which leaves the colour of the body to compare.
    EXPECT_EQ(image.pixel(static_cast<int>(r.X + r.Width / 2), static_cast<int>(r.Y + 10)) & 0xFFFFFF, 0xB2B2B2u);
    CTPointF p0, c1, c2, p3;
    ASSERT_EQ(connector->GetCurvePoints(p0, c1, c2, p3), 1);
    const CTPointF mid = BezierAt(p0, c1, c2, p3, 0.5f);
    EXPECT_LT(qGray(image.pixel(static_cast<int>(std::lround(mid.X)), static_cast<int>(std::lround(mid.Y)))), 100);

    // Pictures sit at (x - 9, y - 5) for inputs and (x, y - 5) for outputs; sample their middles.
    const CTPointF in = PinAt(*a, a->GetInPin()[2]);
    // Two pixels into the picture and five down is (x - 7, y). This input and the output sampled
    // below have no connector, so the curve does not run over the samples.
    EXPECT_EQ(QColor(image.pixel(static_cast<int>(in.X - 9 + 2), static_cast<int>(in.Y - 5 + 5))),
              CScopedPictureFolder::InputColor());
    const CTPointF out = PinAt(*b, b->GetOutPin()[1]);
    EXPECT_EQ(QColor(image.pixel(static_cast<int>(out.X + 6), static_cast<int>(out.Y - 5 + 5))),
              CScopedPictureFolder::OutputColor());
}

TEST(BlockPictureTest, AnEmptyFolderDrawsBlocksWithoutPictures)
{
    CScopedPictureFolder pictures(false);
    CTMBlock block;
    block.SetXY(20, 20);
    QImage image(200, 200, QImage::Format_ARGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        // UpdatePinInfo is not called here, and the pin position and width used below are read
        // only after drawing.
        block.Draw(painter);
    }
    EXPECT_EQ(block.GetImage(), nullptr);
    const CTPointF in = block.GetInPin()[0]->GetPosition();
    // The spot where an input picture would lie, 7 left of the pin, stays white, while the body is
    // still painted grey.
    EXPECT_EQ(image.pixel(static_cast<int>(20 + in.X - 7), static_cast<int>(20 + in.Y)) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(image.pixel(static_cast<int>(20 + block.GetRect().Width / 2), 30) & 0xFFFFFF, 0xB2B2B2u);
}

TEST(BlockPictureTest, TheDefaultFolderHoldsTheShippedPinPictures)
{
    // No scoped folder is set up here, so this reads the default: the program's own folder, which
    // must have the Images directory with the pictures beside the test program.
    EXPECT_EQ(CTMBlock::GetPictureFolder(), platform::ProgramFolder());
    for (const char* name : {"control-input-pin.png", "control-input-pinValid.png", "control-output-pin.png",
                             "control-output-pinValid.png"}) {
        QImage picture;
        ASSERT_TRUE(picture.load(QString::fromStdString((CTMBlock::GetPictureFolder() / "Images" / name).string())))
            << name;
        // The size fits the placement used in drawing: an input picture 9 wide starts at x - 9 and
        // ends at the pin, and a height of 10 with a start at y - 5 centres it on the pin.
        EXPECT_EQ(picture.size(), QSize(9, 10)) << name;
    }
}

}  // namespace
