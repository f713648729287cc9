/*
 * Drives one oscilloscope item through its public calls and checks what comes out of its
 * properties, pins and sample buffers. The fixture builds a fresh item for a test, with the
 * interface singleton and a fake Yod behind it, and removes the singleton afterwards. The property
 * tests rest on one relation, points = 10 x sample rate x time per division, and on who sent the
 * change. The signal tests set data on an input pin, call Execute and look at the mirrored output
 * or the recorded control messages. The down-sampling tests call the item directly and follow the
 * phase it keeps between blocks.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kzo/items/OscilloscopeItem.h"
#include "kzo/items/Signal.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/KzoInterface.h"
#include "kzo/model/KzoParam.h"
#include "kzo/model/KzoPin.h"
#include "kzo/tests/ModelTestItems.h"
#include "kzo/tests/WiredTestItem.h"
#include "kzo/tests/support/FakeYod.h"

namespace {

class OscilloscopeItemTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Dropping the singleton first keeps state from an earlier test out of this one. The fake
        // is registered before the item is built and initialised.
        KzoInterface::Destroy();
        KzoInterface::GetInstance()->RegisterYodInterface(&m_yod);
        // The defaults agree with each other: 10 x 20000 x 0.01 gives the 2000 points. Tests rely
        // on these numbers and on the ranges, so changing one here shifts the expected values
        // below.
        m_pScope = m_model.Make<COscilloscopeItem>(DescriptorBuilder(kItemOscilloscope, L"Oscilloscope")
                                                       .Param(100, L"SampleRate", KYV_R8, 1, 20000.0)
                                                       .Range(1.0, 1e6)
                                                       .Param(101, L"TimePerDiv", KYV_R8, 1, 0.01)
                                                       .Range(0.001, 10.0)
                                                       .Param(102, L"Points", KYV_R8, 1, 2000.0)
                                                       .Range(10.0, 1e6)
                                                       .Param(103, L"Run", KYV_I4, 1, int32_t{0})
                                                       .InPin(kPinOscilloscopeChannel1In, L"Channel 1")
                                                       .InPin(kPinOscilloscopeChannel2In, L"Channel 2")
                                                       .InPin(kPinOscilloscopeChannel3In, L"Channel 3")
                                                       .InPin(kPinOscilloscopeChannel4In, L"Channel 4")
                                                       .OutPin(kPinOscilloscopeChannel1Out, L"Trace 1")
                                                       .OutPin(kPinOscilloscopeChannel2Out, L"Trace 2")
                                                       .OutPin(kPinOscilloscopeChannel3Out, L"Trace 3")
                                                       .OutPin(kPinOscilloscopeChannel4Out, L"Trace 4")
                                                       .OutPin(kPinOscilloscopeControlOut, L"Control")
                                                       .Build());
        m_pScope->RuntimeInit();
    }
    // Runs before the fixture's members are destroyed, so the singleton that was given the address
    // of m_yod is destroyed while m_yod still exists.
    void TearDown() override { KzoInterface::Destroy(); }

    // Reads the property back through the item, so it shows the value after any adjustment. A
    // failed lookup marks the test as failed but does not stop it.
    double Value(int32_t nID)
    {
        CKzoParam param;
        EXPECT_TRUE(m_pScope->GetProperty(nID, param));
        return param.m_vtValue.GetValue<double>();
    }

    // Sends the change under m_user rather than one of the KZO_SENDER codes, which is what makes
    // the item recalculate the dependent properties.
    void SetFromUser(int32_t nID, double dValue) { EXPECT_TRUE(m_pScope->SetDoublePropertyValue(nID, dValue, &m_user)); }

    // Keeps copies of the control messages, which live only while they are delivered.
class CControlSinkItem : public CWiredTestItem {
public:
    CControlSinkItem() : CWiredTestItem(900, kTestKindK, {kTestPinIn301}, {}) {}
    void Execute(CKzoPin* pPin, int nValue, void* pData) override
    {
        const auto* p = static_cast<const int32_t*>(pData);
        // A null payload is recorded as an empty entry, so it would still show up when the message
        // list is compared. Otherwise two integers are read: the run state, then the number of
        // points.
        m_messages.push_back(p != nullptr ? std::vector<int32_t>{p[0], p[1]} : std::vector<int32_t>{});
        CWiredTestItem::Execute(pPin, nValue, pData);
    }
    std::vector<std::vector<int32_t>> m_messages;
};

// Connects a recorder to the control output and returns it.
    CControlSinkItem& ControlSink()
    {
        m_pSink = std::make_unique<CControlSinkItem>();
        EXPECT_EQ(CKzoItem::ConnectItem(m_pScope, m_pScope->GetOutputPinFromType(kPinOscilloscopeControlOut),
                                        m_pSink.get(), m_pSink->GetInputPinFromType(kTestPinIn301)),
                  0);
        return *m_pSink;
    }

    // The fixture's own address serves as the sender identity.
    SSenderInfo m_user = SSenderInfo::FromPointer(this);
    FakeYod m_yod;
    CTestModel m_model;
    COscilloscopeItem* m_pScope = nullptr;
    // Declared after m_model and therefore destroyed before it.
    std::unique_ptr<CControlSinkItem> m_pSink;
};

}  // namespace

TEST_F(OscilloscopeItemTest, TimePerDivisionSetsThePoints)
{
    // 10 x 20000 x 0.001 gives 200 points; the rate stays as it was.
    SetFromUser(101, 0.001);
    EXPECT_DOUBLE_EQ(Value(102), 200.0);
    EXPECT_EQ(m_pScope->GetPoints(), 200);
    EXPECT_DOUBLE_EQ(Value(100), 20000.0);
}

TEST_F(OscilloscopeItemTest, PointsBelowTheTimeBaseMinimumAreRaisedToIt)
{
    SetFromUser(101, 0.002);
    SetFromUser(102, 100.0);   // 0.0005 s per division, below the minimum 0.001
    EXPECT_DOUBLE_EQ(Value(101), 0.001);
    EXPECT_DOUBLE_EQ(Value(102), 200.0);
    EXPECT_EQ(m_pScope->GetPoints(), 200);
}

TEST_F(OscilloscopeItemTest, PointsWithinTheLimitsSetTheTimePerDivision)
{
    // Solved the other way round: 1000 / (10 x 20000) = 0.005, which lies inside the range of
    // 0.001 to 10, so the requested points are kept.
    SetFromUser(102, 1000.0);
    EXPECT_DOUBLE_EQ(Value(101), 0.005);
    EXPECT_EQ(m_pScope->GetPoints(), 1000);
}

TEST_F(OscilloscopeItemTest, ARateChangeKeepsTheTimeBaseWhenThePointsFit)
{
    // With the time base held at 0.01, the points follow the rate: 10 x 10000 x 0.01 = 1000.
    SetFromUser(100, 10000.0);
    EXPECT_DOUBLE_EQ(Value(101), 0.01);
    EXPECT_DOUBLE_EQ(Value(102), 1000.0);
}

TEST_F(OscilloscopeItemTest, ChangesFromTheItemItselfOrTheFileAreNotValidated)
{
    for (intptr_t nSender : {KZO_SENDER_SELF, KZO_SENDER_BUILD, KZO_SENDER_FILE}) {
        SCOPED_TRACE(nSender);
        SSenderInfo sender{nSender, -1};
        EXPECT_TRUE(m_pScope->SetDoublePropertyValue(101, 0.001 * static_cast<double>(-nSender), &sender));
        // The points stay at their default although the time base was written. The same write from
        // a user would have recalculated them.
        EXPECT_DOUBLE_EQ(Value(102), 2000.0);
    }
}

TEST_F(OscilloscopeItemTest, WithRunOffNothingIsForwardedButTheFirstBlockAnnouncesTheSettings)
{
    CControlSinkItem& sink = ControlSink();
    SetFromUser(102, 400.0);
    CKzoPin* pIn = m_pScope->GetInputPinFromType(kPinOscilloscopeChannel1In);
    const std::vector<int32_t> samples = {1, 2, 3};
    pIn->SetData(std::make_shared<tagSSignal>(5, 3, SIGNAL_DATA_INT32, samples.data(), 1.0f, L"V", L"A"));
    m_pScope->Execute(pIn, 0, nullptr);
    // The second block must add no message, since the settings have already been announced.
    m_pScope->Execute(pIn, 0, nullptr);
    EXPECT_EQ(sink.m_messages, (std::vector<std::vector<int32_t>>{{0, 400}}));
    EXPECT_EQ(m_pScope->GetOutputPinFromType(kPinOscilloscopeChannel1Out)->GetData(), nullptr);
}

TEST_F(OscilloscopeItemTest, WhileRunningEachBlockGoesToTheMirrorOfItsInput)
{
    CControlSinkItem& sink = ControlSink();
    EXPECT_TRUE(m_pScope->SetIntPropertyValue(103, 1, &m_user));
    EXPECT_EQ(m_pScope->GetRun(), 1);
    struct Case {
        EKzoPinType eIn, eOut;
    };
    for (const Case c : {Case{kPinOscilloscopeChannel1In, kPinOscilloscopeChannel1Out},
                         Case{kPinOscilloscopeChannel2In, kPinOscilloscopeChannel2Out},
                         Case{kPinOscilloscopeChannel3In, kPinOscilloscopeChannel3Out},
                         Case{kPinOscilloscopeChannel4In, kPinOscilloscopeChannel4Out}}) {
        SCOPED_TRACE(c.eIn);
        CKzoPin* pIn = m_pScope->GetInputPinFromType(c.eIn);
        // An empty signal is enough here, because the check compares pointers: the output must
        // hold the very same signal object, not a copy of it.
        auto pSignal = std::make_shared<tagSSignal>(5, 0, SIGNAL_DATA_INT32, nullptr, 1.0f, L"V", L"A");
        pIn->SetData(pSignal);
        m_pScope->Execute(pIn, 0, nullptr);
        EXPECT_EQ(m_pScope->GetOutputPinFromType(c.eOut)->GetData(), pSignal);
        EXPECT_EQ(m_pScope->GetMirrorPin(m_pScope->GetOutputPinFromType(c.eOut)), pIn);
    }
    // Four blocks on four channels produce a single announcement, with run on and the default
    // points. The control output mirrors no input, hence the null below.
    EXPECT_EQ(sink.m_messages, (std::vector<std::vector<int32_t>>{{1, 2000}}));
    EXPECT_EQ(m_pScope->GetMirrorPin(m_pScope->GetOutputPinFromType(kPinOscilloscopeControlOut)), nullptr);
}

TEST_F(OscilloscopeItemTest, MirrorsFollowTheSourceLabelAndUnitAndFallBackOnRemoval)
{
    CWiredTestItem source(901, kTestKindK2, {}, {kTestPinOut196});
    CKzoPin* pSource = source.GetOutputPinFromType(kTestPinOut196);
    pSource->SetLabel(L"Z Topography");
    pSource->SetUnit(L"nm");
    CKzoPin* pIn = m_pScope->GetInputPinFromType(kPinOscilloscopeChannel2In);
    CKzoPin* pMirror = m_pScope->GetOutputPinFromType(kPinOscilloscopeChannel2Out);
    ASSERT_EQ(CKzoItem::ConnectItem(&source, pSource, m_pScope, pIn), 0);
    EXPECT_EQ(pMirror->GetLabel(), L"Z Topography");
    EXPECT_EQ(pMirror->GetUnit(), L"nm");

    pSource->SetLabel(L"Phase");
    // The source pin already holds the new text when the notification is delivered, here by a
    // direct call. Label and unit are reported separately.
    m_pScope->OnPinPropertyChange(L"Label", KYVVARIANT(L"Phase"), m_pScope, pIn, pSource);
    pSource->SetUnit(L"deg");
    m_pScope->OnPinPropertyChange(L"Unit", KYVVARIANT(L"deg"), m_pScope, pIn, pSource);
    EXPECT_EQ(pMirror->GetLabel(), L"Phase");
    EXPECT_EQ(pMirror->GetUnit(), L"deg");

    ASSERT_EQ(CKzoItem::RemoveConnection(&source, pSource, m_pScope, pIn), 0);
    // Without a source the mirror returns to the label from its descriptor, and its unit is V.
    EXPECT_EQ(pMirror->GetLabel(), L"Trace 2");
    EXPECT_EQ(pMirror->GetUnit(), L"V");
}

TEST_F(OscilloscopeItemTest, DownSamplingPicksSamplesAtTheStepAndCarriesThePhase)
{
    std::vector<int32_t> samples(10);
    for (int i = 0; i < 10; ++i)
        samples[static_cast<size_t>(i)] = i;
    struct Case {
        int a, b;
        std::vector<int32_t> expected;
        float fPhase;
    };
    // Each case steps by a/b samples and ends with the distance from the block's end to the next
    // position. For 3/1 the positions are 0, 3, 6 and 9; the next is 12, which is 2 past the 10
    // samples, so the phase is 2.
    const Case cases[] = {
        {2, 1, {0, 2, 4, 6, 8}, 0.0f},
        {3, 1, {0, 3, 6, 9}, 2.0f},
        {5, 2, {0, 3, 5, 8}, 0.0f},   // positions 0, 2.5, 5, 7.5 rounded half up
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << "/" << c.b);
        // Resets the phase to zero. Without it the 5/2 case would start at the 2 left by the 3/1
        // case.
        m_pScope->InitializeAcquisition();
        std::unique_ptr<int32_t[]> pOut;
        int nOut = 0;
        ASSERT_TRUE(m_pScope->GetDownSampledData(samples.data(), 10, pOut, nOut, c.a, c.b));
        EXPECT_EQ(std::vector<int32_t>(pOut.get(), pOut.get() + nOut), c.expected);
        EXPECT_FLOAT_EQ(m_pScope->GetPhase(), c.fPhase);
    }
    // The phase carries into the next block: step 3 continues at sample 2.
    m_pScope->InitializeAcquisition();
    std::unique_ptr<int32_t[]> pOut;
    int nOut = 0;
    ASSERT_TRUE(m_pScope->GetDownSampledData(samples.data(), 10, pOut, nOut, 3, 1));
    ASSERT_TRUE(m_pScope->GetDownSampledData(samples.data(), 10, pOut, nOut, 3, 1));
    EXPECT_EQ(std::vector<int32_t>(pOut.get(), pOut.get() + nOut), (std::vector<int32_t>{2, 5, 8}));
}

TEST_F(OscilloscopeItemTest, DownSamplingAfterALaggingRunTakesOnlySamplesOfTheBlock)
{
    // Step 1/93 over 1367 samples: the single-precision sum stops its run about two samples
    // short of the block's end, so the next block starts at a phase near -2.
    std::vector<int32_t> samples(1367);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<int32_t>(1000 + i);
    for (int nCall = 0; nCall < 3; ++nCall) {
        SCOPED_TRACE(nCall);
        // Read before the call, because the call replaces the phase with the one for the next
        // block.
        const float fPhase = m_pScope->GetPhase();
        std::unique_ptr<int32_t[]> pOut;
        int nOut = 0;
        ASSERT_TRUE(m_pScope->GetDownSampledData(samples.data(), static_cast<int>(samples.size()), pOut, nOut, 1, 93));
        ASSERT_GT(nOut, 0);
        for (int i = 0; i < nOut; ++i)
            ASSERT_TRUE(pOut[static_cast<size_t>(i)] >= 1000 && pOut[static_cast<size_t>(i)] < 1000 + 1367) << i;
        // The first call has no lag carried in, so the negative phase is expected from the second
        // call on.
        if (nCall > 0) {
            EXPECT_LT(fPhase, -1.5f);
            EXPECT_EQ(pOut[0], 1000);   // a position before the block takes its first sample
        }
    }
}

TEST_F(OscilloscopeItemTest, DownSamplingRefusesAStepThatIsNotPositive)
{
    const int32_t samples[4] = {1, 2, 3, 4};
    // Covers a zero divisor, a zero step and a negative step.
    for (auto [a, b] : {std::pair{2, 0}, std::pair{0, 1}, std::pair{-1, 1}}) {
        SCOPED_TRACE(testing::Message() << a << "/" << b);
        std::unique_ptr<int32_t[]> pOut;
        // An arbitrary marker: it must survive the call, which shows that a refusal leaves the
        // outputs untouched.
        int nOut = -7;
        EXPECT_FALSE(m_pScope->GetDownSampledData(samples, 4, pOut, nOut, a, b));
        EXPECT_EQ(pOut, nullptr);
        EXPECT_EQ(nOut, -7);
    }
}

TEST_F(OscilloscopeItemTest, MeasureStartPinsTheRateToTheAcquisitionFrequency)
{
    m_yod.SetHWFrequency(50000.0f);
    m_pScope->OnMeasureStart();
    CKzoParam rate;
    ASSERT_TRUE(m_pScope->GetProperty(100, rate));
    // Minimum and maximum collapse onto the hardware frequency, which leaves no other rate in
    // range. The limit must also remain a double, although the frequency is supplied as a float.
    EXPECT_DOUBLE_EQ(rate.m_vtMin.GetValue<double>(), 50000.0);
    EXPECT_DOUBLE_EQ(rate.m_vtMax.GetValue<double>(), 50000.0);
    EXPECT_EQ(rate.m_vtMin.vt, KYV_R8);
    EXPECT_DOUBLE_EQ(Value(100), 50000.0);
    EXPECT_DOUBLE_EQ(Value(102), 5000.0);   // 10 x 50000 x 0.01
}

TEST_F(OscilloscopeItemTest, MeasureStartWithoutAFrequencyLeavesTheLimits)
{
    // A frequency of zero must not be taken over as a limit, so the range of 1 to 1e6 and the
    // default rate remain.
    m_yod.SetHWFrequency(0.0f);
    m_pScope->OnMeasureStart();
    CKzoParam rate;
    ASSERT_TRUE(m_pScope->GetProperty(100, rate));
    EXPECT_DOUBLE_EQ(rate.m_vtMin.GetValue<double>(), 1.0);
    EXPECT_DOUBLE_EQ(rate.m_vtMax.GetValue<double>(), 1e6);
    EXPECT_DOUBLE_EQ(Value(100), 20000.0);
}
