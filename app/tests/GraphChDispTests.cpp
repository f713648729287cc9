// The chart channel displays over measure items of the model with receivers made from the
// delivered palette: their channel sets, titles, feeding from consumer threads, receivers and
// persistence, with the frames shown offscreen.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <QTest>

#include "app/ChDispDataItemKinds.h"
#include "app/ChDispFileData.h"
#include "app/ChDispItem.h"
#include "app/ChDispKinds.h"
#include "app/ChannelDisplay.h"
#include "app/LItemProfile.h"
#include "app/ImageChDispUI.h"
#include "app/OscChDispUI.h"
#include "app/SpecAnalyzerChDispPropPage.h"
#include "app/SpecAnalyzerChDispUI.h"
#include "app/SpecChDispUI.h"
#include "app/UiDispatcher.h"
#include "app/UiHandOff.h"
#include "app/GraphChDispFileSavePage.h"
#include "app/ImageLineChDispUI.h"
#include "app/OscChDispPropPage.h"
#include "kzo/items/OscilloscopeItem.h"
#include "orvane/frames/AppPrefPersistence.h"
#include "qmvfileformat/DisplayRecords.h"
#include "kzo/items/FrequencySweepSettingsItem.h"
#include "kzo/model/ItemParams.h"
#include "orvane/graphframe/GraphPropSheetBar.h"
#include "orvane/graphframe/GraphCurveAttribPropPage.h"
#include "orvane/controls/ToolTipComboBox.h"
#include "orvane/graphframe/GraphCurveChildDlg.h"
#include "orvane/graphframe/GraphPropertySheet.h"
#include "orvane/realtime/QuonChartParts.h"
#include "orvane/chart/ChartAxis.h"
#include <QTabBar>
#include <QComboBox>
#include <QLineEdit>
#include <QCheckBox>
#include "app/tests/AppTestSupport.h"
#include "kzo/items/MeasureItem.h"
#include "kzo/items/MeasureSaveWZ4.h"
#include "kzo/items/SignalCustomData.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/KzoInterface.h"
#include "kzo/model/KzoPin.h"
#include "kzo/tests/ModelTestItems.h"
#include "kzo/tests/support/FakeIHLFile.h"
#include "orvane/foundation/QuonSessions.h"
#include "orvane/realtime/RealTimeGraphMDIChildFrm.h"
#include "orvane/realtime/RealTimeGraphWnd.h"
#include "orvane/tests/support/TestShots.h"
#include "ovik/TXmlReader.h"
#include "ovik/TXmlWriter.h"
#include "platform/Files.h"
#include "platform/Sync.h"
#include "platform/Text.h"
#include "qmvfileformat/ImagePage.h"
#include "qmvfileformat/SpectraPage.h"
#include "yod/ExecutionManager.h"
#include "yod/RunContext.h"
#include "app/LumoRootNode.h"
#include "orvane/controls/HiColorToolBar.h"
#include <QAction>

namespace graph_ch_disp_test {

// Source() builds its output pin with this type and Measure() looks the pin up by it, so the two
// have to agree or there is nothing to connect.
constexpr EKzoPinType kSourceOut = kPinLmqPLLSignalVoltageOutput;

// Describes the measure items that Measure() makes. Parameter 100 starts at 0, and the image and
// spectroscopy tests change it to their measure type. Measure() wires the channel pin and
// SpecMeasure() the spectroscopy settings pin; a pin left out here could not be looked up there.
CClassRefPtr<CKzoItemInfo> MeasureInfo()
{
    return DescriptorBuilder(kItemMeasure)
        .GeneralProperties()
        .Param(100, L"Measure Type", KYV_I4, 0, int32_t{0})
        .Param(101, L"Channel Prefix", KYV_I4, 1, int32_t{0})
        .Range(int32_t{0}, int32_t{1})
        .InPin(kPinMeasureChannelIn, L"Channel")
        .InPin(kPinMeasureStatusIn, L"Status")
        .InPin(kPinMeasureScanAreaWindowIn, L"Scan Area Window")
        .InPin(kPinMeasureSpectroscopySettingsIn, L"Spectroscopy Settings")
        .Build();
}

// The delivered palette handed to the hub, sources and measure items wired to them, each with its
// channel display item.
class GraphChDispTest : public testing::Test {
protected:
    // The hub, the display manager, the display numbers and the shared chart settings are
    // process-wide, so each test puts them back to a known start. The dispatcher is in place
    // before a display can exist, and the palette is loaded before the hub is given its address.
    void SetUp() override
    {
        KzoInterface::Destroy();
        // The displays hand what consumer threads tell them to the user-interface thread here.
        App::SetUiHandOffDispatcher(&m_dispatcher);
        // The palette is looked for beside the test program, not in the working directory; the
        // message prints the path that was tried.
        const std::filesystem::path palette = platform::ProgramFolder() / "defaultpalette.xml";
        ASSERT_EQ(m_palette.LoadPalette(palette.wstring().c_str()), 1) << palette;
        KzoInterface::GetInstance()->SetDefItemProfile(&m_palette);
        RegisterChannelDisplayKinds();
        // These counters hold the next number a title gets. Left over from an earlier test, they
        // would turn "Oscilloscope  1" into a higher number and fail the title checks.
        COscChDispUI::ms_nDisplayLastId = 1;
        CImageChDispUI::ms_nDisplayLastId = 1;
        // Settings left by a closed scope in an earlier test would otherwise be taken by the first
        // scope opened here.
        COscChDispUI::ReleaseSharedGraphPersistence();
        CImageLineChDispUI::ms_nDisplayLastId = 1;
        CSpecChDispUI::ms_nDisplayLastId = 1;
        CSpecAnalyzerChDispUI::ms_nDisplayLastId = 1;
    }
    // Undoes SetUp() from the displays outwards: they close while the hub and the dispatcher still
    // serve them, then the manager goes, then the hub. The dispatcher is withdrawn last.
    void TearDown() override
    {
        CChannelDisplay::Instance()->CloseAllDisplay();
        CChannelDisplay::Destroy();
        COscChDispUI::ReleaseSharedGraphPersistence();
        CSpecAnalyzerChDispUI::ReleaseSharedGraphPersistence();
        // The hub was given the address of a fixture member, so it has to let go of it before the
        // fixture is destroyed.
        KzoInterface::GetInstance()->SetDefItemProfile(nullptr);
        KzoInterface::Destroy();
        App::SetUiHandOffDispatcher(nullptr);
    }

    // The label becomes the output pin's name. Two measure items given the same source share one
    // signal; two calls make two separate signals, even with equal labels.
    CKzoItem* Source(const wchar_t* pszLabel)
    {
        CKzoItem* pSource = m_model.Make(DescriptorBuilder(kItemADC1).OutPin(kSourceOut, pszLabel).Build());
        return pSource;
    }
    // A measure item named so, fed by the source, with its display item.
    CChDispItem* Measure(CKzoItem* pSource, const wchar_t* pszName)
    {
        // The item is named and wired before the manager hears of it, so its display item is made
        // with the channel already connected. ConnectItem() returns 0 on success. The result may
        // be null, which callers assert against.
        auto* pMeasure = m_model.Make<CMeasureItem>(MeasureInfo());
        pMeasure->SetName(pszName);
        EXPECT_EQ(CKzoItem::ConnectItem(pSource, pSource->GetOutputPinFromType(kSourceOut), pMeasure,
                                        pMeasure->GetInputPinFromType(kPinMeasureChannelIn)),
                  0);
        return CChannelDisplay::Instance()->OnMeasureItemAdded(pMeasure);
    }
    // An oscilloscope display made as the manager makes it, shown.
    static COscChDispUI* OpenScope(CChDispDataItem* pItem)
    {
        // The local reference ends with this function, so the returned plain pointer depends on
        // the references that creating the display leaves behind. It is usable until the display
        // is closed.
        CTRefPtr<CChDispUI> pNew(new COscChDispUI());
        auto* pDisplay = static_cast<COscChDispUI*>(CChDispDataItem::CreateDisplay(pNew.Get(), pItem, 1));
        EXPECT_NE(pDisplay, nullptr);
        return pDisplay;
    }
    static CRealTimeGraphWnd& Chart(COscChDispUI& display) { return *display.GetFrame()->GetGraphWnd(); }
    // The labels come in the order of the chart's channel table, and tests compare them in that
    // order.
    static std::vector<std::wstring> Labels(COscChDispUI& display)
    {
        return Chart(display).GetChannelTable().GetLabels();
    }

    // An image display made as the manager makes it, shown.
    static CImageChDispUI* OpenImage(CChDispDataItem* pItem)
    {
        // Here the data item chooses the kind of display, whereas OpenScope() constructs the scope
        // itself. Hence the checked cast: a data item of another kind gives null and a failed
        // expectation.
        CTRefPtr<CChDispUI> pNew = pItem->CreateDisplayUI();
        EXPECT_TRUE(pNew);
        auto* pDisplay = dynamic_cast<CImageChDispUI*>(CChDispDataItem::CreateDisplay(pNew.Get(), pItem, 1));
        EXPECT_NE(pDisplay, nullptr);
        return pDisplay;
    }
    static QString Title(CImageChDispUI& display) { return display.GetFrame()->windowTitle(); }

    // Members are destroyed in reverse order: the model with its items first, then the palette,
    // and the dispatcher last.
    App::CUiDispatcher m_dispatcher;
    CLItemProfile m_palette;
    CTestModel m_model;
};

// The configuration as the experiment file gets it, and read back from such a text.
std::wstring WrittenConfiguration()
{
    // The whole text comes back from a writer in memory, so a test can compare two calls to prove
    // that nothing the experiment saves has changed in between.
    FakeIHLFile file;
    file.CreateWriter();
    file.GetWriter()->Open();
    CChannelDisplay::Instance()->Write(file);
    return file.GetWriter()->GetXml();
}
// Taken by value because the reader's Open() is given a writable buffer. Returns -1 when the text
// does not open or holds no element, and otherwise what the manager's Read() returns, 1 being what
// the caller expects.
int ReadConfiguration(std::wstring xml)
{
    FakeIHLFile file;
    file.CreateReader();
    CTXmlReader& reader = *file.GetReader();
    if (reader.Open(xml.data()) != 1 || reader.SetFirstChild() != 1)
        return -1;
    // Nodes ahead of the root element, such as an XML declaration, are stepped over. A failing
    // Next() ends the search, so a text without an element cannot loop for ever.
    while (reader.GetDomNodeType() != CTXmlReader::kElement) {
        if (reader.Next() != 1)
            return -1;
    }
    return CChannelDisplay::Instance()->Read(file);
}
// Null for no scope and also for more than one. The same call thus proves that closing left none
// and that reading made exactly one.
COscChDispUI* TheScope()
{
    std::vector<CTRefPtr<CChDispUI>> displays;
    CChannelDisplay::Instance()->GetDisplayArray(displays, CHANNEL_TYPE_OSCILLOSCOPE);
    return displays.size() == 1 ? dynamic_cast<COscChDispUI*>(displays.front().Get()) : nullptr;
}

TEST_F(GraphChDispTest, OneChannelPerSignalAndTitlesNumberTheDisplays)
{
    CKzoItem* pTopo = Source(L"Topography");
    CChDispItem* pFirst = Measure(pTopo, L"Topo");
    Measure(pTopo, L"Height");   // the same signal again
    Measure(Source(L"Phase"), L"Phase");
    ASSERT_NE(pFirst, nullptr);

    COscChDispUI* pScope = OpenScope(pFirst->GetOscDataItem());
    ASSERT_NE(pScope, nullptr);
    // Three measure items but two channels: "Height" measures the same signal as "Topo", so it
    // adds none, and the name of the first one stands.
    EXPECT_EQ(Chart(*pScope).GetChannelTable().GetCount(), 2);
    EXPECT_EQ(Labels(*pScope), (std::vector<std::wstring>{L"Topo", L"Phase"}));
    EXPECT_EQ(pScope->GetDataItems().size(), 2u);
    EXPECT_EQ(pScope->GetFrame()->windowTitle(), QString("Oscilloscope  1"));
    EXPECT_EQ(pScope->GetChildFrame()->GetGraphType(), 3);
    EXPECT_TRUE(pScope->IsShown());

    // Without a data item: an empty chart that keeps its number.
    COscChDispUI* pEmpty = OpenScope(nullptr);
    ASSERT_NE(pEmpty, nullptr);
    // The number counts displays, not channels, so a scope without a data item takes the next one
    // as well.
    EXPECT_EQ(pEmpty->GetFrame()->windowTitle(), QString("Oscilloscope  2"));
    EXPECT_EQ(Chart(*pEmpty).GetChannelTable().GetCount(), 0);
    EXPECT_EQ(pEmpty->GetDisplayNumber(), 2);

    pScope->GetFrame()->resize(720, 520);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(pScope->GetFrame()));
    SaveTestShot(*pScope->GetFrame(), "oscilloscope_display");

    // An inactive data item leaves the set when the channels are read again.
    CChDispItem* pPhase = CChannelDisplay::Instance()->GetDispItems()[2].get();
    // Index 2 is the third item added, "Phase"; index 1 is "Height", which has no channel of its
    // own in the chart.
    pPhase->GetOscDataItem()->SetActive(0);
    // Switching the data item off is followed by an explicit reading of the channels, and only
    // then are the labels checked: of "Topo" and "Phase", "Topo" remains.
    pScope->UpdateChannels(0, 0);
    EXPECT_EQ(Labels(*pScope), std::vector<std::wstring>{L"Topo"});
}

// The page signal the scope's converter hands on.
std::shared_ptr<tagSSignal> PageSignal(CKyvPage* pPage, int nPoints, int nLine)
{
    // Each call wraps the same page in a new signal that differs in its two counts. For the second
    // line of a 16-point page the test passes 16 and 1: sixteen points completed, line index 1.
    // The page itself is not copied here, so the values are read from the caller's page.
    auto pSignal = std::make_shared<tagSSignal>(0, 0, SIGNAL_DATA_CUSTOM, nullptr, 1.0f, L"V", L"Topo");
    auto pCustom = std::make_unique<CSignalKyvGraphPage>(pPage);
    pCustom->m_nCompletedCount = nPoints;
    pCustom->m_nProgressCount = nLine;
    pSignal->m_Data.SetCustomData(std::move(pCustom));
    return pSignal;
}

// Holds the user-interface thread inside the first line it draws until released.
class CHeldDraw : public IRTChartDrawHook {
public:
    // Runs on the user-interface thread. Each line is recorded first, so a size of 1 marks the
    // very first one; that call announces itself through held and blocks until release is set.
    // Later lines are recorded and return at once. The wait is limited to 30 seconds, so a worker
    // that is stuck makes the test fail instead of hanging it.
    void OnDrawLine(CKyvPage*, int line, int /*count*/) override
    {
        lines.push_back(line);
        if (lines.size() != 1)
            return;
        held.Set();
        if (!release.Wait(30000))
            heldTooLong = true;
    }
    std::vector<int> lines;   // user-interface thread
    // Both events stay set once set, so it makes no difference whether the setting or the waiting
    // comes first.
    platform::Event held{platform::Event::ResetMode::Manual};
    platform::Event release{platform::Event::ResetMode::Manual};
    // Atomic because either thread may set it: the drawing thread when release does not come, the
    // worker when held does not.
    std::atomic<bool> heldTooLong{false};
};

TEST_F(GraphChDispTest, PagesAndLinesFromAConsumerThreadReachTheChartWhileItIsHeldDrawing)
{
    constexpr int kPoints = 16;
    CChDispItem* pItem = Measure(Source(L"Topography"), L"Topo");
    ASSERT_NE(pItem, nullptr);
    COscChDispDataItem* pOsc = pItem->GetOscDataItem();
    COscChDispUI* pScope = OpenScope(pOsc);
    ASSERT_NE(pScope, nullptr);
    CHeldDraw drawn;
    Chart(*pScope).SetDrawHook(&drawn);

    CLineDataPage* pPage = new CLineDataPage();
    pPage->SetPageRect({0, 0, kPoints, 2});
    // This size is in bytes, the one below in values: 16 points by 2 lines are 32 values of 4
    // bytes, so 128 bytes.
    pPage->SetPageDataSize(kPoints * 2 * 4);
    pPage->SetPageData(std::make_unique<int32_t[]>(kPoints * 2), kPoints * 2);
    pPage->SetCurvesToDisplay(1);
    CKzoItem* pReceiver = pOsc->GetReceiverItem();
    CKzoPin* pPin = pReceiver->GetInputPinFromType(kPinMeasureOscScopeOscilloscopeIn);
    ASSERT_NE(pPin, nullptr);
    // The pin has the page before the first notification goes out, with no points completed yet,
    // so a receiver that looks at the pin on that notification finds a page.
    pPin->SetData(PageSignal(pPage, 0, 0));   // the signal holds the page

    std::atomic<bool> returned{false};
    std::thread consumer([&] {
        pReceiver->SendDisplayNotify(1001, 0, nullptr, nullptr);
        for (int line = 0; line < 2; ++line) {
            int32_t* row = pPage->GetPageData() + static_cast<std::size_t>(line) * kPoints;
            for (int c = 0; c < kPoints; ++c)
                row[c] = 100 * line + c;
            pPin->SetData(PageSignal(pPage, kPoints, line));
            pReceiver->SendDisplayNotify(1003, 0, nullptr, nullptr);
            if (line == 0 && !drawn.held.Wait(30000))
                drawn.heldTooLong = true;
        }
        // Set before release, so the draw is let go only once both lines have been sent.
        returned = true;
        drawn.release.Set();
    });
    // The user-interface thread handles deliveries and never waits for the worker; the worker's
    // second line goes in while the first is still being drawn.
    EXPECT_TRUE(QTest::qWaitFor([&] { return drawn.lines.size() >= 2 || drawn.heldTooLong; }, 30000));
    // The worker uses this function's locals by reference, so it is joined before the assertions
    // below that can leave the test.
    consumer.join();
    EXPECT_TRUE(returned.load());
    EXPECT_FALSE(drawn.heldTooLong) << "the worker waited for the window";
    EXPECT_EQ(drawn.lines, (std::vector<int>{0, 1}));
    // The chart knows a channel by its data item's id, converted to int.
    const SRealTimeChannelInfo* pShown = Chart(*pScope).GetChannelTable().Find(static_cast<int>(pOsc->GetId()));
    ASSERT_NE(pShown, nullptr);
    EXPECT_EQ(pShown->pPage, pPage);
    ASSERT_GE(pShown->yData.size(), 1u);
    EXPECT_FLOAT_EQ(pShown->yData[0]->values[kPoints - 1], 100.0f + kPoints - 1);
    // The hook is a local object, so the chart has to drop it before the function ends.
    Chart(*pScope).SetDrawHook(nullptr);
    // The signal on the pin holds the page; emptying the pin lets go of it.
    pPin->SetData(nullptr);
}

// A page shown in the scope makes its chart draw the page's curves; the experiment still saves the
// chart as the user set it.
TEST_F(GraphChDispTest, APageShownInTheScopeLeavesWhatTheExperimentSavesAlone)
{
    CChDispItem* pItem = Measure(Source(L"Topography"), L"Topo");
    ASSERT_NE(pItem, nullptr);
    COscChDispDataItem* pOsc = pItem->GetOscDataItem();
    COscChDispUI* pScope = OpenScope(pOsc);
    ASSERT_NE(pScope, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(pScope->GetFrame()));
    // Taken once the window is exposed, so whatever showing it changes is already part of the text
    // compared later.
    const std::wstring before = WrittenConfiguration();

    constexpr int kPoints = 16;
    CLineDataPage* pPage = new CLineDataPage();
    pPage->SetPageRect({0, 0, kPoints, 1});
    pPage->SetPageDataSize(kPoints * 4);
    pPage->SetPageData(std::make_unique<int32_t[]>(kPoints), kPoints);
    pPage->SetCurvesToDisplay(1);
    CKzoItem* pReceiver = pOsc->GetReceiverItem();
    CKzoPin* pPin = pReceiver->GetInputPinFromType(kPinMeasureOscScopeOscilloscopeIn);
    ASSERT_NE(pPin, nullptr);
    pPin->SetData(PageSignal(pPage, kPoints, 0));
    // The worker is joined before any event is handled here. The notifications therefore take
    // effect in the chart during the wait below.
    std::thread([&] {
        pReceiver->SendDisplayNotify(1001, 0, nullptr, nullptr);
        pReceiver->SendDisplayNotify(1003, 0, nullptr, nullptr);
    }).join();
    // Waits until the page's one curve has really reached the chart. Compared any earlier, the
    // configuration would be equal simply because nothing had happened yet.
    EXPECT_TRUE(QTest::qWaitFor([&] { return Chart(*pScope).GetNoOfCurvesToDisplay() == 1; }, 30000))
        << "the chart draws the page's one curve";
    EXPECT_EQ(WrittenConfiguration(), before);
    pPin->SetData(nullptr);
}

TEST_F(GraphChDispTest, EndOfDataStopsTheReceiversOnlyWhenAskedAndClearsTheRequest)
{
    CChDispItem* pItem = Measure(Source(L"Topography"), L"Topo");
    ASSERT_NE(pItem, nullptr);
    COscChDispDataItem* pOsc = pItem->GetOscDataItem();
    COscChDispUI* pScope = OpenScope(pOsc);
    ASSERT_NE(pScope, nullptr);
    CKzoItem* pReceiver = pOsc->GetReceiverItem();

    // The same notification is sent twice, without and then with a request to stop, so the request
    // is the only thing that can make the difference.
    pScope->StartMeasureItems();
    ASSERT_TRUE(pScope->IsRunning());
    std::thread([&] { pReceiver->SendDisplayNotify(1012, 0, nullptr, nullptr); }).join();
    EXPECT_TRUE(pScope->IsRunning()) << "no stop was asked for";

    pScope->StopMeasureItemsAtEnd(1);
    EXPECT_EQ(pScope->GetStopAtEnd(), 1);
    // No event is handled between the join and the check, so the receivers have to be stopped by
    // the time the notification call returns, not by a later delivery.
    std::thread([&] { pReceiver->SendDisplayNotify(1012, 0, nullptr, nullptr); }).join();
    EXPECT_FALSE(pScope->IsRunning());
    // The request serves one end of data. Left set, it would also stop the next run.
    EXPECT_EQ(pScope->GetStopAtEnd(), 0);
}

// A written "Persistence" with the chart's channels named by the file's ids.
std::wstring PersistenceXml(int nListed, int nPrimary, int nSecondary)
{
    // Built from the session classes and written by them, so the text has the very form the
    // program writes, and only the channel ids vary.
    CQuonTracelWndSession session;
    session.SetNodeName(L"Persistence");
    session.m_strTitle = L"Kept";
    // The channel and the chart are created with plain new and handed to the session; nothing here
    // deletes them.
    auto* pChannel = new CQUONTracelChannelInfoSession();
    pChannel->m_nID = nListed;
    session.AddChannel(pChannel);
    auto* pChart = new CQUONTracelChartSession();
    // The axis may name a channel that is not the one listed above; that is how the case of a
    // missing channel is made.
    pChart->m_priAxis.m_nChannelID = nPrimary;
    pChart->m_secAxis.m_nChannelID = nSecondary;
    session.AddChart(pChart);
    CTXmlWriter writer;
    writer.Open();
    session.WriteXml(writer);
    return writer.GetXml();
}

TEST_F(GraphChDispTest, PersistenceMapsTheFilesChannelsAndAnUnknownOneShowsNoChannel)
{
    CChDispItem* pItem = Measure(Source(L"Topography"), L"Topo");
    ASSERT_NE(pItem, nullptr);
    COscChDispDataItem* pOsc = pItem->GetOscDataItem();
    COscChDispUI* pScope = OpenScope(pOsc);
    ASSERT_NE(pScope, nullptr);

    CChDispFileData fileData;
    // Ids in a file belong to the run that wrote it. This entry translates the file's 0x77 to the
    // live data item; 0x99 has none.
    fileData.MapChannel(0x77, pOsc);
    struct Case {
        const char* what;
        std::wstring xml;
        int nPrimary;   // the primary axis's channel after reading
    };
    // An axis on 0x77 is translated to the data item's own id. An axis on 0x99 finds no entry and
    // ends at -1, no channel, instead of keeping a number that could belong to another item.
    const Case cases[] = {
        {"a known channel", PersistenceXml(0x77, 0x77, -1), static_cast<int>(pOsc->GetId())},
        {"a channel missing from the file", PersistenceXml(0x77, 0x99, -1), -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CTXmlReader reader;
        // Open() is given a writable buffer while the case is const, so each round reads from its
        // own copy, which stays in scope as long as the reader.
        std::wstring xml = c.xml;
        ASSERT_EQ(reader.Open(xml.data()), 1);
        ASSERT_EQ(reader.SetFirstChild(), 1);
        while (reader.GetDomNodeType() != CTXmlReader::kElement)
            ASSERT_EQ(reader.Next(), 1);
        EXPECT_EQ(pScope->ReadPersistence(reader, fileData), 1);
        const CTRefPtr<CQuonTracelWndSession> pNow(pScope->GetFrame()->GetSession());
        ASSERT_FALSE(pNow->GetCharts().empty());
        EXPECT_EQ(pNow->GetCharts()[0]->m_priAxis.m_nChannelID, c.nPrimary);
        EXPECT_EQ(pNow->m_strTitle, L"Kept") << "the rest of the session applies";
    }

    // A damaged record: nonsense numbers read as their defaults, and nothing breaks.
    {
        std::wstring xml = L"<Persistence Title=\"Odd\" XMin=\"abc\" LinesToDraw=\"-x\">"
                           L"<ChartInfo YMin=\"zz\"><PrimaryAxis ChannelID=\"nonsense\"/></ChartInfo>"
                           L"<Unknown><Deeper/></Unknown></Persistence>";
        CTXmlReader reader;
        // This text begins with its root element, so there is nothing to step over as in the loop
        // above.
        ASSERT_EQ(reader.Open(xml.data()), 1);
        ASSERT_EQ(reader.SetFirstChild(), 1);
        // The unknown element has a child of its own, so passing over it has to take in everything
        // below it. Reading still reports success.
        EXPECT_EQ(pScope->ReadPersistence(reader, fileData), 1);
        const CTRefPtr<CQuonTracelWndSession> pNow(pScope->GetFrame()->GetSession());
        EXPECT_EQ(pNow->m_fXMin, 0.0f);
        ASSERT_FALSE(pNow->GetCharts().empty());
        EXPECT_EQ(pNow->GetCharts()[0]->m_priAxis.m_nChannelID, -1);
    }

    // What is written reads back: named "Persistence", shown.
    CTXmlWriter writer;
    writer.Open();
    EXPECT_EQ(pScope->WritePersistence(writer), 1);
    const std::wstring written = writer.GetXml();
    EXPECT_NE(written.find(L"<Persistence"), std::wstring::npos);
}

// An experiment saved with its scope shown or hidden and opened again shows it so, and saved
// once more it says the same.
TEST_F(GraphChDispTest, AScopeReadFromTheConfigurationIsShownAsItWasSaved)
{
    CChDispItem* pItem = Measure(Source(L"Topography"), L"Topo");
    ASSERT_NE(pItem, nullptr);
    // The measure item stays for both rounds; only the displays are made and closed.
    for (const bool bShown : {true, false}) {
        SCOPED_TRACE(bShown ? "saved shown" : "saved hidden");
        COscChDispUI* pSaved = OpenScope(pItem->GetOscDataItem());
        ASSERT_NE(pSaved, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(pSaved->GetFrame()));
        if (!bShown)
            pSaved->GetFrame()->close();   // hides
        const std::wstring saved = WrittenConfiguration();
        const std::wstring showCmd = bShown ? L"ShowCmd=\"1\"" : L"ShowCmd=\"0\"";
        // The written text has to carry the flag here already, or finding it again after reading
        // would prove nothing.
        ASSERT_NE(saved.find(showCmd), std::wstring::npos);
        CChannelDisplay::Instance()->CloseAllDisplay();
        // The closed scope may leave its chart settings behind. Without them, the scope read next
        // has to take its state from the configuration alone.
        COscChDispUI::ReleaseSharedGraphPersistence();
        // Makes sure that a scope found after reading is the one the configuration made, not a
        // leftover.
        ASSERT_EQ(TheScope(), nullptr);

        ASSERT_EQ(ReadConfiguration(saved), 1);
        COscChDispUI* pRead = TheScope();
        ASSERT_NE(pRead, nullptr) << "the configuration made no scope";
        EXPECT_EQ(pRead->IsShown() != 0, bShown);
        // The second saving checks that the state read is also the state written: a scope read as
        // hidden must not come out as ShowCmd 1.
        const std::wstring again = WrittenConfiguration();
        EXPECT_NE(again.find(showCmd), std::wstring::npos) << "saved again as it was read: " << platform::ToUtf8(again);
        CChannelDisplay::Instance()->CloseAllDisplay();
        COscChDispUI::ReleaseSharedGraphPersistence();
    }
}

TEST_F(GraphChDispTest, TheNextScopeTakesAClosedScopesChartSettingsOnce)
{
    CChDispItem* pItem = Measure(Source(L"Topography"), L"Topo");
    ASSERT_NE(pItem, nullptr);
    COscChDispUI* pFirst = OpenScope(pItem->GetOscDataItem());
    ASSERT_NE(pFirst, nullptr);
    // The name serves as a mark that shows which display ends up with these chart settings.
    pFirst->GetFrame()->SetChartName(L"Mine");
    // close() returns false because the window refuses the close and merely hides. The display
    // object lives on, so asking it below whether it is shown is valid.
    EXPECT_FALSE(pFirst->GetFrame()->close()) << "closing hides";
    EXPECT_FALSE(pFirst->IsShown());
    // Closing puts the chart settings where the next scope finds them.
    ASSERT_NE(COscChDispUI::GetSharedGraphPersistence(), nullptr);

    COscChDispUI* pSecond = OpenScope(pItem->GetOscDataItem());
    ASSERT_NE(pSecond, nullptr);
    EXPECT_EQ(CTRefPtr<CQuonTracelWndSession>(pSecond->GetFrame()->GetSession())->m_strTitle, L"Mine");
    // Opening the second scope empties the shared place, which is why the third one does not get
    // the name "Mine".
    EXPECT_EQ(COscChDispUI::GetSharedGraphPersistence(), nullptr) << "taken once";
    COscChDispUI* pThird = OpenScope(pItem->GetOscDataItem());
    ASSERT_NE(pThird, nullptr);
    EXPECT_NE(CTRefPtr<CQuonTracelWndSession>(pThird->GetFrame()->GetSession())->m_strTitle, L"Mine");
}

int g_nOperator = 0;   // its address stands for the operator's window

TEST_F(GraphChDispTest, ImageDisplaysAreNamedByChannelDirectionAndNumberWhichStartsAgainAfterTheLast)
{
    struct Case {
        int bMultiPass;
        std::vector<QString> titles;   // of the first two image data items' displays
    };
    // Without passes the first two data items are the two directions of one scan. With passes they
    // are the forward direction of the first and second pass, and the reverse ones do not come
    // until later. The trailing number counts displays in the order they open.
    const Case cases[] = {
        {0, {"Topo Forward 1", "Topo Reverse 2"}},
        {1, {"Topo Forward Multi1 1", "Topo Forward Multi2 2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bMultiPass);
        // Set before Measure() makes the display item, so its data items are built for this
        // setting.
        CChannelDisplay::Instance()->SetMultiPass(c.bMultiPass);
        CChDispItem* pItem = Measure(Source(L"Topography"), L"Topo");
        ASSERT_NE(pItem, nullptr);
        // Parameter 100 is the measure type from MeasureInfo(). Setting it to image is what the
        // image data items tested next depend on.
        ASSERT_TRUE(pItem->GetMeasureItem()->SetIntPropertyValue(100, MEASURE_TYPE_IMAGE, &g_nOperator));
        ASSERT_GE(pItem->GetImageDataItems().size(), 2u);
        CImageChDispUI* pFirst = OpenImage(pItem->GetImageDataItems()[0].Get());
        CImageChDispUI* pSecond = OpenImage(pItem->GetImageDataItems()[1].Get());
        ASSERT_NE(pFirst, nullptr);
        ASSERT_NE(pSecond, nullptr);
        EXPECT_EQ(Title(*pFirst), c.titles[0]);
        EXPECT_EQ(Title(*pSecond), c.titles[1]);
        EXPECT_TRUE(pFirst->IsShown());
        if (c.bMultiPass == 0) {
            pFirst->GetFrame()->resize(400, 420);
            ASSERT_TRUE(QTest::qWaitForWindowExposed(pFirst->GetFrame()));
            SaveTestShot(*pFirst->GetFrame(), "image_display");
        }

        // Closed by the user: the display goes once the close is over; the last one to go
        // starts the numbers again.
        EXPECT_TRUE(pSecond->GetFrame()->close());
        // The image window accepts its close, but the display goes only while events run, so the
        // end is waited for. The counter stays at 3, the next free number, because the first
        // display is still open.
        EXPECT_TRUE(QTest::qWaitFor([&] { return CImageChDispUI::ms_nDisplayLastId == 3 && !pItem->GetImageDataItems()[1]->IsConnected(); }, 30000));
        CImageChDispUI* pThird = OpenImage(pItem->GetImageDataItems()[1].Get());
        ASSERT_NE(pThird, nullptr);
        // The freed number 2 is not given out again while another image display is open.
        EXPECT_TRUE(Title(*pThird).endsWith(" 3"));
        pThird->CloseWindow();
        pThird->Close();
        pFirst->CloseWindow();
        pFirst->Close();
        // With both remaining displays gone no image display is left, and the next one would be
        // number 1 again.
        EXPECT_EQ(CImageChDispUI::ms_nDisplayLastId, 1);
        CChannelDisplay::Instance()->CloseAllDisplay();
        // The manager goes with its items and its pass setting, so the next case starts from a new
        // one, as the first case did.
        CChannelDisplay::Destroy();
    }
}

// The hardware's running state as the execution manager reports it.
void SetHardwareRunning(bool bRunning)
{
    // This changes the process-wide execution manager, and the fixture does not put it back. A
    // test that sets it to true has to set it to false before it ends, or later tests start with
    // running hardware.
    RunContextForTesting(*IExecutionManager::GetInstance()).SetHWRunning(bRunning);
}

TEST_F(GraphChDispTest, TheControlToolBarStartsAndStopsTheScopeAsTheRunningStateAllows)
{
    CChDispItem* pItem = Measure(Source(L"Topography"), L"Topo");
    ASSERT_NE(pItem, nullptr);
    COscChDispUI* pScope = OpenScope(pItem->GetOscDataItem());
    ASSERT_NE(pScope, nullptr);
    auto* pChild = dynamic_cast<COscChDispChildFrm*>(pScope->GetChildFrame());
    ASSERT_NE(pChild, nullptr);
    ASSERT_NE(pChild->GetControlBar(), nullptr);
    EXPECT_EQ(pChild->GetControlBar()->windowTitle(), QString("Oscilloscope Controls"));
    pScope->GetFrame()->resize(760, 520);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(pScope->GetFrame()));
    QAction* pStart = pChild->GetControlAction(COscChDispChildFrm::ID_OSC_START);
    QAction* pStop = pChild->GetControlAction(COscChDispChildFrm::ID_OSC_STOP);
    QAction* pAtEnd = pChild->GetControlAction(COscChDispChildFrm::ID_OSC_STOP_AT_END);
    ASSERT_TRUE(pStart && pStop && pAtEnd);
    EXPECT_EQ(pStart->text(), QString("Start"));
    // Clicks the real tool button, so a disabled action does nothing, then refreshes the controls,
    // because their state is not read again by itself. The assertion leaves only this lambda; the
    // checks after each click catch a button that was missing.
    auto click = [&](QAction* pAction) {
        QWidget* pButton = pChild->GetControlBar()->widgetForAction(pAction);
        ASSERT_NE(pButton, nullptr);
        QTest::mouseClick(pButton, Qt::LeftButton);
        pChild->UpdateControls();
    };

    // The running state is looked at when UpdateControls() runs, so each change of it is followed
    // by that call.
    SetHardwareRunning(false);
    pChild->UpdateControls();
    EXPECT_FALSE(pStart->isEnabled()) << "not while the hardware is stopped";
    SetHardwareRunning(true);
    pChild->UpdateControls();
    ASSERT_TRUE(pStart->isEnabled());
    click(pStart);
    EXPECT_TRUE(pScope->IsRunning());
    EXPECT_FALSE(pStart->isEnabled()) << "not while the display runs";
    EXPECT_TRUE(pStop->isEnabled());
    SaveTestShot(*pScope->GetFrame(), "oscilloscope_running");

    // Save, with automatic saving off: while running it asks for a save at the end, or cancels it.
    CMeasureSaveWZ4* pSave = CChannelDisplay::Instance()->GetGraphSaveItem(CHANNEL_TYPE_OSCILLOSCOPE);
    ASSERT_NE(pSave, nullptr);
    QAction* pSaveAction = pChild->GetControlAction(COscChDispChildFrm::ID_OSC_SAVE);
    ASSERT_NE(pSaveAction, nullptr);
    // Property 103 is the switch for automatic saving. With it on, saving by hand is not offered;
    // it is switched off again for the clicks that follow.
    ASSERT_TRUE(pSave->SetBoolPropertyValue(103, true, nullptr));
    pChild->UpdateControls();
    EXPECT_FALSE(pSaveAction->isEnabled()) << "not with automatic saving";
    ASSERT_TRUE(pSave->SetBoolPropertyValue(103, false, nullptr));
    pChild->UpdateControls();
    ASSERT_TRUE(pSaveAction->isEnabled());
    // While the scope runs, the button works as a toggle: the first press asks for a save at the
    // end, the second withdraws it. The run itself goes on.
    click(pSaveAction);
    EXPECT_TRUE(pSave->GetSaveAtEnd());
    click(pSaveAction);
    EXPECT_FALSE(pSave->GetSaveAtEnd());

    // Stop at the end: a second press cancels the request.
    click(pAtEnd);
    EXPECT_EQ(pScope->GetStopAtEnd(), 1);
    EXPECT_TRUE(pAtEnd->isChecked());
    click(pAtEnd);
    EXPECT_EQ(pScope->GetStopAtEnd(), 0);
    EXPECT_FALSE(pAtEnd->isChecked());
    EXPECT_TRUE(pScope->IsRunning());

    // The hardware stopping stops the display; so does a lost connection.
    struct Case {
        const char* what;
        UINT nEvent;
    };
    // Both events carry a pointer to a BOOL, and the value decides: 1 leaves the display running,
    // 0 stops it. Each round starts the scope anew, because the round before left it stopped.
    for (const Case& c : {Case{"hardware stopped", App::NLumoRootEvent::ControlsRefreshed},
                          Case{"connection lost", App::NLumoRootEvent::HardwareConnection}}) {
        SCOPED_TRACE(c.what);
        click(pStart);
        ASSERT_TRUE(pChild->IsRunning());
        BOOL bOne = 1;
        App::CLumoRootNode::Send(c.nEvent, &bOne);
        EXPECT_TRUE(pChild->IsRunning()) << "1 changes nothing";
        BOOL bZero = 0;
        App::CLumoRootNode::Send(c.nEvent, &bZero);
        EXPECT_FALSE(pChild->IsRunning());
        EXPECT_FALSE(pScope->IsRunning());
        // Start is available again without a call to UpdateControls(), so stopping on the event
        // refreshes the tool bar. The run context still says running, which Start needs.
        EXPECT_TRUE(pStart->isEnabled());
    }
    click(pStart);
    click(pStop);
    EXPECT_FALSE(pScope->IsRunning());
    // The running state outlives this test, so it is put back.
    SetHardwareRunning(false);
}

// Started from its tool bar the scope runs at the controller's rate; stopped, what the experiment
// saves is the time base the user had set, not the rate the controller pinned.
TEST_F(GraphChDispTest, AScopeRunAndStoppedSavesTheTimeBaseTheUserSet)
{
    CChDispItem* pItem = Measure(Source(L"Topography"), L"Topo");
    ASSERT_NE(pItem, nullptr);
    COscChDispUI* pScope = OpenScope(pItem->GetOscDataItem());
    ASSERT_NE(pScope, nullptr);
    auto* pChild = dynamic_cast<COscChDispChildFrm*>(pScope->GetChildFrame());
    ASSERT_NE(pChild, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(pScope->GetFrame()));
    CKzoItem* pSettings = pScope->GetFirstSettingsItem();
    ASSERT_NE(pSettings, nullptr);
    // The user's own rate, away from what the controller reports.
    // The scope asks the hub for the controller's rate, as the running program's does.
    KzoInterface::GetInstance()->RegisterYodInterface(IExecutionManager::GetInstance());
    const float fController = IExecutionManager::GetInstance()->GetHWFrequency();
    // Half of zero would be zero again, so the user's rate below differs from the controller's
    // only if this one is positive.
    ASSERT_GT(fController, 0.0f);
    ASSERT_TRUE(pSettings->SetDoublePropertyValue(COscilloscopeItem::kRateParam, fController / 2.0, &g_nOperator));
    // Taken after the user's rate is set; this is the text that every later saving has to match.
    const std::wstring before = WrittenConfiguration();
    // Refreshes the controls before the click and insists that the button is enabled, so a click
    // that could have no effect fails here and not later.
    const auto click = [&](UINT id) {
        pChild->UpdateControls();
        QAction* pAction = pChild->GetControlAction(id);
        ASSERT_TRUE(pAction != nullptr && pAction->isEnabled());
        QTest::mouseClick(pChild->GetControlBar()->widgetForAction(pAction), Qt::LeftButton);
    };

    SetHardwareRunning(true);
    click(COscChDispChildFrm::ID_OSC_START);
    ASSERT_TRUE(pScope->IsRunning());
    // While the scope runs, minimum and maximum are both the controller's rate, which leaves the
    // parameter a range of one value. A save in this state still has to write the user's rate.
    CKzoParam rate;
    ASSERT_TRUE(pSettings->GetProperty(COscilloscopeItem::kRateParam, rate));
    EXPECT_EQ(rate.m_vtMin.GetValue<double>(), static_cast<double>(fController)) << "running, the rate is the controller's";
    EXPECT_EQ(rate.m_vtMax.GetValue<double>(), static_cast<double>(fController));
    EXPECT_EQ(WrittenConfiguration(), before) << "saved while the scope runs";

    click(COscChDispChildFrm::ID_OSC_STOP);
    EXPECT_FALSE(pScope->IsRunning());
    // Stopping has to bring back the whole saved text, and the check below confirms it on the
    // value itself, half the controller's rate.
    EXPECT_EQ(WrittenConfiguration(), before);
    ASSERT_TRUE(pSettings->GetProperty(COscilloscopeItem::kRateParam, rate));
    EXPECT_EQ(rate.m_vtValue.GetValue<double>(), fController / 2.0);
    SetHardwareRunning(false);
    // The hub was given the execution manager for this test alone.
    KzoInterface::GetInstance()->RegisterYodInterface(nullptr);
}

TEST_F(GraphChDispTest, TheAnalyzerStopsAtTheEndOfAnAcquisitionAndCountsSpectra)
{
    CChDispItem* pItem = Measure(Source(L"Topography"), L"Topo");
    ASSERT_NE(pItem, nullptr);
    CSpecAnalyzerChDispDataItem* pData = pItem->GetSpecAnalyzerDataItem();
    ASSERT_NE(pData, nullptr);
    CTRefPtr<CChDispUI> pNew = pData->CreateDisplayUI();
    auto* pAnalyzer = dynamic_cast<CSpecAnalyzerChDispUI*>(CChDispDataItem::CreateDisplay(pNew.Get(), pData, 1));
    ASSERT_NE(pAnalyzer, nullptr);
    EXPECT_EQ(pAnalyzer->GetFrame()->windowTitle(), QString("Spectrum Analyzer  1"));
    auto* pChild = dynamic_cast<CSpecAnalyzerChDispChildFrm*>(pAnalyzer->GetChildFrame());
    ASSERT_NE(pChild, nullptr);
    EXPECT_EQ(pChild->GetGraphType(), 4);
    EXPECT_EQ(pChild->GetControlBar()->windowTitle(), QString("Oscilloscope Controls"));
    EXPECT_EQ(pChild->GetPaneText(CRealTimeGraphMDIChildFrm::kLineNumberPane), L"Spectra Count");
    // The analyzer's tool bar shares the scope's action ids but leaves this one out, so looking it
    // up gives null.
    EXPECT_EQ(pChild->GetControlAction(COscChDispChildFrm::ID_OSC_STOP_AT_END), nullptr) << "the oscilloscope's only";

    SetHardwareRunning(true);
    pChild->UpdateControls();
    QAction* pStart = pChild->GetControlAction(COscChDispChildFrm::ID_OSC_START);
    ASSERT_NE(pStart, nullptr);
    ASSERT_TRUE(pStart->isEnabled());
    // Triggered directly on the action, with no click on the tool button. The running state was
    // set and the controls refreshed before, so the action is enabled.
    pStart->trigger();
    ASSERT_TRUE(pChild->IsRunning());
    std::thread([&] { pData->GetReceiverItem()->SendDisplayNotify(1030, 0, nullptr, nullptr); }).join();
    // The notification comes from a worker, and the window's state is waited for while events run,
    // because it changes on the user-interface thread.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !pChild->IsRunning(); }, 30000));
    EXPECT_FALSE(pAnalyzer->IsRunning());
    SetHardwareRunning(false);
}

// A display of the data item's kind, made as the manager makes it, shown.
template <class T>
T* OpenKind(CChDispDataItem* pItem)
{
    // Null when the data item offers no display, when creating it fails, or when the display is of
    // another kind than T. A test can thus expect null for an item that must not open.
    CTRefPtr<CChDispUI> pNew = pItem->CreateDisplayUI();
    if (!pNew)
        return nullptr;
    return dynamic_cast<T*>(CChDispDataItem::CreateDisplay(pNew.Get(), pItem, 1));
}

// Takes the common base class, so it serves the image line and spectroscopy displays alike.
std::vector<std::wstring> ChartLabels(CGraphChDispUI& display)
{
    return display.GetFrame()->GetGraphWnd()->GetChannelTable().GetLabels();
}

std::wstring ChartTitle(CGraphChDispUI& display)
{
    return CTRefPtr<CQuonTracelWndSession>(display.GetFrame()->GetSession())->m_strTitle;
}

TEST_F(GraphChDispTest, ImageLineChannelsAreNamedByDirectionAndPassAndEveryNewDisplayTakesTheLastSettings)
{
    struct Case {
        int bMultiPass;
        std::vector<std::wstring> firstLabels;
    };
    const Case cases[] = {
        {0, {L"Topo - Forward", L"Topo - Reverse"}},
        {1, {L"Topo - Forward - Multi1", L"Topo - Forward - Multi2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bMultiPass);
        CChannelDisplay::Instance()->SetMultiPass(c.bMultiPass);
        // The title check expects number 1 in both cases, although the first case has already
        // opened three displays.
        CImageLineChDispUI::ms_nDisplayLastId = 1;
        CChDispItem* pItem = Measure(Source(L"Topography"), L"Topo");
        ASSERT_NE(pItem, nullptr);
        ASSERT_TRUE(pItem->GetMeasureItem()->SetIntPropertyValue(100, MEASURE_TYPE_IMAGE, &g_nOperator));
        ASSERT_FALSE(pItem->GetImageLineDataItems().empty());
        auto* pFirst = OpenKind<CImageLineChDispUI>(pItem->GetImageLineDataItems()[0].Get());
        ASSERT_NE(pFirst, nullptr);
        EXPECT_EQ(pFirst->GetFrame()->windowTitle(), QString("Image Line  1"));
        const std::vector<std::wstring> labels = ChartLabels(*pFirst);
        ASSERT_GE(labels.size(), 2u);
        // Only the first two labels are compared, since more channels may follow them. With
        // passes, the forward direction of every pass comes before the reverse ones, so "Reverse"
        // is not among these two.
        EXPECT_EQ(std::vector<std::wstring>(labels.begin(), labels.begin() + 2), c.firstLabels);
        if (c.bMultiPass == 0) {
            pFirst->GetFrame()->resize(720, 520);
            ASSERT_TRUE(QTest::qWaitForWindowExposed(pFirst->GetFrame()));
            SaveTestShot(*pFirst->GetFrame(), "image_line_display");
        }

        // Closed: it leaves its chart settings, which every later display takes.
        pFirst->GetFrame()->SetChartName(L"Mine");
        EXPECT_FALSE(pFirst->GetFrame()->close()) << "closing hides";
        // close() only hid the window; these two calls take the display itself away before the
        // next one is opened.
        pFirst->CloseWindow();
        pFirst->Close();
        auto* pSecond = OpenKind<CImageLineChDispUI>(pItem->GetImageLineDataItems()[0].Get());
        ASSERT_NE(pSecond, nullptr);
        EXPECT_EQ(ChartTitle(*pSecond), L"Mine");
        auto* pThird = OpenKind<CImageLineChDispUI>(pItem->GetImageLineDataItems()[0].Get());
        ASSERT_NE(pThird, nullptr);
        // Here the settings stay for each display to come, while a scope's settings are used up by
        // the first one that takes them.
        EXPECT_EQ(ChartTitle(*pThird), L"Mine") << "not taken once only";
        CChannelDisplay::Instance()->CloseAllDisplay();
        CChannelDisplay::Destroy();
    }
}

// A frequency sweep's settings item with the cursors' properties.
CClassRefPtr<CKzoItemInfo> SweepInfo()
{
    // Gives the settings item the pin through which SpecMeasure() connects it and the parameters
    // the cursor test writes.
    DescriptorBuilder builder(kItemFrequencySweepSettings);
    builder.GeneralProperties().InPin(kPinFrequencySweepSettingsSweepOutput).OutPin(kPinFrequencySweepSettingsSweepSettingsOut, L"Sweep Settings");
    // Adds every id from the start level to the phase at the minimum, so the ids in between have
    // to form one unbroken run. The wide range of plus or minus 1e9 keeps test values such as 2500
    // from being limited.
    for (int nId = KzoParams::FrequencySweepSettings::kStartLevel; nId <= KzoParams::FrequencySweepSettings::kPhaseAtMinimum; ++nId)
        builder.Param(nId, L"Cursor", KYV_R8, 1, 0.0).Range(-1e9, 1e9);
    return builder.Build();
}

class GraphChDispSpecTest : public GraphChDispTest {
protected:
    // A spectroscopy channel measured with the sweep.
    CChDispItem* SpecMeasure(const wchar_t* pszName, CKzoItem* pSweep)
    {
        // The item becomes a spectroscopy measurement first and is then wired to the sweep. Given
        // no sweep, it stays without settings, and such an item must not open a display.
        CChDispItem* pItem = Measure(Source(L"Amplitude"), pszName);
        if (pItem == nullptr)
            return nullptr;
        CMeasureItem* pMeasure = pItem->GetMeasureItem();
        EXPECT_TRUE(pMeasure->SetIntPropertyValue(100, MEASURE_TYPE_SPECTROSCOPY, &g_nOperator));
        if (pSweep != nullptr) {
            EXPECT_EQ(CKzoItem::ConnectItem(pSweep, pSweep->GetOutputPinFromType(kPinFrequencySweepSettingsSweepSettingsOut),
                                            pMeasure, pMeasure->GetInputPinFromType(kPinMeasureSpectroscopySettingsIn)),
                      0);
        }
        return pItem;
    }
    // The name matters: the spectroscopy display takes its title from the settings item.
    CFrequencySweepSettingsItem* Sweep(const wchar_t* pszName)
    {
        auto* pSweep = m_model.Make<CFrequencySweepSettingsItem>(SweepInfo());
        pSweep->SetName(pszName);
        return pSweep;
    }
};

TEST_F(GraphChDispSpecTest, TheSpectroscopyDisplayShowsTheChannelsOfItsSettingsAndClosesWithoutThem)
{
    CFrequencySweepSettingsItem* pSweep = Sweep(L"Sweep");
    CChDispItem* pFirst = SpecMeasure(L"Amplitude", pSweep);
    CChDispItem* pOther = SpecMeasure(L"Elsewhere", Sweep(L"Other sweep"));
    CChDispItem* pLoose = SpecMeasure(L"Loose", nullptr);
    ASSERT_TRUE(pFirst && pOther && pLoose);
    ASSERT_NE(pFirst->GetSpecDataItem(), nullptr);
    EXPECT_EQ(OpenKind<CSpecChDispUI>(pLoose->GetSpecDataItem()), nullptr) << "no settings, no display";

    auto* pSpec = OpenKind<CSpecChDispUI>(pFirst->GetSpecDataItem());
    ASSERT_NE(pSpec, nullptr);
    EXPECT_EQ(pSpec->GetFrame()->windowTitle(), QString("Sweep  1"));
    // All three sources carry the label "Amplitude", but only the measure item wired to this sweep
    // belongs here. "Elsewhere" has another sweep and "Loose" has none.
    EXPECT_EQ(ChartLabels(*pSpec), std::vector<std::wstring>{L"Amplitude"});
    auto* pChild = dynamic_cast<CSpecChDispChildFrm*>(pSpec->GetChildFrame());
    ASSERT_NE(pChild, nullptr);
    EXPECT_EQ(pChild->GetGraphType(), 2);
    EXPECT_EQ(pChild->GetControlBar()->windowTitle(), QString("Spectroscopy Controls"));
    EXPECT_EQ(pChild->GetPaneText(CRealTimeGraphMDIChildFrm::kLineNumberPane), L"Spectra Count");
    EXPECT_EQ(pChild->GetControlAction(COscChDispChildFrm::ID_OSC_START), nullptr) << "save only";
    ASSERT_NE(pChild->GetControlAction(COscChDispChildFrm::ID_OSC_SAVE), nullptr);
    CGraphPropertySheet* pSheet = pChild->GetPropSheetBar()->GetPropertySheet();
    // The save page is expected as the last page of the sheet, so it is found by counting the
    // pages.
    auto* pSavePage = dynamic_cast<CSpecChDispFileSavePage*>(pSheet->GetPage(pSheet->GetPageCount() - 1));
    ASSERT_NE(pSavePage, nullptr);
    // Spectra are saved through the sweep's own save item, whereas the scope's page uses the one
    // the manager keeps for oscilloscopes.
    EXPECT_EQ(pSavePage->GetSaveItem(), pSweep->GetScanSaveItem());
    pSpec->GetFrame()->resize(760, 560);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(pSpec->GetFrame()));
    SaveTestShot(*pSpec->GetFrame(), "spectroscopy_display");

    // Its only channel gone: it lets the settings go and closes.
    pFirst->GetSpecDataItem()->SetActive(0);
    pSpec->UpdateChannels(0, 0);
    // The settings are let go at once, inside the channel update.
    EXPECT_EQ(pSpec->GetSettingsItem(), nullptr);
    std::vector<CTRefPtr<CChDispUI>> left;
    // The display itself goes only while events are handled, so the manager is asked again until
    // it lists none of this kind.
    EXPECT_TRUE(QTest::qWaitFor([&] { return CChannelDisplay::Instance()->GetDisplayArray(left, CHANNEL_TYPE_SPECTRUM) == 0; }, 30000));
}

TEST_F(GraphChDispSpecTest, CursorPointsGoIntoTheSweepWithThePhaseFoldedIntoOneTurn)
{
    namespace P = KzoParams::FrequencySweepSettings;
    // Whole turns of 360 are added or taken away until the value lies within -180 to 180: 200 -
    // 360 = -160, 900 - 720 = 180, -190 + 360 = 170, 7210 - 7200 = 10. Both ends keep their sign,
    // so -900 gives -180 and not 180.
    for (const auto& [dIn, dOut] : {std::pair{200.0, -160.0}, std::pair{190.0, -170.0}, std::pair{900.0, 180.0},
                                   std::pair{-900.0, -180.0}, std::pair{-190.0, 170.0}, std::pair{45.0, 45.0},
                                   std::pair{7200.0 + 10.0, 10.0}}) {
        SCOPED_TRACE(dIn);
        EXPECT_DOUBLE_EQ(CSpecChDispChildFrm::WrapPhase(dIn), dOut);
    }

    CFrequencySweepSettingsItem* pSweep = Sweep(L"Sweep");
    CChDispItem* pItem = SpecMeasure(L"Amplitude", pSweep);
    ASSERT_NE(pItem, nullptr);
    auto* pSpec = OpenKind<CSpecChDispUI>(pItem->GetSpecDataItem());
    ASSERT_NE(pSpec, nullptr);
    auto* pChild = dynamic_cast<CSpecChDispChildFrm*>(pSpec->GetChildFrame());
    ASSERT_NE(pChild, nullptr);

    // Without a cursor-mode curve the chart has no cursor points: nothing is written.
    EXPECT_FALSE(pChild->OnSelectCursorPoints());
    // Still 0.0, the default from SweepInfo(), so the refused call left the item alone.
    EXPECT_EQ(pChild->GetFrequencySweepItemProperty<double>(P::kStartLevel), 0.0);

    struct Case {
        float fXAtMin;
        float fOffset;
        double dPhase;
    };
    // The phase written is the position of the minimum plus the offset, folded into one turn: 0 +
    // 200 gives -160, 100 + 90 = 190 gives -170, and 0 + 900 gives 180.
    for (const Case& c : {Case{0.0f, 200.0f, -160.0}, Case{100.0f, 90.0f, -170.0}, Case{0.0f, 900.0f, 180.0}}) {
        SCOPED_TRACE(c.fOffset);
        CSpecChDispChildFrm::SCursorPoints points;
        // These numbers are exact both as float and as double, so the stored properties can be
        // compared for equality.
        points.x[0] = 1000.0f;
        points.x[1] = 2500.0f;
        points.y[0] = 0.5f;
        points.y[1] = -0.25f;
        points.strXUnit = L"Hz";
        points.strYUnit = L"V";
        points.bHaveMinimum = true;
        points.fXAtMin = c.fXAtMin;
        ASSERT_TRUE(pChild->WriteCursorPoints(points, c.fOffset));
        EXPECT_EQ(pChild->GetFrequencySweepItemProperty<double>(P::kStartLevel), 1000.0);
        EXPECT_EQ(pChild->GetFrequencySweepItemProperty<double>(P::kStartLevelY), 0.5);
        EXPECT_EQ(pChild->GetFrequencySweepItemProperty<double>(P::kEndLevel), 2500.0);
        EXPECT_EQ(pChild->GetFrequencySweepItemProperty<double>(P::kEndLevelY), -0.25);
        EXPECT_EQ(pChild->GetFrequencySweepItemProperty<double>(P::kPhaseAtMinimum), c.dPhase);
    }
    EXPECT_TRUE(pChild->SetFrequencySweepItemProperty(P::kPhaseAtMinimum, 12.5));
    // Written through the window and read from the sweep item itself, which proves that both mean
    // the same item.
    EXPECT_EQ(pSweep->GetPropertyValue<double>(P::kPhaseAtMinimum), 12.5);
    // The answer is an optional, so a missing drive item is told apart from a property that holds
    // 0.
    EXPECT_FALSE(pChild->GetDriveItemProperty<double>(0).has_value()) << "no drive wired";
}

TEST_F(GraphChDispTest, TheAnalyzerPageWritesTheSpectrumSizeAndTitlesAutocorrelation)
{
    CChDispItem* pItem = Measure(Source(L"Topography"), L"Topo");
    ASSERT_NE(pItem, nullptr);
    auto* pAnalyzer = OpenKind<CSpecAnalyzerChDispUI>(pItem->GetSpecAnalyzerDataItem());
    ASSERT_NE(pAnalyzer, nullptr);
    CGraphPropertySheet* pSheet = pAnalyzer->GetChildFrame()->GetPropSheetBar()->GetPropertySheet();
    CSpecAnalyzerChDispPropPage* pPage = nullptr;
    // The page is looked for by type, so the test does not depend on its place in the sheet.
    for (int i = 0; i < pSheet->GetPageCount(); ++i) {
        if (auto* pFound = dynamic_cast<CSpecAnalyzerChDispPropPage*>(pSheet->GetPage(i)))
            pPage = pFound;
    }
    ASSERT_NE(pPage, nullptr);
    EXPECT_NE(dynamic_cast<CGraphChDispFileSavePage*>(pSheet->GetPage(pSheet->GetPageCount() - 1)), nullptr);
    CKzoItem* pSettings = pAnalyzer->GetFirstSettingsItem();
    ASSERT_NE(pSettings, nullptr);
    // Switched off before the page is shown and reads the settings, so the box starts unchecked
    // and the first click turns it on.
    ASSERT_TRUE(pSettings->SetBoolPropertyValue(106, false, nullptr));
    // Shown, the page reads the channels' settings.
    pSheet->setCurrentWidget(pPage);
    pAnalyzer->GetFrame()->resize(800, 600);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(pAnalyzer->GetFrame()));

    auto* pPoints = qobject_cast<QComboBox*>(pPage->GetControl(CSpecAnalyzerChDispPropPage::IDC_POINTS));
    ASSERT_NE(pPoints, nullptr);
    ASSERT_EQ(pPoints->count(), 14);
    pPoints->setFocus();
    // Home goes to the first entry, and Down then moves on one at a time. The loop also stops at
    // the last entry, so a list without "64 k" fails the check below instead of looping for ever.
    QTest::keyClick(pPoints, Qt::Key_Home);
    while (pPoints->currentText() != QString("64 k") && pPoints->currentIndex() + 1 < pPoints->count())
        QTest::keyClick(pPoints, Qt::Key_Down);
    EXPECT_EQ(pPoints->currentText(), QString("64 k"));
    // The choice made with the keys has to reach the settings item at once, where this entry is
    // kept as 6.
    EXPECT_EQ(pSettings->GetPropertyValue<int32_t>(101), 6);

    auto* pAuto = qobject_cast<QCheckBox*>(pPage->GetControl(CSpecAnalyzerChDispPropPage::IDC_AUTOCORRELATION));
    ASSERT_NE(pAuto, nullptr);
    EXPECT_FALSE(pAuto->isChecked());
    const QPoint box(6, pAuto->height() / 2);   // on the box itself
    QTest::mouseClick(pAuto, Qt::LeftButton, {}, box);
    EXPECT_EQ(pSettings->GetPropertyValue<bool>(106), true);
    EXPECT_EQ(pAnalyzer->GetChildFrame()->GetRealTimeGraphWnd()->GetTitleText(), L"Autocorrelation");
    SaveTestShot(*pAnalyzer->GetFrame(), "analyzer_page");
    QTest::mouseClick(pAuto, Qt::LeftButton, {}, box);
    // Clearing the box brings the ordinary title back, so the title follows the switch both ways.
    EXPECT_EQ(pAnalyzer->GetChildFrame()->GetRealTimeGraphWnd()->GetTitleText(), L"Spectrum Analyzer");

    // The scan mode picks which count can be edited.
    QWidget* pAcquisitions = pPage->GetControl(CSpecAnalyzerChDispPropPage::IDC_ACQUISITIONS);
    QWidget* pAverages = pPage->GetControl(CSpecAnalyzerChDispPropPage::IDC_AVERAGES);
    // Continuous stores 1 and leaves the averages open to editing; single stores 0 and opens the
    // acquisitions instead. Exactly one of the two counts can be edited in either mode.
    QTest::mouseClick(pPage->GetControl(CSpecAnalyzerChDispPropPage::IDC_CONTINUOUS), Qt::LeftButton, {}, box);
    EXPECT_EQ(pSettings->GetPropertyValue<int32_t>(107), 1);
    EXPECT_FALSE(pAcquisitions->isEnabled());
    EXPECT_TRUE(pAverages->isEnabled());
    QTest::mouseClick(pPage->GetControl(CSpecAnalyzerChDispPropPage::IDC_SINGLE), Qt::LeftButton, {}, box);
    EXPECT_EQ(pSettings->GetPropertyValue<int32_t>(107), 0);
    EXPECT_TRUE(pAcquisitions->isEnabled());
    EXPECT_FALSE(pAverages->isEnabled());
}

TEST_F(GraphChDispTest, ChartsShowingAChannelAreCountedOnItsDataItem)
{
    CChDispItem* pItem = Measure(Source(L"Topography"), L"Topo");
    ASSERT_NE(pItem, nullptr);
    COscChDispDataItem* pOsc = pItem->GetOscDataItem();
    ASSERT_NE(OpenScope(pOsc), nullptr);
    const int nId = static_cast<int>(pOsc->GetId());
    const int nNone = -1;
    // The scope has one channel, so an id 1000 higher is none of its own.
    const int nForeign = nId + 1000;
    // Reads the use count without changing it: one reference is added and taken back, and
    // OnDeRef() returns what is left.
    auto uses = [&] {
        pOsc->OnAddRef();
        return pOsc->OnDeRef();
    };
    const int nBefore = uses();
    // The event carries pointers to the old and the new channel id, and a null pointer means there
    // is none. The casts are there because the event takes pointers to non-const; the ids
    // themselves are constants here.
    auto send = [](const int* pOld, const int* pNew) {
        SendDataModifiedEvent(App::CLumoRootNode::Instance(), NDataModified::RealTimeChartShown,
                              const_cast<int*>(pOld), const_cast<int*>(pNew), L"");
    };
    // From no channel, -1, to this one: the data item gains one use.
    send(&nNone, &nId);
    EXPECT_EQ(uses(), nBefore + 1) << "shown";
    send(&nForeign, &nForeign);
    EXPECT_EQ(uses(), nBefore + 1) << "not one of the display's channels";
    // From this channel to nothing: the use gained above is given back and the count is where it
    // began.
    send(&nId, nullptr);
    EXPECT_EQ(uses(), nBefore) << "hidden";
}

TEST_F(GraphChDispTest, TheFileSavePageEditsTheSaveItemAndFollowsItsChanges)
{
    namespace P = KzoParams::MeasureSaveWZ4;
    CChDispItem* pItem = Measure(Source(L"Topography"), L"Topo");
    ASSERT_NE(pItem, nullptr);
    COscChDispUI* pScope = OpenScope(pItem->GetOscDataItem());
    ASSERT_NE(pScope, nullptr);
    CGraphPropertySheet* pSheet = pScope->GetChildFrame()->GetPropSheetBar()->GetPropertySheet();
    auto* pPage = dynamic_cast<CGraphChDispFileSavePage*>(pSheet->GetPage(pSheet->GetPageCount() - 1));
    ASSERT_NE(pPage, nullptr);
    CMeasureSaveWZ4* pSave = pPage->GetSaveItem();
    ASSERT_EQ(pSave, CChannelDisplay::Instance()->GetGraphSaveItem(CHANNEL_TYPE_OSCILLOSCOPE));
    pSheet->setCurrentWidget(pPage);
    pScope->GetFrame()->resize(800, 600);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(pScope->GetFrame()));

    auto* pName = qobject_cast<QLineEdit*>(pPage->GetControl(CGraphChDispFileSavePage::IDC_FILE_NAME));
    ASSERT_NE(pName, nullptr);
    // The old name is selected first, so typing replaces it; Return then commits the text to the
    // save item.
    pName->selectAll();
    QTest::keyClicks(pName, "Trace");
    QTest::keyClick(pName, Qt::Key_Return);
    EXPECT_EQ(pSave->GetPropertyValue<std::wstring>(P::kFileName), L"Trace");

    auto* pByTime = qobject_cast<QCheckBox*>(pPage->GetControl(CGraphChDispFileSavePage::IDC_INDEX_BY_TIME));
    const QPoint box(6, pByTime->height() / 2);
    ASSERT_FALSE(pByTime->isChecked());
    QTest::mouseClick(pByTime, Qt::LeftButton, {}, box);
    EXPECT_EQ(pSave->GetPropertyValue<bool>(P::kNameByDateAndTime), true);
    // A name made from date and time needs no index, so that field is closed.
    EXPECT_FALSE(pPage->GetControl(CGraphChDispFileSavePage::IDC_FILE_INDEX)->isEnabled());

    // The global folder: taken from the scan-area window (none here), browsing off.
    ASSERT_TRUE(pSave->SetTextPropertyValue(P::kSaveFolder, L"/data/own", nullptr));
    // The test changed the save item directly, so it sends the event itself. The event carries a
    // pointer to the id of the changed property, which tells the page what to show again.
    int nFolder = P::kSaveFolder;
    App::CLumoRootNode::Send(App::NLumoRootEvent::DisplaySavePath, &nFolder);
    auto* pFolder = qobject_cast<QLineEdit*>(pPage->GetControl(CGraphChDispFileSavePage::IDC_SAVE_FOLDER));
    EXPECT_EQ(pFolder->text(), QString("/data/own"));
    QTest::mouseClick(pPage->GetControl(CGraphChDispFileSavePage::IDC_USE_SCAN_FOLDER), Qt::LeftButton, {}, box);
    EXPECT_EQ(pSave->GetPropertyValue<bool>(P::kUseScanSaveFolder), true);
    // The field now shows the scan-area window's folder, which is empty as no such window is
    // wired. The item's own folder was "/data/own".
    EXPECT_EQ(pFolder->text(), QString());
    EXPECT_FALSE(pPage->GetControl(CGraphChDispFileSavePage::IDC_BROWSE_FOLDER)->isEnabled());
    SaveTestShot(*pScope->GetFrame(), "file_save_page");

    // Changed elsewhere: the index shows what the save item holds.
    ASSERT_TRUE(pSave->SetTextPropertyValue(P::kNextFileIndex, L"0042", nullptr));
    int nIndex = P::kNextFileIndex;
    App::CLumoRootNode::Send(App::NLumoRootEvent::DisplaySavePath, &nIndex);
    EXPECT_EQ(qobject_cast<QLineEdit*>(pPage->GetControl(CGraphChDispFileSavePage::IDC_FILE_INDEX))->text(), QString("0042"));
}

TEST_F(GraphChDispSpecTest, TheSpectroscopySavePageKeepsItsCountWithinBoundsAndEnablesItWithTheFolder)
{
    namespace P = KzoParams::MeasureSaveWZ4;
    CFrequencySweepSettingsItem* pSweep = Sweep(L"Sweep");
    CChDispItem* pItem = SpecMeasure(L"Amplitude", pSweep);
    ASSERT_NE(pItem, nullptr);
    auto* pSpec = OpenKind<CSpecChDispUI>(pItem->GetSpecDataItem());
    ASSERT_NE(pSpec, nullptr);
    CGraphPropertySheet* pSheet = pSpec->GetChildFrame()->GetPropSheetBar()->GetPropertySheet();
    auto* pPage = dynamic_cast<CSpecChDispFileSavePage*>(pSheet->GetPage(pSheet->GetPageCount() - 1));
    ASSERT_NE(pPage, nullptr);
    CMeasureSaveWZ4* pSave = pPage->GetSaveItem();
    ASSERT_NE(pSave, nullptr);
    pSheet->setCurrentWidget(pPage);
    pSpec->GetFrame()->resize(800, 600);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(pSpec->GetFrame()));
    auto* pKeep = qobject_cast<QLineEdit*>(pPage->GetControl(CSpecChDispFileSavePage::IDC_KEEP_LAST));
    auto* pEnable = qobject_cast<QCheckBox*>(pPage->GetControl(CSpecChDispFileSavePage::IDC_AUTO_ENABLE));
    // Both controls are needed below, and a failed cast would leave a null pointer here.
    ASSERT_TRUE(pKeep && pEnable);
    // The delivered save item has no switch: the count stays editable and the switch is off.
    ASSERT_EQ(pSave->GetPropertyReference(P::kOmbrixSaving), nullptr);
    EXPECT_FALSE(pEnable->isEnabled());
    ASSERT_TRUE(pKeep->isEnabled());
    SaveTestShot(*pSpec->GetFrame(), "spectroscopy_save_page");
    // A save item without this property counts as 1, both here and in the loop, so the comparison
    // holds either way.
    const int nBefore = pSave->GetPropertyValue<int32_t>(P::kMaximumRingBufferFiles).value_or(1);
    // One value below the range, one above it and one that is no number. Return and then the loss
    // of focus each give the field a chance to commit, and neither may let the value through.
    for (const char* pszTyped : {"0", "20000", "abc"}) {
        SCOPED_TRACE(pszTyped);
        pKeep->clear();
        QTest::keyClicks(pKeep, pszTyped);
        QTest::keyClick(pKeep, Qt::Key_Return);
        pKeep->clearFocus();
        EXPECT_EQ(pSave->GetPropertyValue<int32_t>(P::kMaximumRingBufferFiles).value_or(1), nBefore) << "out of 1 .. 10,000";
    }
    // The loop took the focus away, so it is given back before typing.
    pKeep->setFocus();
    pKeep->clear();
    QTest::keyClicks(pKeep, "250");
    QTest::keyClick(pKeep, Qt::Key_Return);
    EXPECT_EQ(pSave->GetPropertyValue<int32_t>(P::kMaximumRingBufferFiles), 250);
}

TEST_F(GraphChDispTest, TheScopePageShowsAndKeepsASettingChangedElsewhere)
{
    CChDispItem* pItem = Measure(Source(L"Topography"), L"Topo");
    ASSERT_NE(pItem, nullptr);
    COscChDispUI* pScope = OpenScope(pItem->GetOscDataItem());
    ASSERT_NE(pScope, nullptr);
    auto* pChild = dynamic_cast<COscChDispChildFrm*>(pScope->GetChildFrame());
    ASSERT_NE(pChild, nullptr);
    COscChDispPropPage* pPage = pChild->GetOscPage();
    ASSERT_NE(pPage, nullptr);
    CKzoItem* pSettings = pScope->GetFirstSettingsItem();
    ASSERT_NE(pSettings, nullptr);
    CGraphPropertySheet* pSheet = pChild->GetPropSheetBar()->GetPropertySheet();
    pSheet->setCurrentWidget(pPage);
    pScope->GetFrame()->resize(800, 600);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(pScope->GetFrame()));

    SaveTestShot(*pScope->GetFrame(), "oscilloscope_page");

    // Changed by another thread: shown, and kept in the preferences, once the user-interface
    // thread runs (the item may hold the time to what its rate and points allow).
    const double dBefore = pPage->GetTimeEdit().GetValue();
    // The worker has finished before the value is read back, so what is compared is what the item
    // really holds, which need not be the 0.5 asked for.
    std::thread([&] { pSettings->SetDoublePropertyValue(COscilloscopeItem::kTimePerDivParam, 0.5, &g_nOperator); }).join();
    const double dHeld = pSettings->GetPropertyValue<double>(COscilloscopeItem::kTimePerDivParam).value_or(0.0);
    // With an unchanged value the wait below would succeed at once and prove nothing.
    ASSERT_NE(dHeld, dBefore) << "the change must show";
    EXPECT_TRUE(QTest::qWaitFor([&] { return pPage->GetTimeEdit().GetValue() == dHeld; }, 30000));
    tagSScope scope;
    CAppPrefPersistence::GetInstance().GetScope(scope);
    // The preferences keep the time as a float, so the item's double is narrowed the same way
    // before comparing.
    EXPECT_EQ(scope.fField65, static_cast<float>(dHeld));
}

// The curve page of the scope's property sheet, as a person opens its tab: each pane's "Primary"
// selector lists the scope's channels and shows the one its axis has; another one chosen moves
// that channel onto the axis.
TEST_F(GraphChDispTest, ThePanesPrimarySelectorListsTheScopesChannels)
{
    // Two separate sources, so the scope has two channels and there is another one to choose.
    ASSERT_NE(Measure(Source(L"Topography"), L"Topo"), nullptr);
    CChDispItem* pItem = Measure(Source(L"Current"), L"Amps");
    ASSERT_NE(pItem, nullptr);
    COscChDispUI* pScope = OpenScope(pItem->GetOscDataItem());
    ASSERT_NE(pScope, nullptr);
    ASSERT_EQ(Labels(*pScope).size(), 2u);
    auto* pChild = dynamic_cast<COscChDispChildFrm*>(pScope->GetChildFrame());
    ASSERT_NE(pChild, nullptr);
    CGraphPropertySheet* pSheet = pChild->GetPropSheetBar()->GetPropertySheet();
    CGraphCurveAttribPropPage* pCurves = pSheet->GetCurveAttribPage();
    ASSERT_NE(pCurves, nullptr);
    pScope->GetFrame()->resize(900, 640);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(pScope->GetFrame()));
    QTabBar* pTabs = pSheet->tabBar();
    // The click goes to the middle of the tab that belongs to the page, wherever that page stands
    // in the sheet.
    QTest::mouseClick(pTabs, Qt::LeftButton, {}, pTabs->tabRect(pSheet->indexOf(pCurves)).center());
    QCoreApplication::processEvents();
    ASSERT_EQ(pSheet->currentWidget(), pCurves);
    SaveTestShot(*pScope->GetFrame(), "oscilloscope_curve_page");

    CGraphCurveChildDlg* pPrimary = pCurves->GetChildDlg(0, 1);
    ASSERT_NE(pPrimary, nullptr);
    QComboBox* pSelector = pPrimary->GetPageSelector();
    QStringList listed;
    for (int i = 0; i < pSelector->count(); ++i)
        listed << pSelector->itemText(i);
    std::vector<std::wstring> labels;
    for (const QString& label : listed)
        labels.push_back(label.toStdWString());
    // The order has to match too: further down, an index in the selector is used as an index into
    // the channel table.
    EXPECT_EQ(labels, Labels(*pScope)) << "the primary selector lists the scope's channels";
    ASSERT_EQ(pSelector->count(), 2);
    const CQuonChannelTable& table = Chart(*pScope).GetChannelTable();
    const int nShown = pSelector->currentIndex();
    ASSERT_GE(nShown, 0);
    EXPECT_EQ(pPrimary->GetPageIndex(), nShown) << "the selector shows the channel the axis has";
    EXPECT_TRUE(pPrimary->GetControl(CGraphCurveChildDlg::IDC_CURVE_ATTRIBUTES)->isEnabled());

    // The other channel, picked with the keys, goes onto the pane's axis.
    const int nOther = 1 - nShown;
    // With two entries, the other one is 1 minus the shown one: 0 becomes 1 and 1 becomes 0. The
    // key goes down or up accordingly.
    pSelector->setFocus();
    QTest::keyClick(pSelector, nOther > nShown ? Qt::Key_Down : Qt::Key_Up);
    QCoreApplication::processEvents();
    ASSERT_EQ(pSelector->currentIndex(), nOther);
    // The check reads the chart's own left axis, not the dialog, so it shows that the choice went
    // all the way through.
    const auto* pAxis = dynamic_cast<const CQuonChartYAxis*>(Chart(*pScope).GetChartAt(0)->GetYAxis(CChartAxis::AXIS_LEFT_Y));
    ASSERT_NE(pAxis, nullptr);
    EXPECT_EQ(pAxis->GetChannelID(), table.GetAt(nOther)->nChannelId);
}

// A consumer thread tells of channel changes while the user-interface thread adds measure items:
// the channel set is read only on the user-interface thread, so it ends up whole.
TEST_F(GraphChDispTest, ChannelChangesFromAConsumerThreadAreTakenOnTheUserInterfaceThread)
{
    CChDispItem* pItem = Measure(Source(L"Topography"), L"Topo");
    ASSERT_NE(pItem, nullptr);
    COscChDispUI* pScope = OpenScope(pItem->GetOscDataItem());
    ASSERT_NE(pScope, nullptr);
    CKzoItem* pReceiver = pItem->GetOscDataItem()->GetReceiverItem();
    std::atomic<bool> stop{false};
    std::atomic<int> sent{0};
    // Sends the two notifications in turn, without a pause beyond yielding, so that they fall in
    // between the additions made by the other thread.
    std::thread consumer([&] {
        while (!stop.load()) {
            pReceiver->SendDisplayNotify(sent.load() % 2 == 0 ? 1004 : 1011, 0, nullptr, nullptr);
            ++sent;
            std::this_thread::yield();
        }
    });
    constexpr int kAdded = 12;
    for (int i = 0; i < kAdded; ++i) {
        // Each item gets a source of its own. With a shared one they would all be the same signal
        // and add no channel.
        Measure(Source(L"Signal"), (L"Signal " + std::to_wstring(i)).c_str());
        QCoreApplication::processEvents();
    }
    // Makes sure that the worker really ran alongside and sent a fair number of notifications
    // before it is stopped.
    EXPECT_TRUE(QTest::qWaitFor([&] { return sent.load() > 100; }, 30000));
    stop = true;
    consumer.join();
    // Deliveries may still be queued after the join, so the result is waited for: the 12 added
    // channels and the first one, 13 in all.
    EXPECT_TRUE(QTest::qWaitFor([&] { return Labels(*pScope).size() == static_cast<std::size_t>(kAdded + 1); }, 30000));
}

// A consumer thread hands lines to an image display while the user closes it.
TEST_F(GraphChDispTest, AnImageDisplayClosedWhileLinesArriveIsNotUsedAfterItGoes)
{
    CChDispItem* pItem = Measure(Source(L"Topography"), L"Topo");
    ASSERT_NE(pItem, nullptr);
    ASSERT_TRUE(pItem->GetMeasureItem()->SetIntPropertyValue(100, MEASURE_TYPE_IMAGE, &g_nOperator));
    CImageChDispDataItem* pData = pItem->GetImageDataItems()[0].Get();
    CKzoItem* pReceiver = pData->GetReceiverItem();
    // The data item names the pin its receiver takes the image on, so the test does not fix the
    // pin type itself.
    CKzoPin* pPin = pReceiver->GetInputPinFromType(static_cast<EKzoPinType>(pData->GetReceiverPinType()));
    ASSERT_NE(pPin, nullptr);
    auto* pPage = new CImageDataPage();   // the signal's reference keeps it alive
    pPage->SetPageRect(tagRECT_SIZE{0, 0, 8, 8});
    // 8 by 8 points are 64 values, the same count for the allocation and for the page.
    pPage->SetPageData(std::make_unique<int32_t[]>(64), 64);
    auto pSignal = std::make_shared<tagSSignal>(0, 0, SIGNAL_DATA_CUSTOM, nullptr, 1.0f, L"V", L"Topo");
    pSignal->m_Data.SetCustomData(std::make_unique<CSignalKyvPage>(pPage));
    pPin->SetData(pSignal);

    std::atomic<bool> stop{false};
    // Keeps sending whether a display is open, closing or gone, so lines can arrive at any point
    // of the closing below.
    std::thread consumer([&] {
        while (!stop.load()) {
            pReceiver->SendDisplayNotify(1003, 0, nullptr, nullptr);
            std::this_thread::yield();
        }
    });
    // Ten rounds, since the overlap of closing and sending depends on timing. In each one the
    // window accepts its close, and the short wait runs the events in which the display goes while
    // lines keep coming.
    for (int i = 0; i < 10; ++i) {
        CImageChDispUI* pDisplay = OpenImage(pData);
        ASSERT_NE(pDisplay, nullptr);
        QCoreApplication::processEvents();
        EXPECT_TRUE(pDisplay->GetFrame()->close());
        QTest::qWait(5);
    }
    stop = true;
    consumer.join();
    // Handles what the worker queued before it stopped; the last display is closed by then.
    QCoreApplication::processEvents();
    // The pin is emptied after the worker has ended, so no notification can find it changing. The
    // signal held the page, which is let go here.
    pPin->SetData(nullptr);
}

}  // namespace graph_ch_disp_test
