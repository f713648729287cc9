/*
 * Feeds headers and spectra straight into the FFT page converter's input pins and checks the pages
 * that reach a sink on its output. A header prepares a page of the announced length; the spectrum
 * that follows fills it with floats, announces it and completes it in one go, after which the
 * converter holds no page. An expected page therefore needs its header sent before its spectrum.
 * The sink copies header and samples at completion, so assertions work on copies. The last test
 * connects an analyser to the spectrum pin and checks channel lookup and page validity.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "kzo/items/ConvertToFFTPage.h"
#include "kzo/items/Signal.h"
#include "kzo/items/SpectrumAnalyzerItem.h"
#include "kzo/items/SignalCustomData.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/KzoInterface.h"
#include "kzo/model/KzoPin.h"
#include "kzo/tests/ModelTestItems.h"
#include "kzo/tests/PageConverterFixture.h"
#include "kzo/tests/support/FakeYod.h"
#include "kzo/tests/support/PageOnPin.h"
#include "qmvfileformat/SPage.h"
#include "qmvfileformat/SpectraPage.h"

namespace {

// Keeps the events and a copy of each completed spectrum page.
class CFFTPageSink : public CKzoItem {
public:
    using CKzoItem::CKzoItem;
    // Events are recorded before the filter, so creation and forwarded notices show up too. A
    // completed page adds one entry to both m_headers and m_values, which keeps index i of either
    // list on the same page.
    void Execute(CKzoPin* pPin, int nValue, void*) override
    {
        m_events.push_back(nValue);
        if (nValue != KZO_PAGE_COMPLETE || pPin == nullptr)
            return;
        auto* pPage = PageOnPin<CLineDataPage>(pPin);
        if (pPage != nullptr) {
            m_headers.push_back(pPage->m_sPage);
            m_values.push_back(pPage->m_pFloatData);
        }
    }
    std::vector<int> m_events;
    std::vector<tagSPage> m_headers;
    std::vector<std::vector<float>> m_values;
};

// Describes one row of nPoints 4-byte floats, so 4 points give a data size of 16. Tests vary
// fXScale as a marker to see which of several headers a page came from.
tagSPage FFTHeader(int32_t nLineType, int32_t nPoints, const wchar_t* pszUnit, float fXScale = 2.0f)
{
    tagSPage header;
    header.nLineType = nLineType;
    header.rcPage.width = nPoints;
    header.rcPage.height = 1;
    header.nPageDataSize = nPoints * 4;
    header.strZUnits = pszUnit;
    header.strLabel = L"Amplitude";
    header.fXScale = fXScale;
    header.fZScale = 1.0f;
    return header;
}

class ConvertToFFTPageTest : public PageConverterFixture<CConvertToFFTPage, CFFTPageSink> {
protected:
    void SetUp() override
    {
        ResetInterface();
        Start(DescriptorBuilder(kItemConvertToFFTPage)
                  .InPin(kPinConvertToFFTPageHeaderIn, L"Header")
                  .InPin(kPinConvertToFFTPageSpectrumIn, L"Spectrum")
                  .OutPin(kPinConvertToFFTPagePageOut, L"Page")
                  .Build(),
              kPinConvertToFFTPagePageOut, kTestKindD);
    }
    void Header(tagSPage header) {
        m_pConverter->Execute(m_pConverter->GetInputPinFromType(kPinConvertToFFTPageHeaderIn), 0, &header);
    }
    // The same signal is put on the pin and passed as the argument, so both routes lead to the
    // same samples. A nonzero nValue sends a notice instead of data.
    void Spectrum(const std::vector<float>& values, int nValue = 0)
    {
        auto pSignal = std::make_shared<tagSSignal>(7, static_cast<uint32_t>(values.size()), SIGNAL_DATA_FLOAT,
                                                    values.data(), 1.0f, L"V", L"Ch");
        CKzoPin* pIn = m_pConverter->GetInputPinFromType(kPinConvertToFFTPageSpectrumIn);
        pIn->FillData(pSignal);
        m_pConverter->Execute(pIn, nValue, pSignal.get());
    }
};

}  // namespace

TEST_F(ConvertToFFTPageTest, TheHeadersLineTypeAndUnitDecideThePage)
{
    // Line type 5 is kept and gives source 7, while 3 turns into 11 with source 24. The unit gains
    // a per-root-hertz suffix, and an empty unit leaves the suffix alone.
    struct Case { int32_t nLineType; const wchar_t* pszUnit; int32_t nPageLine, nSource; const wchar_t* pszZUnits; };
    const Case cases[] = {
        {5, L"V", 5, 7, L"V/\u221AHz"},
        {3, L"", 11, 24, L"/\u221AHz"},
    };
    for (const Case& c : cases) {
        Header(FFTHeader(c.nLineType, 4, c.pszUnit));
        Spectrum({1.0f, 2.0f, 3.0f, 4.0f});
    }
    ASSERT_EQ(m_pSink->m_headers.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(m_pSink->m_headers[i].nLineType, cases[i].nPageLine);
        EXPECT_EQ(m_pSink->m_headers[i].nSource, cases[i].nSource);
        EXPECT_EQ(m_pSink->m_headers[i].strZUnits, cases[i].pszZUnits);
        EXPECT_EQ(m_pSink->m_headers[i].strYLabel, L"Amplitude");
    }
    EXPECT_NE(std::memcmp(&m_pSink->m_headers[0].PageId, &m_pSink->m_headers[1].PageId, sizeof(GUID)), 0);
    // Each spectrum is created and completed at once.
    const auto created = std::count(m_pSink->m_events.begin(), m_pSink->m_events.end(), KZO_PAGE_CREATED);
    EXPECT_EQ(created, 2);
    EXPECT_EQ(m_pConverter->GetCurrentPage(), nullptr);
}

TEST_F(ConvertToFFTPageTest, TheFirstOfTwoEqualHeadersStays)
{
    // The two headers differ in fXScale alone, which does not count as a difference: the page
    // opened with 2.0 survives and the 3.0 header is dropped.
    Header(FFTHeader(5, 4, L"V", 2.0f));
    Header(FFTHeader(5, 4, L"V", 3.0f));
    Spectrum({1.0f, 2.0f, 3.0f, 4.0f});
    ASSERT_EQ(m_pSink->m_headers.size(), 1u);
    EXPECT_EQ(m_pSink->m_headers[0].fXScale, 2.0f);
    // A header of another length replaces a page that got no spectrum.
    Header(FFTHeader(5, 4, L"V", 2.0f));
    // Going from 4 to 6 points discards the waiting page without completing it, so the sink ends
    // with two pages, not three.
    Header(FFTHeader(5, 6, L"V", 5.0f));
    Spectrum({1.0f});
    ASSERT_EQ(m_pSink->m_headers.size(), 2u);
    EXPECT_EQ(m_pSink->m_headers[1].fXScale, 5.0f);
}

TEST_F(ConvertToFFTPageTest, ALongSpectrumIsCutAndAShortOneLeavesZeros)
{
    Header(FFTHeader(5, 3, L"V"));
    // The header's 3 points fix the page length. Five values lose the last two, and a single 9 is
    // followed by zeros, not by leftovers from the page before.
    Spectrum({1.0f, 2.0f, 3.0f, 4.0f, 5.0f});
    Header(FFTHeader(5, 3, L"V"));
    Spectrum({9.0f});
    ASSERT_EQ(m_pSink->m_values.size(), 2u);
    EXPECT_EQ(m_pSink->m_values[0], (std::vector<float>{1.0f, 2.0f, 3.0f}));
    EXPECT_EQ(m_pSink->m_values[1], (std::vector<float>{9.0f, 0.0f, 0.0f}));
}

TEST_F(ConvertToFFTPageTest, TheCompleteNoticeIsForwardedWithoutTouchingThePage)
{
    Header(FFTHeader(5, 3, L"V"));
    CLineDataPage* pPage = m_pConverter->GetCurrentPage();
    Spectrum({}, 1030);
    // Exactly one event also shows that the header alone announced nothing: the creation event
    // waits for a spectrum.
    EXPECT_EQ(m_pSink->m_events, (std::vector<int>{1030}));
    EXPECT_EQ(m_pConverter->GetCurrentPage(), pPage);
    // A spectrum with no header is ignored.
    Spectrum({1.0f, 2.0f, 3.0f});
    Spectrum({1.0f, 2.0f, 3.0f});
    // The first of the two spectra fills the page left open by the notice; the second finds none,
    // so the count stays at one.
    EXPECT_EQ(m_pSink->m_values.size(), 1u);
    EXPECT_TRUE(m_pConverter->IsValidPage());
}

TEST_F(ConvertToFFTPageTest, ASpectrumOfNarrowSamplesIsNotReadAsFloats)
{
    // 300 16-bit samples hold 600 bytes: read as floats they would run past the buffer.
    Header(FFTHeader(5, 300, L"V"));
    // The filler is nonzero, so a sample read by mistake would break the all-zero expectation. The
    // page itself is still completed at its full 300 points.
    const std::vector<uint8_t> bytes(600, 0x11);
    auto pSignal = std::make_shared<tagSSignal>(7, 300, SIGNAL_DATA_INT16, bytes.data(), 1.0f, L"V", L"Ch");
    CKzoPin* pIn = m_pConverter->GetInputPinFromType(kPinConvertToFFTPageSpectrumIn);
    pIn->FillData(pSignal);
    m_pConverter->Execute(pIn, 0, pSignal.get());
    ASSERT_EQ(m_pSink->m_values.size(), 1u);
    EXPECT_EQ(m_pSink->m_values[0], std::vector<float>(300, 0.0f));
}

TEST_F(ConvertToFFTPageTest, AConnectedAnalyserNamesTheChannelAndDecidesWhetherPagesAreMade)
{
    auto* pAnalyzer = m_model.Make<CSpectrumAnalyzerItem>(DescriptorBuilder(kItemSpectrumAnalyzer, L"Spectrum Analyzer")
                                                              .Param(100, L"Run", KYV_I4, 1, int32_t{0})
                                                              .InPin(kPinSpectrumAnalyzerSignalIn, L"Signal")
                                                              .OutPin(kPinSpectrumAnalyzerSpectrumOut, L"Spectrum")
                                                              .Build());
    ASSERT_EQ(CKzoItem::ConnectItem(pAnalyzer, pAnalyzer->GetOutputPinFromType(kPinSpectrumAnalyzerSpectrumOut),
                                    m_pConverter, m_pConverter->GetInputPinFromType(kPinConvertToFFTPageSpectrumIn)),
              0);
    // The channel is the one the analyser is given.
    EXPECT_EQ(m_pConverter->GetDataInputPin(), pAnalyzer->GetInputPinFromType(kPinSpectrumAnalyzerSignalIn));
    struct Case { int32_t nRun; bool bValid; };
    const Case cases[] = {{0, false}, {1, true}};
    // Run changes on the live connection, and the converter's answer follows it without
    // reconnecting.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nRun);
        SSenderInfo user = SSenderInfo::FromPointer(this);
        ASSERT_TRUE(pAnalyzer->SetIntPropertyValue(100, c.nRun, &user));
        EXPECT_EQ(m_pConverter->IsValidPage(), c.bValid);
    }
}
