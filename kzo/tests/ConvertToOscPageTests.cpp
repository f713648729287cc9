/*
 * Feeds run messages and sample blocks into the oscilloscope page converter and checks how the
 * stream is cut into pages. A control message carries a run flag and a page length; data blocks
 * then fill the open page, a full page is completed, and the rest of the block normally goes on
 * into a new one. Length and fill count persist between blocks, so the control message has to come
 * before the data. Stopping, finalizing or a changed length completes a partly filled page, while
 * a measurement start discards it. Further tests cover the static path that turns recorded
 * stretches into pages without pin traffic.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <list>
#include <memory>
#include <numeric>
#include <string>
#include <utility>
#include <vector>

#include "kzo/items/ConvertToOscPage.h"
#include "kzo/items/OscilloscopeItem.h"
#include "kzo/items/Signal.h"
#include "kzo/items/SignalCustomData.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/KzoInterface.h"
#include "kzo/model/KzoPin.h"
#include "kzo/tests/ModelTestItems.h"
#include "kzo/tests/PageConverterFixture.h"
#include "kzo/tests/support/FakeUINotify.h"
#include "kzo/tests/support/FakeYod.h"
#include "kzo/tests/support/NotifierTestHelpers.h"
#include "kzo/tests/support/PageOnPin.h"
#include "qmvfileformat/SpectraPage.h"

namespace {

// Records the page events and keeps every page signal that reached it.
class COscPageSink : public CKzoItem {
public:
    using CKzoItem::CKzoItem;
    void Execute(CKzoPin* pPin, int nValue, void*) override
    {
        m_events.push_back(nValue);
        if (nValue == KZO_PAGE_COMPLETE && pPin != nullptr) {
            auto* pPage = PageOnPin<CLineDataPage>(pPin);
            if (pPage != nullptr) {
                const int32_t* pData = pPage->GetPageData();
                // The page size is in bytes, so 4000 bytes become 1000 words. The whole page is
                // copied, including any part that was not filled before completion.
                m_completed.emplace_back(pData, pData + pPage->GetPageDataSize() / 4);
            }
        }
    }
    std::vector<int> m_events;
    std::vector<std::vector<int32_t>> m_completed;
};

// Samples are consecutive integers from nFirst, so a value tells its position in the stream and a
// lost, repeated or reordered sample shows up in a comparison with Range.
SSignalPtr OscBlock(int32_t nFirst, int32_t nCount)
{
    std::vector<int32_t> values(static_cast<size_t>(nCount));
    std::iota(values.begin(), values.end(), nFirst);
    auto pSignal = std::make_shared<tagSSignal>(0, static_cast<uint32_t>(nCount), SIGNAL_DATA_INT32, values.data(),
                                                1.0f, L"V", L"Ch");
    // At 1000 samples per second one point lasts 1/1000 s, which is the 1.0e-3 X scale expected of
    // the pages.
    pSignal->m_fSampleRate = 1000.0f;
    return pSignal;
}

class ConvertToOscPageTest : public PageConverterFixture<CConvertToOscPage, COscPageSink> {
protected:
    void SetUp() override
    {
        ResetInterface();
        // Collects the messages that the page-list test reads back.
        KzoInterface::GetInstance()->RegisterUINotifier(&m_ui);
        Start(DescriptorBuilder(kItemConvertToOscPage)
                  .InPin(kPinConvertToOscPageDataIn, L"Data")
                  .InPin(kPinConvertToOscPageControlIn, L"Control")
                  .OutPin(kPinConvertToOscPagePageOut, L"Page")
                  .Build(),
              kPinConvertToOscPagePageOut, kTestKindC);
    }

    // The message is two 32-bit words, run flag first and page length second. It lives on the
    // stack for this one call, so the converter has to take both values during Execute.
    void Control(int32_t nRun, int32_t nPoints)
    {
        int32_t message[2] = {nRun, nPoints};
        m_pConverter->Execute(m_pConverter->GetInputPinFromType(kPinConvertToOscPageControlIn), 0, message);
    }
    void Data(int32_t nFirst, int32_t nCount)
    {
        const SSignalPtr pSignal = OscBlock(nFirst, nCount);
        CKzoPin* pIn = m_pConverter->GetInputPinFromType(kPinConvertToOscPageDataIn);
        pIn->FillData(pSignal);
        m_pConverter->Execute(pIn, 0, pSignal.get());
    }
    // Copies the first nCount words of the page being filled; nCount must not exceed the page
    // length. With no open page the result is empty, so a comparison fails instead of reading
    // through null.
    std::vector<int32_t> OpenPage(int32_t nCount) const
    {
        const CLineDataPage* pPage = m_pConverter->GetCurrentPage();
        if (pPage == nullptr)
            return {};
        return {pPage->GetPageData(), pPage->GetPageData() + nCount};
    }
    static std::vector<int32_t> Range(int32_t nFirst, int32_t nCount)
    {
        std::vector<int32_t> values(static_cast<size_t>(nCount));
        std::iota(values.begin(), values.end(), nFirst);
        return values;
    }

    FakeUINotify m_ui;
};

}  // namespace

TEST_F(ConvertToOscPageTest, BlocksFillPagesOfTheAnnouncedLengthInOrder)
{
    Control(1, 1000);
    // Four blocks of 300 give 1200 samples. The fourth is split: its first 100 finish the page at
    // 999, and the other 200, starting with 1000, open the next page.
    for (int i = 0; i < 4; ++i)
        Data(300 * i, 300);
    ASSERT_EQ(m_pSink->m_completed.size(), 1u);
    EXPECT_EQ(m_pSink->m_completed[0], Range(0, 1000));
    const auto complete = std::find(m_pSink->m_events.begin(), m_pSink->m_events.end(), KZO_PAGE_COMPLETE);
    ASSERT_NE(complete, m_pSink->m_events.end());
    // The search starts at the completion event, so a save raised only before it would not satisfy
    // the check.
    EXPECT_NE(std::find(complete, m_pSink->m_events.end(), KZO_PAGE_SAVE), m_pSink->m_events.end());
    EXPECT_EQ(m_pConverter->GetFilledPoints(), 200);
    EXPECT_EQ(OpenPage(200), Range(1000, 200));
    const CLineDataPage* pPage = m_pConverter->GetCurrentPage();
    EXPECT_EQ(pPage->m_sPage.nLineType, 4);
    EXPECT_EQ(pPage->m_sPage.strXUnits, L"s");
    EXPECT_EQ(pPage->m_sPage.strXLabel, L"time");
    EXPECT_EQ(pPage->m_sPage.bNewPage, -1);
    EXPECT_EQ(pPage->m_sPage.b32BitData, 1);
    EXPECT_FLOAT_EQ(pPage->m_sPage.fXScale, 1.0e-3f);
}

TEST_F(ConvertToOscPageTest, StopAtPageEndDropsTheRestOfTheBlock)
{
    Control(1, 100);
    // Without this flag the same 250 samples would give two full pages and an open one. With it,
    // the first 100 complete a page, the remaining 150 are dropped and no new page is opened.
    m_pConverter->StopAtPageEnd(true);
    Data(0, 250);
    ASSERT_EQ(m_pSink->m_completed.size(), 1u);
    EXPECT_EQ(m_pSink->m_completed[0], Range(0, 100));
    EXPECT_EQ(m_pConverter->GetCurrentPage(), nullptr);
}

TEST_F(ConvertToOscPageTest, StoppingCompletesAHeldPageAndReleasesAnEmptyOneSilently)
{
    Control(1, 1000);
    Data(0, 10);
    Control(0, 1000);
    ASSERT_EQ(m_pSink->m_completed.size(), 1u);
    // The stopped page keeps its announced length of 1000 although 10 samples were written, so
    // only those first 10 are compared.
    EXPECT_EQ(m_pSink->m_completed[0].size(), 1000u);
    EXPECT_EQ(std::vector<int32_t>(m_pSink->m_completed[0].begin(), m_pSink->m_completed[0].begin() + 10),
              Range(0, 10));
    EXPECT_EQ(m_pConverter->GetCurrentPage(), nullptr);

    Control(1, 1000);
    Data(0, 0);   // an empty block opens a page and writes nothing
    // The count is taken after the empty block, so that the check below looks only at events
    // raised by the stop.
    const size_t nEvents = m_pSink->m_events.size();
    Control(0, 1000);
    EXPECT_EQ(m_pSink->m_completed.size(), 1u);
    EXPECT_EQ(std::count(m_pSink->m_events.begin() + static_cast<long>(nEvents), m_pSink->m_events.end(),
                         KZO_PAGE_COMPLETE),
              0);
}

TEST_F(ConvertToOscPageTest, ANewPointCountCompletesTheHeldPageAtTheNextBlock)
{
    Control(1, 1000);
    Data(0, 700);
    Control(1, 500);
    // The control message alone leaves the held page open. The next block completes it with its
    // 700 samples and then starts a page of the new length, 500 points or 2000 bytes, with its own
    // 100.
    EXPECT_TRUE(m_pSink->m_completed.empty());
    Data(700, 100);
    ASSERT_EQ(m_pSink->m_completed.size(), 1u);
    EXPECT_EQ(std::vector<int32_t>(m_pSink->m_completed[0].begin(), m_pSink->m_completed[0].begin() + 700),
              Range(0, 700));
    EXPECT_EQ(m_pConverter->GetCurrentPage()->GetPageDataSize(), 500u * 4);
    EXPECT_EQ(OpenPage(100), Range(700, 100));
}

TEST_F(ConvertToOscPageTest, DataWithoutARunningScopeIsIgnored)
{
    Data(0, 100);
    EXPECT_EQ(m_pConverter->GetCurrentPage(), nullptr);
    EXPECT_TRUE(m_pSink->m_events.empty());
    EXPECT_TRUE(m_pConverter->IsValidPage());   // nothing on the data input
}

TEST_F(ConvertToOscPageTest, RecordedStretchesBecomePagesAndBadOffsetsNone)
{
    // A stretch includes nFirst and excludes nEnd: 10 to 20 gives ten samples, 10 through 19.
    // Equal bounds are valid and give a page without points, whereas reversed, negative or too
    // large bounds give null.
    struct Case { int32_t nFirst, nEnd; bool bPage; int32_t nPoints; };
    const Case cases[] = {
        {10, 20, true, 10},
        {5, 5, true, 0},
        {20, 10, false, 0},    // end before first
        {0, 101, false, 0},    // past the recorded samples
        {-1, 10, false, 0},
    };
    const SSignalPtr pSignal = OscBlock(0, 100);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.nFirst << ".." << c.nEnd);
        // The created page belongs to the caller, hence the unique_ptr.
        std::unique_ptr<CLineDataPage> pPage(CConvertToOscPage::CreateAndUpdatePage(pSignal.get(), c.nFirst, c.nEnd));
        ASSERT_EQ(pPage != nullptr, c.bPage);
        if (!pPage)
            continue;
        EXPECT_EQ(pPage->m_sPage.rcPage.width, c.nPoints);
        EXPECT_EQ(pPage->GetPageDataSize(), static_cast<uint32_t>(c.nPoints) * 4);
        if (c.nPoints > 0) {
            EXPECT_EQ(std::vector<int32_t>(pPage->GetPageData(), pPage->GetPageData() + c.nPoints),
                      Range(c.nFirst, c.nPoints));
        }
        EXPECT_EQ(pPage->m_sPage.strZUnits, L"V");
        EXPECT_EQ(pPage->m_sPage.strLabel, L"Ch");
    }
}

TEST_F(ConvertToOscPageTest, APageListSkipsAndLogsEntriesThatGiveNoPage)
{
    std::list<SignalToPage> entries;
    // An entry without a signal yields no page but does not end the run: the entry after it is
    // still converted, and one page is enough for a true result.
    entries.emplace_back(nullptr, 0, 0);
    entries.emplace_back(OscBlock(0, 50), 0, 50);
    std::list<CLineDataPage*> pages;
    EXPECT_TRUE(KzoInterface::GetPageList(entries, pages));
    ASSERT_EQ(pages.size(), 1u);
    // The list holds raw pointers that the caller must delete.
    std::unique_ptr<CLineDataPage> pOwned(pages.front());
    EXPECT_EQ(pOwned->m_sPage.rcPage.width, 50);
    ASSERT_TRUE(FlushNotifier());
    EXPECT_EQ(m_ui.Texts(), (std::vector<std::wstring>{L"Error::Page Creation failed"}));

    std::list<SignalToPage> none;
    // The end 2 lies before the first sample 4, so the only entry fails; a list that produced no
    // page at all returns false.
    none.emplace_back(OscBlock(0, 5), 4, 2);
    std::list<CLineDataPage*> noPages;
    EXPECT_FALSE(CConvertToOscPage::GetPageList(none, noPages));
    EXPECT_TRUE(noPages.empty());
}

TEST_F(ConvertToOscPageTest, SamplesNarrowerThan32BitsAreNeverReadAsWords)
{
    // A channel of 8- or 16-bit samples holds fewer bytes than count 32-bit words would span.
    const ESignalDataType types[] = {SIGNAL_DATA_UINT8, SIGNAL_DATA_INT16, SIGNAL_DATA_WCHAR};
    for (const ESignalDataType eType : types) {
        SCOPED_TRACE(static_cast<int>(eType));
        // 600 bytes cover 300 samples of 16 bits, but 300 words would need 1200.
        const std::vector<uint8_t> bytes(600, 0x11);
        auto pSignal = std::make_shared<tagSSignal>(0, 300, eType, bytes.data(), 1.0f, L"V", L"Ch");
        Control(1, 1000);
        CKzoPin* pIn = m_pConverter->GetInputPinFromType(kPinConvertToOscPageDataIn);
        pIn->FillData(pSignal);
        m_pConverter->Execute(pIn, 0, pSignal.get());
        // A page may be open here, but nothing has been written to it.
        EXPECT_EQ(m_pConverter->GetFilledPoints(), 0);

        std::unique_ptr<CLineDataPage> pPage(CConvertToOscPage::CreateAndUpdatePage(pSignal.get(), 0, 300));
        EXPECT_EQ(pPage, nullptr);
        // Stopping at the end of each pass keeps one sample type from continuing on the page of
        // another.
        Control(0, 1000);
    }
}

TEST_F(ConvertToOscPageTest, APointCountNoPageCanHoldMakesNoPage)
{
    // Page data sizes are signed 32-bit byte counts; a stored scope setting can ask for more.
    const int32_t counts[] = {0x7FFFFFFF, 0x20000000, -5};
    for (const int32_t nPoints : counts) {
        SCOPED_TRACE(nPoints);
        Control(1, nPoints);
        Data(0, 10);
        EXPECT_EQ(m_pConverter->GetCurrentPage(), nullptr);
        EXPECT_TRUE(m_pSink->m_events.empty());
    }
    // 0x1FFFFFFF is the largest count whose byte size still fits. Dividing by 64 leaves 8388607
    // points, about 32 MB, which a test can afford to allocate.
    Control(1, 0x1FFFFFFF / 64);   // a large page that still fits
    Data(0, 10);
    ASSERT_NE(m_pConverter->GetCurrentPage(), nullptr);
    EXPECT_EQ(m_pConverter->GetFilledPoints(), 10);
}

TEST_F(ConvertToOscPageTest, ABlockLongerThanTwoPagesCompletesEachInTurn)
{
    Control(1, 100);
    // 250 samples split into 100, 100 and 50, so one call completes two pages and leaves a third
    // open. That makes three creation events but only two completions.
    Data(0, 250);
    ASSERT_EQ(m_pSink->m_completed.size(), 2u);
    EXPECT_EQ(m_pSink->m_completed[0], Range(0, 100));
    EXPECT_EQ(m_pSink->m_completed[1], Range(100, 100));
    EXPECT_EQ(m_pConverter->GetFilledPoints(), 50);
    EXPECT_EQ(OpenPage(50), Range(200, 50));
    EXPECT_EQ(std::count(m_pSink->m_events.begin(), m_pSink->m_events.end(), KZO_PAGE_CREATED), 3);
    // The open page's signal tells live displays how far it is filled.
    const SSignalPtr pOut = m_pConverter->GetOutputPinFromType(kPinConvertToOscPagePageOut)->GetData();
    ASSERT_NE(pOut, nullptr);
    auto* pPageSignal = dynamic_cast<CSignalKyvPage*>(pOut->m_Data.GetCustomData());
    ASSERT_NE(pPageSignal, nullptr);
    EXPECT_EQ(pPageSignal->m_nCompletedCount.load(), 50);
    EXPECT_EQ(pPageSignal->GetPage(), m_pConverter->GetCurrentPage());
}

TEST_F(ConvertToOscPageTest, AConnectedScopeNamesTheChannelAndDecidesWhetherPagesAreMade)
{
    auto* pScope = m_model.Make<COscilloscopeItem>(DescriptorBuilder(kItemOscilloscope, L"Oscilloscope")
                                                       .Param(103, L"Run", KYV_I4, 1, int32_t{0})
                                                       .InPin(kPinOscilloscopeChannel1In, L"Channel 1")
                                                       .OutPin(kPinOscilloscopeChannel1Out, L"Trace 1")
                                                       .Build());
    ASSERT_EQ(CKzoItem::ConnectItem(pScope, pScope->GetOutputPinFromType(kPinOscilloscopeChannel1Out), m_pConverter,
                                    m_pConverter->GetInputPinFromType(kPinConvertToOscPageDataIn)),
              0);
    // The channel is the scope input behind the trace, not the trace itself.
    EXPECT_EQ(m_pConverter->GetDataInputPin(), pScope->GetInputPinFromType(kPinOscilloscopeChannel1In));
    struct Case { int32_t nRun; bool bValid; };
    // A run value of -1 counts as running as well, so validity does not depend on the value being
    // exactly 1.
    const Case cases[] = {{0, false}, {1, true}, {-1, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nRun);
        SSenderInfo user = SSenderInfo::FromPointer(this);
        ASSERT_TRUE(pScope->SetIntPropertyValue(103, c.nRun, &user));
        EXPECT_EQ(m_pConverter->IsValidPage(), c.bValid);
    }
}

TEST_F(ConvertToOscPageTest, ARecordedStretchLongerThanAPageCanHoldGivesNoPage)
{
    // Stands for a recorded channel of more samples than a page's 32-bit data size can count,
    // without allocating them: only the count is looked at before the stretch is refused.
    const SSignalPtr pSignal = OscBlock(0, 4);
    // The end of the stretch equals this count, so the bounds are in order and the refusal must
    // come from the size: 0x30000000 points would take 0xC0000000 bytes, beyond a signed 32-bit
    // count.
    pSignal->m_Data.m_nCount = 0x30000000;
    std::unique_ptr<CLineDataPage> pPage(CConvertToOscPage::CreateAndUpdatePage(pSignal.get(), 0, 0x30000000));
    EXPECT_EQ(pPage, nullptr);
    // The true length is put back before the signal is destroyed, so its cleanup does not see the
    // inflated count.
    pSignal->m_Data.m_nCount = 4;
}

TEST_F(ConvertToOscPageTest, FinalizingCompletesAHeldPageAndANewMeasurementStartsIdle)
{
    Control(1, 1000);
    Data(0, 10);
    // Ending the run treats the 10 samples like a stop does: the partial page is completed and a
    // save event is raised, so the data is not lost.
    m_pConverter->RuntimeFinalize();
    ASSERT_EQ(m_pSink->m_completed.size(), 1u);
    EXPECT_NE(std::find(m_pSink->m_events.begin(), m_pSink->m_events.end(), KZO_PAGE_SAVE), m_pSink->m_events.end());
    EXPECT_EQ(m_pConverter->GetCurrentPage(), nullptr);

    // A measurement start forgets the announced length: no page until the scope announces one.
    Control(1, 1000);
    Data(0, 10);
    // Unlike finalizing, this drops the open page without completing it, which is why the sink
    // still holds just the one page at the end.
    m_pConverter->OnMeasureStart();
    EXPECT_EQ(m_pConverter->GetCurrentPage(), nullptr);
    Data(0, 10);
    EXPECT_EQ(m_pConverter->GetCurrentPage(), nullptr);
    EXPECT_EQ(m_pSink->m_completed.size(), 1u);
}
