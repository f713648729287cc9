/*
 * Runs ConfigureHardware on model items built in place and compares the lines that reach the
 * simulated controller, as well as the parameters written back into the item. The usual path is to
 * build an item, set its stored parameters, connect, set a mark and then make the call. The mark
 * keeps the lines of the start-up dialogue out of the comparison. A generator must be set after
 * connecting, because the dialogue installs its own. Without a connection the pending queue is
 * checked instead.
 */
#include <gtest/gtest.h>

#include <iterator>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "hix/forth/ForthCommandGenerator.h"
#include "hix/tests/ForthTestModel.h"
#include "hix/tests/LinkTestSupport.h"
#include "kzo/model/ItemKinds.h"
#include "platform/Text.h"

namespace configure_test {

using namespace link_test;
using forth_test::CModelItem;

// The pins are built with this id and read back with it, so both uses must stay the same.
constexpr int32_t kPinSetPoint = 100;

class ConfigureHardware : public LinkFixture {
protected:
    // The base generator's item words: the start-up dialogue installs the procedure generator
    // for the simulator's kernel, whose item words come later.
    void Connect()
    {
        // Must run first: the dialogue it carries out would replace a generator that was set
        // earlier.
        LinkFixture::Connect();
        m_pHW->SetGenerator(std::make_shared<CForthCommandGenerator>());
    }
};

// Gives access to the item's own parameter, not a copy, so that a write here is seen by
// ConfigureHardware. The id must be one given to the DescriptorBuilder.
CKzoParam& Stored(CKzoItem& item, int32_t nID)
{
    CKzoParam* pParam = item.GetPropertyReference(nID);
    EXPECT_NE(pParam, nullptr) << "no parameter " << nID;
    return *pParam;
}

TEST_F(ConfigureHardware, AChangedDACValueReachesTheControllerOnce)
{
    CModelItem<> dac(DescriptorBuilder(kItemDAC2)
                         .Param(101, L"Value", KYV_R8, 1, 0.0)
                         .Range(-10.0, 10.0)
                         .Param(102, L"Rate", KYV_R8, 1, 0.1)
                         .Range(0.0, 100.0)
                         .Param(103, L"Mode", KYV_I4, 1, int32_t{1}));
    Connect();
    Stored(*dac, 101).m_vtValue = KYVVARIANT(-1.0);
    // Writing m_vtValue directly does not touch this flag, so the test sets it by hand.
    Stored(*dac, 101).m_bModified = 1;
    Mark();
    EXPECT_EQ(m_pFacade->ConfigureHardware(dac.get(), false), 0);
    // The value -1.0 leads the line as -1.e+000. The whole text is compared, so a change of number
    // format fails here too. Rate and Mode were not marked and bring no line of their own.
    EXPECT_EQ(SentSinceMark(), std::vector<std::string>{"-1.e+000 0.000000e+000 4 0 0 8527 Lmq_Activate"});
    EXPECT_TRUE(m_pHW->PendingCommands().empty());

    // Nothing is changed between the two calls, so an empty result shows that the first one used
    // up the modification.
    Mark();
    EXPECT_EQ(m_pFacade->ConfigureHardware(dac.get(), false), 0);
    EXPECT_TRUE(SentSinceMark().empty());
}

// Counts the items it is asked to configure.
class CCountingGenerator : public CForthCommandGenerator {
public:
    int GetConfigureItemCommands(CKzoItem* pItem, CommandHolder& holder, int bProcedure, int32_t nStateID,
                                 ParamCommandList* pSource, int32_t nNotifyID, CActionPrimitive* pActionItem,
                                 bool bFlag) override
    {
        // Counts first and then hands on to the base, so the commands produced are those of the
        // plain generator.
        ++m_nCalls;
        return CForthCommandGenerator::GetConfigureItemCommands(pItem, holder, bProcedure, nStateID, pSource,
                                                                nNotifyID, pActionItem, bFlag);
    }
    int m_nCalls = 0;
};

TEST_F(ConfigureHardware, ProcedureStructuresAreLeftToTheCompilerOnceTheKernelRunsProcedures)
{
    struct Case {
        const char* name;
        int nNSOMVersion;
        int nLmqVersion;
        bool bConfigured;
    };
    // Either version alone is enough to leave the structures out: 99 lies just below the limit
    // that 100 reaches, and 700 does it with the other version at 0.
    const Case cases[] = {
        {"no procedures", 0, 99, true},
        {"lmqf 100", 0, 100, false},
        {"NSOM 700", 700, 0, false},
    };
    Connect();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new generator for each case starts the count at zero.
        auto pGenerator = std::make_shared<CCountingGenerator>();
        m_pHW->SetGenerator(pGenerator);
        m_pHW->SetKernelVersionsForTesting(c.nNSOMVersion, c.nLmqVersion);
        for (EKzoItemType eType : {kItemState, kItemStart, kItemStop}) {
            CModelItem<> item{DescriptorBuilder(eType)};
            Mark();
            EXPECT_EQ(m_pFacade->ConfigureHardware(item.get(), false), 0);
            if (!c.bConfigured) {
                EXPECT_TRUE(SentSinceMark().empty());
            }
        }
        // Three item types with one call each give 3, or 0 when the kernel runs the procedures
        // itself.
        EXPECT_EQ(pGenerator->m_nCalls, c.bConfigured ? 3 : 0);
        // Hardware items are configured whatever the kernel.
        CModelItem<> dac{DescriptorBuilder(kItemDAC2)};
        EXPECT_EQ(m_pFacade->ConfigureHardware(dac.get(), false), 0);
        // The DAC adds one call to the count so far: 3 becomes 4, and 0 becomes 1.
        EXPECT_EQ(pGenerator->m_nCalls, c.bConfigured ? 4 : 1);
    }
}

TEST_F(ConfigureHardware, ALockinReadsBackTheRangesOfItsOutputs)
{
    struct Case {
        const char* name;
        EKzoItemType eType;
        std::vector<EKzoPinType> pins;  // in the order the controller is asked
        std::vector<std::string> answers;
        std::vector<double> expected;
    };
    const Case cases[] = {
        // A number, a zero, no number, an empty reply.
        {"lock-in",
         kItemLockin8101,
         {kPinLockin8101PhaseOut, kPinLockin8101AmplitudeOut, kPinLockin8101SignalOut, kPinLockin8101Output},
         {"2.5e+000", "0.0e+000", "undefined", ""},
         {2.5, 1.0, 1.0, 1.0}},
        // Each output its own range, so a reply matched to the wrong pin shows.
        {"PLL",
         kItemPLL,
         {kPinPLLOutput48, kPinPLLOutput50, kPinPLLOutput52, kPinPLLOutput54},
         {"1.5e+000", "2.5e+000", "3.5e+000", "4.5e+000"},
         {1.5, 2.5, 3.5, 4.5}},
    };
    // The cases share one connection, made in the first pass once its answers are in place.
    bool bConnected = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DescriptorBuilder builder(c.eType);
        for (EKzoPinType ePin : c.pins)
            builder.OutPin(ePin).PinParam(kPinSetPoint, L"Set point", KYV_R8, 1, 0.0);
        CModelItem<> item(builder);
        CForthCommandGenerator generator;
        std::vector<std::string> queries;
        for (EKzoPinType ePin : c.pins) {
            CKzoParam param;
            ASSERT_TRUE(item->GetPinProperty(ePin, kPinSetPoint, param));
            // A known range of -1 to 1 shows what an unusable answer does: "0.0e+000", "undefined"
            // and the empty reply leave 1.0 standing, while "2.5e+000" turns the range into -2.5
            // to 2.5.
            param.m_vtMin = KYVVARIANT(-1.0);
            param.m_vtMax = KYVVARIANT(1.0);
            ASSERT_TRUE(item->SetPinProperty(ePin, kPinSetPoint, param, nullptr, false));
            // Taking the query text from a generator keeps the prepared answers and the expected
            // lines in step with its wording.
            queries.push_back(platform::ToUtf8(generator.GetChannelPhysFSQuery(item.Point(ePin))));
        }
        for (size_t i = 0; i < queries.size(); ++i)
            m_sim.Console().SetAnswer(queries[i], c.answers[i]);
        if (!bConnected) {
            Connect();
            bConnected = true;
        }
        Mark();
        EXPECT_EQ(m_pFacade->ConfigureHardware(item.get(), false), 0);
        // Checks the order as well as the content, and that no other line goes out with the
        // queries.
        EXPECT_EQ(SentSinceMark(), queries);
        for (size_t i = 0; i < c.pins.size(); ++i) {
            SCOPED_TRACE(queries[i]);
            CKzoParam param;
            ASSERT_TRUE(item->GetPinProperty(c.pins[i], kPinSetPoint, param));
            EXPECT_EQ(param.m_vtMax.GetValue<double>(), c.expected[i]);
            EXPECT_EQ(param.m_vtMin.GetValue<double>(), -c.expected[i]);
        }
    }
}

TEST_F(ConfigureHardware, AScriptLineTooLongForTheControllerIsRefusedNotCut)
{
    const std::wstring strLong(300, L'x');
    CModelItem<> script(DescriptorBuilder(kItemScript8681).Param(101, L"Script", KYV_BSTR, 3, std::wstring()));
    // Three script lines, the middle one of 300 characters. The outer ones carry blanks at their
    // ends, which are gone in the lines expected below.
    Stored(*script, 101).m_vtValue = KYVVARIANT(L" 1 2 +\n" + strLong + L"\n. \n");
    Stored(*script, 101).m_bModified = 1;
    Connect();
    Mark();
    // The refused line does not make the call fail, and the line after it is still sent.
    EXPECT_EQ(m_pFacade->ConfigureHardware(script.get(), false), 0);
    // The link checks that the controller is still there after the refused line.
    EXPECT_EQ(SentSinceMark(), (std::vector<std::string>{"1 2 +", "noop", "."}));
}

TEST_F(ConfigureHardware, WithoutAControllerTheLinesStayPending)
{
    CModelItem<> amplifier(DescriptorBuilder(kItemAmplifier).Param(101, L"Gain", KYV_I4, 1, int32_t{10}));
    // The value stays at the 10 of the descriptor; the flag alone makes the item produce a
    // command.
    Stored(*amplifier, 101).m_bModified = 1;
    EXPECT_EQ(m_pFacade->ConfigureHardware(amplifier.get(), false), 0);
    EXPECT_EQ(m_pHW->PendingCommands(), std::list<std::wstring>{L"autogain on"});
    // A null item is accepted and reported as success.
    EXPECT_EQ(m_pFacade->ConfigureHardware(nullptr, false), 0);
}

}  // namespace configure_test
