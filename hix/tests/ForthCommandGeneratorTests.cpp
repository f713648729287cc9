#include "hix/forth/ForthCommandGenerator.h"

#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "hix/forth/LmqForthCmdGenerator.h"
#include "hix/forth/ParamCommand.h"
#include "hix/link/CommunicationLayer.h"
#include "hix/link/HixNotify.h"
#include "hix/link/LumoHWInterface.h"
#include "hix/tests/HixTestFolder.h"
#include "hix/tests/support/FakeNotify.h"
#include "kzo/blocks/DACHVAmpItem.h"
#include "kzo/blocks/HWItem.h"
#include "kzo/items/Excite.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/KzoConnectionPoint.h"
#include "kzo/model/KzoItem.h"
#include "kzo/model/KzoPin.h"
#include "kzo/tests/support/DescriptorBuilder.h"
#include "kzo/tests/support/ItemNotifyRecorder.h"

namespace {

using namespace hix_test;

const std::wstring kSweepContextMessage = L"Sweep Context item is not supported in this kernel version.\n";

// One item of a kind, built from a descriptor of the test's own.
template <class TItem = CKzoItem>
class CTestItem {
public:
    explicit CTestItem(DescriptorBuilder builder) : m_info(builder.Build()), m_item(1, m_info.get())
    {
        m_item.Create(-1, nullptr);
    }
    TItem& operator*() { return m_item; }
    TItem* operator->() { return &m_item; }
    TItem* get() { return &m_item; }

    CKzoConnectionPoint Output(EKzoPinType eType)
    {
        CKzoPin* pPin = m_item.GetOutputPinFromType(eType);
        EXPECT_NE(pPin, nullptr) << "no output pin of type " << eType;
        return CKzoConnectionPoint(&m_item, pPin);
    }

private:
    CClassRefPtr<CKzoItemInfo> m_info;
    TItem m_item;
};

// A generator may tell the user something: the test's notifier catches it.
class ForthGenerator : public HixTest {
protected:
    void SetUp() override
    {
        HixTest::SetUp();
        m_notify.emplace();
    }
    void TearDown() override
    {
        m_notify.reset();
        HixTest::TearDown();
    }

    std::vector<std::wstring> Shown(size_t nExpected)
    {
        EXPECT_TRUE(m_notify->WaitForCount(nExpected));
        return m_notify->Texts(HIX_NOTIFY_SHOWLOG);
    }
    // The facade's hardware interface, through which a generator tells the user.
    static CLumoHWInterface* Host()
    {
        ICommunicationLayer* pLayer = ICommunicationLayer::GetInstancePtr();
        pLayer->SetHWPortSettings(SLumoHardwarePortSettings{});
        return pLayer->GetLumoHWInterface();
    }

    std::optional<FakeNotify> m_notify;
};

TEST(ForthFormatValue, WritesEightDigitsWithoutTrailingZerosAndThreeExponentDigits)
{
    struct Case {
        double dValue;
        const wchar_t* pszText;
    };
    const Case cases[] = {
        {1.5, L"1.5e+000"},
        {-0.25, L"-2.5e-001"},
        {100.0, L"1.e+002"},
        {0.0, L"0.e+000"},
        {-1e-10, L"-1.e-010"},
        {123.456, L"1.23456e+002"},
        {1.0, L"1.e+000"},
        {0.000125, L"1.25e-004"},
        {1234.5, L"1.2345e+003"},
        {-2.5e-7, L"-2.5e-007"},
        {1e300, L"1.e+300"},
        {1.000000005, L"1.00000001e+000"},   // rounded in the eighth digit, nothing to trim
        {10.00000001, L"1.e+001"},           // rounded away entirely
        // Values that are no numbers keep the runtime's text, trimmed like any other.
        {std::numeric_limits<double>::infinity(), L"1.#INFe+000"},
        {-std::numeric_limits<double>::infinity(), L"-1.#INFe+000"},
        {std::nan(""), L"1.#QNANe+000"},
    };
    CForthCommandGenerator base;
    CLmqForthCmdGenerator derived;
    CForthCommandGenerator& asBase = derived;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszText);
        EXPECT_EQ(base.FormatValue(c.dValue), c.pszText);
        EXPECT_EQ(asBase.FormatValue(c.dValue), c.pszText);
    }
}

// The outputs whose lines the controller's source words give, and two without a line.
struct SChannelCase {
    EKzoPinType ePinType;
    const wchar_t* pszActivate;
    const wchar_t* pszDeactivate;
    const wchar_t* pszQuery;
};

const SChannelCase kChannelCases[] = {
    {kPinLockin8101PhaseOut, L"p-src daq-act-chan", L"p-src daq-deact-chan", L"p-src phys/FS@ fe."},
    {kPinPllLockinModePhaseOut, L"p-src daq-act-chan", L"p-src daq-deact-chan", L""},
    {kPinDigitalExcitationOutput, L"s-src daq-act-chan", L"s-src daq-deact-chan", L""},
    {kPinPllMemoryScopeChannelAOut, L"", L"", L"Scope1-src phys/fs@ fe."},
    {kPinPllMemoryScopeChannelBOut, L"", L"", L"Scope2-src phys/fs@ fe."},
    {kPinScanProcessorXOut, L"X_0-src daq-act-chan", L"X_0-src daq-deact-chan", L"X_0-src phys/FS@ fe."},
    {kPinLumoADC5Output, L"AD5-src daq-act-chan", L"AD5-src daq-deact-chan", L"AD5-src phys/FS@ fe."},
    {kPinPulseCounter2CountRateOut, L"pulsecnt2-src daq-act-chan", L"pulsecnt2-src daq-deact-chan",
     L"pulsecnt2-src phys/FS@ fe."},
    {kPinLmqPLLDriveOutput, L"fdac2-src daq-act-chan", L"fdac2-src daq-deact-chan", L"fdac2-src phys/FS@ fe."},
    {kPinPllHSDAC1Output, L"", L"", L""},
};

TEST(ForthChannels, ActivateDeactivateAndQueryFollowThePinType)
{
    DescriptorBuilder builder(kItemLockin8101);
    for (const SChannelCase& c : kChannelCases)
        builder.OutPin(c.ePinType);
    CTestItem<> item(std::move(builder));
    CForthCommandGenerator base;
    CLmqForthCmdGenerator derived;
    for (const CForthCommandGenerator* pGenerator : {&base, static_cast<CForthCommandGenerator*>(&derived)}) {
        for (const SChannelCase& c : kChannelCases) {
            SCOPED_TRACE(c.ePinType);
            const CKzoConnectionPoint point = item.Output(c.ePinType);
            EXPECT_EQ(pGenerator->GetActivateChannelCommand(point), c.pszActivate);
            EXPECT_EQ(pGenerator->GetDeActivateChannelCommand(point), c.pszDeactivate);
            EXPECT_EQ(pGenerator->GetChannelPhysFSQuery(point), c.pszQuery);
        }
    }
}

TEST(ForthChannels, HighVoltageAmplifierOutputNamesItsOwnFifo)
{
    CTestItem<CDACHVAmpItem> amplifier(DescriptorBuilder(kItemDACHVAmp3).OutPin(kPinDACHVAmpHVOutput));
    ASSERT_EQ(amplifier->GetDACHVFifoName(), L"sau2_0-src");
    CForthCommandGenerator generator;
    const CKzoConnectionPoint point = amplifier.Output(kPinDACHVAmpHVOutput);
    EXPECT_EQ(generator.GetActivateChannelCommand(point), L"sau2_0-src daq-act-chan");
    EXPECT_EQ(generator.GetDeActivateChannelCommand(point), L"sau2_0-src daq-deact-chan");
    EXPECT_EQ(generator.GetChannelPhysFSQuery(point), L"sau2_0-src phys/FS@ fe.");

    CTestItem<CDACHVAmpItem> eighth(DescriptorBuilder(kItemDACHVAmp8).OutPin(kPinDACHVAmpHVOutput));
    EXPECT_EQ(generator.GetActivateChannelCommand(eighth.Output(kPinDACHVAmpHVOutput)), L"sau7_0-src daq-act-chan");
}

TEST(ForthChannels, PointWithoutAChannelSourceGivesNoLine)
{
    CForthCommandGenerator generator;
    // The amplifier's output pin on an item that is no amplifier: there is no FIFO to name.
    CTestItem<> notAnAmplifier(DescriptorBuilder(kItemDACHVAmp1).OutPin(kPinDACHVAmpHVOutput));
    EXPECT_EQ(generator.GetActivateChannelCommand(notAnAmplifier.Output(kPinDACHVAmpHVOutput)), L"");
    // An amplifier kind the FIFO table does not know.
    CTestItem<CDACHVAmpItem> otherKind(DescriptorBuilder(kItemDAC1).OutPin(kPinDACHVAmpHVOutput));
    EXPECT_EQ(generator.GetChannelPhysFSQuery(otherKind.Output(kPinDACHVAmpHVOutput)), L"");
    // A point without a pin or item.
    EXPECT_EQ(generator.GetActivateChannelCommand(CKzoConnectionPoint()), L"");
    EXPECT_EQ(generator.GetChannelPhysFSQuery(CKzoConnectionPoint(notAnAmplifier.get(), nullptr)), L"");
}

TEST(ForthChannels, MapsShareOneSourceWordPerPinType)
{
    const CForthCommandGenerator generator;
    const auto& activate = generator.GetActivateMap();
    const auto& deactivate = generator.GetDeactivateMap();
    const auto& query = generator.GetPhysFSQueryMap();
    EXPECT_EQ(activate.size(), 64u);
    EXPECT_EQ(deactivate.size(), 64u);
    EXPECT_EQ(query.size(), 61u);

    const std::wstring activateSuffix = L" daq-act-chan";
    const std::set<EKzoPinType> withoutQuery = {kPinDigitalExcitationOutput, kPinPllLockinModePhaseOut,
                                                kPinPllLockinModeAmplitudeOut, kPinPllLockinModeInPhaseOut,
                                                kPinPllLockinModeDissipationOut};
    for (const auto& [ePinType, strLine] : activate) {
        SCOPED_TRACE(ePinType);
        ASSERT_GT(strLine.size(), activateSuffix.size());
        ASSERT_EQ(strLine.substr(strLine.size() - activateSuffix.size()), activateSuffix);
        const std::wstring source = strLine.substr(0, strLine.size() - activateSuffix.size());
        EXPECT_EQ(source.find(L' '), std::wstring::npos);
        ASSERT_EQ(deactivate.count(ePinType), 1u);
        EXPECT_EQ(deactivate.at(ePinType), source + L" daq-deact-chan");
        if (withoutQuery.count(ePinType) != 0)
            EXPECT_EQ(query.count(ePinType), 0u);
        else
            EXPECT_EQ(query.at(ePinType), source + L" phys/FS@ fe.");
    }
    EXPECT_EQ(activate.count(kPinPllMemoryScopeChannelAOut), 0u);
    EXPECT_EQ(query.count(kPinPllMemoryScopeChannelAOut), 1u);
    EXPECT_EQ(query.count(kPinPllMemoryScopeChannelBOut), 1u);
    for (const auto* pMap : {&activate, &deactivate, &query})
        EXPECT_EQ(pMap->count(kPinDACHVAmpHVOutput), 0u);
    // The derived generator keeps the base's maps.
    const CLmqForthCmdGenerator derived;
    EXPECT_EQ(derived.GetActivateMap(), activate);
    EXPECT_EQ(derived.GetDeactivateMap(), deactivate);
    EXPECT_EQ(derived.GetPhysFSQueryMap(), query);
}

TEST(ForthPorts, DataAndNotificationPortLines)
{
    const CForthCommandGenerator generator;
    EXPECT_EQ(generator.GetDaqActivateCommand(5000), CommandList{L"1024 5000 daq-activate"});
    EXPECT_EQ(generator.GetDaqActivateCommand(12511), CommandList{L"1024 12511 daq-activate"});
    EXPECT_EQ(generator.GetDaqDeactivateCommands(), (CommandList{L"daq-deactivate", L"0 set-notification-port"}));
    EXPECT_EQ(generator.GetNotificationPortCommand(5001),
              (CommandList{L"0 set-notification-port", L"5001 set-notification-port"}));
    EXPECT_EQ(generator.GetNotificationPortCommand(0),
              (CommandList{L"0 set-notification-port", L"0 set-notification-port"}));
}

TEST_F(ForthGenerator, SweepContextSlotsOfTheBaseTellTheUserAndMakeNoLine)
{
    CForthCommandGenerator generator;
    generator.SetHost(Host());
    CTestItem<> item{DescriptorBuilder(kItemSweepContext1)};
    CommandList list{L"kept"};
    generator.GetSweepContextRunCommands(item.get(), true, list, 7, item.get());
    generator.GetSweepContextPrepareCommands(item.get(), list);
    EXPECT_EQ(generator.GetSweepContextFinishCommands(item.get(), list), 0);
    generator.GetHookSweepCommand(item.get(), list, true);
    generator.ReleaseContextHookEntry(1, list, 7, item.get(), true);
    EXPECT_EQ(generator.GetShutdownHardwareCommands(), CommandList{});
    EXPECT_EQ(list, CommandList{L"kept"});
    EXPECT_EQ(Shown(6), (std::vector<std::wstring>{kSweepContextMessage, kSweepContextMessage, kSweepContextMessage,
                                                   kSweepContextMessage, kSweepContextMessage,
                                                   L"Shutdown Hardware\n"}));
}

TEST_F(ForthGenerator, DerivedKeepsTheFurtherSweepContextSlotsAndRefusesTheTwoDimensionalSweep)
{
    CLmqForthCmdGenerator generator;
    generator.SetHost(Host());
    CTestItem<> item{DescriptorBuilder(kItemSweepContext1)};
    CommandList list;
    generator.GetSweepContextPrepareCommands(item.get(), list);
    EXPECT_EQ(generator.GetSweepContextFinishCommands(item.get(), list), 0);
    generator.GetSweep2DCommands(item.get(), 1, list);
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(Shown(3), (std::vector<std::wstring>{kSweepContextMessage, kSweepContextMessage,
                                                   L"2D Sweep item is not supported in this kernel version.\n"}));
}

TEST(ForthGeneratorSlots, EmptySlotsLeaveTheCallersListAlone)
{
    CForthCommandGenerator base;
    CLmqForthCmdGenerator derived;
    CTestItem<> item(DescriptorBuilder(kItemDelay).Param(100, L"Delay", KYV_R8, 1, 0.5));
    CKzoParam param;
    ASSERT_TRUE(item->GetProperty(100, param, -1));
    for (CForthCommandGenerator* pGenerator : {&base, static_cast<CForthCommandGenerator*>(&derived)}) {
        CommandList list{L"kept"};
        pGenerator->GetStartProcedureCommands(item.get(), list);
        // The derived generator makes the delay's variable (its own tests show it).
        if (pGenerator == &base)
            pGenerator->GetProcedureVariableCommands({item.get()}, list, 3);
        pGenerator->GetSetHardwareSpaceVariableCommands(item.get(), param, list);
        // The derived generator's global state has tests of its own.
        if (pGenerator == &base) {
            pGenerator->GetStartGlobalStateCommands(list);
            pGenerator->GetGlobalWatcherDefinition(list);
        }
        EXPECT_EQ(list, CommandList{L"kept"});
        EXPECT_FALSE(pGenerator->GetZPhysFSCommands(item.get(), list));
        EXPECT_EQ(pGenerator->GetPropertyQueryCommand(item.get(), param), L"");
        EXPECT_EQ(pGenerator->GetContextSetupText(item.get()), L"");
        EXPECT_TRUE(pGenerator->GetSetItemHardwareSpaceVariableCommands(item.get()).empty());
        EXPECT_TRUE(pGenerator->GetPreStartupCommands().empty());
        CommandHolder holder;
        EXPECT_FALSE(pGenerator->GetStateDefinition(item.get(), holder, false));
        EXPECT_FALSE(pGenerator->GetContextSetupDefinition(item.get(), holder, nullptr));
        // The configure entry always leaves the caller a list to send.
        EXPECT_EQ(pGenerator->GetConfigureItemCommands(item.get(), holder, 0, -1, nullptr, -1, nullptr, false), 0);
        ASSERT_NE(holder, nullptr);
    }
}

TEST(ForthParamCommand, RecordsTheChangeWhenTheItemAsksForIt)
{
    CTestItem<> item(DescriptorBuilder(kItemLockin8101).Param(100, L"Gain", KYV_R8, 1, 2.5).Unit(L"V"));
    CKzoParam param;
    ASSERT_TRUE(item->GetProperty(100, param, -1));

    // A plain item records every change except a variable store's.
    const SParamCommand plain(L"2.5e+000 gain!", item.get(), param, false);
    EXPECT_EQ(plain.m_strCommand, L"2.5e+000 gain!");
    EXPECT_EQ(plain.m_pItem, item.get());
    EXPECT_EQ(plain.m_Param.m_nID, 100);
    EXPECT_EQ(plain.m_Param.m_vtValue.GetValue<double>(), 2.5);
    EXPECT_EQ(plain.m_Param.m_strUnit, L"V");
    EXPECT_TRUE(plain.m_bRecordHistory);
    EXPECT_FALSE(SParamCommand(L"x", item.get(), param, true).m_bRecordHistory);

    // The record keeps its own copy of the parameter.
    param.m_vtValue = KYVVARIANT(9.0);
    EXPECT_EQ(plain.m_Param.m_vtValue.GetValue<double>(), 2.5);
    // Without an item there is nothing to record.
    EXPECT_FALSE(SParamCommand(L"x", nullptr, param, false).m_bRecordHistory);
}

// The helpers every generator operation uses, reached as a generator of a later vocabulary would.
class CConventionProbe : public CForthCommandGenerator {
public:
    using CForthCommandGenerator::ReadParam;
    using CForthCommandGenerator::StoreParam;
    using CForthCommandGenerator::WithExciteTarget;
};

TEST(ForthConventions, ParameterStoredBackAsTheControllersChangeSendsNoChangeNotification)
{
    CTestItem<> item(DescriptorBuilder(kItemLockin8101).Param(100, L"Gain", KYV_R8, 1, 2.5));
    std::optional<CKzoParam> param = CConventionProbe::ReadParam(item.get(), 100);
    ASSERT_TRUE(param.has_value());
    EXPECT_FALSE(CConventionProbe::ReadParam(item.get(), 999).has_value());
    EXPECT_FALSE(CConventionProbe::ReadParam(nullptr, 100).has_value());

    item->SetPropertyModifiedFlag(100, true, nullptr);
    param = CConventionProbe::ReadParam(item.get(), 100);
    ASSERT_EQ(param->m_bModified, 1);
    ItemNotifyRecorder recorder(*item);
    param->m_bModified = 0;
    param->m_vtValue = KYVVARIANT(4.0);
    CConventionProbe::StoreParam(item.get(), *param);
    CConventionProbe::StoreParam(nullptr, *param);

    EXPECT_EQ(item->GetPropertyValue<double>(100), 4.0);
    EXPECT_EQ(CConventionProbe::ReadParam(item.get(), 100)->m_bModified, 0);
    EXPECT_EQ(recorder.Count(KZO_NOTIFY_PROPERTY_CHANGED), 0u);
    const SSenderInfo sender = CForthCommandGenerator::ControllerSender();
    EXPECT_EQ(sender.nSender, KZO_SENDER_CONTROLLER);
    EXPECT_EQ(sender.nIndex, -1);
}

TEST(ForthConventions, ExciteTargetHasTheLentValuesOnlyWhileItsLinesAreMade)
{
    CTestItem<CHWItem> target(DescriptorBuilder(kItemDAC1).Param(100, L"Output", KYV_R8, 1, 1.0).Range(-10.0, 10.0));
    CTestItem<CExcite> excite(DescriptorBuilder(kItemActivate).InPin(kPinPauseContinueInput).OutPin(kPinActivateOutput));
    excite->SetHWItem(target.get());
    excite->ActivateHWProperty(100, true);
    CKzoParam lent;
    ASSERT_TRUE(excite->GetActivatedProperty(100, lent));
    lent.m_vtValue = KYVVARIANT(5.0);
    ASSERT_TRUE(excite->SetHWProperty(100, lent, nullptr, -1));

    std::optional<double> seen;
    CConventionProbe::WithExciteTarget(*excite, [&](CHWItem& item) { seen = item.GetPropertyValue<double>(100); });
    EXPECT_EQ(seen, 5.0);
    EXPECT_EQ(target->GetPropertyValue<double>(100), 1.0);

    // A generation that fails half-way still gives the target its own values back.
    EXPECT_THROW(CConventionProbe::WithExciteTarget(*excite, [](CHWItem&) { throw std::runtime_error("stop"); }),
                 std::runtime_error);
    EXPECT_EQ(target->GetPropertyValue<double>(100), 1.0);

    CTestItem<CExcite> idle{DescriptorBuilder(kItemActivate)};
    bool bCalled = false;
    CConventionProbe::WithExciteTarget(*idle, [&](CHWItem&) { bCalled = true; });
    EXPECT_FALSE(bCalled);
}

}  // namespace
