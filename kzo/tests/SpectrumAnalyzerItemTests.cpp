/*
 * Feeds synthetic sample blocks to the spectrum analyser item and checks the page headers and
 * spectra that come out. The fixture sets up a fresh interface with fake hardware, then Make
 * builds an analyser, sets its parameters, wires both outputs to a recording sink and calls
 * RuntimeInit. Feed puts a block on the input pin and executes the item, and the results are in
 * the sink when it returns. Some tests run two analysers side by side, one as the reference for
 * the other. The tests at the end call the static transform and sample conversion directly,
 * without a model.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "kzo/items/ConvertToPage.h"
#include "kzo/items/MeasureItem.h"
#include "kzo/items/Signal.h"
#include "kzo/items/SpectrumAnalyzerItem.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/KzoInterface.h"
#include "kzo/model/KzoPin.h"
#include "kzo/tests/ModelTestItems.h"
#include "kzo/tests/WiredTestItem.h"
#include "kzo/tests/support/FakeUINotify.h"
#include "kzo/tests/support/FakeYod.h"
#include "kzo/tests/support/NotifierTestHelpers.h"
#include "qmvfileformat/SPage.h"

namespace {

// Keeps copies of the headers and spectra the analyser sends, which live only while delivered.
class CSpectrumSinkItem : public CWiredTestItem {
public:
    // Two inputs keep the streams apart: Make wires the spectrum output to the 241 pin and the
    // header output to the 303 pin.
    CSpectrumSinkItem() : CWiredTestItem(950, kTestKindK2, {kTestPinIn241, kTestPinIn303}, {}) {}
    void Execute(CKzoPin* pPin, int nValue, void* pData) override
    {
        // The pin type is the only clue to what the untyped pointer refers to, so it has to be
        // checked before the cast.
        if (pPin != nullptr && pPin->GetType() == kTestPinIn303 && pData != nullptr) {
            m_headers.push_back(*static_cast<const tagSPage*>(pData));
        } else if (pPin != nullptr && pPin->GetType() == kTestPinIn241) {
            // The code is stored before the pointer is looked at, because a notification may come
            // without a signal. The list of codes can therefore be longer than the list of
            // spectra.
            m_codes.push_back(nValue);
            if (const auto* pSignal = static_cast<const tagSSignal*>(pData)) {
                // The buffer is read as floats without checking the type, so this sink suits only
                // outputs that send FLOAT signals.
                const auto* p = reinterpret_cast<const float*>(pSignal->m_Data.GetBuffer());
                m_spectra.emplace_back(p, p + pSignal->m_Data.m_nCount);
            }
        }
        CWiredTestItem::Execute(pPin, nValue, pData);
    }
    std::vector<tagSPage> m_headers;
    std::vector<int> m_codes;
    std::vector<std::vector<float>> m_spectra;
};

// An FFT page converter as far as the analyser sees it: the header input and a channel label.
class CSpectrumTestConverter : public CConvertToPage {
public:
    using CConvertToPage::CConvertToPage;
    // Gives the analyser the spectrum input as the data pin, next to the header input it is wired
    // to.
    CKzoPin* GetDataInputPin() override { return GetInputPinFromType(kPinConvertToFFTPageSpectrumIn); }
};

// The defaults describe a 1024-point running average of depth 2. Tests name only the fields they
// change; nMode 1 is the running average and 0 the cumulative one that stops after nAverages
// blocks.
struct SSpectrumSetup {
    int32_t nExponent = 0;
    int32_t nAverages = 4;
    int32_t nDepth = 2;
    int32_t nDisplacement = 0;
    bool bAutoCorrelation = false;
    int32_t nMode = 1;
};

// The record copies the samples, so a temporary vector may be passed. Time stamp 11, scale 0.25,
// unit and label are fixed here because the header test looks for them in the output.
SSignalPtr SpectrumBlock(const std::vector<int32_t>& samples, float fRate = 20000.0f)
{
    auto p = std::make_shared<tagSSignal>(11, static_cast<uint32_t>(samples.size()), SIGNAL_DATA_INT32,
                                          samples.data(), 0.25f, L"V", L"Deflection");
    p->m_fSampleRate = fRate;
    return p;
}

// dBin counts periods per 1024 samples whatever n is, so bin 8 has a period of 128 samples. nStart
// shifts the phase, which lets a second call continue the same wave where an earlier block ended.
std::vector<int32_t> SpectrumSine(uint32_t n, double dBin, double dAmplitude, uint32_t nStart = 0)
{
    std::vector<int32_t> v(n);
    for (uint32_t i = 0; i < n; ++i)
        v[i] = static_cast<int32_t>(
            std::lround(dAmplitude * std::sin(2.0 * std::numbers::pi * dBin * (i + nStart) / 1024.0)));
    return v;
}

class SpectrumAnalyzerItemTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The interface is a singleton, so anything an earlier test left behind is destroyed
        // before the fakes are registered with a new one.
        KzoInterface::Destroy();
        KzoInterface::GetInstance()->RegisterYodInterface(&m_yod);
        KzoInterface::GetInstance()->RegisterUINotifier(&m_ui);
        // A test that wants stopped hardware has to switch this off again before it calls Make.
        m_yod.SetHWRunning(true);
    }
    void TearDown() override
    {
        // The sinks go before the interface, while the model is still alive.
        m_sinks.clear();
        KzoInterface::Destroy();
    }

    // Both pointers are borrowed. The sink belongs to m_sinks, and since that vector holds
    // unique_ptrs, a further Make may grow it without moving the sinks already handed out.
    struct SAnalyser {
        CSpectrumAnalyzerItem* pItem;
        CSpectrumSinkItem* pSink;
    };

    // The order matters: parameters first, then the wires, then RuntimeInit, so that the item
    // starts with its final settings and with receivers in place. It may be called several times
    // in one test to compare analysers.
    SAnalyser Make(const SSpectrumSetup& setup)
    {
        // Run, parameter 100, stays at its declared 0. Make does not set it, and the tests feed
        // blocks straight after RuntimeInit.
        auto* pItem = m_model.Make<CSpectrumAnalyzerItem>(DescriptorBuilder(kItemSpectrumAnalyzer, L"Spectrum Analyzer")
                                                              .Param(100, L"Run", KYV_I4, 1, int32_t{0})
                                                              .Param(101, L"Size", KYV_I4, 1, int32_t{0})
                                                              .Param(103, L"Averages", KYV_I4, 1, int32_t{0})
                                                              .Param(104, L"Depth", KYV_I4, 1, int32_t{0})
                                                              .Param(105, L"Displacement", KYV_I4, 1, int32_t{0})
                                                              .Param(106, L"AutoCorrelation", KYV_BOOL, 1, false)
                                                              .Param(107, L"Mode", KYV_I4, 1, int32_t{0})
                                                              .InPin(kPinSpectrumAnalyzerSignalIn, L"Signal")
                                                              .OutPin(kPinSpectrumAnalyzerSpectrumOut, L"Spectrum")
                                                              .OutPin(kPinSpectrumAnalyzerPageHeaderOut, L"Header")
                                                              .Build());
        SetInt(*pItem, 101, setup.nExponent);
        SetInt(*pItem, 103, setup.nAverages);
        SetInt(*pItem, 104, setup.nDepth);
        SetInt(*pItem, 105, setup.nDisplacement);
        EXPECT_TRUE(pItem->SetBoolPropertyValue(106, setup.bAutoCorrelation, &m_user));
        SetInt(*pItem, 107, setup.nMode);
        m_sinks.push_back(std::make_unique<CSpectrumSinkItem>());
        CSpectrumSinkItem* pSink = m_sinks.back().get();
        // ConnectItem returns 0 on success.
        EXPECT_EQ(CKzoItem::ConnectItem(pItem, pItem->GetOutputPinFromType(kPinSpectrumAnalyzerSpectrumOut), pSink,
                                        pSink->GetInputPinFromType(kTestPinIn241)),
                  0);
        EXPECT_EQ(CKzoItem::ConnectItem(pItem, pItem->GetOutputPinFromType(kPinSpectrumAnalyzerPageHeaderOut), pSink,
                                        pSink->GetInputPinFromType(kTestPinIn303)),
                  0);
        pItem->RuntimeInit();
        return {pItem, pSink};
    }

    void SetInt(CSpectrumAnalyzerItem& item, int32_t nID, int32_t nValue)
    {
        EXPECT_TRUE(item.SetIntPropertyValue(nID, nValue, &m_user)) << nID;
    }

    // The signal travels on the pin and the data pointer is null, so the item has to fetch the
    // block from its input pin. The direct hand-over has a test of its own.
    static void Feed(CSpectrumAnalyzerItem& item, const SSignalPtr& pSignal)
    {
        CKzoPin* pIn = item.GetInputPinFromType(kPinSpectrumAnalyzerSignalIn);
        pIn->SetData(pSignal);
        item.Execute(pIn, 0, nullptr);
    }

    // Identifies the fixture as the sender of the parameter changes, so they do not look like the
    // item's own.
    SSenderInfo m_user = SSenderInfo::FromPointer(this);
    FakeYod m_yod;
    FakeUINotify m_ui;
    CTestModel m_model;
    std::vector<std::unique_ptr<CSpectrumSinkItem>> m_sinks;
};

// Returns 0 for an empty vector, so a caller has to check the size first or a missing spectrum
// would pass as a zero one.
float SpectrumMax(const std::vector<float>& v)
{
    float f = 0.0f;
    for (float x : v)
        f = std::max(f, std::fabs(x));
    return f;
}

}  // namespace

TEST_F(SpectrumAnalyzerItemTest, ExponentZeroGivesA513PointSpectrumHeader)
{
    auto [pItem, pSink] = Make({});
    Feed(*pItem, SpectrumBlock(SpectrumSine(1024, 10, 1000)));
    ASSERT_GE(pSink->m_headers.size(), 1u);
    const tagSPage& header = pSink->m_headers[0];
    // A real block of 1024 samples gives 1024 / 2 + 1 = 513 bins, from 0 up to half the sample
    // rate. Each bin is 20000 / 1024 = 19.53 Hz wide.
    EXPECT_EQ(header.rcPage.width, 513);
    EXPECT_EQ(header.rcPage.height, 1);
    EXPECT_FLOAT_EQ(header.fXScale, 20000.0f / 1024.0f);
    EXPECT_EQ(header.nLineType, 5);
    EXPECT_EQ(header.strXUnits, L"Hz");
    EXPECT_EQ(header.strXLabel, L"Frequency");
    // 513 floats of 4 bytes each.
    EXPECT_EQ(header.nPageDataSize, 2052);
    EXPECT_EQ(header.nSource, 6);
    EXPECT_EQ(header.nSubSource, 0);
    EXPECT_EQ(header.bNewPage, 1);
    // No converter is connected here, so the label falls back to the one carried by the signal.
    EXPECT_EQ(header.strLabel, L"Deflection");
    EXPECT_EQ(header.strZUnits, L"V");
    EXPECT_FLOAT_EQ(header.fZScale, 0.25f);
    EXPECT_FLOAT_EQ(header.fPeriod, 1.0f / 20000.0f);
    EXPECT_FALSE(header.strDate.empty());
    EXPECT_FALSE(header.strTime.empty());
    ASSERT_EQ(pSink->m_spectra.size(), 1u);
    EXPECT_EQ(pSink->m_spectra[0].size(), 513u);
    // The output pin still holds the spectrum after delivery. Its time stamp is the one of the
    // input block.
    const SSignalPtr pOut = pItem->GetOutputPinFromType(kPinSpectrumAnalyzerSpectrumOut)->GetData();
    ASSERT_NE(pOut, nullptr);
    EXPECT_EQ(pOut->m_ullTimeStamp, 11u);
    EXPECT_EQ(pOut->m_Data.m_strUnit, L"V");
}

TEST_F(SpectrumAnalyzerItemTest, ConstantAndLinearBlocksGiveZeroSpectra)
{
    // Both the offset and the slope have to be gone before the transform. The ramp runs from -900
    // to 2169 and would otherwise spread over many bins, far above the limit of 0.01.
    std::vector<int32_t> constant(1024, 777);
    std::vector<int32_t> ramp(1024);
    for (int32_t i = 0; i < 1024; ++i)
        ramp[static_cast<size_t>(i)] = 3 * i - 900;
    for (const auto* pBlock : {&constant, &ramp}) {
        // A new analyser for each block keeps the running average from mixing the two results.
        auto [pItem, pSink] = Make({});
        Feed(*pItem, SpectrumBlock(*pBlock));
        ASSERT_EQ(pSink->m_spectra.size(), 1u);
        EXPECT_LT(SpectrumMax(pSink->m_spectra[0]), 1e-2f);
    }
}

TEST_F(SpectrumAnalyzerItemTest, ASineAtABinPeaksAtThatBin)
{
    // 1 and 511 are the outermost bins a sine can test. At bin 512 the samples fall on the zero
    // crossings, so the block would be all zeros.
    for (int nBin : {1, 37, 200, 511}) {
        SCOPED_TRACE(nBin);
        auto [pItem, pSink] = Make({});
        Feed(*pItem, SpectrumBlock(SpectrumSine(1024, nBin, 10000)));
        ASSERT_EQ(pSink->m_spectra.size(), 1u);
        const auto& s = pSink->m_spectra[0];
        EXPECT_EQ(std::max_element(s.begin(), s.end()) - s.begin(), nBin);
        EXPECT_GT(s[static_cast<size_t>(nBin)], 100.0f);
    }
}

TEST_F(SpectrumAnalyzerItemTest, CumulativeModeStopsAfterTheAveragesAndSaysSoOnce)
{
    auto [pItem, pSink] = Make({.nAverages = 4, .nMode = 0});
    // Blocks five and six come after the run has ended: they must add no spectrum and must not
    // repeat the code 1030.
    for (int n = 0; n < 6; ++n)
        Feed(*pItem, SpectrumBlock(SpectrumSine(1024, 20, 1000)));
    EXPECT_EQ(pSink->m_spectra.size(), 4u);
    EXPECT_EQ(std::count(pSink->m_codes.begin(), pSink->m_codes.end(), 1030), 1);
    EXPECT_EQ(pItem->GetCurrentSettings().m_nRun, 0);
    // The cumulative average of equal blocks is the spectrum of one.
    for (size_t k = 0; k < 513; ++k)
        EXPECT_NEAR(pSink->m_spectra[3][k], pSink->m_spectra[0][k], 1e-3f * (1.0f + pSink->m_spectra[0][k]));
}

TEST_F(SpectrumAnalyzerItemTest, RunningAverageOfDepthTwoWeighsTheNewSpectrumByOneHalf)
{
    // Depth 1 passes each spectrum through unaveraged, which supplies the single spectra the
    // averaged output is checked against.
    auto [pSingle, pSingleSink] = Make({.nDepth = 1});
    auto [pAveraged, pAveragedSink] = Make({.nDepth = 2});
    const std::vector<std::vector<int32_t>> blocks = {SpectrumSine(1024, 20, 1000), SpectrumSine(1024, 50, 3000),
                                                      SpectrumSine(1024, 90, 2000)};
    for (const auto& block : blocks) {
        Feed(*pSingle, SpectrumBlock(block));
        Feed(*pAveraged, SpectrumBlock(block));
    }
    ASSERT_EQ(pSingleSink->m_spectra.size(), 3u);
    ASSERT_EQ(pAveragedSink->m_spectra.size(), 3u);
    const auto& s = pSingleSink->m_spectra;
    const auto& o = pAveragedSink->m_spectra;
    for (size_t k = 0; k < 513; ++k) {
        SCOPED_TRACE(k);
        // The first spectrum is taken as it is. Averaging it with an empty history would halve it.
        EXPECT_FLOAT_EQ(o[0][k], s[0][k]);
        EXPECT_NEAR(o[1][k], (s[0][k] + s[1][k]) / 2, 1e-4f * (1.0f + o[1][k]));
        // The history is the previous output, not the previous spectrum, so the third result is s0
        // / 4 + s1 / 4 + s2 / 2.
        EXPECT_NEAR(o[2][k], s[2][k] / 2 + o[1][k] / 2, 1e-4f * (1.0f + o[2][k]));
    }
}

TEST_F(SpectrumAnalyzerItemTest, ARunningAverageDepthBelowOneAveragesOverOneSpectrum)
{
    // A depth of 0 used as a divisor would give infinite or NaN values. The second block is the
    // one to check, since the first has no history to be averaged with.
    auto [pItem, pSink] = Make({.nDepth = 0});
    Feed(*pItem, SpectrumBlock(SpectrumSine(1024, 20, 1000)));
    Feed(*pItem, SpectrumBlock(SpectrumSine(1024, 20, 1000)));
    ASSERT_EQ(pSink->m_spectra.size(), 2u);
    for (float f : pSink->m_spectra[1])
        ASSERT_TRUE(std::isfinite(f));
}

TEST_F(SpectrumAnalyzerItemTest, DisplacementCorrectionZeroesBinZero)
{
    auto [pItem, pSink] = Make({.nDisplacement = 1});
    Feed(*pItem, SpectrumBlock(SpectrumSine(1024, 30, 5000)));
    ASSERT_EQ(pSink->m_spectra.size(), 1u);
    // Compared exactly, because bin 0 has to be zero itself and not merely small. Bin 30 must keep
    // its peak, so the correction cannot simply have cleared everything.
    EXPECT_EQ(pSink->m_spectra[0][0], 0.0f);
    EXPECT_GT(pSink->m_spectra[0][30], 0.0f);
    EXPECT_EQ(pItem->GetCurrentSettings().m_nDisplacementCorrectionOn, 1);
}

TEST_F(SpectrumAnalyzerItemTest, ABlockLongerThanNStartsTheNextBlockWithTheRest)
{
    // With depth 1 each output depends on one block alone, so the two analysers can be compared
    // block by block.
    auto [pItem, pSink] = Make({.nDepth = 1});
    auto [pReference, pReferenceSink] = Make({.nDepth = 1});
    const std::vector<int32_t> first = SpectrumSine(1500, 40, 2000);
    Feed(*pItem, SpectrumBlock(first));
    EXPECT_EQ(pSink->m_spectra.size(), 1u);
    // 1500 - 1024 = 476 samples are left over and wait in the buffer for the next call.
    EXPECT_EQ(pItem->GetCurrentSettings().m_nFilled, 476);
    Feed(*pReference, SpectrumBlock(std::vector<int32_t>(first.begin(), first.begin() + 1024)));
    ASSERT_EQ(pReferenceSink->m_spectra.size(), 1u);
    EXPECT_EQ(pSink->m_spectra[0], pReferenceSink->m_spectra[0]);

    // The next 548 samples complete the block that 1024 .. 1499 started.
    Feed(*pItem, SpectrumBlock(SpectrumSine(548, 40, 2000, 1500)));
    ASSERT_EQ(pSink->m_spectra.size(), 2u);
    Feed(*pReference, SpectrumBlock(SpectrumSine(1024, 40, 2000, 1024)));
    ASSERT_EQ(pReferenceSink->m_spectra.size(), 2u);
    // Exact equality is fair here: both analysers run the same arithmetic on the same integers.
    EXPECT_EQ(pSink->m_spectra[1], pReferenceSink->m_spectra[1]);
}

TEST_F(SpectrumAnalyzerItemTest, AutocorrelationHeaderIsInSecondsPerLag)
{
    auto [pItem, pSink] = Make({.bAutoCorrelation = true});
    // Bin 8 means a period of 1024 / 8 = 128 samples. The rate differs from the default 20000, so
    // the scale of 1 / 10000 s per lag has to come from the signal.
    Feed(*pItem, SpectrumBlock(SpectrumSine(1024, 8, 1000), 10000.0f));
    ASSERT_GE(pSink->m_headers.size(), 1u);
    const tagSPage& header = pSink->m_headers[0];
    EXPECT_EQ(header.strXUnits, L"s");
    EXPECT_EQ(header.strXLabel, L"Time");
    EXPECT_FLOAT_EQ(header.fXScale, 1.0f / 10000.0f);
    EXPECT_EQ(header.nLineType, 11);
    ASSERT_EQ(pSink->m_spectra.size(), 1u);
    // Lag 0 is the largest, lag 64 (half a period) is negative.
    const auto& a = pSink->m_spectra[0];
    EXPECT_EQ(std::max_element(a.begin(), a.end()) - a.begin(), 0);
    EXPECT_LT(a[64], 0.0f);
}

TEST_F(SpectrumAnalyzerItemTest, AnExponentPastTheLimitIsClampedWithOneLogLine)
{
    auto [pItem, pSink] = Make({.nExponent = 30});
    // The pending settings are checked because no block has been fed yet.
    EXPECT_EQ(pItem->GetPendingSettings().m_nSizeExponent, CSpectrumAnalyzerItem::kMaxSizeExponent);
    // The notifier is flushed before the texts are counted, so that a queued line cannot be
    // missed.
    ASSERT_TRUE(FlushNotifier());
    EXPECT_EQ(m_ui.Texts().size(), 1u);
    // A value within the limit is kept as it is and adds no second line.
    SetInt(*pItem, 101, 3);
    EXPECT_EQ(pItem->GetPendingSettings().m_nSizeExponent, 3);
    ASSERT_TRUE(FlushNotifier());
    EXPECT_EQ(m_ui.Texts().size(), 1u);
}

TEST_F(SpectrumAnalyzerItemTest, TakesASignalHandedOverAsDataWithoutThePin)
{
    auto [pItem, pSink] = Make({});
    const SSignalPtr pSignal = SpectrumBlock(SpectrumSine(1024, 12, 1000));
    CKzoPin* pIn = pItem->GetInputPinFromType(kPinSpectrumAnalyzerSignalIn);
    // The block arrives through the data pointer while the pin is empty. The raw pointer is only
    // borrowed for the call, and the pin must still be empty afterwards.
    pItem->Execute(pIn, 0, pSignal.get());
    EXPECT_EQ(pIn->GetData(), nullptr);
    ASSERT_EQ(pSink->m_spectra.size(), 1u);
    const auto& s = pSink->m_spectra[0];
    EXPECT_EQ(std::max_element(s.begin(), s.end()) - s.begin(), 12);
}

TEST_F(SpectrumAnalyzerItemTest, TheHeaderIsLabelledWithTheChannelOfTheConnectedFftConverter)
{
    auto [pItem, pSink] = Make({});
    auto* pConverter = m_model.Make<CSpectrumTestConverter>(DescriptorBuilder(kItemConvertToFFTPage)
                                                                .InPin(kPinConvertToFFTPageSpectrumIn)
                                                                .InPin(kPinConvertToFFTPageHeaderIn)
                                                                .Build());
    auto* pMeasure = m_model.Make<CMeasureItem>(
        DescriptorBuilder(kItemMeasure).Param(101, L"Prefix", KYV_I4, 1, int32_t{0}).Build());
    pMeasure->SetName(L"Cantilever FFT");
    // The label expected below is the name of this holder item, not a text of the converter.
    pConverter->SetHolderItem(pMeasure);
    // The header output now feeds two inputs, the sink and the converter. The wire has to exist
    // before the block is fed, since the label is sent with the header.
    ASSERT_EQ(CKzoItem::ConnectItem(pItem, pItem->GetOutputPinFromType(kPinSpectrumAnalyzerPageHeaderOut), pConverter,
                                    pConverter->GetInputPinFromType(kPinConvertToFFTPageHeaderIn)),
              0);
    Feed(*pItem, SpectrumBlock(SpectrumSine(1024, 10, 1000)));
    ASSERT_GE(pSink->m_headers.size(), 1u);
    EXPECT_EQ(pSink->m_headers[0].strLabel, L"Cantilever FFT");
}

TEST_F(SpectrumAnalyzerItemTest, ARateOfZeroProcessesNothing)
{
    auto [pItem, pSink] = Make({});
    // The 2048 samples would fill two blocks, so the silence is due to the rate and not to a lack
    // of data. With a rate of 0 the sample period 1 / rate would not be finite.
    Feed(*pItem, SpectrumBlock(SpectrumSine(2048, 8, 1000), 0.0f));
    EXPECT_TRUE(pSink->m_headers.empty());
    EXPECT_TRUE(pSink->m_spectra.empty());
}

TEST_F(SpectrumAnalyzerItemTest, NothingRunsWhileTheHardwareIsStopped)
{
    // Set before Make, because RuntimeInit already runs in there.
    m_yod.SetHWRunning(false);
    auto [pItem, pSink] = Make({});
    Feed(*pItem, SpectrumBlock(SpectrumSine(1024, 8, 1000)));
    EXPECT_TRUE(pSink->m_spectra.empty());
    EXPECT_EQ(pItem->GetCurrentSettings().m_nRun, 0);
}

TEST_F(SpectrumAnalyzerItemTest, SpectrumOutputFollowsTheInputLabelAndUnit)
{
    auto [pItem, pSink] = Make({});
    CWiredTestItem source(951, kTestKindK3, {}, {kTestPinOut196});
    CKzoPin* pSource = source.GetOutputPinFromType(kTestPinOut196);
    pSource->SetLabel(L"Amplitude");
    pSource->SetUnit(L"mV");
    CKzoPin* pIn = pItem->GetInputPinFromType(kPinSpectrumAnalyzerSignalIn);
    CKzoPin* pOut = pItem->GetOutputPinFromType(kPinSpectrumAnalyzerSpectrumOut);
    ASSERT_EQ(CKzoItem::ConnectItem(&source, pSource, pItem, pIn), 0);
    EXPECT_EQ(pOut->GetLabel(), L"Amplitude");
    EXPECT_EQ(pOut->GetUnit(), L"mV");
    pSource->SetUnit(L"nA");
    // The change is reported by hand, with the item's own pin first and then the source pin it
    // came from.
    pItem->OnPinPropertyChange(L"Unit", KYVVARIANT(L"nA"), pItem, pIn, pSource);
    EXPECT_EQ(pOut->GetUnit(), L"nA");
    // Without a wire the output goes back to its own label and the unit V. Removing the wire here
    // also means that the local source item is no longer connected when it goes out of scope.
    ASSERT_EQ(CKzoItem::RemoveConnection(&source, pSource, pItem, pIn), 0);
    EXPECT_EQ(pOut->GetLabel(), L"Spectrum");
    EXPECT_EQ(pOut->GetUnit(), L"V");
}

TEST(SpectrumAnalyzerFFT, ForwardThenInverseGivesNTimesTheInput)
{
    for (uint32_t n : {2u, 8u, 64u}) {
        SCOPED_TRACE(n);
        // n complex values take 2 * n floats, real and imaginary parts alternating. The pattern
        // runs through whole numbers from -5 to 5, so the imaginary parts are tested as well.
        std::vector<float> data(2 * n);
        for (uint32_t i = 0; i < 2 * n; ++i)
            data[i] = static_cast<float>((i * 7) % 11) - 5.0f;
        std::vector<float> work = data;
        CSpectrumAnalyzerItem::CalculateFFT(work.data(), n, 1);
        // Neither direction divides by n, so a caller who wants the original values back has to do
        // it. The tolerance below grows with n for the same reason.
        CSpectrumAnalyzerItem::CalculateFFT(work.data(), n, -1);
        for (uint32_t i = 0; i < 2 * n; ++i)
            EXPECT_NEAR(work[i], data[i] * static_cast<float>(n), 1e-3f * n);
    }
}

TEST(SpectrumAnalyzerFFT, AnImpulseHasAFlatSpectrum)
{
    std::vector<float> data(16, 0.0f);
    // The impulse sits at sample 0, where the phase factor is 1 for every bin, so each bin is
    // exactly 1 + 0i.
    data[0] = 1.0f;
    CSpectrumAnalyzerItem::CalculateFFT(data.data(), 8, 1);
    for (uint32_t k = 0; k < 8; ++k) {
        EXPECT_FLOAT_EQ(data[2 * k], 1.0f);
        EXPECT_NEAR(data[2 * k + 1], 0.0f, 1e-6f);
    }
}

TEST(SpectrumAnalyzerRawData, ConvertsByteIntegerAndFloatSamplesAndLeavesOtherTypes)
{
    // 200 shows that bytes are read as unsigned; as a signed byte it would come out as -56. In the
    // next array, 70000 does not fit into 16 bits.
    const uint8_t bytes[] = {0, 200};
    const int32_t ints[] = {-3, 70000};
    const float floats[] = {1.5f};
    const char16_t text[] = {u'a'};
    // The stale value and count have to be replaced, and the vector resized to the number of
    // samples.
    std::vector<float> values = {42.0f};
    uint32_t nCount = 99;
    CSpectrumAnalyzerItem::GetRawData(tagSSignal(0, 2, SIGNAL_DATA_UINT8, bytes, 1.0f, L"", L""), values, nCount);
    EXPECT_EQ(values, (std::vector<float>{0.0f, 200.0f}));
    EXPECT_EQ(nCount, 2u);
    CSpectrumAnalyzerItem::GetRawData(tagSSignal(0, 2, SIGNAL_DATA_INT32, ints, 1.0f, L"", L""), values, nCount);
    EXPECT_EQ(values, (std::vector<float>{-3.0f, 70000.0f}));
    CSpectrumAnalyzerItem::GetRawData(tagSSignal(0, 1, SIGNAL_DATA_FLOAT, floats, 1.0f, L"", L""), values, nCount);
    EXPECT_EQ(values, (std::vector<float>{1.5f}));
    EXPECT_EQ(nCount, 1u);
    // An unsupported type leaves the vector and count of the previous call in place, so a caller
    // cannot tell from them that nothing was converted.
    CSpectrumAnalyzerItem::GetRawData(tagSSignal(0, 1, SIGNAL_DATA_WCHAR, text, 1.0f, L"", L""), values, nCount);
    EXPECT_EQ(values, (std::vector<float>{1.5f}));
    EXPECT_EQ(nCount, 1u);
}
