// Display item objects: an image display's frame fed from a worker through the item's
// notifications, its session kept with the item, and where display windows stand on the
// dashboard.
#include <memory>
#include <string>
#include <thread>

#include <QDir>
#include <QImage>

#include <gtest/gtest.h>

#include "app/KzoImageDisplayItemObject.h"
#include "app/KzoModelDiagram.h"
#include "app/KzoStateItemObject.h"
#include "app/KzoTracelDisplayItemObject.h"
#include "app/UIIHLFile.h"
#include "app/UiHandOff.h"
#include "app/tests/AppTestSupport.h"
#include "app/tests/support/RecordingMainForm.h"
#include "kzo/items/SignalCustomData.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/KzoPin.h"
#include "kzo/tests/support/DescriptorBuilder.h"
#include "orvane/foundation/QuonSessions.h"
#include "orvane/realtime/RTImageDisplayFrameWnd.h"
#include "orvane/realtime/RTImageDisplayView.h"
#include "orvane/realtime/RealTimeGraphWnd.h"
#include "orvane/realtime/RealtimeGraphMainFrm.h"
#include "ovik/TXmlReader.h"
#include "ovik/TXmlWriter.h"
#include "qmvfileformat/ImagePage.h"
#include "orvane/tests/support/TestShots.h"

namespace App {
namespace {

using app_test::RunEventsUntil;

// A 4 x 4 page of rising values on a signal; the signal's reference keeps it.
std::shared_ptr<tagSSignal> ImagePageSignal(CImageDataPage*& pPage)
{
    // The page goes out through pPage as a plain pointer, so a caller may use it only as long as
    // something keeps the returned signal.
    pPage = new CImageDataPage();
    pPage->SetPageRect(tagRECT_SIZE{0, 0, 4, 4});
    auto pValues = std::make_unique<int32_t[]>(16);
    // Runs from 0 * 1000 - 8000 = -8000 at i = 0 through 0 at i = 8 to 7000 at i = 15, so the
    // picture gets values of both signs and no two cells are alike.
    for (int32_t i = 0; i < 16; ++i)
        pValues[static_cast<size_t>(i)] = i * 1000 - 8000;
    pPage->SetPageData(std::move(pValues), 16);
    // The page starts without a scanned line; the worker in the first test raises the count to 2
    // before it tells the display of new lines.
    pPage->SetScanLineCount(0);
    auto pSignal = std::make_shared<tagSSignal>(0, 0, SIGNAL_DATA_CUSTOM, nullptr, 1.0f, L"m", L"Topo");
    pSignal->m_Data.SetCustomData(std::make_unique<CSignalKyvPage>(pPage));
    return pSignal;
}

// Keeps what a display item object needs around it: a hand-off dispatcher, main form callbacks and
// a diagram. Tests get their objects from Display, and TearDown takes apart what Display made; an
// object a test builds by itself has to be detached by that test.
class DisplayItemTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The dispatcher and the form callbacks are in place before the diagram exists, and
        // TearDown takes them away again only after the diagram is gone. Both are pointers to
        // members of this fixture, so they must not stay set past the test.
        SetUiHandOffDispatcher(&m_dispatcher);
        SetMainFormCallbacks(&m_form);
        m_pDiagram = CTRefPtr<CKzoModelDiagram>(new CKzoModelDiagram);
        m_pDiagram->OnInitialUpdate();
    }
    void TearDown() override
    {
        // An object may have been taken out of its layer by the test already, as the nested
        // display is, hence the check for a parent. The item is let go while the object is still
        // referenced here.
        for (const CTRefPtr<CKzoImageDisplayItemObject>& object : m_objects) {
            if (object->GetParentNode() != nullptr)
                object->GetParentNode()->RemoveChild(*object);
            object->SetItem(nullptr);
        }
        m_objects.clear();
        m_pDiagram = CTRefPtr<CKzoModelDiagram>();
        SetMainFormCallbacks(nullptr);
        SetUiHandOffDispatcher(nullptr);
    }

    // Makes an image display with one input, names it after its id ("Display 3" for 3), labels the
    // input and puts the object into the diagram's block layer. The returned reference holds until
    // TearDown, because m_objects keeps the object after the local reference ends.
    CKzoImageDisplayItemObject& Display(int32_t nId, const wchar_t* pszLabel = L"Topography")
    {
        m_info = DescriptorBuilder(kItemDisplay3D, L"Image Display").InPin(kPinDisplay3DImageIn, L"Image").Build();
        CTRefPtr<CKzoItemObject> made = CUIIHLFile::CreateItemObject(kItemDisplay3D, m_info.get());
        auto* pObject = dynamic_cast<CKzoImageDisplayItemObject*>(made.Get());
        // The ASSERT macros return without a value, which a function returning a reference cannot
        // do, so the checks here are EXPECT ones.
        EXPECT_NE(pObject, nullptr);
        EXPECT_TRUE(pObject->CreateItem(nId, m_info.get()));
        pObject->GetItem()->SetName(L"Display " + std::to_wstring(nId));
        pObject->GetItem()->GetInputPinFromType(kPinDisplay3DImageIn)->SetLabel(pszLabel);
        m_pDiagram->GetBlockLayer().AppendChild(*pObject);
        pObject->UpdatePinInfo();
        m_objects.emplace_back(pObject);
        return *pObject;
    }

    // Wraps the display layout in a Layout root element, the same shape ReadLayout expects: one
    // root with the DisplayItem records somewhere beneath it.
    static std::wstring WriteLayout(CKzoModelDiagram& diagram)
    {
        CUIIHLFile file;
        file.CreateWriter();
        file.GetWriter()->Open();
        file.GetWriter()->StartTag(L"Layout");
        file.GetWriter()->CloseStartTag(0);
        diagram.WriteDisplayItemLayoutXml(file);
        file.GetWriter()->EndTag();
        return file.GetWriter()->GetXml();
    }
    // The text is taken by value, so data() gives a writable pointer into a copy and the caller's
    // string or literal stays as it is. A failed ASSERT in here leaves this helper only; the
    // calling test goes on to its own checks.
    static void ReadLayout(CKzoModelDiagram& diagram, std::wstring xml)
    {
        CUIIHLFile file;
        file.CreateReader();
        CTXmlReader* pReader = file.GetReader();
        ASSERT_TRUE(pReader->Open(xml.data()));
        ASSERT_TRUE(pReader->SetFirstChild());
        // Steps over nodes in front of the root element, such as a comment. A document without an
        // element ends the loop through the ASSERT once Next has nothing more to give.
        while (pReader->GetDomNodeType() != CTXmlReader::kElement)
            ASSERT_TRUE(pReader->Next());
        diagram.ReadDisplayItemLayoutXml(file);
    }

    // Members are destroyed in reverse order, so the dispatcher and the form outlive the diagram
    // and the objects declared after them.
    CUiDispatcher m_dispatcher;
    RecordingMainForm m_form;
    CTRefPtr<CKzoModelDiagram> m_pDiagram;
    CClassRefPtr<CKzoItemInfo> m_info;
    std::vector<CTRefPtr<CKzoImageDisplayItemObject>> m_objects;
};

TEST_F(DisplayItemTest, AWorkersPageAndLinesShowInTheFrameTitledWithTheInputsLabel)
{
    CKzoImageDisplayItemObject& display = Display(1);
    ASSERT_TRUE(display.ShowDisplay(true, true));
    CRTImageDisplayFrameWnd* pFrame = display.GetFrame();
    ASSERT_NE(pFrame, nullptr);
    EXPECT_TRUE(pFrame->isVisible());
    EXPECT_EQ(pFrame->windowTitle(), QStringLiteral("Topography"));
    // A fixed view size gives the 4 x 4 page a known area to be drawn in, whatever the frame's
    // layout would have chosen.
    pFrame->GetView()->setFixedSize(QSize(120, 120));
    // A second call keeps the frame.
    ASSERT_TRUE(display.ShowDisplay(true, false));
    EXPECT_EQ(display.GetFrame(), pFrame);

    CImageDataPage* pPage = nullptr;
    CKzoItem* pItem = display.GetItem();
    CKzoPin* pPin = pItem->GetInputPinFromType(kPinDisplay3DImageIn);
    // ImagePageSignal fills pPage during this call. The signal is handed to the pin and kept
    // nowhere else in the test, so pPage is good for use until the pin's data is set to null at
    // the end.
    pPin->SetData(ImagePageSignal(pPage));
    // The worker hands everything on and returns before the user-interface thread runs at all.
    std::thread worker([&] {
        pItem->SendDisplayNotify(1001, 0, nullptr, nullptr);
        pPage->SetScanLineCount(2);
        pItem->SendDisplayNotify(1003, 0, nullptr, nullptr);
        pPin->SetLabel(L"Height");
        pItem->SendDisplayNotify(1011, 0, nullptr, nullptr);
    });
    // No events run on this thread during the join. A notification that waited for the
    // user-interface thread would therefore never return, and the test would hang here.
    worker.join();
    // The frame gets the page and draws its lines only as events run, so the test turns the event
    // loop until both have happened instead of checking at once.
    ASSERT_TRUE(RunEventsUntil([&] { return pFrame->GetImagePage() == pPage && pFrame->GetLastDrawnLine() >= 1; }));
    EXPECT_EQ(pFrame->windowTitle(), QStringLiteral("Height"));
    const QImage picture = pFrame->GetPicture();
    int nDrawn = 0;
    // Counts the pixels that differ from white; one is enough to show that the lines reached the
    // picture, without fixing the colours they are drawn in.
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            nDrawn += picture.pixel(x, y) != qRgb(255, 255, 255) ? 1 : 0;
    EXPECT_GT(nDrawn, 0);
    SaveTestShot(*pFrame, "image-display");

    // A new name titles the frame.
    pItem->SetName(L"Scan image");
    SSenderInfo sender{5, -1};
    // The notification is called directly on this thread, so the title can be checked on the next
    // line without running events. The pointer argument carries the number 1, not an address.
    CKzoItemObject::ItemNotify(&display, KZO_NOTIFY_PROPERTY_CHANGED, 0, reinterpret_cast<void*>(intptr_t{1}), &sender);
    EXPECT_EQ(pFrame->windowTitle(), QStringLiteral("Scan image"));
    pPin->SetData(nullptr);
}

TEST_F(DisplayItemTest, ThePersistenceReadBeforeTheFrameIsAppliedWhenItOpens)
{
    CKzoImageDisplayItemObject& display = Display(1);
    const std::wstring xml =
        L"<Item><Persistence DCMode=\"2\" SmoothMode=\"12\" ToolBar=\"0\" StatusBar=\"1\" ScaleBar=\"1\"/></Item>";
    CUIIHLFile file;
    file.CreateReader();
    // The constant string would give only a read-only pointer from data(), so Open gets a writable
    // copy, which has to live as long as the reader works on it.
    std::wstring text = xml;
    ASSERT_TRUE(file.GetReader()->Open(text.data()));
    ASSERT_TRUE(file.GetReader()->SetFirstChild());
    EXPECT_EQ(display.ReadSubItems(file), 1);
    // With no frame yet, the values read have nowhere to go and are held by the object.
    // ShowDisplay hands them to the new frame, and the flag turns false.
    EXPECT_TRUE(display.HasHeldPersistence());
    ASSERT_TRUE(display.ShowDisplay(true, true));
    EXPECT_FALSE(display.HasHeldPersistence());
    EXPECT_EQ(display.GetFrame()->GetDataMode(), 2);
    EXPECT_EQ(display.GetFrame()->GetSmoothMode(), 12);
    EXPECT_FALSE(display.GetFrame()->IsToolBarShown());

    CUIIHLFile out;
    out.CreateWriter();
    out.GetWriter()->Open();
    display.WriteSubItems(out);
    const std::wstring written = out.GetWriter()->GetXml();
    // Each attribute is looked for separately, so the check does not depend on the order in which
    // they are written.
    EXPECT_NE(written.find(L"<Persistence"), std::wstring::npos);
    EXPECT_NE(written.find(L"DCMode=\"2\""), std::wstring::npos);
    EXPECT_NE(written.find(L"ToolBar=\"0\""), std::wstring::npos);
}

TEST_F(DisplayItemTest, TheLayoutRoundTripsAndBadRecordsChangeNoWindow)
{
    CKzoImageDisplayItemObject& first = Display(3);
    CKzoImageDisplayItemObject& second = Display(4);
    // Without a window nothing is written.
    EXPECT_EQ(WriteLayout(*m_pDiagram).find(L"DisplayItem"), std::wstring::npos);
    ASSERT_TRUE(first.ShowDisplay(true, true));
    ASSERT_TRUE(second.ShowDisplay(true, true));
    // The frame keeps its picture square and its bars whole: it takes the size it can.
    first.GetFrame()->setGeometry(60, 70, 300, 320);
    const QRect placed = first.GetFrame()->geometry();
    // A hidden window still gets a record, with Visible 0, unlike the displays without a window
    // checked above, which get none.
    second.GetFrame()->hide();
    const std::wstring xml = WriteLayout(*m_pDiagram);
    EXPECT_NE(xml.find(L"<DisplayItem Id=\"3\""), std::wstring::npos);
    const std::wstring expected = L"X=\"60\" Y=\"70\" Width=\"" + std::to_wstring(placed.width()) + L"\" Height=\"" +
                                  std::to_wstring(placed.height()) + L"\" Visible=\"1\"";
    EXPECT_NE(xml.find(expected), std::wstring::npos) << QString::fromStdWString(xml).toStdString();
    EXPECT_NE(xml.find(L"Visible=\"0\""), std::wstring::npos);

    // Read back after the windows moved: the first goes back, the second stays hidden.
    first.GetFrame()->setGeometry(10, 10, 200, 200);
    // The second window is shown first, so finding it hidden after the read proves that its record
    // was applied.
    second.GetFrame()->show();
    ReadLayout(*m_pDiagram, xml);
    EXPECT_EQ(first.GetFrame()->geometry(), placed);
    EXPECT_FALSE(second.GetFrame()->isVisible());

    struct SCase {
        const wchar_t* pszXml;
        bool bVisible;
    };
    first.GetFrame()->setGeometry(10, 10, 200, 200);
    const QRect kept = first.GetFrame()->geometry();
    // Every case starts from a visible frame at kept, whose position 10, 10 differs from all
    // positions in the records, so any placement would show. 99999999999 does not fit into 32 bits
    // and makes the record unreadable; 2147483647 does fit, but as X and Width together it puts
    // the right edge at about 4294967294.
    const SCase cases[] = {
        // A zero width shows or hides without moving.
        {L"<L><DisplayItem Id=\"3\"><Window X=\"5\" Y=\"5\" Width=\"0\" Height=\"100\" Visible=\"0\"/></DisplayItem></L>",
         false},
        {L"<L><DisplayItem Id=\"3\"><Window X=\"5\" Y=\"5\" Width=\"0\" Height=\"100\"/></DisplayItem></L>", true},
        // Unknown or unreadable ids, unreadable numbers: nothing changes.
        {L"<L><DisplayItem Id=\"99\"><Window X=\"5\" Y=\"5\" Width=\"50\" Height=\"50\" Visible=\"0\"/></DisplayItem></L>",
         true},
        {L"<L><DisplayItem Id=\"3x\"><Window X=\"5\" Y=\"5\" Width=\"50\" Height=\"50\" Visible=\"0\"/></DisplayItem></L>",
         true},
        {L"<L><DisplayItem Id=\"3\"><Window X=\"5\" Y=\"five\" Width=\"50\" Height=\"50\" Visible=\"0\"/></DisplayItem></L>",
         true},
        {L"<L><DisplayItem Id=\"3\"><Window X=\"5\" Y=\"5\" Width=\"50\" Height=\"50\" Visible=\"no\"/></DisplayItem></L>",
         true},
        {L"<L><DisplayItem Id=\"3\"><Window X=\"99999999999\" Y=\"5\" Width=\"50\" Height=\"50\"/></DisplayItem></L>",
         true},
        // Numbers that read but that no screen holds: shown, not placed.
        {L"<L><DisplayItem Id=\"3\"><Window X=\"2147483647\" Y=\"5\" Width=\"2147483647\" Height=\"50\"/></DisplayItem></L>",
         true},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(QString::fromWCharArray(c.pszXml).toStdString());
        // The first case leaves the frame hidden, so visibility and place are set again before
        // each read; otherwise one case would decide the result of the next.
        first.GetFrame()->show();
        first.GetFrame()->setGeometry(kept);
        ReadLayout(*m_pDiagram, c.pszXml);
        EXPECT_EQ(first.GetFrame()->isVisible(), c.bVisible);
        EXPECT_EQ(first.GetFrame()->geometry(), kept);
    }
}

// A display inside a state keeps its place too.
TEST_F(DisplayItemTest, TheLayoutOfADisplayInsideAStateRoundTrips)
{
    CClassRefPtr<CKzoItemInfo> stateInfo = DescriptorBuilder(kItemState, L"State").GeneralProperties().Build();
    CTRefPtr<CKzoItemObject> made = CUIIHLFile::CreateItemObject(kItemState, stateInfo.get());
    auto* const pState = dynamic_cast<CKzoStateItemObject*>(made.Get());
    ASSERT_NE(pState, nullptr);
    ASSERT_TRUE(pState->CreateItem(1, stateInfo.get()));
    m_pDiagram->GetBlockLayer().AppendChild(*pState);
    CKzoImageDisplayItemObject& top = Display(5);
    CKzoImageDisplayItemObject& nested = Display(6);
    // Display has put the object into the block layer. It leaves that parent before it joins the
    // state's item layer, so it hangs in one place of the tree only.
    m_pDiagram->GetBlockLayer().RemoveChild(nested);
    pState->GetItemLayer().AppendChild(nested);
    ASSERT_TRUE(top.ShowDisplay(true, true));
    ASSERT_TRUE(nested.ShowDisplay(true, true));
    nested.GetFrame()->setGeometry(80, 90, 300, 320);
    const QRect placed = nested.GetFrame()->geometry();

    const std::wstring xml = WriteLayout(*m_pDiagram);
    EXPECT_NE(xml.find(L"<DisplayItem Id=\"5\""), std::wstring::npos);
    EXPECT_NE(xml.find(L"<DisplayItem Id=\"6\""), std::wstring::npos) << QString::fromStdWString(xml).toStdString();
    // The window is both moved and hidden, so its place and its visibility can only come back from
    // the layout text.
    nested.GetFrame()->setGeometry(10, 10, 200, 200);
    nested.GetFrame()->hide();
    ReadLayout(*m_pDiagram, xml);
    EXPECT_TRUE(nested.GetFrame()->isVisible());
    EXPECT_EQ(nested.GetFrame()->geometry(), placed);

    // The state is not in m_objects, so TearDown would not take it apart. The nested display
    // leaves it first, which gives TearDown an object without a parent, and the state drops its
    // item while its descriptor is still alive.
    pState->GetItemLayer().RemoveChild(nested);
    m_pDiagram->GetBlockLayer().RemoveChild(*pState);
    pState->SetItem(nullptr);
}

TEST_F(DisplayItemTest, AnXYGraphHearsItsWiredInputsFromAWorkerWithoutWaiting)
{
    // Two inputs are declared but only the second is wired, so a single channel with the id of
    // kTestPinIn3 shows that the graph lists wired inputs and not every input.
    auto xyInfo = DescriptorBuilder(kItemXYGraph, L"XY Graph")
                      .InPin(kTestPinIn1, L"Amplitude")
                      .InPin(kTestPinIn3, L"Phase")
                      .Build();
    auto sourceInfo = DescriptorBuilder(kTestKindJ, L"Source").OutPin(kTestPinOut2, L"Out").Build();
    CTRefPtr<CKzoItemObject> made = CUIIHLFile::CreateItemObject(kItemXYGraph, xyInfo.get());
    CTRefPtr<CKzoTracelDisplayItemObject> xy(dynamic_cast<CKzoTracelDisplayItemObject*>(made.Get()));
    ASSERT_TRUE(xy);
    ASSERT_TRUE(xy->CreateItem(5, xyInfo.get()));
    xy->GetItem()->SetName(L"Lock-in");
    m_pDiagram->GetBlockLayer().AppendChild(*xy);
    // The source serves only as the start of the wire: it needs an item with an output pin, but no
    // place in the diagram.
    CTRefPtr<CKzoItemObject> source(new CKzoItemObject);
    ASSERT_TRUE(source->CreateItem(6, sourceInfo.get()));

    ASSERT_TRUE(xy->ShowDisplay(true, true));
    CRealtimeGraphMainFrm* pFrame = xy->GetFrame();
    ASSERT_NE(pFrame, nullptr);
    EXPECT_EQ(pFrame->GetGraphWnd()->GetChannelTable().GetCount(), 0);

    CKzoItem* pXY = xy->GetItem();
    CKzoItem* pSource = source->GetItem();
    std::thread worker([&] {
        EXPECT_EQ(CKzoItem::ConnectItem(pSource, pSource->GetOutputPinFromType(kTestPinOut2), pXY,
                                        pXY->GetInputPinFromType(kTestPinIn3)),
                  0);
    });
    // As with the image display, the join comes before any events run, so connecting must not wait
    // for this thread.
    worker.join();
    ASSERT_TRUE(RunEventsUntil([&] { return pFrame->GetGraphWnd()->GetChannelTable().GetCount() == 1; }));
    const SRealTimeChannelInfo* pChannel = pFrame->GetGraphWnd()->GetChannelTable().GetAt(0);
    ASSERT_NE(pChannel, nullptr);
    EXPECT_EQ(pChannel->nChannelId, kTestPinIn3);
    // The wired input took the source's label.
    EXPECT_EQ(pChannel->strLabel, L"Out");
    // The input was declared as "Phase"; pin and channel must both have changed to the source's
    // label.
    EXPECT_EQ(pChannel->strLabel, pXY->GetInputPinFromType(kTestPinIn3)->GetLabel());
    SaveTestShot(*pFrame, "xy-graph-display");

    // The wire goes before either item does, and xy leaves the diagram here because it was not
    // made by Display and TearDown does not know it.
    CKzoItem::RemoveConnection(pSource, pSource->GetOutputPinFromType(kTestPinOut2), pXY,
                               pXY->GetInputPinFromType(kTestPinIn3));
    m_pDiagram->GetBlockLayer().RemoveChild(*xy);
    xy->SetItem(nullptr);
    source->SetItem(nullptr);
}

}  // namespace
}  // namespace App
