// The channel display manager and the channel data items over measure items of the model, with
// receivers made from the delivered palette and displays that record what reaches them.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdarg>
#include <filesystem>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/ChDispDataItemKinds.h"
#include "app/ChDispFileData.h"
#include "app/ChDispItem.h"
#include "app/ChDispUI.h"
#include "app/ChannelDisplay.h"
#include "app/LItemProfile.h"
#include "app/ScanAreaWindow.h"
#include "app/UiDispatcher.h"
#include "app/tests/support/RecordingMainForm.h"
#include "orvane/frames/AppPrefPersistence.h"
#include "app/tests/AppTestSupport.h"
#include "kzo/items/MeasureGraphItem.h"
#include "kzo/items/MeasureItem.h"
#include "kzo/items/MeasureRecieveItem.h"
#include "kzo/items/MeasureSaveWZ4.h"
#include "kzo/items/OscilloscopeItem.h"
#include "kzo/items/RampSpecSettingsItem.h"
#include "kzo/items/SignalCustomData.h"
#include "kzo/items/ScanAreaWindowItem.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/KzoInterface.h"
#include "kzo/model/KzoPin.h"
#include "kzo/tests/ModelTestItems.h"
#include "kzo/tests/support/FakeIHLFile.h"
#include "orvane/foundation/QuonSessions.h"
#include "orvane/realtime/RTImageDisplayFrameWnd.h"
#include "ovik/TXmlReader.h"
#include "ovik/TXmlWriter.h"
#include "platform/Files.h"
#include "platform/Format.h"
#include "qmvfileformat/DisplayRecords.h"
#include "qmvfileformat/ImagePage.h"
#include "qmvfileformat/Utility.h"

namespace {

// The output type the source item is made with and wired to the measure item's channel input by
// WireChannel. The scan-area test at the end expects its number in the window's record as
// SelChannel, so the wiring and that check must keep using the same constant.
constexpr EKzoPinType kSourceOut = kPinLmqPLLSignalVoltageOutput;
int g_nOperator = 0;   // its address stands for the operator's window

// A display of one channel type that records what reaches it, and on which thread.
class CRecordingDisplay : public CChDispUI {
public:
    // The type is fixed at construction and has to agree with the data item the display is opened
    // on, since the tests find displays again through GetDisplayArray by type number.
    explicit CRecordingDisplay(int nType) { m_nChannelType = nType; }

    // Code and data pointer are appended under one lock, so entry i of both vectors belongs to the
    // same notice. The thread ids go into a set, which folds repeats: a set with one element shows
    // that no notice came on a second thread.
    int OnItemNotify(CChDispDataItem* /*pItem*/, int nCode, int /*a*/, void* b, void* /*c*/) override
    {
        std::lock_guard lock(m_mutex);
        m_codes.push_back(nCode);
        m_threads.insert(std::this_thread::get_id());
        m_data.push_back(b);
        return 0;
    }
    // Names its first channel, as the chart sessions do, so that reading has an id to translate.
    int WritePersistence(CTXmlWriter& writer) override
    {
        // Attributes have to be written between StartTag and CloseStartTag. With no attribute the
        // element comes out as <Persistence/>, which is the text the configuration test looks for.
        writer.StartTag(L"Persistence");
        // The empty check guards front(), which is undefined on an empty vector. The id written is
        // the file's number for the channel, in hexadecimal, and not the session's id:
        // ReadPersistence has to find the channel in a session that numbers its items differently.
        if (m_bPersistenceChannel && !GetDataItems().empty())
            writer.Attribute(L"Channel",
                             platform::Format(L"%X", CChannelDisplay::Instance()->FileChannelId(GetDataItems().front()->GetId())).c_str());
        writer.CloseStartTag(1);
        return 1;
    }
    int ReadPersistence(CTXmlReader& reader, const CChDispFileData& fileData) override
    {
        std::wstring strName;
        reader.GetNodeName(strName);
        m_readPersistence.push_back(strName);
        // The attribute is read as hexadecimal, with 0 when it is absent, and translated through
        // the file data. In the passed-over test Channel="DEADBEEF" therefore ends as the pointer
        // to this session's oscilloscope item, although no item has that id.
        m_pPersistenceChannel = fileData.GetDataItem(reader.GetX32Attribute(L"Channel", 0));
        return 1;
    }
    int OnReadComplete() override
    {
        // Counted rather than flagged, so that the reading tests can tell one completion for a
        // display from a repeated one.
        ++m_nReadCompletes;
        return 0;
    }
    int UpdateChannels(int, int) override
    {
        // The counter is atomic because the refresh test reads it right after asking for a refresh
        // from a worker, where a wrong call would come on that other thread.
        ++m_nUpdates;
        return 0;
    }
    std::vector<int> Codes() const
    {
        // A copy is returned under the lock, so a caller can compare it while another thread goes
        // on recording. The same holds for Threads and Data; two separate calls may still see
        // different moments unless the notifying thread has been joined.
        std::lock_guard lock(m_mutex);
        return m_codes;
    }
    std::set<std::thread::id> Threads() const
    {
        std::lock_guard lock(m_mutex);
        return m_threads;
    }
    std::vector<void*> Data() const
    {
        std::lock_guard lock(m_mutex);
        return m_data;
    }

    std::atomic<int> m_nUpdates{0};
    // Off by default, so plain recording displays write an empty Persistence element; the creators
    // of ChannelDisplayReadTest turn it on to get a channel id that has to survive a write and a
    // read.
    bool m_bPersistenceChannel = false;
    std::vector<std::wstring> m_readPersistence;   // the element each read was handed
    CChDispDataItem* m_pPersistenceChannel = nullptr;
    int m_nReadCompletes = 0;

private:
    mutable std::mutex m_mutex;
    std::vector<int> m_codes;
    std::set<std::thread::id> m_threads;
    std::vector<void*> m_data;
};

CClassRefPtr<CKzoItemInfo> MeasureInfo()
{
    // Describes a measure item with just what the tests touch: parameter 100, which SetType and
    // ForceType write, and the input pins that the tests connect to a source, a scan-area window
    // or ramp settings. AnotherMeasureItem uses it as well, so all measure items here have the
    // same pins.
    return DescriptorBuilder(kItemMeasure)
        .GeneralProperties()
        .Param(100, L"Measure Type", KYV_I4, 0, int32_t{0})
        .Options({L"None", L"Image", L"Spectroscopy", L"Image and Spectroscopy", L"Memory Scope"})
        .Param(101, L"Channel Prefix", KYV_I4, 1, int32_t{0})
        .Range(int32_t{0}, int32_t{1})
        .InPin(kPinMeasureChannelIn, L"Channel")
        .InPin(kPinMeasureStatusIn, L"Status")
        .InPin(kPinMeasureScanAreaWindowIn, L"Scan Area Window")
        .InPin(kPinMeasureSpectroscopySettingsIn, L"Spectroscopy Settings")
        .Build();
}

// The delivered palette handed to the hub, as the application does at start-up, and one measure
// item fed by a source.
class ChannelDisplayTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The hub is dropped first so that nothing set on it by an earlier test carries over. The
        // palette must be loaded and handed to the new hub before any measure item is added,
        // because the receivers are made from it. A failed ASSERT in SetUp keeps the test body
        // from running.
        KzoInterface::Destroy();
        const std::filesystem::path palette = platform::ProgramFolder() / "defaultpalette.xml";
        ASSERT_EQ(m_palette.LoadPalette(palette.wstring().c_str()), 1) << palette;
        KzoInterface::GetInstance()->SetDefItemProfile(&m_palette);
        // The source and the measure item are made but not connected. Each test calls WireChannel
        // itself, some before and some after setting the measure type, because the wiring is part
        // of what decides the data items.
        m_pSource = m_model.Make(DescriptorBuilder(kItemADC1).OutPin(kSourceOut, L"Topography").Build());
        m_pMeasure = m_model.Make<CMeasureItem>(MeasureInfo());
        m_pMeasure->SetName(L"Topo");
    }
    void TearDown() override
    {
        // The model is a fixture member and still exists here, so the display manager can let go
        // of measure items that are still alive. The dispatcher pointer is cleared because the
        // refresh test sets one that is a local of its body, and the palette pointer because
        // m_palette ends with the fixture.
        CChannelDisplay::Destroy();
        CChannelDisplay::SetDispatcher(nullptr);
        KzoInterface::GetInstance()->SetDefItemProfile(nullptr);
        KzoInterface::Destroy();
    }

    void WireChannel()
    {
        // ConnectItem reports success with 0. A failing ASSERT leaves only this helper, not the
        // test that called it, so the test goes on with an unwired measure item.
        ASSERT_EQ(CKzoItem::ConnectItem(m_pSource, m_pSource->GetOutputPinFromType(kSourceOut), m_pMeasure,
                                        m_pMeasure->GetInputPinFromType(kPinMeasureChannelIn)),
                  0);
    }
    // The address of g_nOperator goes along as the sender, which makes the change count as the
    // operator's; ForceType differs from this only in the sender it passes.
    void SetType(int32_t nType) { ASSERT_TRUE(m_pMeasure->SetIntPropertyValue(100, nType, &g_nOperator)); }
    // The memory scope's type the measure item sets for itself.
    void ForceType(int32_t nType)
    {
        SSenderInfo sender{KZO_SENDER_SELF, -1};
        ASSERT_TRUE(m_pMeasure->SetIntPropertyValue(100, nType, &sender));
    }
    CChDispItem* Added()
    {
        // EXPECT is used because gtest's fatal assertions need a void function. A null item is
        // therefore still returned, and the callers test the result again with ASSERT_NE before
        // they use it.
        CChDispItem* pItem = CChannelDisplay::Instance()->OnMeasureItemAdded(m_pMeasure);
        EXPECT_NE(pItem, nullptr);
        return pItem;
    }
    // A recording display made on the data item and entered in its list (the list's reference).
    static CRecordingDisplay* OpenDisplay(CChDispDataItem* pItem)
    {
        // The caller gets a plain pointer without a reference of its own. It is good only while
        // the list holds the display, so a test that wants to look at the display after Close must
        // take a reference beforehand.
        auto* pDisplay = new CRecordingDisplay(pItem->GetChannelType());
        EXPECT_EQ(CChDispDataItem::CreateDisplay(pDisplay, pItem, 1), pDisplay);
        return pDisplay;
    }

    CLItemProfile m_palette;
    CTestModel m_model;
    CKzoItem* m_pSource = nullptr;
    CMeasureItem* m_pMeasure = nullptr;
};

TEST(ChannelTypeTest, TextsMatchRegardlessOfCaseAndUnknownTextsGiveNone)
{
    // Apart from case the text has to match letter for letter: "spectrum anlayzer" gives 4 while
    // "Spectrum Analyzer" gives -1, and a trailing blank after "Oscilloscope" is not trimmed away.
    // The passed-over test relies on this when it lists a channel of type "Spectrum Analyzer".
    const struct {
        const wchar_t* pszText;
        int nType;
    } cases[] = {
        {L"spectrum anlayzer", 4}, {L"Spectrum Analyzer", -1}, {L"memscope fft", 8}, {L"IMAGE LINE", 1},
        {L"Image", 0},             {L"Image Spec", 5},         {L"monitor", 6},      {L"None", -1},
        {L"", -1},                 {L"Oscilloscope ", -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CChannelDisplay::ChannelTypeFromText(c.pszText), c.nType) << std::wstring(c.pszText).size();
    // The round trip from -1 to 8 shows that the texts of the nine types differ from one another
    // even without regard to case, and that the text given for -1 is not the name of a type.
    for (int nType = -1; nType <= 8; ++nType)
        EXPECT_EQ(CChannelDisplay::ChannelTypeFromText(CChannelDisplay::TextFromChannelType(nType)), nType);
}

TEST_F(ChannelDisplayTest, AMeasureItemGetsItsDataItemsAndReceiversOnce)
{
    WireChannel();
    CChDispItem* pItem = Added();
    ASSERT_NE(pItem, nullptr);
    // A second add for the same measure item answers null and leaves the list at one entry, so
    // null here means "already there" and the first item stays in use.
    EXPECT_EQ(CChannelDisplay::Instance()->OnMeasureItemAdded(m_pMeasure), nullptr);
    EXPECT_EQ(CChannelDisplay::Instance()->GetDispItems().size(), 1u);
    // The channel is wired, yet the type is -1, because the measure type property still has its
    // default of None. Wiring alone brings only the three common views.
    EXPECT_EQ(pItem->GetMeasureType(), -1);

    // The views every measure item has, each with its receiver on the measure item.
    ASSERT_NE(pItem->GetOscDataItem(), nullptr);
    ASSERT_NE(pItem->GetSpecAnalyzerDataItem(), nullptr);
    ASSERT_NE(pItem->GetMonitorDataItem(), nullptr);
    EXPECT_EQ(pItem->GetOscDataItem()->GetName(), L"Oscilloscope");
    EXPECT_EQ(pItem->GetSpecAnalyzerDataItem()->GetName(), L"Spec Analyzer");
    // The monitor is named after the measure item, "Topo", while the other two views have fixed
    // names.
    EXPECT_EQ(pItem->GetMonitorDataItem()->GetName(), L"Topo");
    for (CChDispDataItem* pData : pItem->GetDataItems()) {
        ASSERT_NE(pData->GetReceiverItem(), nullptr);
        EXPECT_EQ(pData->GetReceiverItem()->GetId(), 0);
        EXPECT_EQ(static_cast<CMeasureRecieveItem*>(pData->GetReceiverItem())->GetMeasureItem(), m_pMeasure);
    }
    EXPECT_EQ(pItem->GetOscDataItem()->GetReceiverItem()->GetType(), kItemMeasureOscScope);
    // Receivers are kept in two lists on the measure item. Summing them checks one receiver for
    // each of the three views without depending on which list a view's receiver is entered in.
    EXPECT_EQ(m_pMeasure->GetDataReceivers().size() + m_pMeasure->GetPageReceivers().size(), 3u);
    // The graph kinds save through the manager's save item of their kind.
    auto* pOscReceiver = dynamic_cast<CMeasureGraphItem*>(pItem->GetOscDataItem()->GetReceiverItem());
    ASSERT_NE(pOscReceiver, nullptr);
    EXPECT_EQ(pOscReceiver->GetSaveWZ4Item(), CChannelDisplay::Instance()->GetGraphSaveItem(3));
    // Every data item has an identity of its own.
    std::set<uint32_t> ids;
    for (CChDispDataItem* pData : pItem->GetDataItems())
        ids.insert(pData->GetId());
    // The set drops duplicates, so two data items sharing an id would make it smaller than the
    // list.
    EXPECT_EQ(ids.size(), pItem->GetDataItems().size());

    // Removing the measure item must also detach the receivers from it: the measure item lives on
    // in the model and would otherwise keep lists of receivers whose data items are gone.
    CChannelDisplay::Instance()->OnMeasureItemRemoved(m_pMeasure);
    EXPECT_TRUE(CChannelDisplay::Instance()->GetDispItems().empty());
    EXPECT_TRUE(m_pMeasure->GetDataReceivers().empty());
    EXPECT_TRUE(m_pMeasure->GetPageReceivers().empty());
}

TEST_F(ChannelDisplayTest, TheMeasureTypeDecidesTheDataItems)
{
    WireChannel();
    CChDispItem* pItem = Added();
    ASSERT_NE(pItem, nullptr);

    SetType(MEASURE_TYPE_IMAGE);
    // The property values and the channel types are two numberings. MEASURE_TYPE_IMAGE becomes 0,
    // spectroscopy 2, image with spectroscopy 5, the memory scope 7 and none -1, as the checks
    // below go through.
    EXPECT_EQ(pItem->GetMeasureType(), 0);
    // Two directions without multi-pass give two image items and two line items, forward at index
    // 0 and reverse at index 1.
    ASSERT_EQ(pItem->GetImageDataItems().size(), 2u);
    ASSERT_EQ(pItem->GetImageLineDataItems().size(), 2u);
    EXPECT_EQ(pItem->GetImageDataItems()[0]->GetName(), L"Forward");
    EXPECT_EQ(pItem->GetImageDataItems()[1]->GetName(), L"Reverse");
    EXPECT_EQ(pItem->GetImageLineDataItems()[1]->GetChannelType(), 1);
    EXPECT_EQ(pItem->GetImageGroup()->GetName(), L"Topo");
    // Kept only to compare identity. Setting the same type again must not rebuild the items, since
    // a rebuild would cut off displays that are open on them.
    const CChDispDataItem* pForward = pItem->GetImageDataItems()[0].Get();

    SetType(MEASURE_TYPE_IMAGE);   // no change: the same data items
    EXPECT_EQ(pItem->GetImageDataItems()[0].Get(), pForward);

    // The rows are not independent: each starts from the state the row before left. Going from
    // spectroscopy to image with spectroscopy has to bring the images back, and going to none has
    // to drop both kinds.
    const struct {
        int32_t nValue;
        int nType;
        bool bImages;
        bool bSpectrum;
    } steps[] = {
        {MEASURE_TYPE_SPECTROSCOPY, 2, false, true},
        {MEASURE_TYPE_IMAGE_SPECTROSCOPY, 5, true, true},
        {MEASURE_TYPE_NONE, -1, false, false},
    };
    for (const auto& s : steps) {
        SetType(s.nValue);
        EXPECT_EQ(pItem->GetMeasureType(), s.nType) << s.nValue;
        EXPECT_EQ(!pItem->GetImageDataItems().empty(), s.bImages) << s.nValue;
        EXPECT_EQ(pItem->GetSpecDataItem() != nullptr, s.bSpectrum) << s.nValue;
        EXPECT_EQ(pItem->GetMemscopeDataItem(), nullptr);
    }

    // The memory scope's type is set as the item's own change, not through SetType. It brings two
    // data items together, the trace and its FFT, and both are active from the start.
    ForceType(MEASURE_TYPE_MEMORY_SCOPE);
    EXPECT_EQ(pItem->GetMeasureType(), 7);
    ASSERT_NE(pItem->GetMemscopeDataItem(), nullptr);
    ASSERT_NE(pItem->GetMemscopeFFTDataItem(), nullptr);
    EXPECT_TRUE(pItem->GetMemscopeDataItem()->IsActive());
    EXPECT_TRUE(pItem->GetMemscopeFFTDataItem()->IsActive());
    EXPECT_EQ(pItem->GetMemscopeFFTDataItem()->GetName(), L"MemScope FFT");
}

TEST_F(ChannelDisplayTest, WithMultiPassImagingTheImageItemsAreDirectionsTimesPasses)
{
    // Multi-pass is switched on before the measure item is added, so the image items are made for
    // passes from the beginning. Eight is 2 directions times 4 passes.
    CChannelDisplay::Instance()->SetMultiPass(1);
    WireChannel();
    SetType(MEASURE_TYPE_IMAGE);
    CChDispItem* pItem = Added();
    ASSERT_NE(pItem, nullptr);
    ASSERT_EQ(pItem->GetImageDataItems().size(), 8u);
    ASSERT_EQ(pItem->GetImageLineDataItems().size(), 8u);
    const auto& groups = pItem->GetImageGroup()->GetChildren();
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0]->GetName(), L"Forward");
    EXPECT_EQ(groups[1]->GetName(), L"Reverse");
    // The index holds the direction in i / 4 and the pass in i % 4. For i = 6 that is sub type 1
    // and page type 4, named "Multi3", below the "Reverse" group. Other tests pick items by the
    // same arithmetic.
    for (size_t i = 0; i < 8; ++i) {
        const CImageChDispDataItem* pData = pItem->GetImageDataItems()[i].Get();
        EXPECT_EQ(pData->GetSubType(), static_cast<int>(i / 4));
        EXPECT_EQ(pData->GetPageType(), static_cast<int>(2 + i % 4));
        EXPECT_EQ(pData->GetName(), L"Multi" + std::to_wstring(1 + i % 4));
        EXPECT_EQ(pData->GetParent(), groups[i / 4]);
    }
    // The text for a sub type depends on the kind of item asked and not on the number alone: 1 is
    // "Reverse" for an image item and "Default" for the oscilloscope.
    EXPECT_EQ(pItem->GetImageDataItems()[5]->TextFromChannelSubType(3), L"MPI 2");
    EXPECT_EQ(pItem->GetImageDataItems()[5]->TextFromChannelSubType(1), L"Reverse");
    EXPECT_EQ(pItem->GetOscDataItem()->TextFromChannelSubType(1), L"Default");

    // Two passes taken: their items active and named by the pass value, the others inactive.
    SMultiPassInfo passes;
    // Only the first two of the four values count. Both directions take part, so the items at 0,
    // 1, 4 and 5 become active and 2, 3, 6 and 7 inactive.
    passes.nPasses = 2;
    passes.dValues = {1.0e-9, 2.5e-9, 0.0, 0.0};
    passes.strUnit = L"m";
    CChannelDisplay::Instance()->SetDataItemChannelActive(1, passes);
    for (size_t i = 0; i < 8; ++i) {
        const CImageChDispDataItem* pData = pItem->GetImageDataItems()[i].Get();
        const size_t nPass = i % 4;
        EXPECT_EQ(pData->IsActive() != 0, nPass < 2) << i;
        if (nPass < 2) {
            // The expected name is built with the same formatter the pass value goes through, so
            // the check covers how the name is put together and leaves the number format to that
            // formatter.
            EXPECT_EQ(pData->GetDisplayName(), L"Topo (" + CUtility().PhysUnit(passes.dValues[nPass], L"m", -1, 3) + L")");
        }
    }
    // Items 4 and 5 are the reverse direction of passes one and two, with the values 1.0e-9 and
    // 2.5e-9. Their names must differ, or the operator could not tell the two line displays apart.
    EXPECT_NE(pItem->GetImageLineDataItems()[4]->GetDisplayName(), pItem->GetImageLineDataItems()[5]->GetDisplayName());

    // Without the channel wired the type-specific items go.
    CChannelDisplay::Instance()->SetMultiPass(0);
    ASSERT_EQ(CKzoItem::RemoveConnection(m_pSource, m_pSource->GetOutputPinFromType(kSourceOut), m_pMeasure,
                                         m_pMeasure->GetInputPinFromType(kPinMeasureChannelIn)),
              0);
    // The type property still says image; losing the input connection is enough to bring the type
    // to -1. The image items are removed, whereas the oscilloscope item stays and only turns
    // inactive.
    EXPECT_EQ(pItem->GetMeasureType(), -1);
    EXPECT_TRUE(pItem->GetImageDataItems().empty());
    EXPECT_FALSE(pItem->GetOscDataItem()->IsActive());
}

TEST_F(ChannelDisplayTest, ANotificationOnAConsumerThreadReachesTheConnectedDisplayOnThatThread)
{
    WireChannel();
    SetType(MEASURE_TYPE_IMAGE);
    CChDispItem* pItem = Added();
    ASSERT_NE(pItem, nullptr);
    // A line item is used because it passes notices on to its display. A plain image item hands
    // pages to an image frame instead, which the test after next covers.
    CImageLineChDispDataItem* pImage = pItem->GetImageLineDataItems()[0].Get();
    CRecordingDisplay* pDisplay = OpenDisplay(pImage);
    std::vector<CTRefPtr<CChDispUI>> list;
    EXPECT_EQ(CChannelDisplay::Instance()->GetDisplayArray(list, 1), 1);
    EXPECT_EQ(list[0].Get(), pDisplay);

    // Only the address matters: it is compared at the other end and never read as a page.
    int nPage = 0;   // stands for the page the receiver hands on
    std::thread::id consumer;
    std::thread worker([&] {
        consumer = std::this_thread::get_id();
        pImage->GetReceiverItem()->SendDisplayNotify(1001, 0, &nPage, nullptr);
        pImage->GetReceiverItem()->SendDisplayNotify(1003, 0, &nPage, nullptr);
    });
    // The join makes the worker's writes, consumer among them, visible here. No events are run
    // before the checks, so the notices must have been delivered by direct calls on the worker and
    // not through the event loop.
    worker.join();
    EXPECT_EQ(pDisplay->Codes(), (std::vector<int>{1001, 1003}));
    EXPECT_EQ(pDisplay->Threads(), std::set<std::thread::id>{consumer});
    EXPECT_EQ(pDisplay->Data(), (std::vector<void*>{&nPage, &nPage}));

    // Another data item's notification does not reach it; a closed display hears nothing more.
    pItem->GetImageLineDataItems()[1]->GetReceiverItem()->SendDisplayNotify(1001, 0, &nPage, nullptr);
    EXPECT_EQ(pDisplay->Codes().size(), 2u);
    // Close takes the display out of its list, and with it the list's reference. This one has to
    // be taken before Close, otherwise the last look at Codes would read a freed object.
    const CTRefPtr<CChDispUI> keep(pDisplay);
    pDisplay->Close();
    EXPECT_EQ(CChannelDisplay::Instance()->GetDisplayArray(list, 1), 0);
    pImage->GetReceiverItem()->SendDisplayNotify(1001, 0, &nPage, nullptr);
    EXPECT_EQ(pDisplay->Codes().size(), 2u);
}

// An image display as the image kinds make them: its window is a real-time image frame, and it
// keeps the names it is given.
class CImageFrameDisplay : public CRecordingDisplay {
public:
    CImageFrameDisplay() : CRecordingDisplay(0) {}
    // The frame is a member, so the window handed out lives exactly as long as the display.
    CWnd* GetWnd() override { return &m_frame; }
    int OnChangeChannelName(CChDispDataItem* /*pItem*/, const std::wstring& strName) override
    {
        m_names.push_back(strName);
        return 0;
    }
    CRTImageDisplayFrameWnd m_frame;
    std::vector<std::wstring> m_names;
};

// What a data item's listener is handed: the code and the pointer after the value.
struct SHeard {
    // Callback runs on whichever thread sends the notice, so the list is filled under this mutex.
    // The tests read it without the lock only after joining the sender or when they sent the
    // notice themselves.
    std::mutex mutex;
    std::vector<std::pair<int, void*>> notices;
    // The arguments are pulled in the order they are sent: the data item, an int value, then the
    // pointer. The first two are not needed but must still be read, since va_arg can reach the
    // third only by stepping over them with the right types.
    static void Callback(void* pUser, int nMessage, va_list args)
    {
        auto* pHeard = static_cast<SHeard*>(pUser);
        (void)va_arg(args, CChDispDataItem*);
        (void)va_arg(args, int);
        void* pData = va_arg(args, void*);
        std::lock_guard lock(pHeard->mutex);
        pHeard->notices.emplace_back(nMessage, pData);
    }
};

// A page of 4 x 4 values on a page signal, as the image converter hands it to the receiver.
std::shared_ptr<tagSSignal> ImagePageSignal(CImageDataPage*& pPage)
{
    // The raw pointer is handed out for comparisons only and is good as long as the returned
    // signal exists. A caller that drops the signal must not use the page any more.
    pPage = new CImageDataPage();   // the signal's reference keeps it alive
    pPage->SetPageRect(tagRECT_SIZE{0, 0, 4, 4});
    // Sixteen values fill the 4 x 4 rectangle set above, and the count given to SetPageData has to
    // agree with it. They run from 0 to 1500 in steps of 100, so no two points are equal.
    auto pValues = std::make_unique<int32_t[]>(16);
    for (int32_t i = 0; i < 16; ++i)
        pValues[static_cast<size_t>(i)] = i * 100;
    pPage->SetPageData(std::move(pValues), 16);
    auto pSignal = std::make_shared<tagSSignal>(0, 0, SIGNAL_DATA_CUSTOM, nullptr, 1.0f, L"m", L"Topo");
    pSignal->m_Data.SetCustomData(std::make_unique<CSignalKyvPage>(pPage));
    return pSignal;
}

TEST_F(ChannelDisplayTest, AnImageFrameTakesThePageBeforeItsFirstLinesOnTheConsumerThread)
{
    WireChannel();
    SetType(MEASURE_TYPE_IMAGE);
    CChDispItem* pItem = Added();
    ASSERT_NE(pItem, nullptr);
    CImageChDispDataItem* pImage = pItem->GetImageDataItems()[0].Get();
    auto* pDisplay = new CImageFrameDisplay;
    ASSERT_EQ(CChDispDataItem::CreateDisplay(pDisplay, pImage, 1), pDisplay);
    SHeard heard;
    // The listener is registered with the address of a local, while the data item outlives the
    // test body. RemoveListener at the end must therefore name the same callback and pointer
    // before heard goes out of scope.
    pImage->AddListener(&SHeard::Callback, &heard, CTNotifier::ALL_MESSAGES, false);
    CKzoItem* pReceiver = pImage->GetReceiverItem();
    CKzoPin* pPin = pReceiver->GetInputPinFromType(kPinMeasureImageImageIn);
    ASSERT_NE(pPin, nullptr);

    // Without a page on the pin there is nothing to hand on.
    pReceiver->SendDisplayNotify(1003, 0, nullptr, nullptr);
    // The 1003 notice was sent with the pin still empty. The data item takes the page from its
    // receiver's pin, so with nothing there the listener is not called at all.
    EXPECT_TRUE(heard.notices.empty());

    // Lines before any new-page notice: the frame gets the page first, once.
    CImageDataPage* pFirst = nullptr;
    const std::shared_ptr<tagSSignal> pFirstSignal = ImagePageSignal(pFirst);
    // The signal has to be on the pin before the notices go out. They carry a null pointer, and
    // the page the listener receives comes from the pin.
    pPin->SetData(pFirstSignal);
    std::thread consumer([&] {
        pReceiver->SendDisplayNotify(1003, 0, nullptr, nullptr);
        pReceiver->SendDisplayNotify(1003, 0, nullptr, nullptr);
    });
    consumer.join();
    // The page reaches the frame through the event loop of this thread and not within the
    // notification, so the test has to run events until it shows up.
    EXPECT_TRUE(app_test::RunEventsUntil([&] { return pDisplay->m_frame.GetImagePage() == pFirst; }));
    EXPECT_TRUE(pDisplay->Codes().empty());   // the image item hands on pages, not notices
    // The listener hears both line notices, each with the page taken from the pin, although the
    // frame needs that page only once.
    EXPECT_EQ(heard.notices, (std::vector<std::pair<int, void*>>{{1003, pFirst}, {1003, pFirst}}));

    // A new page replaces it.
    CImageDataPage* pSecond = nullptr;
    const std::shared_ptr<tagSSignal> pSecondSignal = ImagePageSignal(pSecond);
    pPin->SetData(pSecondSignal);
    // 1001 announces a new page. The frame already shows the first one, so this checks that a page
    // is replaced and not just filled in when there is none.
    std::thread next([&] { pReceiver->SendDisplayNotify(1001, 0, nullptr, nullptr); });
    next.join();
    EXPECT_TRUE(app_test::RunEventsUntil([&] { return pDisplay->m_frame.GetImagePage() == pSecond; }));

    // A changed label names the display.
    pPin->SetLabel(L"Height");
    pReceiver->SendDisplayNotify(1011, 0, nullptr, nullptr);
    EXPECT_EQ(pDisplay->GetName(), L"Height");
    EXPECT_EQ(pDisplay->m_names, std::vector<std::wstring>{L"Height"});
    // Two line notices, one new page and one label change make four; the empty notice at the start
    // added nothing.
    ASSERT_EQ(heard.notices.size(), 4u);
    EXPECT_EQ(heard.notices[3].first, 1011);
    pImage->RemoveListener(&SHeard::Callback, &heard, CTNotifier::ALL_MESSAGES);
    pDisplay->Close();
}

// The measure item hands the converter's pages on by the selectors the image items attach with:
// each item, of one pass or of several, hears the output of its own direction and pass only.
TEST_F(ChannelDisplayTest, EachImageItemHearsThePagesOfItsOwnDirectionAndPass)
{
    WireChannel();
    SetType(MEASURE_TYPE_IMAGE);
    for (const bool bMultiPass : {false, true}) {
        SCOPED_TRACE(bMultiPass ? "multi-pass" : "single pass");
        // A fresh manager is used for each round so that the multi-pass setting is in place before
        // the data items are made. The measure item itself stays the same over both rounds.
        CChannelDisplay::Destroy();
        CChannelDisplay::Instance()->SetMultiPass(bMultiPass ? 1 : 0);
        CChDispItem* pItem = Added();
        ASSERT_NE(pItem, nullptr);
        // Plain pointers into the item's own lists, images first and lines after them. They are
        // valid until OnMeasureItemRemoved at the end of the round.
        std::vector<CImageChDispDataItem*> items;
        for (const auto& pImage : pItem->GetImageDataItems())
            items.push_back(pImage.Get());
        for (const auto& pLine : pItem->GetImageLineDataItems())
            items.push_back(pLine.Get());
        // Held by pointer because SHeard contains a mutex and cannot be moved, and because the
        // address registered as listener data must stay the same while the vector grows.
        std::vector<std::unique_ptr<SHeard>> heard;
        for (CImageChDispDataItem* pImage : items) {
            heard.push_back(std::make_unique<SHeard>());
            pImage->AddListener(&SHeard::Callback, heard.back().get(), CTNotifier::ALL_MESSAGES, false);
        }
        // The converter's outputs: forward and reverse of pass 1 to 4, each pair 4 apart.
        for (int nPass = 0; nPass < (bMultiPass ? 4 : 1); ++nPass) {
            for (int nDirection = 0; nDirection < 2; ++nDirection) {
                // For the third pass in reverse, nPass = 2 and nDirection = 1, the offset is 4 * 2
                // + 2 * 1 = 10 from the first forward output. The cast relies on the pin types
                // keeping this spacing.
                const auto eOut = static_cast<EKzoPinType>(kPinConvertToMultiImagePagePass1ForwardOut + 4 * nPass + 2 * nDirection);
                // An ordinary item with a single output of the wanted type plays the converter,
                // since the pin's type is what the selectors go by.
                CKzoItem* pConverter = m_model.Make(DescriptorBuilder(kItemADC1).OutPin(eOut, L"Page").Build());
                CImageDataPage* pPage = nullptr;   // the signal keeps it
                CKzoPin* pOut = pConverter->GetOutputPinFromType(eOut);
                pOut->SetData(ImagePageSignal(pPage));
                for (auto& pHeard : heard)
                    pHeard->notices.clear();
                m_pMeasure->TransferData(pOut, 1001, nullptr);
                for (size_t i = 0; i < items.size(); ++i) {
                    // With a single pass the direction alone decides. With several the page type
                    // counts too, 2 to 5 standing for passes one to four. Each output thus reaches
                    // one image item and one line item: 2 of 4 items in the first round, 2 of 16
                    // in the second.
                    const bool bOwn =
                        items[i]->GetSubType() == nDirection && (!bMultiPass || items[i]->GetPageType() == 2 + nPass);
                    EXPECT_EQ(heard[i]->notices.size(), bOwn ? 1u : 0u)
                        << items[i]->GetName() << " of direction " << items[i]->GetSubType() << " on output " << eOut;
                }
            }
        }
        // The listeners come off before the next call destroys the data items and before heard is
        // freed at the end of the round.
        for (size_t i = 0; i < items.size(); ++i)
            items[i]->RemoveListener(&SHeard::Callback, heard[i].get(), CTNotifier::ALL_MESSAGES);
        CChannelDisplay::Instance()->OnMeasureItemRemoved(m_pMeasure);
    }
}

TEST_F(ChannelDisplayTest, DisplaysComeAndGoWhileAConsumerThreadNotifies)
{
    WireChannel();
    CChDispItem* pItem = Added();
    ASSERT_NE(pItem, nullptr);
    COscChDispDataItem* pOsc = pItem->GetOscDataItem();
    CKzoItem* pReceiver = pOsc->GetReceiverItem();
    // This display stays open throughout, so its count shows whether changes to the list make a
    // notice get lost or arrive twice.
    CRecordingDisplay* pStaying = OpenDisplay(pOsc);

    constexpr int kNotices = 10000;
    std::atomic<bool> bDone{false};
    std::thread consumer([&] {
        for (int i = 0; i < kNotices; ++i)
            pReceiver->SendDisplayNotify(1003, i, nullptr, nullptr);
        // Set after the last notice, so as long as the loop below sees false there may still be
        // notices under way.
        bDone = true;
    });
    int nRounds = 0;
    // The loop ends only when the consumer has finished and at least 100 displays have come and
    // gone. Without the second condition a fast consumer could be done before any display had been
    // opened.
    while (!bDone.load() || nRounds < 100) {
        CRecordingDisplay* pDisplay = OpenDisplay(pOsc);
        pDisplay->Close();   // the last data item gone: the display leaves its list and is freed
        ++nRounds;
    }
    consumer.join();
    // Each of the 10000 notices must arrive exactly once, whatever was added to or taken from the
    // list in the meantime. Afterwards the staying display is the only one left in list 3.
    EXPECT_EQ(pStaying->Codes().size(), static_cast<size_t>(kNotices));
    std::vector<CTRefPtr<CChDispUI>> list;
    EXPECT_EQ(CChannelDisplay::Instance()->GetDisplayArray(list, 3), 1);
}

TEST_F(ChannelDisplayTest, ARefreshAskedForOnAWorkerRunsOnTheUserInterfaceThread)
{
    // Made on the test's own thread, which thereby plays the user-interface thread, and set before
    // the manager is used so that refreshes asked for elsewhere have somewhere to go.
    App::CUiDispatcher dispatcher;
    CChannelDisplay::SetDispatcher(&dispatcher);
    WireChannel();
    CChDispItem* pItem = Added();
    ASSERT_NE(pItem, nullptr);
    CRecordingDisplay* pDisplay = OpenDisplay(pItem->GetOscDataItem());
    // Opening the display may already have refreshed it, so the checks count from here and not
    // from zero.
    const int nBefore = pDisplay->m_nUpdates.load();

    // The user-interface thread waits for the worker, as it waits for a model thread at a stop:
    // the worker hands the refresh over and does not wait for it.
    std::thread worker([] { CChannelDisplay::Instance()->UpdateDisplayChannels(CHANNEL_TYPE_SPECTRUM); });
    worker.join();
    EXPECT_EQ(pDisplay->m_nUpdates.load(), nBefore);   // queued, not run on the worker
    // The queued refresh runs only now, when this thread processes its events, and it runs once.
    EXPECT_TRUE(app_test::RunEventsUntil([&] { return pDisplay->m_nUpdates.load() == nBefore + 1; }));

    // On the user-interface thread it runs at once, on the lists of the type.
    CChannelDisplay::Instance()->UpdateDisplayChannels(CHANNEL_TYPE_MEMSCOPE);
    // The display is open on the oscilloscope item. The memory-scope refresh leaves its count
    // alone, while the spectrum refresh above and the one for no type below each raise it by one.
    EXPECT_EQ(pDisplay->m_nUpdates.load(), nBefore + 1);
    CChannelDisplay::Instance()->UpdateDisplayChannels(CHANNEL_TYPE_NONE);
    EXPECT_EQ(pDisplay->m_nUpdates.load(), nBefore + 2);
}

TEST_F(ChannelDisplayTest, TheChartSaveItemsAreNamedByKindAndTakeThePreferences)
{
    tagStmFile record;
    // The expected folder and text are taken from the preferences at run time through the same
    // helper the save items use, so the test does not depend on what the preferences contain.
    CAppPrefPersistence::GetInstance().GetStmFile(record);
    const SStmFileSaveFields fields = StmFileSaveFieldsOf(record);
    CMeasureSaveWZ4* pScope = CChannelDisplay::Instance()->GetGraphSaveItem(3);
    ASSERT_NE(pScope, nullptr);
    EXPECT_EQ(pScope->GetPropertyValue<std::wstring>(100), L"Scope");
    EXPECT_EQ(pScope->GetPropertyValue<std::wstring>(101), fields.strFolder);
    EXPECT_EQ(pScope->GetPropertyValue<std::wstring>(102), fields.strText);
    // Asking again gives the same object. Receivers of one kind share it, so a change to its
    // folder applies to all of them.
    EXPECT_EQ(CChannelDisplay::Instance()->GetGraphSaveItem(3), pScope);
    const struct {
        int nType;
        const wchar_t* pszName;
    } kinds[] = {{4, L"FFT"}, {7, L"Memscope"}, {8, L"Memscope FFT"}};
    for (const auto& k : kinds) {
        CMeasureSaveWZ4* pSave = CChannelDisplay::Instance()->GetGraphSaveItem(k.nType);
        ASSERT_NE(pSave, nullptr) << k.nType;
        EXPECT_EQ(pSave->GetPropertyValue<std::wstring>(100), k.pszName);
    }
    // Only types 3, 4, 7 and 8 have a save item. The others answer null, including -1 and 9, which
    // lie on either side of the valid types.
    for (int nType : {-1, 0, 1, 2, 5, 6, 9})
        EXPECT_EQ(CChannelDisplay::Instance()->GetGraphSaveItem(nType), nullptr) << nType;
}

// The element as written, or "" when nothing was.
std::wstring WrittenXml(CChannelDisplay& manager)
{
    // The writer has to be created and opened before the manager writes into it. Text is collected
    // in memory, so an untouched writer gives the empty string that stands for "no element".
    FakeIHLFile file;
    file.CreateWriter();
    file.GetWriter()->Open();
    manager.Write(file);
    return file.GetWriter()->GetXml();
}

// The texts in this order in the document.
void ExpectInOrder(const std::wstring& xml, std::initializer_list<std::wstring> texts)
{
    // The search position moves past each hit, so a text that is listed twice, such as <Properties
    // or <Channels>, must be found at a later place the second time. Anything between two hits is
    // allowed.
    size_t nAt = 0;
    for (const std::wstring& text : texts) {
        const size_t nFound = xml.find(text, nAt);
        ASSERT_NE(nFound, std::wstring::npos) << "missing in order: " << std::string(text.begin(), text.end());
        nAt = nFound + text.size();
    }
}

TEST_F(ChannelDisplayTest, TheConfigurationIsWrittenOnlyForConnectedChannels)
{
    CChannelDisplay* pManager = CChannelDisplay::Instance();
    EXPECT_EQ(WrittenXml(*pManager), L"");   // no measure items: no element at all

    // The id set here is what the file refers to the measure item by; it comes back below as
    // Id="7".
    m_pMeasure->SetId(7);
    WireChannel();
    CChDispItem* pItem = Added();
    ASSERT_NE(pItem, nullptr);
    std::wstring xml = WrittenXml(*pManager);
    EXPECT_NE(xml.find(L"<Channel-Displays>"), std::wstring::npos);
    // A measure item is written only once a display is connected to one of its channels. Until
    // then the outer element is there without it.
    EXPECT_EQ(xml.find(L"Measure-Item"), std::wstring::npos);   // nothing connected yet

    COscChDispDataItem* pOsc = pItem->GetOscDataItem();
    OpenDisplay(pOsc);
    xml = WrittenXml(*pManager);
    // Channels are numbered in the file from 1, whatever ids the session gave them.
    ASSERT_NE(pOsc->GetId(), 1u);
    // The session's id for this channel was just shown not to be 1, so finding 1 in the text
    // proves that the file's own numbering is used.
    const std::wstring strId = L"1";
    ExpectInOrder(xml, {L"<Channel-Displays>", L"<Oscilloscope-Configuration>", L"<Setting-Item>", L"<Properties",
                        L"</Setting-Item>", L"<Save-Item>", L"<Properties", L"</Save-Item>",
                        L"</Oscilloscope-Configuration>", L"<SpecAnalyzer-Configuration>", L"<Measure-Items>",
                        L"<Measure-Item Id=\"7\">", L"<Channels>",
                        L"<Channel Id=\"" + strId + L"\" Type=\"Oscilloscope\" SubType=\"Default\"/>",
                        L"</Measure-Items>", L"<Displays>", L"<Display Type=\"Oscilloscope\">", L"<Channels>",
                        L"<Channel Id=\"" + strId + L"\"/>", L"</Channels>", L"<Persistence/>", L"</Display>",
                        L"</Displays>", L"</Channel-Displays>"});
    // The page type is an attribute of multi-pass image channels, as in PageType="Multi3" of the
    // read-back test, and an oscilloscope channel has none.
    EXPECT_EQ(xml.find(L"PageType"), std::wstring::npos);
    EXPECT_EQ(xml.find(L"Memscope-Configuration"), std::wstring::npos);   // no memory-scope item
    for (wchar_t c : strId)
        EXPECT_FALSE(c >= L'a' && c <= L'f') << "upper-case hexadecimal";
}

TEST(StmFileSaveFieldsTest, TheSaveItemsReadTheirThreeFieldsAndAWindowsFolderBecomesTheDefault)
{
    tagStmFile record;
    record.strField22 = L"/data/afm";
    record.strField5 = L"TEST";
    record.nField3 = 1;
    // The flag is not "any value but zero": 1 gives true and the 2 set further down gives false.
    // The folder is passed through unchanged unless it is a Windows path, which is replaced by the
    // default folder.
    SStmFileSaveFields fields = StmFileSaveFieldsOf(record);
    EXPECT_EQ(fields.strFolder, L"/data/afm");
    EXPECT_EQ(fields.strText, L"TEST");
    EXPECT_TRUE(fields.bFlag);
    record.nField3 = 2;
    record.strField22 = L"C:\\spmdata";
    fields = StmFileSaveFieldsOf(record);
    EXPECT_FALSE(fields.bFlag);
    EXPECT_EQ(fields.strFolder, KzoInterface::GetDefaultSpmFolderPath());
}

// Reads the text's first element as the channel-display configuration; -1 when the text has none.
int ReadXml(CChannelDisplay& manager, std::wstring xml)
{
    // The text is taken by value because Open works on a writable buffer. The parameter lives
    // until this function returns, which covers the whole reading.
    FakeIHLFile file;
    file.CreateReader();
    CTXmlReader& reader = *file.GetReader();
    if (reader.Open(xml.data()) != 1 || reader.SetFirstChild() != 1)
        return -1;
    // Steps over whatever precedes the first element, such as a comment or white space, because
    // Read expects the reader to stand on the configuration element.
    while (reader.GetDomNodeType() != CTXmlReader::kElement) {
        if (reader.Next() != 1)
            return -1;
    }
    return manager.Read(file);
}

// The recording displays of the list of a type.
std::vector<CRecordingDisplay*> DisplaysOf(int nType)
{
    // The references in this list are released on return. The plain pointers stay good because the
    // manager's own list holds the displays, so they must not be used after a display has been
    // closed.
    std::vector<CTRefPtr<CChDispUI>> list;
    CChannelDisplay::Instance()->GetDisplayArray(list, nType);
    std::vector<CRecordingDisplay*> displays;
    for (const auto& pDisplay : list)
        displays.push_back(dynamic_cast<CRecordingDisplay*>(pDisplay.Get()));
    return displays;
}

std::wstring IdAttribute(const CChDispDataItem* pItem)
{
    // Written in the same upper-case hexadecimal as the file's ids, so it can be searched for in
    // the file text to show that a session id does not occur there.
    return L"Id=\"" + platform::Format(L"%X", pItem->GetId()) + L"\"";
}

// Every channel type's data items offer recording displays, as the display kinds offer theirs.
class ChannelDisplayReadTest : public ChannelDisplayTest {
protected:
    void SetUp() override
    {
        ChannelDisplayTest::SetUp();
        // The creators are registered for a type, not for a data item, and outlast the fixture.
        // TearDown has to replace them with empty ones, otherwise later tests would be offered
        // recording displays too.
        for (int nType = 0; nType < CChannelDisplay::kListCount; ++nType) {
            CChDispDataItem::SetDisplayUICreator(nType, [nType](CChDispDataItem&) {
                auto* pDisplay = new CRecordingDisplay(nType);
                pDisplay->m_bPersistenceChannel = true;
                return CTRefPtr<CChDispUI>(pDisplay);
            });
        }
    }
    void TearDown() override
    {
        for (int nType = 0; nType < CChannelDisplay::kListCount; ++nType)
            CChDispDataItem::SetDisplayUICreator(nType, {});
        ChannelDisplayTest::TearDown();
    }
    // A display of the data item's kind, opened as the menus open one.
    static CRecordingDisplay* OpenKind(CChDispDataItem* pItem)
    {
        // pNew holds the display until CreateDisplay has entered it in the list. When it goes out
        // of scope the list's reference is the one that keeps the display, as with OpenDisplay.
        CTRefPtr<CChDispUI> pNew = pItem->CreateDisplayUI();
        EXPECT_TRUE(pNew);
        return dynamic_cast<CRecordingDisplay*>(CChDispDataItem::CreateDisplay(pNew.Get(), pItem, 1));
    }
    // Another measure item fed by the same source.
    CMeasureItem* AnotherMeasureItem(int nId, int32_t nType)
    {
        // The new item is connected and typed but not yet known to the manager. The caller has to
        // pass it to OnMeasureItemAdded, after adding any settings connection it needs.
        auto* pMeasure = m_model.Make<CMeasureItem>(MeasureInfo());
        pMeasure->SetId(nId);
        pMeasure->SetName(L"Other");
        EXPECT_EQ(CKzoItem::ConnectItem(m_pSource, m_pSource->GetOutputPinFromType(kSourceOut), pMeasure,
                                        pMeasure->GetInputPinFromType(kPinMeasureChannelIn)),
                  0);
        EXPECT_TRUE(pMeasure->SetIntPropertyValue(100, nType, &g_nOperator));
        return pMeasure;
    }
};

TEST_F(ChannelDisplayReadTest, AWrittenConfigurationReadsBackOnTheSameChannelsOfTheNextSession)
{
    CChannelDisplay::Instance()->SetMultiPass(1);
    m_pMeasure->SetId(7);
    WireChannel();
    SetType(MEASURE_TYPE_IMAGE);
    CChDispItem* pItem = Added();
    ASSERT_NE(pItem, nullptr);
    // Index 6 is direction 6 / 4 = 1 and page type 2 + 6 % 4 = 4, which the file spells as
    // "Reverse" and "Multi3". Line item 1 is likewise "Forward" and "Multi2".
    const CImageChDispDataItem* pPass = pItem->GetImageDataItems()[6].Get();
    ASSERT_EQ(pPass->GetSubType(), 1);
    ASSERT_EQ(pPass->GetPageType(), 4);
    OpenKind(pItem->GetImageDataItems()[6].Get());
    OpenKind(pItem->GetImageLineDataItems()[1].Get());
    OpenKind(pItem->GetOscDataItem());
    const std::wstring xml = WrittenXml(*CChannelDisplay::Instance());
    ExpectInOrder(xml, {L"<Measure-Item Id=\"7\">", L"Type=\"Image\" SubType=\"Reverse\" PageType=\"Multi3\"/>",
                        L"Type=\"Image Line\" SubType=\"Forward\" PageType=\"Multi2\"/>",
                        L"Type=\"Oscilloscope\" SubType=\"Default\"/>", L"<Display Type=\"Image\">",
                        L"<Display Type=\"Image Line\">", L"<Display Type=\"Oscilloscope\">"});

    // The next session has data items of its own, with other ids.
    CChannelDisplay::Destroy();
    // The setting belongs to the manager just destroyed and has to be made again before the add;
    // without it there would be no passes for the file's PageType to match.
    CChannelDisplay::Instance()->SetMultiPass(1);
    pItem = Added();
    ASSERT_NE(pItem, nullptr);
    // None of the new ids occurs in the text, so a channel can be found again only by measure
    // item, type, sub type and page type, not by an accidental match of numbers.
    for (CChDispDataItem* pData : pItem->GetDataItems())
        ASSERT_EQ(xml.find(IdAttribute(pData)), std::wstring::npos);
    ASSERT_EQ(ReadXml(*CChannelDisplay::Instance(), xml), 1);

    const struct {
        int nType;
        CChDispDataItem* pChannel;
    } expected[] = {
        {0, pItem->GetImageDataItems()[6].Get()},
        {1, pItem->GetImageLineDataItems()[1].Get()},
        {3, pItem->GetOscDataItem()},
    };
    for (const auto& e : expected) {
        const std::vector<CRecordingDisplay*> displays = DisplaysOf(e.nType);
        ASSERT_EQ(displays.size(), 1u) << e.nType;
        ASSERT_NE(displays[0], nullptr);
        // Each display must come back on exactly one channel, be handed its Persistence element
        // once, find the same channel through the id inside it, and be told once that reading is
        // complete.
        EXPECT_EQ(displays[0]->GetDataItems(), std::vector<CChDispDataItem*>{e.pChannel}) << e.nType;
        EXPECT_EQ(displays[0]->m_readPersistence, std::vector<std::wstring>{L"Persistence"}) << e.nType;
        EXPECT_EQ(displays[0]->m_pPersistenceChannel, e.pChannel) << e.nType;
        EXPECT_EQ(displays[0]->m_nReadCompletes, 1) << e.nType;
    }
    for (int nType : {2, 4, 5, 6, 7, 8})
        EXPECT_TRUE(DisplaysOf(nType).empty()) << nType;
    // Saved again in this session, the experiment says the same as before.
    EXPECT_EQ(WrittenXml(*CChannelDisplay::Instance()), xml);
}

TEST_F(ChannelDisplayReadTest, UnknownElementsIdsAndDisplaysArePassedOverAndTheRestIsRead)
{
    m_pMeasure->SetId(7);
    WireChannel();
    CChDispItem* pItem = Added();
    ASSERT_NE(pItem, nullptr);
    COscChDispDataItem* pOsc = pItem->GetOscDataItem();
    CMonitorChDispDataItem* pMonitor = pItem->GetMonitorDataItem();
    ASSERT_NE(pOsc->GetId(), 0xDEADBEEFu);   // the file's ids are only keys of the file

    // Only two channels become known: DEADBEEF as the oscilloscope and C0FFEE as the monitor of
    // measure item 7. AB belongs to measure item 99, which does not exist, BAD has an unknown type
    // text, and E1 asks for an image the item does not have because its measure type is none.
    const std::wstring xml = LR"(<Channel-Displays>
  <Gadget><Display Type="Oscilloscope"><Channels><Channel Id="DEADBEEF"/></Channels></Display></Gadget>
  <Measure-Items>
    <Measure-Item Id="99"><Channels><Channel Id="AB" Type="Oscilloscope"/></Channels></Measure-Item>
    <Measure-Item Id="7"><Channels>
      <Channel Id="DEADBEEF" Type="Oscilloscope" SubType="Default"/>
      <Channel Id="C0FFEE" Type="Monitor"/>
      <Channel Id="BAD" Type="Spectrum Analyzer"/>
      <Channel Id="zz" Type="Monitor"/>
      <Channel Id="E1" Type="Image" SubType="Forward"/>
      <Other/>
    </Channels></Measure-Item>
  </Measure-Items>
  <Displays>
    <Display Type="Oscilloscope"><Channels><Channel Id="1234"/><Channel Id="AB"/></Channels><Persistence/></Display>
    <Display Type="Bogus"><Channels><Channel Id="DEADBEEF"/></Channels><Persistence/></Display>
    <Display Type="Monitor"><Channels><Channel Id="DEADBEEF"/></Channels><Persistence/></Display>
    <Display Type="Image Spec"><Channels><Channel Id="DEADBEEF"/></Channels></Display>
    <Display Type="oscilloscope"><Channels><Channel Id="1234"/><Channel Id="deadbeef"/></Channels>
      <Persistence Channel="DEADBEEF"/></Display>
    <Display Type="MONITOR"><Channels><Channel Id="C0FFEE"/></Channels></Display>
    <Display/>
  </Displays>
  <Displays><Display Type="Memscope"><Channels><Channel/></Channels></Display></Displays>
</Channel-Displays>)";
    ASSERT_EQ(ReadXml(*CChannelDisplay::Instance(), xml), 1);

    const std::vector<CRecordingDisplay*> scopes = DisplaysOf(3);
    // Of the two oscilloscope displays the first names only unknown channels and is not made. The
    // second is made although 1234 is unknown, because "deadbeef" is the same hexadecimal number
    // as DEADBEEF, and "oscilloscope" matches regardless of case.
    ASSERT_EQ(scopes.size(), 1u);
    EXPECT_EQ(scopes[0]->GetDataItems(), std::vector<CChDispDataItem*>{pOsc});
    EXPECT_EQ(scopes[0]->m_pPersistenceChannel, pOsc);
    EXPECT_EQ(scopes[0]->m_nReadCompletes, 1);
    const std::vector<CRecordingDisplay*> monitors = DisplaysOf(6);
    // The first Monitor display names the oscilloscope's channel, whose type does not fit, and is
    // dropped. The one spelled MONITOR on C0FFEE remains.
    ASSERT_EQ(monitors.size(), 1u);
    EXPECT_EQ(monitors[0]->GetDataItems(), std::vector<CChDispDataItem*>{pMonitor});
    // That display has no Persistence element, so nothing is handed to it, yet it is still told
    // that reading is complete.
    EXPECT_TRUE(monitors[0]->m_readPersistence.empty());
    EXPECT_EQ(monitors[0]->m_nReadCompletes, 1);
    for (int nType : {0, 1, 2, 4, 5, 7, 8})
        EXPECT_TRUE(DisplaysOf(nType).empty()) << nType;

    // Text that is not a configuration changes nothing.
    EXPECT_EQ(ReadXml(*CChannelDisplay::Instance(), L"<Channel-Displays><Displays>"), -1);
    // An empty configuration counts as read, with result 1, and it does not close displays that
    // are already open.
    EXPECT_EQ(ReadXml(*CChannelDisplay::Instance(), L"<Channel-Displays/>"), 1);
    EXPECT_EQ(DisplaysOf(3).size(), 1u);
}

TEST_F(ChannelDisplayReadTest, ASpectroscopyDisplayIsMadeOnTheFirstChannelWithSpectroscopySettings)
{
    m_pMeasure->SetId(7);
    WireChannel();
    SetType(MEASURE_TYPE_SPECTROSCOPY);
    CChDispItem* pBare = Added();
    ASSERT_NE(pBare, nullptr);
    CMeasureItem* pSettled = AnotherMeasureItem(8, MEASURE_TYPE_SPECTROSCOPY);
    auto* pSettings = m_model.Make<CRampSpecSettingsItem>(
        DescriptorBuilder(kItemRampSpecSettings).OutPin(kPinRampSpecSettingsRampSettingsOut).Build());
    ASSERT_EQ(CKzoItem::ConnectItem(pSettings, pSettings->GetOutputPinFromType(kPinRampSpecSettingsRampSettingsOut),
                                    pSettled, pSettled->GetInputPinFromType(kPinMeasureSpectroscopySettingsIn)),
              0);
    // Added after the settings are connected, so the spectroscopy data item can offer a display
    // from the start; the one of pBare cannot.
    CChDispItem* pWithSettings = CChannelDisplay::Instance()->OnMeasureItemAdded(pSettled);
    ASSERT_NE(pWithSettings, nullptr);
    ASSERT_NE(pBare->GetSpecDataItem(), nullptr);
    ASSERT_NE(pWithSettings->GetSpecDataItem(), nullptr);
    EXPECT_FALSE(pBare->GetSpecDataItem()->CreateDisplayUI());   // no settings: no spectroscopy display

    const std::wstring xml = LR"(<Channel-Displays><Measure-Items>
  <Measure-Item Id="7"><Channels><Channel Id="A1" Type="Spectrum" SubType="Default"/></Channels></Measure-Item>
  <Measure-Item Id="8"><Channels><Channel Id="B2" Type="Spectrum" SubType="Default"/></Channels></Measure-Item>
</Measure-Items><Displays>
  <Display Type="Spectrum"><Channels><Channel Id="A1"/><Channel Id="B2"/></Channels><Persistence/></Display>
</Displays></Channel-Displays>)";
    ASSERT_EQ(ReadXml(*CChannelDisplay::Instance(), xml), 1);
    const std::vector<CRecordingDisplay*> spectra = DisplaysOf(2);
    ASSERT_EQ(spectra.size(), 1u);
    // The file names the channel without settings first. It cannot supply a display, so the
    // display is made on the second channel, and the first is not joined to it afterwards.
    EXPECT_EQ(spectra[0]->GetDataItems(), std::vector<CChDispDataItem*>{pWithSettings->GetSpecDataItem()});
    EXPECT_EQ(spectra[0]->m_readPersistence.size(), 1u);
}

TEST_F(ChannelDisplayReadTest, AReadConfigurationStopsEveryScopeAndAnalyserAndSharesTheirSettings)
{
    m_pMeasure->SetId(7);
    WireChannel();
    CChDispItem* pFirst = Added();
    ASSERT_NE(pFirst, nullptr);
    CChDispItem* pSecond = CChannelDisplay::Instance()->OnMeasureItemAdded(AnotherMeasureItem(8, MEASURE_TYPE_NONE));
    ASSERT_NE(pSecond, nullptr);
    CKzoItem* pScopeA = pFirst->GetOscDataItem()->GetSettingsItem();
    CKzoItem* pScopeB = pSecond->GetOscDataItem()->GetSettingsItem();
    CKzoItem* pAnalyserA = pFirst->GetSpecAnalyzerDataItem()->GetSettingsItem();
    CKzoItem* pAnalyserB = pSecond->GetSpecAnalyzerDataItem()->GetSettingsItem();
    ASSERT_NE(pScopeA, nullptr);
    ASSERT_NE(pScopeB, nullptr);
    ASSERT_NE(pAnalyserA, nullptr);
    ASSERT_NE(pAnalyserB, nullptr);
    ASSERT_EQ(pScopeA->GetType(), kItemOscilloscope);
    ASSERT_EQ(pAnalyserA->GetType(), kItemSpectrumAnalyzer);
    // Each measure item has a settings item of its own. Equal values after the reading therefore
    // mean that the file's settings were given to both, not that both names refer to one object.
    ASSERT_NE(pScopeA, pScopeB);
    CMeasureSaveWZ4* pSave = CChannelDisplay::Instance()->GetGraphSaveItem(3);
    ASSERT_NE(pSave, nullptr);

    // Written while the first scope and analyser run, with settings of their own.
    const std::optional<double> dTimePerDiv = pScopeA->GetPropertyValue<double>(COscilloscopeItem::kTimePerDivParam);
    ASSERT_TRUE(dTimePerDiv.has_value());
    // Doubled so that the written value differs from the one the scope had, to which it is set
    // back before the reading.
    const double dWritten = *dTimePerDiv * 2.0;
    ASSERT_TRUE(pScopeA->SetDoublePropertyValue(COscilloscopeItem::kTimePerDivParam, dWritten, &g_nOperator));
    ASSERT_TRUE(pScopeA->SetIntPropertyValue(COscilloscopeItem::kRunParam, 1, &g_nOperator));
    ASSERT_TRUE(pAnalyserA->SetIntPropertyValue(100, 1, &g_nOperator));
    ASSERT_TRUE(pSave->SetTextPropertyValue(101, L"/data/scope", &g_nOperator));
    // The display is open on the first scope, so the settings written are those of pScopeA and the
    // second scope's do not come into it.
    OpenKind(pFirst->GetOscDataItem());
    const std::wstring xml = WrittenXml(*CChannelDisplay::Instance());
    ExpectInOrder(xml, {L"<Oscilloscope-Configuration>", L"<SpecAnalyzer-Configuration>"});

    // Changed since, and both running.
    ASSERT_TRUE(pScopeA->SetDoublePropertyValue(COscilloscopeItem::kTimePerDivParam, *dTimePerDiv, &g_nOperator));
    // Folder and time per division now differ from the file, so their return below can only come
    // from reading it.
    ASSERT_TRUE(pSave->SetTextPropertyValue(101, L"/data/other", &g_nOperator));
    for (CKzoItem* pScope : {pScopeA, pScopeB})
        ASSERT_TRUE(pScope->SetIntPropertyValue(COscilloscopeItem::kRunParam, 1, &g_nOperator));
    for (CKzoItem* pAnalyser : {pAnalyserA, pAnalyserB})
        ASSERT_TRUE(pAnalyser->SetIntPropertyValue(100, 1, &g_nOperator));

    ASSERT_EQ(ReadXml(*CChannelDisplay::Instance(), xml), 1);
    for (CKzoItem* pScope : {pScopeA, pScopeB}) {
        // The file was written while the first scope ran, and both run just before the reading,
        // yet both are stopped afterwards. Running is thus not restored from the file, whereas the
        // time per division is.
        EXPECT_EQ(pScope->GetPropertyValue<int32_t>(COscilloscopeItem::kRunParam), 0);
        EXPECT_EQ(pScope->GetPropertyValue<double>(COscilloscopeItem::kTimePerDivParam), dWritten);
    }
    for (CKzoItem* pAnalyser : {pAnalyserA, pAnalyserB})
        EXPECT_EQ(pAnalyser->GetPropertyValue<int32_t>(100), 0);
    EXPECT_EQ(pSave->GetPropertyValue<std::wstring>(101), L"/data/scope");
    // The folder comes back from the file and the name is still the one given by kind.
    EXPECT_EQ(pSave->GetPropertyValue<std::wstring>(100), L"Scope");
}

TEST_F(ChannelDisplayTest, TheMainFormHearsOfTypeChangesAndOfALostSignalBesideAScanArea)
{
    App::RecordingMainForm form;
    App::SetMainFormCallbacks(&form);
    WireChannel();
    auto* pWindow = m_model.Make<CScanAreaWindowItem>(
        DescriptorBuilder(kItemScanAreaWindow).OutPin(kPinScanAreaWindowScanAreaSettingsOut, L"Geometry").Build());
    // The scan-area window is connected before the item is added, so the display item has it from
    // the beginning when the signal is lost later.
    ASSERT_EQ(CKzoItem::ConnectItem(pWindow, pWindow->GetOutputPinFromType(kPinScanAreaWindowScanAreaSettingsOut),
                                    m_pMeasure, m_pMeasure->GetInputPinFromType(kPinMeasureScanAreaWindowIn)),
              0);
    CChDispItem* pItem = Added();
    ASSERT_NE(pItem, nullptr);
    // The form's record holds the display item as a number, its address, which lets the calls be
    // compared as plain values.
    const auto address = reinterpret_cast<intptr_t>(pItem);
    using Call = App::RecordingMainForm::SCall;

    SetType(MEASURE_TYPE_IMAGE);
    SetType(MEASURE_TYPE_IMAGE);   // no change: not told again
    // Two type settings, one message: the second changes nothing. The record accumulates, so the
    // next comparison lists this call again before the removal.
    EXPECT_EQ(form.Calls(), (std::vector<Call>{Call("OnSAWNotifyChannelDisplayItemModified", {}, address)}));
    ASSERT_EQ(CKzoItem::RemoveConnection(m_pSource, m_pSource->GetOutputPinFromType(kSourceOut), m_pMeasure,
                                         m_pMeasure->GetInputPinFromType(kPinMeasureChannelIn)),
              0);
    EXPECT_EQ(form.Calls(), (std::vector<Call>{Call("OnSAWNotifyChannelDisplayItemModified", {}, address),
                                               Call("OnSAWNotifyChannelDispayItemRemoved", {}, address)}));
    EXPECT_TRUE(form.AllOnUiThread());
    // The form is a local, so the application's pointer to it has to be cleared before the body
    // ends; TearDown still removes display items after that.
    App::SetMainFormCallbacks(nullptr);
}

TEST_F(ChannelDisplayReadTest, ASpectroscopyDisplayIsFoundByItsSettingsAndClosesWhenTheyGo)
{
    m_pMeasure->SetId(7);
    WireChannel();
    SetType(MEASURE_TYPE_SPECTROSCOPY);
    // Makes a ramp settings item and connects it to the given measure item. It is called for both
    // before they are added, so that each has a settings item to be looked up by.
    auto settings = [this](CMeasureItem* pMeasure) {
        auto* pSettings = m_model.Make<CRampSpecSettingsItem>(
            DescriptorBuilder(kItemRampSpecSettings).OutPin(kPinRampSpecSettingsRampSettingsOut).Build());
        EXPECT_EQ(CKzoItem::ConnectItem(pSettings, pSettings->GetOutputPinFromType(kPinRampSpecSettingsRampSettingsOut),
                                        pMeasure, pMeasure->GetInputPinFromType(kPinMeasureSpectroscopySettingsIn)),
                  0);
        return pSettings;
    };
    CRampSpecSettingsItem* pShown = settings(m_pMeasure);
    CMeasureItem* pOther = AnotherMeasureItem(8, MEASURE_TYPE_SPECTROSCOPY);
    CRampSpecSettingsItem* pUnshown = settings(pOther);
    CChDispItem* pItem = Added();
    ASSERT_NE(pItem, nullptr);
    ASSERT_NE(CChannelDisplay::Instance()->OnMeasureItemAdded(pOther), nullptr);
    CRecordingDisplay* pDisplay = OpenKind(pItem->GetSpecDataItem());
    ASSERT_NE(pDisplay, nullptr);

    CChannelDisplay* pManager = CChannelDisplay::Instance();
    EXPECT_EQ(pManager->GetSpecChDispUI(pShown), pDisplay);
    // These settings belong to a known measure item, but no display is open on its channel, so
    // there is nothing to find. A null settings item gives null as well.
    EXPECT_EQ(pManager->GetSpecChDispUI(pUnshown), nullptr);
    EXPECT_EQ(pManager->GetSpecChDispUI(nullptr), nullptr);
    // Removing settings without a display, or an item that is not a settings item at all, must
    // leave the open display alone. Only the removal of the settings it was made on closes it and
    // disconnects its data item.
    pManager->OnSettingsItemRemoved(pUnshown);
    pManager->OnSettingsItemRemoved(m_pSource);
    EXPECT_EQ(DisplaysOf(2).size(), 1u);
    pManager->OnSettingsItemRemoved(pShown);
    EXPECT_TRUE(DisplaysOf(2).empty());
    EXPECT_FALSE(pItem->GetSpecDataItem()->IsConnected());
}

TEST_F(ChannelDisplayReadTest, ClosingAllDisplaysLetsTheSharedChartSettingsGo)
{
    WireChannel();
    SetType(MEASURE_TYPE_IMAGE);
    CChDispItem* pItem = Added();
    ASSERT_NE(pItem, nullptr);
    OpenKind(pItem->GetOscDataItem());
    OpenKind(pItem->GetImageDataItems()[0].Get());
    CChannelDisplay* pManager = CChannelDisplay::Instance();
    const CTRefPtr<CQuonTracelWndSession> pSpectra(new CQuonTracelWndSession);
    const CTRefPtr<CQuonTracelWndSession> pLines(new CQuonTracelWndSession);
    pManager->SetSharedGraphPersistence(2, pSpectra.Get());
    pManager->SetSharedGraphPersistence(1, pLines.Get());
    // The same session is offered for type 3, which keeps none. Its reference count of 2 below,
    // one for pLines and one for type 1, shows that it was not held a second time.
    pManager->SetSharedGraphPersistence(3, pLines.Get());   // no shared settings for the scopes here
    EXPECT_EQ(pManager->GetSharedGraphPersistence(2), pSpectra.Get());
    EXPECT_EQ(pManager->GetSharedGraphPersistence(1), pLines.Get());
    EXPECT_EQ(pManager->GetSharedGraphPersistence(3), nullptr);
    EXPECT_EQ(pSpectra->GetRefCount(), 2);
    EXPECT_EQ(pLines->GetRefCount(), 2);

    pManager->CloseAllDisplay();
    for (int nType = 0; nType < CChannelDisplay::kListCount; ++nType)
        EXPECT_TRUE(DisplaysOf(nType).empty()) << nType;
    // Closing goes by the lists of all types and also clears the connection on the data items. The
    // shared sessions drop back to a count of 1, the local reference, so the manager kept nothing.
    EXPECT_FALSE(pItem->IsConnected());
    EXPECT_EQ(pManager->GetSharedGraphPersistence(2), nullptr);
    EXPECT_EQ(pManager->GetSharedGraphPersistence(1), nullptr);
    EXPECT_EQ(pSpectra->GetRefCount(), 1);
    EXPECT_EQ(pLines->GetRefCount(), 1);
}

}  // namespace

// The scan-area window follows an image channel display: a real image data item's pages and
// lines from the consumer thread reach its live image (no widget painted here: the window draws
// into its own picture), and its record selects the same display again in another window.
TEST_F(ChannelDisplayTest, TheScanAreaWindowFollowsAnImageDataItemAndItsRecordSelectsItAgain)
{
    // The block below ends the first window's life before the second is made, so the second can
    // know the selected display only from the record written in xml.
    WireChannel();
    SetType(MEASURE_TYPE_IMAGE);
    CChDispItem* pItem = Added();
    ASSERT_NE(pItem, nullptr);
    CImageChDispDataItem* pImage = pItem->GetImageDataItems()[0].Get();
    CRecordingDisplay* pDisplay = OpenDisplay(pImage);
    CKzoItem* pReceiver = pImage->GetReceiverItem();
    CKzoPin* pPin = pReceiver->GetInputPinFromType(kPinMeasureImageImageIn);
    ASSERT_NE(pPin, nullptr);

    std::wstring xml;
    {
        // The selection is made on the data item, and 0 for the repeated call says that nothing
        // changed, which is not an error.
        App::CKzoScanAreaWindow window;
        window.resize(410, 410);
        ASSERT_EQ(window.SelectImageChannelDisplay(pImage), 1);
        EXPECT_EQ(window.SelectImageChannelDisplay(pImage), 0) << "already selected";
        CImageDataPage* pPage = nullptr;
        const std::shared_ptr<tagSSignal> pSignal = ImagePageSignal(pPage);
        // The page starts with no scanned lines and grows one at a time. The count is raised
        // before each notice, because whoever hears the notice looks at the page to see how far
        // the lines go.
        pPage->SetScanLineCount(0);
        pPin->SetData(pSignal);
        std::thread consumer([&] {
            pReceiver->SendDisplayNotify(1001, 0, nullptr, nullptr);
            for (int line = 0; line < 4; ++line) {
                pPage->SetScanLineCount(line + 1);
                pReceiver->SendDisplayNotify(1003, 0, nullptr, nullptr);
            }
        });
        consumer.join();
        // No events were run while the consumer sent its five notices, so the live image catches
        // up only here. It may not exist at the first looks, hence the null check, and it is done
        // when all 4 lines of this page have been generated.
        EXPECT_TRUE(app_test::RunEventsUntil([&] {
            CKyvRtPageImage* image = window.GetCurrentPageImage();
            return image != nullptr && image->GetPage() == pPage && image->GetGeneratedLineCount() == 4;
        }));
        // However many notices came in before this thread ran its events, at most one delivery may
        // have been waiting at a time; otherwise a fast scan would fill the event queue.
        EXPECT_LE(window.GetInbox().GetMostPendingDeliveries(), 1);

        CTXmlWriter writer(1, 63, false);
        window.Write(writer);
        xml = writer.GetXml();
        // The record names the channel by the type of the source output it is wired to, in
        // decimal, and not by the data item's session id.
        EXPECT_NE(xml.find(platform::Format(L"SelChannel=\"%d\"", static_cast<int>(kSourceOut))), std::wstring::npos);
        window.DeletePageImages();
        // Deleting the images must release their references to the page. A count above 1 would
        // mean that the window still holds it after the scan has moved on.
        EXPECT_EQ(pPage->GetRefCount(), 1) << "the signal's reference is the only one left";
    }
    App::CKzoScanAreaWindow again;
    CTXmlReader reader;
    ASSERT_EQ(reader.Open(xml.data()), 1);
    ASSERT_EQ(reader.SetFirstChild(), 1);
    again.Read(reader);
    EXPECT_EQ(again.GetSelectedImageChannelDisplay(), pImage);
    // Deselected while the display is still open, so the window has let go of the data item before
    // the display closes.
    again.DeselectImageChannelDisplay();
    pDisplay->Close();
}
