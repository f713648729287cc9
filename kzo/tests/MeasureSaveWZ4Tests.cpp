/*
 * Exercises how CMeasureSaveWZ4 stores measurements: on a request made before the end, or later
 * from pages it holds. The fixture feeds the save item from a test converter. A test sets
 * properties, calls StartRun, sends page events through Measure or step by step, then identifies
 * what reached disk by reading page labels back from the files. Direct writes need FlushSaver
 * before the results are checked, while held ring-buffer files are moved within SaveHoldedPages.
 * The failure tests also change paths in the shared KzoInterface instance, so they break and mend
 * them in pairs.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "kzo/items/MeasureSaveWZ4.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/tests/Wz4TestBench.h"
#include "kzo/tests/support/DisplayNotifyRecorder.h"

using namespace wz4test;
using savertest::LabelsInFile;

namespace {

class MeasureSaveTest : public Wz4Test {
protected:
    void SetUp() override
    {
        Wz4Test::SetUp();
        m_pSave =
            MakeSaveItem<CMeasureSaveWZ4>(kItemMeasureSaveWZ4, {kPinMeasureSaveWZ4Page1In, kPinMeasureSaveWZ4Page2In});
        // The fixture counts as one user of the item. With the count at 1, a single RuntimeInit
        // call completes a round, which is what StartRun relies on.
        m_pSave->RaiseRefCount();
        m_pConv = MakeConverter(m_pSave, 617);
    }
    void StartRun()
    {
        m_pSave->RuntimeInit();
        m_pSave->OnProcedureStart();
    }
    // One measurement of one page; the converters mark their pin for each frame.
    CImageDataPage* Measure(const std::wstring& strLabel)
    {
        m_pSave->OnMeasureStart();
        // Set by hand here, after OnMeasureStart, because the test converter stands in for the
        // real ones that would mark it.
        m_pSave->SetConPinBit(m_pSave->GetInputPinFromType(kPinMeasureSaveWZ4Page1In), true);
        CImageDataPage* pPage = m_pConv->MakePage(strLabel);
        m_pConv->Send(KZO_PAGE_CREATED);
        m_pConv->CompleteLine(pPage, 4);
        // This event ends the measurement; what happens to the page now depends on property 103
        // and on whether SaveAtEnd was requested.
        m_pConv->Send(KZO_PAGE_SAVE);
        return pPage;
    }

    CMeasureSaveWZ4* m_pSave = nullptr;
    CTestConverter* m_pConv = nullptr;
};

}  // namespace

TEST_F(MeasureSaveTest, SharedRunOperationsActOnceForAllTheirUsers)
{
    // A second user joins the fixture's one. RuntimeInit clears the save-at-end flag only when the
    // last user of a round calls it, so the flag shows which call really acted.
    m_pSave->RaiseRefCount();
    ASSERT_EQ(m_pSave->GetRefCount(), 2);
    m_pSave->SaveAtEnd(true);
    m_pSave->RuntimeInit();
    EXPECT_TRUE(m_pSave->GetSaveAtEnd());   // the first user's call does nothing
    m_pSave->RuntimeInit();
    EXPECT_FALSE(m_pSave->GetSaveAtEnd());
    EXPECT_TRUE(m_pSave->IsThisInstanceValid(m_pSave->GetInputPinFromType(kPinMeasureSaveWZ4Page1In)));
    // The next round counts afresh.
    m_pSave->SaveAtEnd(true);
    // First call of a new round with two users, so it must leave the flag alone just as the first
    // call of the previous round did.
    m_pSave->RuntimeInit();
    EXPECT_TRUE(m_pSave->GetSaveAtEnd());
    m_pSave->LowerRefCount();
    m_pSave->LowerRefCount();
    // One call more than there are users: the count goes 2, 1, 0 and must then stay at 0 instead
    // of turning negative.
    m_pSave->LowerRefCount();
    EXPECT_EQ(m_pSave->GetRefCount(), 0);
}

TEST_F(MeasureSaveTest, UnsavedMeasurementIsHeldUntilTheUserSavesIt)
{
    // With property 103 off, a finished measurement is held in memory and not written by itself.
    SetBool(*m_pSave, 103, false);
    StartRun();
    CImageDataPage* pFirst = Measure(L"First");
    // Keeps the first page alive after the item lets go of it, so that its reference count can
    // still be read below.
    pFirst->AddRef();
    CImageDataPage* pSecond = Measure(L"Second");
    FlushSaver();
    EXPECT_TRUE(m_pSave->HaveHoldedPages());
    EXPECT_TRUE(Wz4Files(Data()).empty());
    // Only the last measurement is held.
    EXPECT_EQ(m_pSave->GetHeldPages(), std::list<CKyvPage*>{pSecond});
    // Only the test's own reference is left, which proves that replacing the held measurement
    // released the first page exactly once.
    EXPECT_EQ(pFirst->GetRefCount(), 1);
    pFirst->Release();

    m_pSave->SaveHoldedPages();
    FlushSaver();
    EXPECT_FALSE(m_pSave->HaveHoldedPages());
    EXPECT_EQ(Wz4Files(Data()), std::vector<std::string>{"scan_0001.wz4"});
    EXPECT_EQ(LabelsInFile(Data() / "scan_0001.wz4"), std::vector<std::wstring>{L"Second"});
    // Saving with nothing held must be harmless: no second file appears and the first is not
    // written again.
    m_pSave->SaveHoldedPages();
    FlushSaver();
    EXPECT_EQ(Wz4Files(Data()).size(), 1u);
}

TEST_F(MeasureSaveTest, SaveAtEndWritesTheMeasurementAndSaysSo)
{
    DisplayNotifyRecorder listener(*m_pSave);
    SetBool(*m_pSave, 103, false);
    StartRun();
    // A request made before the measurement began is cleared by its start.
    m_pSave->SaveAtEnd(true);
    m_pSave->OnMeasureStart();
    EXPECT_FALSE(m_pSave->GetSaveAtEnd());

    m_pSave->SetConPinBit(m_pSave->GetInputPinFromType(kPinMeasureSaveWZ4Page1In), true);
    m_pConv->MakePage(L"Asked");
    m_pConv->Send(KZO_PAGE_CREATED);
    // The request must fall between the start, which would clear it, and the save event, which
    // consumes it. It overrides property 103 for this one measurement, so the page is written and
    // not held.
    m_pSave->SaveAtEnd(true);
    m_pConv->Send(KZO_PAGE_SAVE);
    FlushSaver();
    EXPECT_EQ(LabelsInFile(Data() / "scan_0001.wz4"), std::vector<std::wstring>{L"Asked"});
    EXPECT_FALSE(m_pSave->GetSaveAtEnd());
    EXPECT_EQ(listener.Count(KZO_NOTIFY_SAVE_AT_END_DONE), 1u);
    EXPECT_FALSE(m_pSave->HaveHoldedPages());
}

// Page pins 1 to 270 map to bits 0 to 269, so page n gives n - 1. The cases sit on both sides of
// each range boundary, for example page 30 giving 29 and page 31 giving 30, where a wrong offset
// would show. Input pins of other types give -1.
TEST_F(MeasureSaveTest, PinBitsCoverTheMeasurementRanges)
{
    auto* pSave = m_model.Make<CMeasureSaveWZ4>(DescriptorBuilder(kItemMeasureSaveWZ4)
                                                    .InPin(kPinMeasureSaveWZ4Page1In)
                                                    .InPin(kPinMeasureSaveWZ4Page8In)
                                                    .InPin(kPinMeasureSaveWZ4Page9In)
                                                    .InPin(kPinMeasureSaveWZ4Page18In)
                                                    .InPin(kPinMeasureSaveWZ4Page19In)
                                                    .InPin(kPinMeasureSaveWZ4Page30In)
                                                    .InPin(kPinMeasureSaveWZ4Page31In)
                                                    .InPin(kPinMeasureSaveWZ4Page90In)
                                                    .InPin(kPinMeasureSaveWZ4Page91In)
                                                    .InPin(kPinMeasureSaveWZ4Page270In)
                                                    .InPin(kTestPinIn633)
                                                    .InPin(kTestPinIn1435)
                                                    .OutPin(kTestPinOut958)
                                                    .Build());
    const std::pair<EKzoPinType, int32_t> cases[] = {
        {kPinMeasureSaveWZ4Page1In, 0},
        {kPinMeasureSaveWZ4Page8In, 7},
        {kPinMeasureSaveWZ4Page9In, 8},
        {kPinMeasureSaveWZ4Page18In, 17},
        {kPinMeasureSaveWZ4Page19In, 18},
        {kPinMeasureSaveWZ4Page30In, 29},
        {kPinMeasureSaveWZ4Page31In, 30},
        {kPinMeasureSaveWZ4Page90In, 89},
        {kPinMeasureSaveWZ4Page91In, 90},
        {kPinMeasureSaveWZ4Page270In, 269},
        {633, -1},
        {1435, -1},
    };
    for (const auto& [eType, nBit] : cases)
        EXPECT_EQ(pSave->GetPinBit(pSave->GetInputPinFromType(eType)), nBit) << eType;
    EXPECT_EQ(pSave->GetPinBit(pSave->GetOutputPinFromType(kTestPinOut958)), 31);
}

TEST_F(MeasureSaveTest, HeldRingBufferFileIsMovedEvenAfterANewMeasurementOpenedAnother)
{
    // A folder in property 104 switches the item to the ring buffer: pages go to a file there
    // during the measurement, and saving a held measurement moves that file to the save folder.
    SetText(*m_pSave, 104, (m_folder / "ombrix").wstring());
    SetBool(*m_pSave, 103, false);
    StartRun();
    Measure(L"Held");
    ASSERT_TRUE(m_pSave->HaveHoldedPages());
    // Read now, because once the next measurement opens its file the ring buffer reports that name
    // instead.
    const std::wstring strHeld = CRingBuffer::GetInstance()->GetCurrentRBFileName();
    ASSERT_TRUE(fs::exists(fs::path(strHeld)));
    EXPECT_TRUE(Wz4Files(Data()).empty());

    // The next measurement opens a new ring-buffer file and is still running.
    m_pSave->OnMeasureStart();
    m_pSave->SetConPinBit(m_pSave->GetInputPinFromType(kPinMeasureSaveWZ4Page1In), true);
    m_pConv->MakePage(L"Running");
    m_pConv->Send(KZO_PAGE_CREATED);
    const std::wstring strOpen = CRingBuffer::GetInstance()->GetCurrentRBFileName();
    ASSERT_NE(strOpen, strHeld);

    // The move must pick the held file, not the current one. The checks follow without FlushSaver,
    // so the move has to be finished when this call returns.
    m_pSave->SaveHoldedPages();
    EXPECT_FALSE(m_pSave->HaveHoldedPages());
    EXPECT_FALSE(fs::exists(fs::path(strHeld)));
    EXPECT_TRUE(fs::exists(fs::path(strOpen)));
    EXPECT_EQ(LabelsInFile(Data() / "scan_0001.wz4"), std::vector<std::wstring>{L"Held"});
    EXPECT_TRUE(Texts(KZO_NOTIFY_FILE_NAME_FAILED).empty());
}

TEST_F(MeasureSaveTest, HeldRingBufferFileThatWasDeletedIsReported)
{
    SetText(*m_pSave, 104, (m_folder / "ombrix").wstring());
    SetBool(*m_pSave, 103, false);
    StartRun();
    Measure(L"Held");
    const std::wstring strHeld = CRingBuffer::GetInstance()->GetCurrentRBFileName();
    m_pSave->OnMeasureStart();
    m_pSave->SetConPinBit(m_pSave->GetInputPinFromType(kPinMeasureSaveWZ4Page1In), true);
    m_pConv->MakePage(L"Running");
    m_pConv->Send(KZO_PAGE_CREATED);
    // The ring buffer deleted the held file as its oldest.
    ASSERT_TRUE(fs::remove(fs::path(strHeld)));
    m_pSave->SaveHoldedPages();
    EXPECT_EQ(Texts(KZO_NOTIFY_FILE_NAME_FAILED).size(), 1u);
    EXPECT_TRUE(Wz4Files(Data()).empty());
    // Unlike a bad target name, a missing source leaves nothing to retry, so the hold is dropped
    // after the single failure message.
    EXPECT_FALSE(m_pSave->HaveHoldedPages());
}

namespace {

class MeasureSaveFailureTest : public MeasureSaveTest {
protected:
    // Neither the save folder nor a fallback gives a valid file name.
    void BreakFileName()
    {
        SetText(*m_pSave, 101, Data().wstring() + L"/bad|name");
        KzoInterface::GetInstance()->SetDefaultSpmFolderPath(L"");
        KzoInterface::GetInstance()->SetWorkingFolderPath((m_folder / "wo|rk").wstring());
    }
    void MendFileName()
    {
        SetText(*m_pSave, 101, Data().wstring());
        KzoInterface::GetInstance()->SetDefaultSpmFolderPath((m_folder / "default").wstring());
        KzoInterface::GetInstance()->SetWorkingFolderPath((m_folder / "work").wstring());
    }
};

}  // namespace

TEST_F(MeasureSaveFailureTest, HeldMeasurementSurvivesASaveThatFailed)
{
    for (const bool bRingBuffer : {false, true}) {
        SCOPED_TRACE(bRingBuffer ? "ring buffer" : "direct");
        SetText(*m_pSave, 104, bRingBuffer ? (m_folder / "ombrix").wstring() : std::wstring());
        SetBool(*m_pSave, 103, false);
        StartRun();
        Measure(L"Held");
        ASSERT_TRUE(m_pSave->HaveHoldedPages());
        // Messages add up over both rounds of the loop, so the check compares with the count
        // before the failing save.
        const size_t nFailures = Texts(KZO_NOTIFY_FILE_NAME_FAILED).size();
        BreakFileName();
        m_pSave->SaveHoldedPages();
        FlushSaver();
        EXPECT_EQ(Texts(KZO_NOTIFY_FILE_NAME_FAILED).size(), nFailures + 1);
        EXPECT_TRUE(m_pSave->HaveHoldedPages());

        // The user mends the name and saves again.
        MendFileName();
        m_pSave->SaveHoldedPages();
        FlushSaver();
        EXPECT_FALSE(m_pSave->HaveHoldedPages());
        const std::vector<std::string> files = Wz4Files(Data());
        ASSERT_EQ(files.size(), 1u);
        EXPECT_EQ(LabelsInFile(Data() / files[0]), std::vector<std::wstring>{L"Held"});
        // Empties the folder so that the next round again expects exactly one file.
        fs::remove(Data() / files[0]);
    }
}

TEST_F(MeasureSaveFailureTest, SaveAtEndThatFailedIsNotReportedDoneAndKeepsTheMeasurement)
{
    for (const bool bRingBuffer : {false, true}) {
        SCOPED_TRACE(bRingBuffer ? "ring buffer" : "direct");
        // Created anew in each round, so its count of done messages starts at zero.
        DisplayNotifyRecorder listener(*m_pSave);
        SetText(*m_pSave, 104, bRingBuffer ? (m_folder / "ombrix").wstring() : std::wstring());
        SetBool(*m_pSave, 103, false);
        StartRun();
        // The name is already bad when the measurement starts, whereas the previous test breaks it
        // only after the page is held.
        BreakFileName();
        m_pSave->OnMeasureStart();
        m_pSave->SetConPinBit(m_pSave->GetInputPinFromType(kPinMeasureSaveWZ4Page1In), true);
        CImageDataPage* pPage = m_pConv->MakePage(L"Asked");
        m_pConv->Send(KZO_PAGE_CREATED);
        m_pConv->CompleteLine(pPage, 4);
        m_pSave->SaveAtEnd(true);
        m_pConv->Send(KZO_PAGE_SAVE);
        FlushSaver();
        EXPECT_FALSE(Texts(KZO_NOTIFY_FILE_NAME_FAILED).empty());
        EXPECT_EQ(listener.Count(KZO_NOTIFY_SAVE_AT_END_DONE), 0u);
        // The failed request falls back to holding the page, so the data can still be saved once
        // the name is mended.
        EXPECT_TRUE(m_pSave->HaveHoldedPages());

        MendFileName();
        m_pSave->SaveHoldedPages();
        FlushSaver();
        const std::vector<std::string> files = Wz4Files(Data());
        ASSERT_EQ(files.size(), 1u);
        EXPECT_EQ(LabelsInFile(Data() / files[0]), std::vector<std::wstring>{L"Asked"});
        fs::remove(Data() / files[0]);
    }
}

TEST_F(MeasureSaveTest, UserSavingHeldPagesWhileMeasurementsEndLosesNoneAndFreesNoneTwice)
{
    SetBool(*m_pSave, 103, false);
    StartRun();
    constexpr int kMeasurements = 200;
    std::atomic<bool> bDone{false};
    // The user interface saves whatever is held while the data path ends measurements.
    std::thread user([&] {
        while (!bDone.load()) {
            if (m_pSave->HaveHoldedPages())
                m_pSave->SaveHoldedPages();
        }
    });
    for (int i = 0; i < kMeasurements; ++i)
        Measure(L"M" + std::to_wstring(i));
    bDone = true;
    user.join();
    // The thread may have stopped before picking up the last measurement, so whatever is still
    // held is saved here, after the join.
    m_pSave->SaveHoldedPages();
    FlushSaver();
    EXPECT_FALSE(m_pSave->HaveHoldedPages());
    // How many files exist depends on timing, because an unsaved measurement is replaced by the
    // next. What must hold is that each file contains exactly one page, neither empty nor mixed
    // with another measurement.
    for (const std::string& name : Wz4Files(Data()))
        EXPECT_EQ(LabelsInFile(Data() / name).size(), 1u) << name;
}
