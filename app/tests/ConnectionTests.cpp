// Connections on a model diagram: which connectors the model's rules keep, how they look, the
// candidate pins of a pick and the hardware-connection table.
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include "app/KzoConnectorObject.h"
#include "app/KzoItemObject.h"
#include "app/KzoItemPin.h"
#include "app/KzoModelDiagram.h"
#include "hix/link/HixTesting.h"
#include "kzo/model/HWConfigurationFile.h"
#include "kzo/model/KzoInterface.h"
#include "kzo/model/KzoItemManager.h"
#include "kzo/model/KzoPin.h"
#include "kzo/model/KzoPinInfo.h"
#include "kzo/model/KzoPinValidationInfo.h"
#include "kzo/model/KzoValidation.h"
#include "kzo/tests/ModuleFolderFixture.h"
#include "kzo/tests/support/DescriptorBuilder.h"
#include "platform/Guid.h"
#include "yod/ExecutionManager.h"
#include "yod/YodTesting.h"
#include "yod/tests/support/FakeYodCommLayer.h"
#include "yod/tests/support/FakeYodHistory.h"
#include "orvane/tests/support/TestShots.h"

namespace App {
namespace {

// Hardware-side kinds of the tests' own: the hardware rules judge their connections.
constexpr EKzoItemType kSourceKind = kTestKindJ;
// The rule m_rule sits on the source's output, so the source kind is the start of each connector
// the tests draw and this kind is the end.
constexpr EKzoItemType kSinkKind = kTestKindK;

// Gives each test a fresh set of the shared services, with fakes in place of the communication
// layer and the history. A test calls MakeDiagram first, puts blocks in with Add, asks for a
// connector with Connect and reads the model's side back through KzoPin.
class ConnectionTest : public kzo_test::ModuleFolderTest {
protected:
    void SetUp() override
    {
        ModuleFolderTest::SetUp();
        // These two are shared by the whole process, so one left by an earlier test would bring
        // its state into this one.
        CHWConfigurationFile::Destroy();
        KzoInterface::Destroy();
        // The fakes are passed by address and belong to the fixture, so TearDown has to withdraw
        // them before the fixture goes.
        SetYodServicesForTesting(&m_comm, &m_history);
    }
    void TearDown() override
    {
        // The objects are child nodes of the diagram's layers, so they are unhooked while both
        // sides still exist. After that the references are dropped, then the diagram, and the
        // shared services come last.
        for (const auto& object : m_objects) {
            if (CTTreeNode* parent = object->GetParentNode())
                parent->RemoveChild(*object);
        }
        m_objects.clear();
        m_pDiagram = CTRefPtr<CKzoModelDiagram>();
        IExecutionManager::Destroy();
        ResetCommunicationLayerForTesting();
        // Null withdraws both fakes, so nothing keeps a pointer into a fixture that is about to be
        // destroyed.
        SetYodServicesForTesting(nullptr, nullptr);
        KzoInterface::Destroy();
        CHWConfigurationFile::Destroy();
        CKzoValidation::Destroy();
        ModuleFolderTest::TearDown();
    }

    // A source whose output may connect to input pins of type kTestPinIn1 only.
    CClassRefPtr<CKzoItemInfo> Source(EKzoItemType type = kSourceKind)
    {
        auto info = DescriptorBuilder(type, L"Source").OutPin(kTestPinOut2, L"Out").Build();
        // The pin info points at the fixture's own rule, so a descriptor made here must not be
        // used after the test.
        info->GetOutPinInfo().front()->m_pValidationInfo = &m_rule;
        return info;
    }
    // Its two inputs give one case of each outcome. Index 0 has type kTestPinIn1, which the
    // source's rule admits, and index 1 has kTestPinIn3, which it does not.
    CClassRefPtr<CKzoItemInfo> Sink(EKzoItemType type = kSinkKind)
    {
        return DescriptorBuilder(type, L"Sink").InPin(kTestPinIn1, L"In").InPin(kTestPinIn3, L"Other").Build();
    }

    CKzoModelDiagram& MakeDiagram(const std::wstring& strSpace = {})
    {
        // A second call replaces the diagram held by the fixture, so a reference from an earlier
        // call must not be used after it.
        m_pDiagram = CTRefPtr<CKzoModelDiagram>(new CKzoModelDiagram(strSpace));
        m_pDiagram->OnInitialUpdate();
        return *m_pDiagram;
    }

    // Does by hand what placing a block takes: create the item under the diagram's next id, hang
    // the object in the block layer, update its pins and then announce it. The announcement comes
    // last, when the object is complete and in its layer.
    CKzoItemObject& Add(CKzoModelDiagram& diagram, CKzoItemInfo* info)
    {
        CTRefPtr<CKzoItemObject> object(new CKzoItemObject);
        EXPECT_TRUE(object->CreateItem(diagram.GetNextUID(), info));
        CKzoItemObject& added = *object;
        diagram.GetBlockLayer().AppendChild(added);
        added.UpdatePinInfo();
        STMConnectNotify record;
        record.pOwner = &diagram;
        record.pSourceBlock = &added;
        // 0 means the diagram accepted the block, the same answer that Connect gives for a
        // connector that is kept.
        EXPECT_EQ(diagram.OnNotify(NTModelNotify::kAddBlock, &added, &record), 0u);
        // The fixture keeps a reference, so the block returned here stays valid until TearDown,
        // even if a test removes it from the diagram.
        m_objects.push_back(std::move(object));
        return added;
    }

    // The connector tool's question for a connector from the output to the input.
    unsigned Connect(CKzoModelDiagram& diagram, CKzoItemObject& from, size_t out, CKzoItemObject& to, size_t in,
                     CKzoConnectorObject& connector)
    {
        // The pins are chosen by their position in the descriptor, and the positions are not
        // checked here. The answer is 0 when the connector is kept and 1 when it is refused.
        STMConnectNotify record;
        record.pOwner = &diagram;
        record.pSourceBlock = &from;
        record.pSourcePin = from.GetOutPin()[out].Get();
        record.pTargetBlock = &to;
        record.pTargetPin = to.GetInPin()[in].Get();
        // The connector goes along because the diagram also styles it: the tests read its line
        // style, colour and tool tip straight after this call.
        record.pConnector = &connector;
        return diagram.OnNotify(NTModelNotify::kConnect, &from, &record);
    }

    static CKzoPin* KzoPin(CKzoItemObject& object, bool input, size_t index)
    {
        // Goes from the drawn pin to the model pin behind it, where the connections are recorded.
        // The index must name an existing pin.
        return dynamic_cast<CKzoItemPin*>((input ? object.GetInPin() : object.GetOutPin())[index].Get())->GetKzoPin();
    }

    FakeYodCommLayer m_comm;
    FakeYodHistory m_history;
    // Members are destroyed in reverse order, so the rule and the fakes outlive the diagram and
    // the objects declared below them.
    CKzoPinValidationInfo m_rule{{kTestPinIn1}};
    CTRefPtr<CKzoModelDiagram> m_pDiagram;
    // Taken out of the layers before they go.
    std::vector<CTRefPtr<CKzoItemObject>> m_objects;
};

// One source and one sink go through three requests: the first is kept, the same one again is
// refused, and one to the wrong input is refused.
TEST_F(ConnectionTest, AValidHardwareConnectionIsKeptAndADuplicateOrInvalidOneRefused)
{
    CKzoModelDiagram& diagram = MakeDiagram();
    CKzoItemObject& source = Add(diagram, Source().get());
    CKzoItemObject& sink = Add(diagram, Sink().get());
    EXPECT_EQ(diagram.GetChildItemList().size(), 2u);
    EXPECT_TRUE(diagram.AreNotificationsActive());

    CKzoConnectorObject valid;
    EXPECT_EQ(Connect(diagram, source, 0, sink, 0, valid), 0u);
    const auto connections = KzoPin(source, false, 0)->GetConnections();
    ASSERT_EQ(connections.size(), 1u);
    EXPECT_EQ(connections.front().pPin, KzoPin(sink, true, 0));
    EXPECT_EQ(valid.GetLineStyle(), CTMConnector::LINE_DOT);   // internal: style 3 of the defaults

    CKzoConnectorObject duplicate;
    // Connect answers a plain 1 for both kinds of refusal, so the validation is asked directly to
    // show that the reason is the duplicate.
    EXPECT_EQ(diagram.ValidateConnection(source.GetItem(), KzoPin(source, false, 0), sink.GetItem(),
                                         KzoPin(sink, true, 0)),
              CKzoModelDiagram::kDuplicateConnection);
    EXPECT_EQ(Connect(diagram, source, 0, sink, 0, duplicate), 1u);

    CKzoConnectorObject invalid;
    // Input 1 has type kTestPinIn3, which is not in the rule, so this is refused although that
    // input is still free.
    EXPECT_EQ(Connect(diagram, source, 0, sink, 1, invalid), 1u);
    // Still the one connection from the first request: a refusal must leave no trace in the model.
    EXPECT_EQ(KzoPin(source, false, 0)->GetConnections().size(), 1u);
}

TEST_F(ConnectionTest, AnInvalidConnectionIsKeptInAProcedureSpaceRedWithTheFindingAsToolTip)
{
    CKzoModelDiagram& diagram = MakeDiagram(L"ActionSpace");
    CKzoItemObject& source = Add(diagram, Source().get());
    CKzoItemObject& sink = Add(diagram, Sink().get());
    CKzoConnectorObject connector;
    // The same two pins are refused in the test above. Here the diagram's space is
    // \"ActionSpace\", and the answer is 0.
    EXPECT_EQ(Connect(diagram, source, 0, sink, 1, connector), 0u);
    EXPECT_EQ(QColor::fromRgba(connector.GetColor()), QColor(Qt::red));
    EXPECT_EQ(connector.GetLineStyle(), CTMConnector::LINE_SOLID);
    std::wstring finding;
    // The expected text is fetched from the validation itself, so the test does not depend on its
    // wording. GetLastError gives the latest finding, so the same pins are validated just before
    // it.
    CKzoValidation::Instance()->ValidateConnection(KzoPin(source, false, 0), KzoPin(sink, true, 1),
                                                   KZO_CONVALN_NONE_YET);
    CKzoValidation::Instance()->GetLastError(finding);
    std::wstring tip;
    // Without this check an empty finding would match an empty tool tip and the comparison below
    // would prove nothing.
    EXPECT_FALSE(finding.empty());
    EXPECT_EQ(connector.GetToolTipText(tip), 1);
    EXPECT_EQ(tip, finding);
}

TEST_F(ConnectionTest, APickedPinMarksExactlyTheValidEndsOfOtherItemsAndTheEndClearsThem)
{
    CKzoModelDiagram& diagram = MakeDiagram();
    CKzoItemObject& source = Add(diagram, Source().get());
    CKzoItemObject& sink = Add(diagram, Sink().get());
    // A further source adds an output on another item, which must stay unmarked because the pick
    // also started at an output.
    CKzoItemObject& second = Add(diagram, Source().get());
    STMConnectNotify record;
    record.pOwner = &diagram;
    record.pSourceBlock = &source;
    record.pSourcePin = source.GetOutPin()[0].Get();
    // The record names no target and no connector, since at this point there is just a pressed
    // pin.
    diagram.OnNotify(NTModelNotify::kPinPressed, &source, &record);
    EXPECT_TRUE(sink.GetInPin()[0]->IsValid());
    EXPECT_FALSE(sink.GetInPin()[1]->IsValid());
    EXPECT_FALSE(second.GetOutPin()[0]->IsValid());
    // The end of the pick carries no record, so the diagram has to clear the marks without being
    // told which pins had them.
    diagram.OnNotify(NTModelNotify::kConnectEnded, &source, nullptr);
    EXPECT_FALSE(sink.GetInPin()[0]->IsValid());
}

TEST_F(ConnectionTest, HardwareConnectionsFollowTheTypeTable)
{
    struct SCase {
        EKzoItemType start;
        EKzoItemType end;
        bool hardware;
    };
    // Neither end decides alone: kSinkKind is a hardware end after 8011 but not after 9403, and
    // 9403 gives true with 9371 but false with kSinkKind.
    const SCase cases[] = {
        {8011, kSinkKind, true},
        {9403, 9371, true},
        {9403, kSinkKind, false},
        {9613, 9629, false},
        {kSourceKind, 9551, true},
        {kSourceKind, kSinkKind, false},
    };
    for (const SCase& c : cases) {
        auto startInfo = DescriptorBuilder(c.start, L"Start").Build();
        auto endInfo = DescriptorBuilder(c.end, L"End").Build();
        std::unique_ptr<CKzoItem> start = CKzoItemManager::Instance()->CreateItem(startInfo.get());
        std::unique_ptr<CKzoItem> end = CKzoItemManager::Instance()->CreateItem(endInfo.get());
        ASSERT_TRUE(start && end);
        // Null is passed for both pins and the items are built without pins, so the verdict rests
        // on the two item types.
        EXPECT_EQ(CKzoModelDiagram::IsHwConnection(start.get(), nullptr, end.get(), nullptr), c.hardware)
            << c.start << " " << c.end;
    }
}

// Draws just the selection outline on a white image and counts the red pixels in one column across
// the line.
TEST_F(ConnectionTest, ASelectedInvalidConnectorIsOutlinedThreeWideInRed)
{
    CKzoConnectorObject connector;
    CKzoModelDiagram::SetConnProperties(CKzoModelDiagram::kProcedureSpace, connector, false, false);
    // This comes after SetConnProperties so that it has the last word on the style. With a dotted
    // line the sampled column could fall into a gap.
    connector.SetLineStyle(CTMConnector::LINE_SOLID);
    connector.SetFreePoint(CTPointF(10, 20));
    // A straight connector from a free start point to a free end point is drawn as its curve.
    CTMBlock a;
    CTMBlock b;
    a.UpdatePinInfo();
    b.SetXY(60, 0);
    b.UpdatePinInfo();
    // The pins are taken from the blocks after UpdatePinInfo, and for b after its move to x 60, so
    // the ends match the blocks' final places.
    connector.SetSource(&a, a.GetOutPin()[0].Get());
    connector.SetTarget(&b, b.GetInPin()[0].Get());
    QImage image(100, 60, QImage::Format_ARGB32);
    image.fill(Qt::white);
    {
        // The inner scope ends the painter before the image is saved and its pixels are read.
        QPainter painter(&image);
        connector.DrawSelection(painter);
    }
    SaveTestShot(image, "connector");
    CTPointF start;
    CTPointF end;
    ASSERT_EQ(connector.GetPinPoints(start, end), 1);
    // The stroke is 3 pixels across the middle of the pins' horizontal run.
    const int y = static_cast<int>(start.Y);
    // Two pixels to the right of the start keeps the sample on the line and off its very end.
    const int x = static_cast<int>(start.X) + 2;
    int red = 0;
    // Seven rows are scanned, more than the stroke needs, so a stroke that is too wide is noticed
    // as well. A 3 pixel stroke centred on y fills y - 1 to y + 1 and gives 3.
    for (int dy = -3; dy <= 3; ++dy) {
        const QColor pixel = image.pixelColor(x, y + dy);
        // The limits admit shades of red from smoothed edges. White fails the test on green, which
        // is 255 there.
        if (pixel.red() > 200 && pixel.green() < 80)
            ++red;
    }
    EXPECT_EQ(red, 3);
    // The blocks are declared after the connector and so are destroyed before it. Its ends are
    // dropped while both still exist.
    connector.DropEnds();
}

}  // namespace
}  // namespace App

namespace App {
namespace {

// Builds a complete connection on both levels, the model's pins and the drawn pins, then checks
// that removal undoes both and that a reset empties the diagram.
TEST_F(ConnectionTest, RemovingAConnectorDisconnectsTheItemsAndResetLeavesNothing)
{
    CKzoModelDiagram& diagram = MakeDiagram();
    CKzoItemObject& source = Add(diagram, Source().get());
    CKzoItemObject& sink = Add(diagram, Sink().get());
    // Held by reference because the layer and the drawn pins take the connector too, unlike the
    // stack connectors that other tests use for a bare question.
    CTRefPtr<CKzoConnectorObject> connector(new CKzoConnectorObject);
    ASSERT_EQ(Connect(diagram, source, 0, sink, 0, *connector), 0u);
    // As the connector tool finishes an accepted connection.
    connector->SetSource(&source, source.GetOutPin()[0].Get());
    connector->SetTarget(&sink, sink.GetInPin()[0].Get());
    source.GetOutPin()[0]->AddConnector(connector.Get());
    sink.GetInPin()[0]->AddConnector(connector.Get());
    diagram.GetConnectorLayer().AppendChild(*connector);
    ASSERT_EQ(KzoPin(source, false, 0)->GetConnections().size(), 1u);

    EXPECT_EQ(diagram.RemoveObject(connector.Get(), 1), 1);
    EXPECT_TRUE(KzoPin(source, false, 0)->GetConnections().empty());
    EXPECT_TRUE(KzoPin(sink, true, 0)->GetConnections().empty());
    EXPECT_TRUE(source.GetOutPin()[0]->GetConnectors().empty());
    EXPECT_EQ(diagram.GetConnectorLayer().HasChildNodes(), 0);

    // Kept as text before the reset, because the reset gives the diagram a new identity and the
    // old one could not be compared afterwards.
    const std::wstring guid = platform::GuidToString(diagram.GetGUID());
    diagram.ResetContent();
    EXPECT_EQ(diagram.GetBlockLayer().HasChildNodes(), 0);
    EXPECT_TRUE(diagram.GetChildItemList().empty());
    EXPECT_NE(platform::GuidToString(diagram.GetGUID()), guid);
    // A diagram with no items still has a size: 75 by 75 at the origin.
    const CTRectF empty = diagram.GetRect();
    EXPECT_EQ(empty.X, 0.0f);
    EXPECT_EQ(empty.Y, 0.0f);
    EXPECT_EQ(empty.Width, 75.0f);
    EXPECT_EQ(empty.Height, 75.0f);
}

TEST_F(ConnectionTest, TheBoundsAreTheItemsGrownByTen)
{
    CKzoModelDiagram& diagram = MakeDiagram();
    CKzoItemObject& a = Add(diagram, Sink().get());
    CKzoItemObject& b = Add(diagram, Sink().get());
    a.SetRect(CTRectF(20.0f, 30.0f, 40.0f, 50.0f));
    b.SetRect(CTRectF(100.0f, 10.0f, 30.0f, 30.0f));
    // The items reach from x 20 to 130 and from y 10 to 80. Ten more on each side gives 10 to 140
    // and 0 to 90, so the width is 130 and the height 90.
    const CTRectF bounds = diagram.GetRect();
    EXPECT_EQ(bounds.X, 10.0f);
    EXPECT_EQ(bounds.Y, 0.0f);
    EXPECT_EQ(bounds.Width, 130.0f);
    EXPECT_EQ(bounds.Height, 90.0f);
}

// The preview stored with a diagram: fitted into the square, centred on white, framed by one
// pixel, 24 bits a pixel.
TEST_F(ConnectionTest, TheThumbNailFitsTheDiagramCentredInsideAOnePixelFrame)
{
    CKzoModelDiagram& diagram = MakeDiagram();
    CKzoItemObject& a = Add(diagram, Sink().get());
    CKzoItemObject& b = Add(diagram, Sink().get());
    a.SetRect(CTRectF(20.0f, 30.0f, 40.0f, 50.0f));
    b.SetRect(CTRectF(100.0f, 10.0f, 30.0f, 30.0f));
    const QImage image = diagram.GetImage();
    // The image is as large as the diagram's bounds, so the two blocks with their margin of ten
    // give 130 by 90.
    ASSERT_EQ(image.size(), QSize(130, 90));
    // A white frame cannot be told from the background, so the second pass in red shows that the
    // frame is drawn in the colour asked for.
    for (const QRgb border : {qRgb(255, 255, 255), qRgb(255, 0, 0)}) {
        const QImage thumbnail = CKzoModelDiagram::GetThumbNail(image, 64, 64, border);
        ASSERT_EQ(thumbnail.size(), QSize(64, 64));
        EXPECT_EQ(thumbnail.format(), QImage::Format_RGB888);
        for (int i = 0; i < 64; ++i) {
            // Each step checks one pixel on each of the four sides. The mask drops the alpha byte,
            // so colours alone are compared.
            for (const QPoint at : {QPoint(i, 0), QPoint(i, 63), QPoint(0, i), QPoint(63, i)})
                ASSERT_EQ(thumbnail.pixel(at) & 0xFFFFFFu, border & 0xFFFFFFu) << at.x() << "," << at.y();
        }
        // 130 x 90 fitted is 64 x 44: white above and below, the blocks between.
        int nTop = 64;
        // Both starting values lie outside the scanned rows, so the first coloured pixel replaces
        // them, and a bottom still at -1 means that nothing was found.
        int nBottom = -1;
        // Runs from 1 to 62 in both directions to leave out the frame, which would count as
        // content in the red pass.
        for (int y = 1; y < 63; ++y)
            for (int x = 1; x < 63; ++x)
                if ((thumbnail.pixel(x, y) & 0xFFFFFFu) != 0xFFFFFFu) {
                    nTop = std::min(nTop, y);
                    nBottom = std::max(nBottom, y);
                }
        ASSERT_GE(nBottom, 0) << "no block drawn";
        // The fitted picture is 44 rows high in a square of 64, so (64 - 44) / 2 = 10 rows stay
        // free above it and it covers rows 10 to 53.
        EXPECT_GE(nTop, 10);
        EXPECT_LE(nBottom, 53);
        // Compares the free rows above and below inside the frame. Content from 10 to 53 would
        // give 9 and 9; a difference of up to 12 is accepted.
        EXPECT_LE(std::abs((nTop - 1) - (62 - nBottom)), 12) << nTop << " " << nBottom;
    }
    SaveTestShot(CKzoModelDiagram::GetThumbNail(image, 64, 64, qRgb(255, 255, 255)), "diagram_thumbnail");
}

}  // namespace
}  // namespace App
