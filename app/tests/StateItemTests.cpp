// States of a procedure space: their nested items and connectors in the document, their frame
// and text boxes as drawn, sizing and moving with the mouse, and the pins of nested blocks.
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QColor>
#include <QImage>
#include <QPainter>
#include <QTest>

#include "app/KzoCompositeItemObject.h"
#include "app/KzoItemPin.h"
#include "app/KzoStateItemKinds.h"
#include "app/KzoStateItemObject.h"
#include "app/tests/ContainerTestSupport.h"
#include "kzo/items/ActionSubKzoItem.h"
#include "kzo/model/KzoPin.h"
#include "zam/TDCanvas.h"
#include "zam/TDSelectionTool.h"
#include "zam/TDWindow.h"
#include "zam/TMConnectorTool.h"
#include "zam/TMModelCanvas.h"
#include "zam/tests/support/FakeInputState.h"
#include "orvane/tests/support/TestShots.h"

namespace App {
namespace container_test {

// A state holding a source, a sink and a loop, with the nested connector given before the items
// and given twice.
const wchar_t kStateSpace[] =
    L"<ActionSpace Id=\"1\" ModelName=\"Scan\" ProcedureType=\"General\" Open=\"TRUE\" CompileOnInitialize=\"TRUE\""
    L" palettename=\"defaultpalette\" guid=\"{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}\">"
    L"<UserDefined_ItemInfo/>"
    L"<Items>"
    L"<Item Width=\"300\" Height=\"220.5\" TypeID=\"3583\" TypeName=\"State\" Id=\"1\" X=\"10\" Y=\"10\">"
    L"<Connectors>"
    L"<Connector StartItem-Id=\"2\" StartPin-Id=\"1000\" StartPin-Type=\"2\" EndItem-Id=\"3\" EndPin-Id=\"0\""
    L" EndPin-Type=\"1\" StartCtrl-X=\"0\" StartCtrl-Y=\"0\" EndCtrl-X=\"0\" EndCtrl-Y=\"0\"/>"
    L"<Connector StartItem-Id=\"2\" StartPin-Id=\"1000\" StartPin-Type=\"2\" EndItem-Id=\"3\" EndPin-Id=\"0\""
    L" EndPin-Type=\"1\" StartCtrl-X=\"0\" StartCtrl-Y=\"0\" EndCtrl-X=\"0\" EndCtrl-Y=\"0\"/>"
    L"</Connectors>"
    L"<Items>"
    L"<Item TypeID=\"8000\" TypeName=\"Source\" Id=\"2\" X=\"20\" Y=\"30\"/>"
    L"<Item TypeID=\"8001\" TypeName=\"Sink\" Id=\"3\" X=\"150\" Y=\"30\"/>"
    L"<Item Width=\"120\" Height=\"80\" TypeID=\"3659\" TypeName=\"Loop\" Id=\"4\" X=\"40\" Y=\"120\"/>"
    L"</Items>"
    L"</Item>"
    L"</Items>"
    L"</ActionSpace>";

// Follows one document all the way: text to objects, objects to text, and that text through a
// second diagram. The state's layers hold the drawn objects while its container item holds the
// model items, so both sides are counted.
TEST_F(ContainerTest, AStateWithNestedItemsConnectorsAndALoopReadsAndWritesBackElementForElement)
{
    CKzoModelDiagram& diagram = NewDiagram(L"ActionSpace");
    ASSERT_EQ(Read(diagram, kStateSpace), 1);
    const auto top = Children(diagram.GetBlockLayer());
    ASSERT_EQ(top.size(), 1u);
    auto* state = dynamic_cast<CKzoStateItemObject*>(top[0]);
    ASSERT_NE(state, nullptr);
    EXPECT_FLOAT_EQ(state->GetRect().Width, 300.0f);
    EXPECT_FLOAT_EQ(state->GetRect().Height, 220.5f);
    // Only the state is the diagram's item; the nested ones are the state's container's.
    EXPECT_EQ(diagram.GetChildItemList().size(), 1u);
    const auto nested = Children(state->GetItemLayer());
    // The layer keeps the order of the document, so index 0 is the source, 1 the sink and 2 the
    // loop. The connector checks below rely on these positions.
    ASSERT_EQ(nested.size(), 3u);
    EXPECT_NE(dynamic_cast<CKzoLoopItemObject*>(nested[2]), nullptr);
    auto* container = dynamic_cast<CActionSubKzoItem*>(state->GetItem());
    ASSERT_NE(container, nullptr);
    EXPECT_EQ(container->GetChildItems().size(), 3u);
    // The connector came before its items and once, the duplicate skipped without a word.
    const auto connectors = Children<CKzoConnectorObject>(state->GetConnectorLayer());
    ASSERT_EQ(connectors.size(), 1u);
    EXPECT_EQ(connectors[0]->GetSourceBlock(), nested[0]);
    EXPECT_EQ(connectors[0]->GetTargetBlock(), nested[1]);
    EXPECT_TRUE(Children<CKzoConnectorObject>(diagram.GetConnectorLayer()).empty());
    // The lookup by id goes down into states: 4 is the loop, which is not a direct child of the
    // diagram. The next id counts nested items too, so after 1 to 4 it is 5.
    EXPECT_EQ(diagram.GetItemObject(4), nested[2]);
    EXPECT_EQ(diagram.PeekNextUID(), 5);

    const std::wstring xml = Write(diagram);
    EXPECT_EQ(OpenTag(xml, L"Item"),
              L"<Item Width=\"300\" Height=\"220.5\" TypeID=\"3583\" TypeName=\"State\" Id=\"1\" X=\"10\" Y=\"10\">");
    // In the loop's tag TypeID stands 30 characters after the opening bracket, so going back 40
    // lands 10 characters before the tag and still behind the start of the previous one. The 52
    // characters compared end right after the word TypeName.
    EXPECT_EQ(OpenTag(xml, L"Item", xml.find(L"TypeID=\"3659\"") - 40).substr(0, 52),
              L"<Item Width=\"120\" Height=\"80\" TypeID=\"3659\" TypeName");
    EXPECT_EQ(Count(xml, L"<Connector "), 1u);
    // Items before connectors inside the state, as in the diagram.
    EXPECT_LT(xml.find(L"<Items>", xml.find(L"TypeID=\"3583\"")), xml.find(L"<Connectors>"));

    // What was written has to read back and come out unchanged, so a value that shifts a little
    // with each save would be caught here.
    CKzoModelDiagram& again = NewDiagram(L"ActionSpace");
    ASSERT_EQ(Read(again, xml), 1);
    EXPECT_EQ(Write(again), xml);
}

// The same document is read twice into one diagram. The first read keeps ids 1 to 4, so the second
// has to find free ones and tie its connector to the new objects rather than to the first state's
// source and sink.
TEST_F(ContainerTest, APastedStateTakesNewIdsAndItsNestedConnectorFollowsThem)
{
    CKzoModelDiagram& diagram = NewDiagram(L"ActionSpace");
    ASSERT_EQ(Read(diagram, kStateSpace), 1);
    CUIIHLFile file;
    file.SetImporting(true);
    // Without new numbers the second copy would bring ids 1 to 4 again, all of them taken by the
    // first read.
    file.SetRenumbering(true);
    file.CreateReader();
    std::wstring xml = kStateSpace;
    ASSERT_TRUE(file.GetReader()->Open(xml.data()));
    ASSERT_TRUE(file.GetReader()->SetFirstChild());
    ASSERT_EQ(diagram.Read(file), 1);
    const auto top = Children<CKzoStateItemObject>(diagram.GetBlockLayer());
    ASSERT_EQ(top.size(), 2u);
    const auto pasted = Children(top[1]->GetItemLayer());
    ASSERT_EQ(pasted.size(), 3u);
    // The nested items are read, and numbered, before the state around them.
    EXPECT_EQ(pasted[0]->GetItem()->GetId(), 5);
    EXPECT_EQ(pasted[2]->GetItem()->GetId(), 7);
    EXPECT_EQ(top[1]->GetItem()->GetId(), 8);
    const auto connectors = Children<CKzoConnectorObject>(top[1]->GetConnectorLayer());
    ASSERT_EQ(connectors.size(), 1u);
    // The text still names items 2 and 3, ids that the first state's objects go on using.
    // Comparing the objects shows that the ends were translated to the new ids and not looked up
    // by the old ones.
    EXPECT_EQ(connectors[0]->GetSourceBlock(), pasted[0]);
    EXPECT_EQ(connectors[0]->GetTargetBlock(), pasted[1]);
    // Everything read is collected for the paste: four objects and the one connector.
    EXPECT_EQ(file.GetReadObjects().size(), 4u);
    EXPECT_EQ(file.GetReadConnectors().size(), 1u);
}

TEST_F(ContainerTest, NestedReadFailuresFailTheDiagramAndUnknownStatesAreLogged)
{
    struct SCase {
        const char* what;
        std::wstring xml;
        // What Read is to return. With 0 the whole diagram has failed and the case ends there.
        int result;
        // How many items the state holds after a read that succeeded.
        size_t nested;
    };
    // Leaves the state and its item list open, so each case that uses it adds its own content and
    // closes the tags.
    const std::wstring head = L"<ActionSpace><Items><Item TypeID=\"3583\" Id=\"1\" X=\"0\" Y=\"0\"><Items>";
    // The cases differ in how far a failure reaches. An item of an unknown type fails the whole
    // read, a connector with a missing end is dropped while its state and the item beside it stay,
    // and an unusable size is replaced.
    const std::vector<SCase> cases = {
        {"an item without descriptor", head + L"<Item TypeID=\"9999\" Id=\"2\"/></Items></Item></Items></ActionSpace>",
         0, 0},
        {"a connector to an id that is nowhere", head + L"<Item TypeID=\"8000\" Id=\"2\"/></Items><Connectors>"
                                                        L"<Connector StartItem-Id=\"2\" StartPin-Id=\"1000\" EndItem-Id=\"77\""
                                                        L" EndPin-Id=\"0\"/></Connectors></Item></Items></ActionSpace>",
         1, 1},
        {"a nonsense size", L"<ActionSpace><Items><Item Width=\"nan\" Height=\"-4\" TypeID=\"3583\" Id=\"1\"/>"
                            L"</Items></ActionSpace>",
         1, 0},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        CKzoModelDiagram& diagram = NewDiagram(L"ActionSpace");
        EXPECT_EQ(Read(diagram, c.xml), c.result);
        if (c.result == 0)
            continue;
        auto* state = dynamic_cast<CKzoStateItemObject*>(Children(diagram.GetBlockLayer()).at(0));
        ASSERT_NE(state, nullptr);
        EXPECT_EQ(Children(state->GetItemLayer()).size(), c.nested);
        EXPECT_TRUE(Children<CKzoConnectorObject>(state->GetConnectorLayer()).empty());
        // Neither case that gets here has a usable width: one state gives none and the other gives
        // "nan". Both take the width of a new state.
        EXPECT_FLOAT_EQ(state->GetRect().Width, CKzoStateItemObject::kNewWidth);
    }
}

// --- Drawing ---

// An item that cannot be written as controller script.
class PcOnlyItem : public CKzoItem {
public:
    using CKzoItem::CKzoItem;
    bool ScriptGeneratable() override { return false; }
};

// Whether the pixel column of the block's left edge (the block placed at half a pixel, so its
// 1-unit frame fills one column) is of the colour halfway down.
bool FramedIn(const QImage& image, const CTRectF& rect, QRgb colour)
{
    const QColor got = image.pixelColor(static_cast<int>(rect.X), static_cast<int>(rect.Y + rect.Height / 2));
    const QColor want = QColor::fromRgba(colour);
    // Each channel may be off by less than 40, which leaves room for antialiasing. Alpha is not
    // compared.
    return std::abs(got.red() - want.red()) < 40 && std::abs(got.green() - want.green()) < 40 &&
           std::abs(got.blue() - want.blue()) < 40;
}

// Compares three states that differ in their item alone: a plain item, a procedure container, and
// a container with a child that cannot become script. The colour is checked first as a value and
// then as drawn pixels.
TEST_F(ContainerTest, TheStateIsFramedBlackWithoutTheScriptFlagBlueWhenGeneratableRedWhenNot)
{
    CKzoModelDiagram& diagram = NewDiagram(L"ActionSpace");
    CTRefPtr<CKzoStateItemObject> plain(new CKzoStateItemObject);
    CTRefPtr<CKzoStateItemObject> scriptable(new CKzoStateItemObject);
    CTRefPtr<CKzoStateItemObject> pcSide(new CKzoStateItemObject);
    // A state whose item is no procedure container carries no script flag.
    plain->SetItem(std::make_unique<CKzoItem>(1, m_state.get()));
    ASSERT_TRUE(scriptable->CreateItem(2, m_state.get()));
    ASSERT_TRUE(pcSide->CreateItem(3, m_state.get()));
    // The test owns this child; the container is handed a bare pointer.
    auto child = std::make_unique<PcOnlyItem>(9, m_source.get());
    pcSide->AddChildItem(child.get());
    // The half unit is what FramedIn needs for a frame in one pixel column. At 250 wide, the three
    // states end at 260.5, 530.5 and 800.5, so they do not touch and fit the 820 wide image.
    plain->SetXY(10.5f, 10.5f);
    scriptable->SetXY(280.5f, 10.5f);
    pcSide->SetXY(550.5f, 10.5f);
    for (CKzoStateItemObject* state : {plain.Get(), scriptable.Get(), pcSide.Get()}) {
        diagram.GetBlockLayer().AppendChild(*state);
        state->UpdatePinInfo();
        // Comes after the child was added, so that the colour takes the child into account.
        state->UpdateScriptGeneratableColor();
    }
    EXPECT_EQ(plain->GetFrameColor(), 0xFF000000u);
    EXPECT_EQ(scriptable->GetFrameColor(), CKzoStateItemObject::kScriptColor);
    EXPECT_EQ(pcSide->GetFrameColor(), CKzoStateItemObject::kNoScriptColor);

    QImage image(820, 230, QImage::Format_ARGB32);
    image.fill(Qt::white);
    {
        // The painter ends with this scope, so the drawing is complete before the image is saved
        // and its pixels are read.
        QPainter painter(&image);
        diagram.GetBlockLayer().Draw(painter);
    }
    SaveTestShot(image, "states");
    EXPECT_TRUE(FramedIn(image, plain->GetRect(), 0xFF000000));
    EXPECT_TRUE(FramedIn(image, scriptable->GetRect(), CKzoStateItemObject::kScriptColor));
    EXPECT_TRUE(FramedIn(image, pcSide->GetRect(), CKzoStateItemObject::kNoScriptColor));
    // The name sits centred at the bottom of the frame.
    const CTRectF& rect = scriptable->GetRect();
    bool nameAtBottom = false;
    // Searches 20 units to each side of the centre in the lowest rows. With a bottom edge at N +
    // 0.5 the last row read is N - 1, one above the frame's own row N, so the frame is not taken
    // for the name.
    for (int x = static_cast<int>(rect.X + rect.Width / 2) - 20; x < rect.X + rect.Width / 2 + 20; ++x) {
        for (int y = static_cast<int>(rect.GetBottom()) - 14; y < rect.GetBottom() - 1; ++y)
            nameAtBottom = nameAtBottom || image.pixelColor(x, y).lightness() < 100;
    }
    EXPECT_TRUE(nameAtBottom);
    // The child is declared after the state and is therefore destroyed first. Taking it out here
    // keeps the container from holding a pointer to a dead item.
    pcSide->RemoveChildItem(child.get());
}

TEST_F(ContainerTest, ADescriptionShowsItsTextLeftAlignedInABlackFrame)
{
    CKzoModelDiagram& diagram = NewDiagram(L"ActionSpace");
    CTRefPtr<CKzoDescriptionItemObject> note(new CKzoDescriptionItemObject);
    ASSERT_TRUE(note->CreateItem(1, m_description.get()));
    // Property 2 is where this kind keeps its text, as the GetDescription check right after
    // confirms.
    note->GetItem()->SetTextPropertyValue(2, L"Approach first", nullptr);
    ASSERT_EQ(note->GetDescription(), L"Approach first");
    note->SetXY(20.5f, 20.5f);
    diagram.GetBlockLayer().AppendChild(*note);
    note->UpdatePinInfo();
    // No size was set, so these are the measures a new description starts with.
    EXPECT_FLOAT_EQ(note->GetRect().Width, 150.0f);
    EXPECT_FLOAT_EQ(note->GetRect().Height, 75.0f);
    EXPECT_EQ(note->GetNodeName(), L"Description");
    EXPECT_TRUE(note->IsStateItem());
    EXPECT_TRUE(note->IsDescriptionItem());

    QImage image(200, 120, QImage::Format_ARGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        note->Draw(painter);
    }
    SaveTestShot(image, "description");
    EXPECT_TRUE(FramedIn(image, note->GetRect(), 0xFF000000));
    // The first ink of the text lies near the left edge, on the middle line.
    const int middle = 20 + 75 / 2;
    int first = -1;
    // Starts at 23 to pass the left frame in column 20 and ends before the right one at 170. The
    // test on first ends the outer loop, as the break leaves the inner one alone.
    for (int x = 23; x < 165 && first < 0; ++x) {
        for (int y = middle - 6; y <= middle + 6; ++y) {
            if (image.pixelColor(x, y).lightness() < 128) {
                first = x;
                break;
            }
        }
    }
    // Fails when no ink was found, because first is then still -1. A hit is at least 23, where the
    // scan begins.
    EXPECT_GE(first, 21);
    EXPECT_LE(first, 30);
}

// Reads the drawing from top to bottom: the frame, then the line, then ink below the line. The
// image is searched for the line because its height is not fixed in the test.
TEST_F(ContainerTest, AScriptShowsItsNameOverALineAndItsTextInABlueFrame)
{
    // Built here with a text parameter at kScriptParameter that starts empty, so the text drawn
    // later must come from the value set on the item.
    CClassRefPtr<CKzoItemInfo> info = DescriptorBuilder(kItemScript8681, L"Script_8681").GeneralProperties()
                                          .Param(CKzoScriptItemObject::kScriptParameter, L"Script", KYV_BSTR, 0,
                                                 std::wstring())
                                          .Build();
    CKzoModelDiagram& diagram = NewDiagram(L"ActionSpace");
    CTRefPtr<CKzoScriptItemObject> script(new CKzoScriptItemObject);
    ASSERT_TRUE(script->CreateItem(1, info.get()));
    script->GetItem()->SetTextPropertyValue(1, L"Ramp", nullptr);
    script->GetItem()->SetTextPropertyValue(CKzoScriptItemObject::kScriptParameter, L"1 2 +", nullptr);
    EXPECT_EQ(script->GetScript(), L"1 2 +");
    script->SetXY(20.5f, 20.5f);
    diagram.GetBlockLayer().AppendChild(*script);
    script->UpdatePinInfo();
    QImage image(200, 120, QImage::Format_ARGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        script->Draw(painter);
    }
    SaveTestShot(image, "script");
    EXPECT_TRUE(FramedIn(image, script->GetRect(), CKzoStateItemObject::kScriptColor));
    // A blue line runs across under the name, and the text lies below it.
    int line = -1;
    // Runs down column 100, which is inside the frame, starting below the top edge in row 20 so
    // that the blue frame is not mistaken for the line.
    for (int y = 24; y < 60 && line < 0; ++y) {
        const QColor pixel = image.pixelColor(100, y);
        // White has blue and red equal and fails the second condition; dark text fails the first.
        // What remains is a clear blue.
        if (pixel.blue() > 200 && pixel.blue() - pixel.red() > 60)
            line = y;
    }
    // Fails for -1, when no line was found, and also for 24, the first row searched, which would
    // leave no room for a name above the line.
    ASSERT_GT(line, 24);
    bool textBelow = false;
    // Begins two rows under the line so that the line's own pixels do not count as text, and at
    // column 22 to stay clear of the left frame.
    for (int y = line + 2; y < 95; ++y) {
        for (int x = 22; x < 60; ++x)
            textBelow = textBelow || image.pixelColor(x, y).lightness() < 100;
    }
    EXPECT_TRUE(textBelow);
}

// Holds the factory, the predicates and the tools to one table, so a new container kind has to
// agree in all of them. The table lists both what a kind is and what it is not.
TEST_F(ContainerTest, EachContainerKindHasItsClassNameToolAndPredicates)
{
    struct SCase {
        EKzoItemType type;
        std::wstring node;
        bool state;
        bool description;
        bool script;
        bool composite;
        // The width an object has when it was just made and no size was read.
        float width;
    };
    const std::vector<SCase> cases = {
        {kItemState, L"State", true, false, false, false, 250.0f},
        {kItemLoop, L"Loop", true, false, false, false, 250.0f},
        {kItemDescription, L"Description", true, true, false, false, 150.0f},
        {kItemScript8681, L"Script", true, false, true, false, 150.0f},
        {kItemHWComposite, L"CompositeItem", false, false, false, true, 10.0f},
        {kItemActionComposite, L"CompositeItem", false, false, false, true, 10.0f},
        {kItemMicroscopeConfigurator, L"CompositeItem", false, false, false, true, 10.0f},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.type);
        CTRefPtr<CKzoItemObject> object = CUIIHLFile::CreateItemObject(c.type, nullptr);
        ASSERT_TRUE(object);
        // The name is asked through whichever of the two class families the object belongs to. If
        // it belongs to neither, the string stays empty and the check fails, as each case expects
        // a name.
        std::wstring node;
        if (auto* state = dynamic_cast<CKzoStateItemObject*>(object.Get()))
            node = state->GetNodeName();
        if (auto* composite = dynamic_cast<CKzoCompositeItemObject*>(object.Get()))
            node = composite->GetNodeName();
        EXPECT_EQ(node, c.node);
        EXPECT_EQ(object->IsStateItem() != 0, c.state);
        EXPECT_EQ(object->IsDescriptionItem() != 0, c.description);
        EXPECT_EQ(object->IsScriptItem() != 0, c.script);
        EXPECT_EQ(object->IsCompositeItem() != 0, c.composite);
        EXPECT_FLOAT_EQ(object->GetRect().Width, c.width);
        CTRefPtr<CTDObjectTool> tool(object->CreateObjectTool());
        ASSERT_TRUE(tool);
        // Comparing the cast with the flag also catches a tool of the wrong family, not just a
        // missing one.
        EXPECT_EQ(dynamic_cast<CKzoStateItemObjectTool*>(tool.Get()) != nullptr, c.state);
        EXPECT_EQ(dynamic_cast<CKzoCompositeItemObjectTool*>(tool.Get()) != nullptr, c.composite);
    }
    // The composites share one node name, so the table cannot tell their classes apart; these two
    // checks do. The cast result is compared and not followed, since the temporary reference is
    // released right afterwards.
    EXPECT_NE(dynamic_cast<CKzoActionCompositeItemObject*>(CUIIHLFile::CreateItemObject(kItemActionComposite, nullptr).Get()),
              nullptr);
    EXPECT_NE(dynamic_cast<CKzoMSConfCompObject*>(CUIIHLFile::CreateItemObject(kItemMicroscopeConfigurator, nullptr).Get()),
              nullptr);

    // The loop's tool makes loops without picture or colour of their own.
    struct LoopTool : CKzoLoopItemObjectTool {
        using CKzoLoopItemObjectTool::NewItemObject;
    };
    LoopTool tool;
    std::unique_ptr<CKzoItemObject> made(tool.NewItemObject());
    auto* loop = dynamic_cast<CKzoLoopItemObject*>(made.get());
    ASSERT_NE(loop, nullptr);
    EXPECT_FALSE(loop->GetDrawImage());
    EXPECT_EQ(loop->GetColorField(), -1);
}

// Keeps the broadcasts it gets.
class NestedListener : public CKzoItemObject {
public:
    void OnHWItemAddedCallBack(CKzoItemObject* pObject) override { m_calls.push_back(pObject); }
    void OnHWItemNameChangeCallBack(CKzoItemObject* pObject, const std::wstring& strNewName) override
    {
        m_calls.push_back(pObject);
        m_strName = strNewName;
    }
    // Both kinds of broadcast go into this one list in order of arrival, so its length also shows
    // a broadcast delivered twice. The pointers are not owned.
    std::vector<CKzoItemObject*> m_calls;
    std::wstring m_strName;
};

// Puts a listener two levels down, in the loop inside the state, and broadcasts from the diagram.
// The containers have to pass each call on; a level that stopped it would leave the listener's
// list empty.
TEST_F(ContainerTest, TheDiagramsBroadcastsReachObjectsNestedInStatesAndACloneKeepsThem)
{
    CKzoModelDiagram& diagram = NewDiagram(L"ActionSpace");
    ASSERT_EQ(Read(diagram, kStateSpace), 1);
    auto* state = dynamic_cast<CKzoStateItemObject*>(Children(diagram.GetBlockLayer()).at(0));
    ASSERT_NE(state, nullptr);
    auto* loop = dynamic_cast<CKzoLoopItemObject*>(Children(state->GetItemLayer()).at(2));
    ASSERT_NE(loop, nullptr);
    CTRefPtr<NestedListener> listener(new NestedListener);
    ASSERT_TRUE(listener->CreateItem(50, m_sink.get()));
    loop->AddBlock(listener.Get(), CTPointF(50, 130));
    // Serves as the subject of the broadcasts. It needs no item of its own here, as the listener
    // just records its address.
    CKzoItemObject hardware;
    diagram.OnHWItemAddedCallBack(&hardware);
    diagram.OnHWItemNameChangeCallBack(&hardware, L"Z piezo");
    // Two broadcasts give exactly two entries, so each one came through once.
    EXPECT_EQ(listener->m_calls, (std::vector<CKzoItemObject*>{&hardware, &hardware}));
    EXPECT_EQ(listener->m_strName, L"Z piezo");
    EXPECT_EQ(diagram.GetItemObject(50), listener.Get());
    // Marked as inside a composite, the nested objects say so in a copied fragment.
    diagram.MarkCompositeChildren(true);
    EXPECT_TRUE(listener->IsCompositeChild());
    diagram.MarkCompositeChildren(false);
    // The listener leaves the loop before the diagram is copied, which brings the nesting back to
    // what the document gave.
    loop->RemoveObject(listener.Get(), 0);

    // A copy of the diagram holds the same nesting, read through the parent's objects.
    CTRefPtr<CKzoModelDiagram> copy = diagram.Clone();
    ASSERT_TRUE(copy);
    // Comparing the written text covers the whole nesting at once, ids and positions included.
    EXPECT_EQ(Write(*copy), Write(diagram));
    auto* copied = dynamic_cast<CKzoStateItemObject*>(Children(copy->GetBlockLayer()).at(0));
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(Children(copied->GetItemLayer()).size(), 3u);
    EXPECT_EQ(Children<CKzoConnectorObject>(copied->GetConnectorLayer()).size(), 1u);
    // The copy comes from Clone and not from NewDiagram, so the test empties it itself.
    copy->ResetContent();
}

// Builds a graph with a cycle and a stop by hand, then uses connector colours to see which way the
// walk went. A walk that did not remember where it had been would never leave the cycle.
TEST_F(ContainerTest, RevalidatingAProcedureItemFollowsItsConnectionsToTheNextStopOnceRoundALoop)
{
    CClassRefPtr<CKzoItemInfo> delay = DescriptorBuilder(kItemDelay, L"Delay").InPin(kTestPinIn1).OutPin(kTestPinOut2).Build();
    // Both kinds of item use the same rule on their output pin, so the items differ in type and
    // not in how their connections are judged.
    delay->GetOutPinInfo().front()->m_pValidationInfo = &m_rule;
    CClassRefPtr<CKzoItemInfo> stop = DescriptorBuilder(kItemStop, L"Stop").InPin(kTestPinIn1).OutPin(kTestPinOut2).Build();
    stop->GetOutPinInfo().front()->m_pValidationInfo = &m_rule;
    CKzoModelDiagram& diagram = NewDiagram(L"ActionSpace");
    const auto add = [&](CKzoItemInfo* info) {
        CTRefPtr<CKzoItemObject> object(new CKzoItemObject);
        EXPECT_TRUE(object->CreateItem(diagram.GetNextUID(), info));
        diagram.GetBlockLayer().AppendChild(*object);
        object->UpdatePinInfo();
        // The local reference ends here; the bare pointer stays good because the object is in the
        // diagram's layer.
        return object.Get();
    };
    std::vector<CTRefPtr<CKzoConnectorObject>> connectors;
    // Makes a connection without the mouse. The diagram is notified first and has to answer 0;
    // after that the connector learns its two ends and each pin learns of the connector. Both
    // directions are needed for a walk that goes from pin to connector to the next block.
    const auto connect = [&](CKzoItemObject* from, CKzoItemObject* to) {
        CTRefPtr<CKzoConnectorObject> connector(new CKzoConnectorObject);
        STMConnectNotify record;
        record.pOwner = &diagram;
        record.pSourceBlock = from;
        record.pSourcePin = from->GetOutPin()[0].Get();
        record.pTargetBlock = to;
        record.pTargetPin = to->GetInPin()[0].Get();
        record.pConnector = connector.Get();
        EXPECT_EQ(diagram.OnNotify(NTModelNotify::kConnect, from, &record), 0u);
        connector->SetSource(from, record.pSourcePin);
        connector->SetTarget(to, record.pTargetPin);
        record.pSourcePin->AddConnector(connector.Get());
        record.pTargetPin->AddConnector(connector.Get());
        diagram.GetConnectorLayer().AppendChild(*connector);
        connectors.push_back(connector);
    };
    CKzoItemObject* first = add(delay.get());
    CKzoItemObject* second = add(delay.get());
    CKzoItemObject* halt = add(stop.get());
    CKzoItemObject* after = add(delay.get());
    // The calls fix the indexes used below: 0 runs from first to second, 1 back again, 2 from
    // second to the stop, and 3 from the stop to the last item.
    connect(first, second);
    connect(second, first);
    connect(second, halt);
    connect(halt, after);
    // Revalidation sets the colour of each connector it visits, so one that still has this colour
    // was not reached.
    constexpr QRgb kMarked = 0xFF123456;
    for (const auto& connector : connectors)
        connector->SetColor(kMarked);
    first->RevalidateActionItem();
    // Round the loop once and up to the stop, which ends the walk.
    EXPECT_NE(connectors[0]->GetColor(), kMarked);
    EXPECT_NE(connectors[1]->GetColor(), kMarked);
    EXPECT_NE(connectors[2]->GetColor(), kMarked);
    // Connector 3 leaves the stop, so it lies beyond the end of the walk.
    EXPECT_EQ(connectors[3]->GetColor(), kMarked);
    // Connectors and pins were tied together by hand above, so the ties are undone by hand before
    // the diagram goes.
    for (const auto& connector : connectors)
        connector->DropEnds();
}

// --- With the mouse on a window ---

CKzoModelDiagram* g_pWindowDiagram = nullptr;

// Makes the canvas when the window asks for a "CTDCanvas", so the window works with a model canvas
// that already has its diagram.
void* MakeModelCanvas(const wchar_t*, void*)
{
    auto* canvas = new CTMModelCanvas;
    canvas->SetDiagram(g_pWindowDiagram);
    // The type is lost in the void pointer, and the receiver can turn it back just into the type
    // it was converted from. Going to CTDCanvas first keeps the address right even if that base
    // does not lie at the start of the object.
    return static_cast<CTDCanvas*>(canvas);
}

// A diagram window over a procedure space holding an outer state with an inner state in it.
class StateWindowTest : public ContainerTest {
protected:
    // The order counts: the global diagram and the creator come before Create, which makes the
    // canvas, and the diagram can be given its canvas after that. Mouse events are sent once the
    // window is exposed. The outer state then spans 20 to 420 both ways, and the inner one 60 to
    // 260 across and 60 to 210 down, with the item at 80, 80.
    void SetUp() override
    {
        ContainerTest::SetUp();
        m_pDiagram = &NewDiagram(L"ActionSpace");
        g_pWindowDiagram = m_pDiagram;
        m_window.AddCreator(L"CTDCanvas", &MakeModelCanvas);
        ASSERT_EQ(m_window.Create(nullptr), 1);
        ASSERT_EQ(m_window.GetDiagram(), m_pDiagram);
        m_pDiagram->SetOwnerCanvas(m_window.GetCanvas());
        m_window.resize(700, 560);
        m_window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_window));

        m_outer = NewState(nullptr, 20, 20);
        m_outer->SetSize(400, 400);
        m_inner = NewState(m_outer, 60, 60);
        m_inner->SetSize(200, 150);
        m_item = NewItem(m_inner, m_source.get(), 80, 80);
    }
    // The diagram lets go of the canvas while both still exist, before the base fixture clears up.
    // The window itself is a member and outlives this call.
    void TearDown() override
    {
        m_pDiagram->SetOwnerCanvas(nullptr);
        m_window.hide();
        ContainerTest::TearDown();
        g_pWindowDiagram = nullptr;
    }

    // A null pIn puts the new state directly on the diagram. The pointer returned is not owning;
    // the layer it was placed in keeps the object.
    CKzoStateItemObject* NewState(CKzoStateItemObject* pIn, float x, float y)
    {
        CTRefPtr<CKzoStateItemObject> state(new CKzoStateItemObject);
        EXPECT_TRUE(state->CreateItem(m_pDiagram->GetNextUID(), m_state.get()));
        Place(pIn, *state, x, y);
        return state.Get();
    }
    CKzoItemObject* NewItem(CKzoStateItemObject* pIn, CKzoItemInfo* info, float x, float y)
    {
        CTRefPtr<CKzoItemObject> object(new CKzoItemObject);
        EXPECT_TRUE(object->CreateItem(m_pDiagram->GetNextUID(), info));
        Place(pIn, *object, x, y);
        return object.Get();
    }
    // Enters the object twice, as the program keeps two trees: the drawn object goes into a layer,
    // its item into the matching container. Leaving out the second would give a picture whose
    // model lacks the item. Positions are those of the diagram for nested objects as well, not
    // offsets from the parent. The pins are brought up to date last, when the place is known.
    void Place(CKzoStateItemObject* pIn, CKzoItemObject& object, float x, float y)
    {
        object.SetXY(x, y);
        if (pIn) {
            pIn->AddBlock(&object, CTPointF(x, y));
            pIn->AddChildItem(object.GetItem());
        } else {
            m_pDiagram->GetBlockLayer().AppendChild(object);
            m_pDiagram->AddChildItem(object.GetItem());
        }
        object.UpdatePinInfo();
    }
    // Takes diagram units as viewport pixels one to one and cuts off fractions.
    static QPoint At(float x, float y) { return QPoint(static_cast<int>(x), static_cast<int>(y)); }
    // Presses at from, moves in steps to to and lets go, as a hand does.
    void Drag(const QPoint& from, const QPoint& to)
    {
        QWidget* viewport = m_window.viewport();
        QTest::mouseMove(viewport, from);
        QTest::mousePress(viewport, Qt::LeftButton, {}, from);
        // Multiplying before dividing makes the fourth step land exactly on to, so the last move
        // and the release are at the same point.
        for (int step = 1; step <= 4; ++step)
            QTest::mouseMove(viewport, from + (to - from) * step / 4);
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, to);
    }
    void Click(const QPoint& at)
    {
        QTest::mouseMove(m_window.viewport(), at);
        QTest::mouseClick(m_window.viewport(), Qt::LeftButton, {}, at);
    }
    void Corner(CKzoStateItemObject& state, const QPoint& to)
    {
        // A copy, so the corner to grab is the one from before the selecting click.
        const CTRectF rect = state.GetRect();
        // Selected first: the selection hands the corner to the state's tool.
        Click(At(rect.X + rect.Width / 2, rect.Y + 4));
        Drag(At(rect.GetRight(), rect.GetBottom()), to);
    }

    CTDWindow m_window;
    CKzoModelDiagram* m_pDiagram = nullptr;
    CKzoStateItemObject* m_outer = nullptr;
    CKzoStateItemObject* m_inner = nullptr;
    CKzoItemObject* m_item = nullptr;
};

// Tests the two limits on sizing with targets that lie well past them, so the result shows the
// limit and not the mouse. The state is first made small and then large, and the second drag
// starts from the corner the first one left.
TEST_F(StateWindowTest, DraggingTheCornerStopsAtTheNestedItemsPlusThreeAndTheParentLessFive)
{
    // Dragged far inwards: the state keeps its nested item and 3 units around it.
    Corner(*m_inner, At(70, 70));
    // The target 70, 70 lies above and to the left of the item at 80, 80, so without the limit the
    // item would end up outside its state.
    const CTRectF item = m_item->GetRect();
    EXPECT_FLOAT_EQ(m_inner->GetRect().GetRight(), item.GetRight() + 3);
    EXPECT_FLOAT_EQ(m_inner->GetRect().GetBottom(), item.GetBottom() + 3);
    SaveTestShot(*m_window.viewport(), "state-small");

    // Dragged far outwards: the inner state stays 5 inside the outer one.
    Corner(*m_inner, At(650, 540));
    // The outer state ends at 420, so the inner one stops at 415 although the mouse went on to 650
    // and 540.
    EXPECT_FLOAT_EQ(m_inner->GetRect().GetRight(), m_outer->GetRect().GetRight() - 5);
    EXPECT_FLOAT_EQ(m_inner->GetRect().GetBottom(), m_outer->GetRect().GetBottom() - 5);
    SaveTestShot(*m_window.viewport(), "state-large");
    // The pins follow the new height.
    const float middle = m_inner->GetRect().Height / 2;
    ASSERT_FALSE(m_inner->GetInPin().empty());
    EXPECT_NEAR(m_inner->GetInPin()[0]->GetPosition().Y, middle, 16.0f);
}

TEST_F(StateWindowTest, AMoveCarriesTheNestedItemsAndAZeroMoveLeavesThemInPlace)
{
    const CTRectF before = m_item->GetRect();
    // Nested objects have positions of their own in the diagram, so a move has to shift each of
    // them. Moving by nothing must not disturb them.
    m_outer->Move(0, 0);
    EXPECT_FLOAT_EQ(m_item->GetRect().X, before.X);
    EXPECT_FLOAT_EQ(m_item->GetRect().Y, before.Y);

    // Dragged by its title, the outer state takes everything inside along by the same amount.
    Click(At(200, 24));
    Drag(At(200, 24), At(210, 30));
    // The distance is read back instead of being taken as 10 and 6, so the test does not depend on
    // how much of the drag goes by before the move starts.
    const float dx = m_outer->GetRect().X - 20;
    const float dy = m_outer->GetRect().Y - 20;
    // Without these two checks a drag that moved nothing would pass the comparisons below.
    EXPECT_GT(dx, 0.0f);
    EXPECT_GT(dy, 0.0f);
    EXPECT_FLOAT_EQ(m_inner->GetRect().X, 60 + dx);
    EXPECT_FLOAT_EQ(m_inner->GetRect().Y, 60 + dy);
    EXPECT_FLOAT_EQ(m_item->GetRect().X, before.X + dx);
    EXPECT_FLOAT_EQ(m_item->GetRect().Y, before.Y + dy);
}

TEST_F(StateWindowTest, AChildDroppedAtTheEdgeGrowsTheStateAndTheStateAroundIt)
{
    // A state at the inner state's bottom-right corner, placed from the palette with the mouse.
    CTRefPtr<CKzoStateItemObjectTool> tool(new CKzoStateItemObjectTool);
    tool->SetItemInfo(m_state.get());
    tool->SetCanvas(m_window.GetCanvas());
    tool->SetState(CTMBlockTool::kStatePlacing);
    m_window.GetCanvas()->SetTool(tool.Get(), CTDCanvas::TOOL_CURRENT);
    // The tool's placing point takes the press that drops the new block.
    tool->SetHitTest(CTDObject::kHitToolPoint);
    // A copy, since the drop changes the inner state's size. The click falls at 240, 190: inside
    // the inner state, so that one becomes the parent, but just 20 units from its edges, where a
    // block 250 wide cannot fit.
    const CTRectF inner = m_inner->GetRect();
    QTest::mouseClick(m_window.viewport(), Qt::LeftButton, {}, At(inner.GetRight() - 20, inner.GetBottom() - 20));

    const auto nested = Children(m_inner->GetItemLayer());
    ASSERT_EQ(nested.size(), 2u);
    auto* dropped = dynamic_cast<CKzoStateItemObject*>(nested[1]);
    ASSERT_NE(dropped, nullptr);
    const CTRectF placed = dropped->GetRect();
    EXPECT_FLOAT_EQ(placed.Width, CKzoStateItemObject::kNewWidth);
    EXPECT_FLOAT_EQ(m_inner->GetRect().GetRight(), placed.GetRight() + 5);
    EXPECT_FLOAT_EQ(m_inner->GetRect().GetBottom(), placed.GetBottom() + 5);
    // The outer state needs at least this margin, not exactly this one, because it may have had
    // room to spare in one direction.
    EXPECT_GE(m_outer->GetRect().GetRight(), m_inner->GetRect().GetRight() + 5);
    EXPECT_GE(m_outer->GetRect().GetBottom(), m_inner->GetRect().GetBottom() + 5);
    // The item joined the inner state's container, and the procedures need compiling.
    const auto& children = dynamic_cast<CActionSubKzoItem*>(m_inner->GetItem())->GetChildItems();
    // The source from SetUp and the dropped state: the item has to join the container as well as
    // the object the layer.
    EXPECT_EQ(children.size(), 2u);
    EXPECT_FALSE(m_pDiagram->AreProceduresCompiled());
    SaveTestShot(*m_window.viewport(), "state-grown");
}

// Draws a connection, tries to draw it again, and then removes first the connector and after it
// the sink. At each stage the drawn layer and the model's own records are checked together, since
// either could be left behind.
TEST_F(StateWindowTest, ConnectingNestedItemsWithTheMouseMakesANestedConnectorAndRemovingItUndoesIt)
{
    CKzoItemObject* sink = NewItem(m_inner, m_sink.get(), 200, 80);
    const CTRectF from = m_item->GetRect();
    // Pin positions are relative to their block, so each mouse point adds the block's corner to
    // them.
    const CTPointF out = m_item->GetOutPin()[0]->GetPosition();
    const CTPointF in = sink->GetInPin()[0]->GetPosition();
    Click(At(from.X + from.Width / 2, from.Y + 3));
    // Starts 3 to the right of the output and ends 3 to the left of the input, on the sides of the
    // pins that face each other.
    Drag(At(from.X + out.X + 3, from.Y + out.Y), At(sink->GetRect().X + in.X - 3, sink->GetRect().Y + in.Y));
    const auto connectors = Children<CKzoConnectorObject>(m_inner->GetConnectorLayer());
    ASSERT_EQ(connectors.size(), 1u);
    // The drawn pin leads to a model pin with its own list of connections, which must change along
    // with the picture.
    CKzoPin* startPin = dynamic_cast<CKzoItemPin*>(connectors[0]->GetSourcePin())->GetKzoPin();
    EXPECT_EQ(startPin->GetConnections().size(), 1u);
    // The same connection drawn again is refused.
    Click(At(from.X + from.Width / 2, from.Y + 3));
    Drag(At(from.X + out.X + 3, from.Y + out.Y), At(sink->GetRect().X + in.X - 3, sink->GetRect().Y + in.Y));
    EXPECT_EQ(Children<CKzoConnectorObject>(m_inner->GetConnectorLayer()).size(), 1u);
    EXPECT_EQ(startPin->GetConnections().size(), 1u);

    // Holds a reference across the removal, so the connector is still there when the state has let
    // it go.
    CTRefPtr<CKzoConnectorObject> keep(connectors[0]);
    ASSERT_EQ(m_inner->RemoveObject(keep.Get(), 0), 1);
    EXPECT_TRUE(Children<CKzoConnectorObject>(m_inner->GetConnectorLayer()).empty());
    // The model pin must forget the connection too, not just the layer.
    EXPECT_TRUE(startPin->GetConnections().empty());
    // The nested item goes from the state and from its container.
    CTRefPtr<CKzoItemObject> keepSink(sink);
    ASSERT_EQ(m_inner->RemoveObject(sink, 0), 1);
    // What is left is the source placed in SetUp, once in the layer and once in the container.
    EXPECT_EQ(Children(m_inner->GetItemLayer()).size(), 1u);
    EXPECT_EQ(dynamic_cast<CActionSubKzoItem*>(m_inner->GetItem())->GetChildItems().size(), 1u);
}

TEST_F(StateWindowTest, APinHitTestFindsThePinOfTheTopmostNestedBlockFirst)
{
    // Two sinks on top of each other inside the inner state: the one added last is on top.
    CKzoItemObject* below = NewItem(m_inner, m_sink.get(), 200, 80);
    CKzoItemObject* above = NewItem(m_inner, m_sink.get(), 200, 80);
    const CTPointF pin = above->GetInPin()[0]->GetPosition();
    // Two units off the pin's position in each direction, to show that the hit covers an area
    // around the pin and not a single point.
    const CTPointF at(above->GetRect().X + pin.X + 2, above->GetRect().Y + pin.Y - 2);
    CTMBlockPin* found = nullptr;
    CTMBlock* block = nullptr;
    // From the outer state down through the inner one.
    ASSERT_EQ(m_outer->HitTestPin(at, CTMConnector::kFreeEnd, m_item, &found, &block), 1);
    EXPECT_EQ(block, above);
    // The lower sink has an input pin at the very same place, so comparing the pin itself tells
    // which of the two was found.
    EXPECT_EQ(found, above->GetInPin()[0].Get());
    // Outside every pin's square nothing is found.
    EXPECT_EQ(m_outer->HitTestPin(CTPointF(at.X + 40, at.Y), CTMConnector::kFreeEnd, m_item, &found, &block), 0);
    // A free start looks for outputs.
    const CTPointF outPin = m_item->GetOutPin()[0]->GetPosition();
    // The point is the source's output pin, turned into diagram coordinates by adding the block's
    // corner. The search again starts at the outer state, two levels above the pin.
    ASSERT_EQ(m_outer->HitTestPin(CTPointF(m_item->GetRect().X + outPin.X, m_item->GetRect().Y + outPin.Y),
                                  CTMConnector::kFreeStart, nullptr, &found, &block),
              1);
    EXPECT_EQ(block, m_item);
    (void)below;
}

}  // namespace container_test
}  // namespace App
