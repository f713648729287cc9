/*
 * Checks how a save item gathers pages from its input pins into one wz4 file per frame, how it
 * picks the folder and name, and how frames streamed through a ring buffer end up under that name.
 * A test wires test converters to the pins, calls Start, then sends page signals by hand, with the
 * save signal closing a page. On the direct path the file is queued, so FlushSaver must run before
 * the disk is checked; on the ring-buffer path the file is moved while the last save signal is
 * handled. Properties are addressed by number, and the folder, index and clock carry over between
 * calls within a test.
 */
#include <gtest/gtest.h>

#include <memory>

#include "kzo/items/MeasureItem.h"
#include "kzo/items/MeasureSaveWZ4.h"
#include "kzo/items/ScanAreaWindowItem.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/tests/Wz4TestBench.h"
#include "kzo/tests/support/DisplayNotifyRecorder.h"
#include "platform/Time.h"

using namespace wz4test;
using savertest::LabelsInFile;

namespace {

// Tests call Start themselves, after MakeConverter, because OnProcedureStart looks at what is
// wired to each pin and drops inputs that give no page. A converter wired later would miss that
// step.
class Wz4SaveTest : public Wz4Test {
protected:
    void SetUp() override
    {
        Wz4Test::SetUp();
        m_pSave = MakeSaveItem(kItemSaveWZ4, {kPinSaveWZ4Page1In, kPinSaveWZ4Page2In});
    }
    // Can be called again after RuntimeFinalize to begin a second run on the same item.
    void Start()
    {
        m_pSave->RuntimeInit();
        m_pSave->OnProcedureStart();
    }
    // A window holder with the scan-count property.
    CScanAreaWindowItem* MakeWindowHolder()
    {
        // Property 196 has to exist as a four-byte integer for the scan count to be read back; it
        // starts at 0, so a 1 found later can come only from a finished frame.
        auto* pWindow = m_model.Make<CScanAreaWindowItem>(
            DescriptorBuilder(kItemScanAreaWindow).Param(196, L"Scan Count", KYV_I4, 1, int32_t{0}).Build());
        // The holder decides where notices go: once a window is set here, property changes made by
        // GetFileName reach the window and no longer m_ui.
        m_pSave->SetHolderItem(pWindow);
        return pWindow;
    }
    // Gives the texts of folder replacements only. Plain property changes, such as a trimmed
    // folder or a new index, are read through m_ui.ChangedPropertyIds() instead.
    std::vector<std::wstring> PropertyChangeTexts() { return Texts(KZO_NOTIFY_FOLDER_REPLACED); }

    CConvertToWZ4Item* m_pSave = nullptr;
};

bool IsBitSetOf(const CConvertToWZ4Item::PinBits& bits, int32_t nBit)
{
    return CConvertToWZ4Item::IsBitSet(bits, nBit);
}

// Month, day, minute and second have one digit and the milliseconds two, so the expected names
// also prove the zero padding: 3 becomes 03 and 45 becomes 045.
SYSTEMTIME Wz4TestClock()
{
    SYSTEMTIME t{};
    t.wYear = 2024;
    t.wMonth = 3;
    t.wDay = 5;
    t.wHour = 14;
    t.wMinute = 3;
    t.wSecond = 7;
    t.wMilliseconds = 45;
    return t;
}

}  // namespace

TEST_F(Wz4SaveTest, TwoPinsGiveOneFileAfterBothPagesInArrivalOrder)
{
    CTestConverter* pA = MakeConverter(m_pSave, 293);
    CTestConverter* pB = MakeConverter(m_pSave, 369);
    Start();
    EXPECT_TRUE(m_pSave->IsThisInstanceValid(m_pSave->GetInputPinFromType(kPinSaveWZ4Page1In)));
    EXPECT_TRUE(m_pSave->IsThisInstanceValid(m_pSave->GetInputPinFromType(kPinSaveWZ4Page2In)));
    // Set after Start yet expected in the page's session text below, so the item must read
    // property 102 no earlier than the page signals.
    SetText(*m_pSave, 102, L"tip 3");

    CImageDataPage* pPageA = pA->MakePage(L"A");
    CImageDataPage* pPageB = pB->MakePage(L"B");
    pA->Send(KZO_PAGE_CREATED);
    pB->Send(KZO_PAGE_CREATED);
    // B is saved before A although A sits on the first pin. That is what lets the label check tell
    // arrival order from pin order.
    pB->Send(KZO_PAGE_SAVE);
    EXPECT_EQ(m_pSave->GetPageList().size(), 1u);
    EXPECT_FALSE(m_pSave->AllPagesArrived());
    // The second page completes the frame. The page list and the arrived bits must be empty as
    // soon as this call returns, before the saver has run, so that the next frame starts clean.
    pA->Send(KZO_PAGE_SAVE);
    EXPECT_TRUE(m_pSave->GetPageList().empty());
    EXPECT_TRUE(m_pSave->GetArrivedBits().none());
    FlushSaver();

    EXPECT_EQ(Wz4Files(Data()), std::vector<std::string>{"scan_0001.wz4"});
    EXPECT_EQ(LabelsInFile(Data() / "scan_0001.wz4"), (std::vector<std::wstring>{L"B", L"A"}));
    // The frame took index 1 and left 2 behind: two pages in one file use up a single index.
    EXPECT_EQ(Text(*m_pSave, 110), L"2");
    std::wstring strSession;
    pPageA->GetSessionText(strSession);
    EXPECT_EQ(strSession, L"tip 3");
    // Only the signals hold the pages now.
    EXPECT_EQ(pPageA->GetRefCount(), 1);
    EXPECT_EQ(pPageB->GetRefCount(), 1);
    EXPECT_TRUE(FailureTexts().empty());
}

TEST_F(Wz4SaveTest, EmptyBaseNameOrUnsavedFramesWriteNothing)
{
    CTestConverter* pA = MakeConverter(m_pSave, 293);
    Start();
    CImageDataPage* pPage = pA->MakePage(L"A");

    // With no base name the page must not even be collected. A reference count of 1 after all
    // three signals shows that the item kept no hold on it.
    SetText(*m_pSave, 100, L"");
    for (int nCode : {KZO_PAGE_CREATED, KZO_PAGE_LINE_COMPLETE, KZO_PAGE_SAVE})
        pA->Send(nCode);
    EXPECT_TRUE(m_pSave->GetPageList().empty());
    EXPECT_EQ(pPage->GetRefCount(), 1);

    SetText(*m_pSave, 100, L"scan");
    // The base name is valid again here, so property 103 alone keeps the frame from being written.
    SetBool(*m_pSave, 103, false);
    pA->Send(KZO_PAGE_CREATED);
    pA->Send(KZO_PAGE_SAVE);
    // Ending the run is a second chance for a leftover frame to be written, so the check comes
    // after both the finalize and the flush.
    m_pSave->RuntimeFinalize();
    FlushSaver();
    EXPECT_TRUE(Wz4Files(Data()).empty());
    EXPECT_EQ(pPage->GetRefCount(), 1);
}

TEST_F(Wz4SaveTest, PinBitsFollowThePinTypes)
{
    auto* pSave = m_model.Make<CConvertToWZ4Item>(
        Wz4SaveInfo(kItemSaveWZ4,
                    {kPinSaveWZ4Page1In, kPinSaveWZ4Page2In, kPinSaveWZ4Page3In, kPinSaveWZ4Page4In, kPinSaveWZ4Page5In,
                     kPinSaveWZ4Page6In, kPinSaveWZ4Page7In, kPinSaveWZ4Page8In, kTestPinIn383, kTestPinIn27}));
    // The bit is the page number less one, so page 1 gives 0 and page 8 gives 7. Pins of other
    // types give -1 even though they are inputs of the same item.
    const std::pair<EKzoPinType, int32_t> cases[] = {
        {kPinSaveWZ4Page1In, 0}, {kPinSaveWZ4Page2In, 1}, {kPinSaveWZ4Page3In, 2}, {kPinSaveWZ4Page5In, 4},
        {kPinSaveWZ4Page8In, 7}, {kTestPinIn383, -1},     {kTestPinIn27, -1}};
    for (const auto& [eType, nBit] : cases)
        EXPECT_EQ(pSave->GetPinBit(pSave->GetInputPinFromType(eType)), nBit) << eType;
    // Nothing is wired to this item, so the search returns its first page pin.
    EXPECT_EQ(pSave->GetUnWiredInputPin(), pSave->GetInputPinFromType(kPinSaveWZ4Page1In));
    // A pin without a bit is never marked.
    pSave->SetConPinBit(pSave->GetInputPinFromType(kTestPinIn383), true);
    EXPECT_TRUE(pSave->GetConnectedBits().none());
}

TEST_F(Wz4SaveTest, ProcedureStartDropsInputsThatNeverDeliverAPage)
{
    MakeConverter(m_pSave, 293);
    // This source is a real item with an output, but not a page converter, so page 2 is connected
    // and still can't deliver a page.
    auto* pSource = m_model.Make(DescriptorBuilder(kTestKindN).OutPin(kTestPinOut186, L"Raw").Build());
    ASSERT_EQ(CKzoItem::ConnectItem(pSource, pSource->GetOutputPinFromType(kTestPinOut186), m_pSave,
                                    m_pSave->GetInputPinFromType(kPinSaveWZ4Page2In)),
              0);
    m_pSave->RuntimeInit();
    // The bit is set by hand so that finding it clear afterwards proves OnProcedureStart removed
    // it, and not merely that it was never set.
    m_pSave->SetConPinBit(m_pSave->GetInputPinFromType(kPinSaveWZ4Page2In), true);
    m_pSave->OnProcedureStart();
    EXPECT_TRUE(IsBitSetOf(m_pSave->GetConnectedBits(), 0));
    EXPECT_FALSE(IsBitSetOf(m_pSave->GetConnectedBits(), 1));
    EXPECT_EQ(m_pSave->GetScanCount(), 0u);
}

TEST_F(Wz4SaveTest, DateNamesTakeTheClockAndNeverReuseAName)
{
    // Property 111 switches from index names to date names.
    SetBool(*m_pSave, 111, true);
    platform::SetLocalTimeForTesting(Wz4TestClock());
    const fs::path expected = Data() / "scan_2024_03_05_14_03_07_045.wz4";
    EXPECT_EQ(fs::path(m_pSave->GetFileName()), expected);
    // The plain name is now taken twice over, handed out by the call above and present on disk, so
    // the suffixes start at _0.
    ASSERT_TRUE(savertest::WriteDataFile(expected, {L"old"}));
    EXPECT_EQ(fs::path(m_pSave->GetFileName()), Data() / "scan_2024_03_05_14_03_07_045_0.wz4");
    // A name handed out stays taken though the saver has not written the file yet.
    EXPECT_EQ(fs::path(m_pSave->GetFileName()), Data() / "scan_2024_03_05_14_03_07_045_1.wz4");
}

TEST_F(Wz4SaveTest, TwoFramesInOneMillisecondGetTwoFiles)
{
    SetBool(*m_pSave, 111, true);
    platform::SetLocalTimeForTesting(Wz4TestClock());
    CTestConverter* pA = MakeConverter(m_pSave, 293);
    Start();
    for (const wchar_t* pszLabel : {L"One", L"Two"}) {
        // Start runs only once in this test, so page 1 is marked as expected before each frame; a
        // finished frame can leave the connected bits empty, as the ring-buffer test below checks.
        m_pSave->SetConPinBit(m_pSave->GetInputPinFromType(kPinSaveWZ4Page1In), true);
        pA->MakePage(pszLabel);
        pA->Send(KZO_PAGE_CREATED);
        pA->Send(KZO_PAGE_SAVE);
    }
    FlushSaver();
    // The clock stands still, so both frames ask for the same name. The first gets it plain and
    // the second gets the suffix _0, each with its own page and nothing overwritten.
    EXPECT_EQ(LabelsInFile(Data() / "scan_2024_03_05_14_03_07_045.wz4"), std::vector<std::wstring>{L"One"});
    EXPECT_EQ(LabelsInFile(Data() / "scan_2024_03_05_14_03_07_045_0.wz4"), std::vector<std::wstring>{L"Two"});
}

TEST_F(Wz4SaveTest, IndexNamesSkipExistingFilesAndStoreTheNextIndex)
{
    // One row holds the index text to start from, the files already on disk, the name expected and
    // the index text stored afterwards.
    struct Case {
        const wchar_t* pszIndex;
        std::vector<const char*> existing;
        const char* pszExpected;
        const wchar_t* pszNext;
    };
    // From 7, the names 0007 and 0008 exist, so 0009 is used and 10 is stored. Text that is no
    // number counts as 0. Four digits are a minimum width, so 12345 is kept whole, and the stored
    // index has no padding.
    const Case cases[] = {
        {L"7", {"scan_0007.wz4", "scan_0008.wz4"}, "scan_0009.wz4", L"10"},
        {L"none", {}, "scan_0000.wz4", L"1"},
        {L"12345", {}, "scan_12345.wz4", L"12346"},
    };
    for (const Case& c : cases) {
        // Files from earlier rows stay in the folder, so a new row needs indexes that don't run
        // into them.
        for (const char* pszName : c.existing)
            ASSERT_TRUE(savertest::WriteDataFile(Data() / pszName, {L"old"}));
        SetText(*m_pSave, 110, c.pszIndex);
        EXPECT_EQ(fs::path(m_pSave->GetFileName()), Data() / c.pszExpected) << c.pszExpected;
        EXPECT_EQ(Text(*m_pSave, 110), c.pszNext);
    }
}

TEST_F(Wz4SaveTest, OutsideBaseNameStaysOneComponentInsideTheFolder)
{
    // A pair of dots becomes one underscore, as does each slash, backslash, colon or line break:
    // "../x" turns into one underscore for the dots and one for the slash, giving "__x". A single
    // dot, as in "v1.2", is kept.
    const std::pair<const wchar_t*, const char*> cases[] = {
        {L"../x", "__x_0001.wz4"},
        {L"a/b\\c:d", "a_b_c_d_0001.wz4"},
        {L"x..y", "x_y_0001.wz4"},
        {L"line\nbreak", "line_break_0001.wz4"},
        {L"v1.2", "v1.2_0001.wz4"},
    };
    for (const auto& [pszBase, pszExpected] : cases) {
        SetText(*m_pSave, 100, pszBase);
        // Each call moves the index on, so it is put back to 1 to keep every expected name at
        // 0001.
        SetText(*m_pSave, 110, L"1");
        EXPECT_EQ(fs::path(m_pSave->GetFileName()), Data() / pszExpected);
    }
}

TEST_F(Wz4SaveTest, TrailingSeparatorIsTrimmedWithoutAFailure)
{
    SetText(*m_pSave, 101, Data().wstring() + L"/");
    EXPECT_EQ(fs::path(m_pSave->GetFileName()), Data() / "scan_0001.wz4");
    // The trimmed folder is stored back in the property. This counts as a change of 101 but not as
    // a folder replacement, so the user gets no notice about it.
    EXPECT_EQ(Text(*m_pSave, 101), Data().wstring());
    EXPECT_TRUE(PropertyChangeTexts().empty());
    EXPECT_TRUE(Texts(KZO_NOTIFY_FILE_NAME_FAILED).empty());
    // The order matters: the folder is settled and reported first, and the index moves only once a
    // name has been found.
    EXPECT_EQ(m_ui.ChangedPropertyIds(), (std::vector<int32_t>{101, 110}));

    std::wstring strRoot = L"/";
    // Starts as true so that the false below shows ValidatePath sets the flag itself. A lone "/"
    // must stay, since trimming it would leave an empty path.
    bool bChanged = true;
    CConvertToWZ4Item::ValidatePath(strRoot, bChanged);
    EXPECT_EQ(strRoot, L"/");
    EXPECT_FALSE(bChanged);
    std::wstring strEmpty;
    EXPECT_FALSE(CConvertToWZ4Item::ValidatePath(strEmpty, bChanged));
}

TEST_F(Wz4SaveTest, UnwritableFolderFallsBackToTheDefaultDataFolderAndSaysSo)
{
    // "plain" is a file, so no folder can be made beneath it. This fails whatever rights the test
    // runs with, unlike a folder with its permissions removed.
    ASSERT_TRUE(platform::WriteFileAtomically(m_folder / "plain", {}));
    const std::wstring strBad = (m_folder / "plain" / "sub").wstring();
    const std::wstring strDefault = (m_folder / "default").wstring();
    SetText(*m_pSave, 101, strBad);
    EXPECT_EQ(fs::path(m_pSave->GetFileName()), m_folder / "default" / "scan_0001.wz4");
    EXPECT_EQ(Text(*m_pSave, 101), strDefault);
    EXPECT_EQ(PropertyChangeTexts(),
              std::vector<std::wstring>{L"File creation failed for\n " + strBad + L" file saved to " + strDefault});
    EXPECT_EQ(m_ui.ChangedPropertyIds(), (std::vector<int32_t>{101, 110}));

    // With a window holder the property changes go to the window instead.
    CScanAreaWindowItem* pWindow = MakeWindowHolder();
    DisplayNotifyRecorder window(*pWindow);
    SetText(*m_pSave, 101, strBad);
    // Only the side effects matter here, but the call still uses up index 2, which is why the next
    // name is 0003.
    m_pSave->GetFileName();
    ASSERT_EQ(window.Count(KZO_NOTIFY_SAVE_PROPERTY_CHANGED), 2u);
    EXPECT_EQ(window.Records()[0].nValue, 101);
    // Still just the two entries from before the window was set, so nothing was reported in both
    // places.
    EXPECT_EQ(m_ui.ChangedPropertyIds(), (std::vector<int32_t>{101, 110}));

    // Neither default nor the folder: the working folder's "spmdata".
    KzoInterface::GetInstance()->SetDefaultSpmFolderPath(strBad);
    SetText(*m_pSave, 101, strBad);
    EXPECT_EQ(fs::path(m_pSave->GetFileName()), m_folder / "work" / "spmdata" / "scan_0003.wz4");
}

TEST_F(Wz4SaveTest, InvalidFileNameIsReportedAndNothingQueued)
{
    CTestConverter* pA = MakeConverter(m_pSave, 293);
    Start();
    CImageDataPage* pPage = pA->MakePage(L"A");
    // The item's folder and the working folder both contain a "|" and the default is empty, so
    // every fallback fails and no name can be formed.
    SetText(*m_pSave, 101, Data().wstring() + L"/bad|name");
    KzoInterface::GetInstance()->SetDefaultSpmFolderPath(L"");
    KzoInterface::GetInstance()->SetWorkingFolderPath((m_folder / "wo|rk").wstring());
    pA->Send(KZO_PAGE_CREATED);
    pA->Send(KZO_PAGE_SAVE);
    FlushSaver();
    const std::vector<std::wstring> failures = Texts(KZO_NOTIFY_FILE_NAME_FAILED);
    ASSERT_EQ(failures.size(), 1u);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test
    // that leaves the rest of the message open.
    EXPECT_EQ(failures[0].rfind(L"Unable to save the file in ", 0), 0u);
    // The page must be let go although it was never queued; otherwise each failed save would keep
    // a page in memory.
    EXPECT_EQ(pPage->GetRefCount(), 1);
}

TEST_F(Wz4SaveTest, GlobalFolderIsTheWindowsScanSaveFolder)
{
    // converter (embedded in a measure item wired to a window) -> this save item; the window
    // carries the scan save item whose folder is used.
    auto* pWindow = m_model.Make<CScanAreaWindowItem>(
        DescriptorBuilder(kItemScanAreaWindow).OutPin(kPinScanAreaWindowScanAreaSettingsOut, L"Settings").Build());
    // The window owns the settings items set on it.
    auto pOwnedScanSave =
        std::make_unique<CMeasureSaveWZ4>(900, Wz4SaveInfo(kItemMeasureSaveWZ4, {kPinMeasureSaveWZ4Page1In}).get());
    // Built without m_model because the window is to own it, so Create is called by hand here.
    pOwnedScanSave->Create(-1, nullptr);
    SetText(*pOwnedScanSave, 101, Data().wstring());
    // The plain pointer is taken before the move, which empties the unique_ptr. It stays valid
    // while the window owns the item.
    auto* pScanSave = pOwnedScanSave.get();
    pWindow->AddEmbeddedItem(std::move(pOwnedScanSave));
    EXPECT_EQ(pScanSave->GetHolderItem(), pWindow);
    auto* pMeasure = m_model.Make<CMeasureItem>(
        DescriptorBuilder(kItemMeasure).InPin(kPinMeasureScanAreaWindowIn, L"Window").Build());
    ASSERT_EQ(CKzoItem::ConnectItem(pWindow, pWindow->GetOutputPinFromType(kPinScanAreaWindowScanAreaSettingsOut),
                                    pMeasure, pMeasure->GetInputPinFromType(kPinMeasureScanAreaWindowIn)),
              0);
    CTestConverter* pConv = MakeConverter(m_pSave, 293);
    // Property 109 makes the item ask for the window's folder before using its own.
    SetBool(*m_pSave, 109, true);
    const fs::path global = m_folder / "global";
    SetText(*pScanSave, 101, global.wstring());

    // Not embedded yet: no window to ask, the item's own folder holds.
    std::wstring strPath;
    EXPECT_FALSE(m_pSave->GetGlobalSavePath(strPath));
    EXPECT_EQ(fs::path(m_pSave->GetFileName()), Data() / "scan_0001.wz4");

    // This closes the chain: from the save item to its converter, to the measure item holding that
    // converter, over the wire to the window, and to the scan save item embedded there.
    pConv->SetHolderItem(pMeasure);
    ASSERT_TRUE(m_pSave->GetGlobalSavePath(strPath));
    EXPECT_EQ(strPath, global.wstring());
    EXPECT_EQ(fs::path(m_pSave->GetFileName()), global / "scan_0002.wz4");

    // An unwritable window folder is replaced there, and the window hears of it.
    DisplayNotifyRecorder window(*pWindow);
    ASSERT_TRUE(platform::WriteFileAtomically(m_folder / "plain", {}));
    SetText(*pScanSave, 101, (m_folder / "plain" / "x").wstring());
    EXPECT_EQ(fs::path(m_pSave->GetFileName()), m_folder / "default" / "scan_0003.wz4");
    // The replacement is stored where the bad folder came from, in the window's scan save item.
    // The save item's own folder must stay as it was, as the last check confirms.
    EXPECT_EQ(Text(*pScanSave, 101), (m_folder / "default").wstring());
    ASSERT_TRUE(window.Last(KZO_NOTIFY_SAVE_PROPERTY_CHANGED).has_value());
    EXPECT_EQ(window.Last(KZO_NOTIFY_SAVE_PROPERTY_CHANGED)->nValue, 101);
    EXPECT_EQ(PropertyChangeTexts().size(), 1u);
    EXPECT_EQ(Text(*m_pSave, 101), Data().wstring());
}

TEST(Wz4LineByLine, EveryNthLineAndTheLastGoToTheRingBuffer)
{
    struct Case {
        int nLines;
        uint32_t unInterval;
        bool bQueued;
    };
    const Case cases[] = {
        {1, 0, true}, {2, 0, true}, {3, 0, true},    // 0 counts as 1
        {1, 1, true}, {1, 2, false}, {2, 2, true},   // every second line
        {3, 2, false}, {5, 2, true},                 // the frame's last line
        {4, 3, false}, {6, 3, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CConvertToWZ4Item::IsLineToQueue(c.nLines, c.unInterval, 5), c.bQueued)
            << c.nLines << " / " << c.unInterval;
}

// --- The ring-buffer path ---

namespace {

// Adds the ring-buffer settings to m_pSave only. Tests that build a save item of their own must
// set its properties themselves.
class Wz4RingBufferTest : public Wz4SaveTest {
protected:
    void SetUp() override
    {
        Wz4SaveTest::SetUp();
        SetText(*m_pSave, 104, (m_folder / "ombrix").wstring());
        SetBool(*m_pSave, 106, true);
        SetInt(*m_pSave, 108, 0);
    }
};

}  // namespace

TEST_F(Wz4RingBufferTest, FrameStreamsIntoARingBufferFileThatMovesToTheIndexName)
{
    CTestConverter* pA = MakeConverter(m_pSave, 293);
    CScanAreaWindowItem* pWindow = MakeWindowHolder();
    DisplayNotifyRecorder window(*pWindow);
    // Must be set for the flush and the clearing at the end of the frame to happen; the next test
    // leaves it out and expects neither.
    m_hix.SetHandshakeFlag(1);
    Start();

    CImageDataPage* pPage = pA->MakePage(L"A", 4);
    pA->Send(KZO_PAGE_CREATED);
    // Read while the frame is open, because the file is moved away when the frame ends and the
    // test needs the old path to see that it is gone.
    const std::wstring strRBFile = CRingBuffer::GetInstance()->GetCurrentRBFileName();
    ASSERT_FALSE(strRBFile.empty());
    EXPECT_EQ(fs::path(strRBFile).parent_path(), m_folder / "ombrix" / "Image");
    // One reference belongs to the signal and one is held for the streaming, so the page outlives
    // a change of signal while its lines are being written.
    EXPECT_EQ(pPage->GetRefCount(), 2);
    for (int nLine = 1; nLine <= 4; ++nLine)
        pA->CompleteLine(pPage, nLine);
    pA->Send(KZO_PAGE_SPECTRUM_COMPLETE);
    pA->Send(KZO_PAGE_HISTORY_INFO);
    pA->Send(KZO_PAGE_SAVE);

    // No FlushSaver is needed: the move is finished by the time the save signal returns.
    EXPECT_FALSE(fs::exists(fs::path(strRBFile)));
    EXPECT_EQ(LabelsInFile(Data() / "scan_0001.wz4"), std::vector<std::wstring>{L"A"});
    EXPECT_EQ(m_pSave->GetScanCount(), 1u);
    EXPECT_TRUE(m_pSave->GetConnectedBits().none());
    const auto runLog = RunLog();
    EXPECT_NE(std::find(runLog.begin(), runLog.end(), std::make_pair(int64_t{1}, std::wstring(L"Scan Count: 1"))),
              runLog.end());
    ASSERT_TRUE(window.Last(KZO_NOTIFY_SCAN_COUNT).has_value());
    EXPECT_EQ(window.Last(KZO_NOTIFY_SCAN_COUNT)->nValue, 1);
    CKzoParam count;
    ASSERT_TRUE(pWindow->GetProperty(196, count));
    EXPECT_EQ(count.m_vtValue.GetValue<int32_t>(), 1);
    // Both buffers are flushed before the handshake is cleared.
    EXPECT_EQ(m_yod.Count("FlushDataBufferOnHandshake"), 1u);
    const std::vector<std::string> names = m_hix.Names();
    const auto flush = std::find(names.begin(), names.end(), "FlushDataBufferOnHandshake");
    const auto clear = std::find(names.begin(), names.end(), "SetLmqSHandshake");
    // Both searches must succeed before the comparison, since end() would make it meaningless.
    // Iterators into the same list compare by position, here the order of the calls.
    ASSERT_NE(flush, names.end());
    ASSERT_NE(clear, names.end());
    EXPECT_LT(flush, clear);
    EXPECT_EQ(m_hix.Last("SetLmqSHandshake").ints, std::vector<int64_t>{0});
    EXPECT_EQ(pPage->GetRefCount(), 1);
}

TEST_F(Wz4RingBufferTest, WithoutHandshakeNothingIsFlushed)
{
    CTestConverter* pA = MakeConverter(m_pSave, 293);
    Start();
    pA->MakePage(L"A");
    pA->Send(KZO_PAGE_CREATED);
    pA->Send(KZO_PAGE_SAVE);
    EXPECT_EQ(m_yod.Count("FlushDataBufferOnHandshake"), 0u);
    EXPECT_EQ(m_hix.Count("SetLmqSHandshake"), 0u);
    EXPECT_EQ(Wz4Files(Data()), std::vector<std::string>{"scan_0001.wz4"});
}

TEST_F(Wz4RingBufferTest, OscilloscopeAndFFTSourcesTakeTheDirectPath)
{
    for (EKzoItemType eType : {kItemConvertToOscPage, kItemConvertToFFTPage}) {
        auto* pSave = MakeSaveItem(kItemSaveWZ4, {kPinSaveWZ4Page1In});
        SetText(*pSave, 104, (m_folder / "ombrix").wstring());
        CTestConverter* pConv = MakeConverter(pSave, 293, eType);
        pSave->RuntimeInit();
        pSave->OnProcedureStart();
        pConv->MakePage(L"Scope");
        pConv->Send(KZO_PAGE_CREATED);
        EXPECT_FALSE(pSave->GetRingBufferSettings().bEnabled);
        pConv->Send(KZO_PAGE_SAVE);
        FlushSaver();
    }
    EXPECT_TRUE(CRingBuffer::GetInstance()->GetCurrentRBFileName().empty());
    // Both save items are built alike and start from the same index, so the second reaches 0002 by
    // passing over the name the first has used.
    EXPECT_EQ(Wz4Files(Data()), (std::vector<std::string>{"scan_0001.wz4", "scan_0002.wz4"}));
    EXPECT_FALSE(fs::exists(m_folder / "ombrix"));
}

TEST_F(Wz4RingBufferTest, EmptyOmbrixFolderSwitchesTheFeatureOffForTheFrame)
{
    SetText(*m_pSave, 104, L"");
    CTestConverter* pA = MakeConverter(m_pSave, 293);
    Start();
    pA->MakePage(L"A");
    pA->Send(KZO_PAGE_CREATED);
    // The switch goes off when the page is created, so the frame takes the direct path and the
    // saver must be flushed before the file can be read.
    EXPECT_FALSE(m_pSave->GetRingBufferSettings().bEnabled);
    pA->Send(KZO_PAGE_SAVE);
    FlushSaver();
    const auto log = LogTexts();
    EXPECT_NE(std::find(log.begin(), log.end(), L"Not a valid path configured for Ombrix"), log.end());
    EXPECT_EQ(LabelsInFile(Data() / "scan_0001.wz4"), std::vector<std::wstring>{L"A"});
}

TEST_F(Wz4RingBufferTest, FrameAbortedAfterPageCreationLetsItsPageGo)
{
    CTestConverter* pA = MakeConverter(m_pSave, 293);
    Start();
    CImageDataPage* pFirst = pA->MakePage(L"First");
    pFirst->AddRef();   // the test keeps the page to look at it
    pA->Send(KZO_PAGE_CREATED);
    // The next frame starts on the same pin before the first was saved.
    pA->MakePage(L"Second");
    pA->Send(KZO_PAGE_CREATED);
    // Data still queued could hold the page, so the queue is emptied first. The signal moved on to
    // the next page, which leaves the test's own reference as the only one.
    CRingBuffer::GetInstance()->PumpAllData();
    EXPECT_EQ(pFirst->GetRefCount(), 1);

    // This is the page labelled "Third". It covers the other way a frame is cut off, by the end of
    // the run instead of by a new frame.
    CImageDataPage* pSecond = pA->MakePage(L"Third");
    pSecond->AddRef();
    pA->Send(KZO_PAGE_CREATED);
    m_pSave->RuntimeFinalize();
    CRingBuffer::GetInstance()->PumpAllData();
    // No later page replaces this one, so the signal's reference has to be dropped by hand for the
    // count to come down to 1.
    pA->DropSignal();
    EXPECT_EQ(pSecond->GetRefCount(), 1);
    pFirst->Release();
    pSecond->Release();
}

TEST_F(Wz4RingBufferTest, ResultsNotYetUpdatedKeepTheFilePendingUntilTheyArrive)
{
    class CSlowHolder : public CVirtualHWItem {
    public:
        using CVirtualHWItem::CVirtualHWItem;
        // The flag stays false for the whole test. The item asks it when the frame is saved, but
        // the later OnUpdateProcResults call is enough by itself to finish the file.
        bool IsProcResultsUpdated() override { return m_bUpdated; }
        bool m_bUpdated = false;
    };
    auto* pHolder = m_model.Make<CSlowHolder>(kItemFrequencySweepSettings);
    m_pSave->SetHolderItem(pHolder);
    CTestConverter* pA = MakeConverter(m_pSave, 293);
    Start();
    CImageDataPage* pPage = pA->MakePage(L"A");
    pA->Send(KZO_PAGE_CREATED);
    pA->CompleteLine(pPage, 4);
    pA->Send(KZO_PAGE_SAVE);
    EXPECT_TRUE(m_pSave->IsPendingFinish());
    EXPECT_TRUE(Wz4Files(Data()).empty());
    m_pSave->OnUpdateProcResults();
    EXPECT_FALSE(m_pSave->IsPendingFinish());
    EXPECT_EQ(LabelsInFile(Data() / "scan_0001.wz4"), std::vector<std::wstring>{L"A"});
}

namespace {

// A holder whose procedure results come late, as a running frequency sweep's do.
class CWz4LateResultsHolder : public CVirtualHWItem {
public:
    using CVirtualHWItem::CVirtualHWItem;
    bool IsProcResultsUpdated() override { return m_bUpdated; }
    // Tests set this before calling OnUpdateProcResults, so that the item sees finished results
    // whenever it asks.
    bool m_bUpdated = false;
};

// For frames whose page order in the file is not what the test is about; sorting keeps such checks
// from depending on it.
std::vector<std::wstring> SortedLabels(const fs::path& file)
{
    std::vector<std::wstring> labels = LabelsInFile(file);
    std::sort(labels.begin(), labels.end());
    return labels;
}

}  // namespace

TEST_F(Wz4RingBufferTest, ResultsBeforeTheFramesLastPageWaitForThatPage)
{
    auto* pHolder = m_model.Make<CWz4LateResultsHolder>(kItemFrequencySweepSettings);
    m_pSave->SetHolderItem(pHolder);
    CTestConverter* pA = MakeConverter(m_pSave, 293);
    CTestConverter* pB = MakeConverter(m_pSave, 369);
    Start();
    CImageDataPage* pPageA = pA->MakePage(L"A");
    CImageDataPage* pPageB = pB->MakePage(L"B");
    pA->Send(KZO_PAGE_CREATED);
    pB->Send(KZO_PAGE_CREATED);
    pA->CompleteLine(pPageA, 4);
    pA->Send(KZO_PAGE_SAVE);
    // The results are evaluated while the second page of the frame is still being acquired.
    pHolder->m_bUpdated = true;
    // Page B is still missing, so this call must not finish the file; moving it now would lose B
    // or split the frame.
    m_pSave->OnUpdateProcResults();
    EXPECT_TRUE(Wz4Files(Data()).empty());
    pB->CompleteLine(pPageB, 4);
    // The last page finds the results already updated, so the file is finished at once instead of
    // waiting for a second OnUpdateProcResults that would never come.
    pB->Send(KZO_PAGE_SAVE);
    EXPECT_EQ(Wz4Files(Data()), std::vector<std::string>{"scan_0001.wz4"});
    EXPECT_EQ(SortedLabels(Data() / "scan_0001.wz4"), (std::vector<std::wstring>{L"A", L"B"}));
    EXPECT_TRUE(Texts(KZO_NOTIFY_FILE_NAME_FAILED).empty());
}

TEST_F(Wz4RingBufferTest, RunEndingWhileResultsArePendingWritesTheFrameOnce)
{
    auto* pHolder = m_model.Make<CWz4LateResultsHolder>(kItemFrequencySweepSettings);
    m_pSave->SetHolderItem(pHolder);
    CTestConverter* pA = MakeConverter(m_pSave, 293);
    Start();
    CImageDataPage* pPage = pA->MakePage(L"A");
    pA->Send(KZO_PAGE_CREATED);
    pA->CompleteLine(pPage, 4);
    pA->Send(KZO_PAGE_SAVE);
    ASSERT_TRUE(m_pSave->IsPendingFinish());
    // The end of the run has to finish a pending frame itself, since its pages are complete and
    // only the results were late.
    m_pSave->RuntimeFinalize();
    // Results that come after the run find nothing left to finish.
    pHolder->m_bUpdated = true;
    m_pSave->OnUpdateProcResults();
    // A second write could also come through the saver's queue, so it is flushed before the files
    // are counted.
    FlushSaver();
    EXPECT_EQ(Wz4Files(Data()), std::vector<std::string>{"scan_0001.wz4"});
    EXPECT_EQ(LabelsInFile(Data() / "scan_0001.wz4"), std::vector<std::wstring>{L"A"});
    EXPECT_TRUE(Texts(KZO_NOTIFY_FILE_NAME_FAILED).empty());
    EXPECT_EQ(pPage->GetRefCount(), 1);
}

TEST_F(Wz4RingBufferTest, FrameAbortedByTheRunsEndStaysOutOfTheNextRunsFile)
{
    CTestConverter* pA = MakeConverter(m_pSave, 293);
    Start();
    CImageDataPage* pAborted = pA->MakePage(L"Aborted");
    pA->Send(KZO_PAGE_CREATED);
    pA->CompleteLine(pAborted, 1);
    const std::wstring strAborted = CRingBuffer::GetInstance()->GetCurrentRBFileName();
    // Only one line is complete and no save signal was sent, so unlike a pending frame this one
    // must not reach the data folder.
    m_pSave->RuntimeFinalize();

    Start();
    CImageDataPage* pNext = pA->MakePage(L"Next");
    pA->Send(KZO_PAGE_CREATED);
    pA->CompleteLine(pNext, 4);
    pA->Send(KZO_PAGE_SAVE);
    // The name 0001 shows that the aborted frame used up no index, and the single label that none
    // of its data was carried over.
    EXPECT_EQ(LabelsInFile(Data() / "scan_0001.wz4"), std::vector<std::wstring>{L"Next"});
    // The aborted frame stays in the ring-buffer folder, a file of its own.
    EXPECT_TRUE(fs::exists(fs::path(strAborted)));
    EXPECT_NE(CRingBuffer::GetInstance()->GetCurrentRBFileName(), strAborted);
}
