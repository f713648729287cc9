/*
 * Runs the motor controller item and the switch board item against a fake hardware layer that
 * records each call with its arguments. Settings reach the controller item either as single
 * parameters or as whole records from the pages, and the tests check that parameters, records and
 * layer calls agree afterwards. The layer is given the addresses of the item's own records, so the
 * tests also cover how long these live and in which order they are released. Most tests clear the
 * recorded calls just before the step they examine, so that the calls made on construction do not
 * count.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "kzo/blocks/KyvMotrakItem.h"
#include "kzo/blocks/KyvPulvorItem.h"
#include "kzo/model/ILUtility.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/ItemProfile.h"
#include "kzo/model/KzoInterface.h"
#include "kzo/model/KzoItemManager.h"
#include "kzo/model/KzoParam.h"
#include "kzo/tests/ModelTestItems.h"
#include "kzo/tests/support/FakeHix.h"
#include "kzo/tests/support/FakeYod.h"

namespace {

// Builds the descriptor by hand, with the ids laid out as the item expects them. Controller
// settings take 100 to 110 and 225 to 228. Between them lie three motor blocks of 38 ids each:
// name, enabled flag and six directions of six ids. The blocks therefore start at 111, 149 and
// 187, and the last one ends at 224.
CClassRefPtr<CKzoItemInfo> MotrakDescriptor()
{
    DescriptorBuilder builder(kItemKyvMotrak);
    // Adds a numeric parameter together with its range. The bounds have the same type as the
    // value: int32_t for KYV_I4, double for the others.
    const auto number = [&](int32_t nID, uint16_t nType, KYVVARIANT vtDefault) {
        builder.Param(nID, L"P" + std::to_wstring(nID), nType, 1, vtDefault);
        if (nType == KYV_I4)
            builder.Range(int32_t{-1000000}, int32_t{1000000});
        else
            builder.Range(-1e9, 1e9);
    };
    builder.Param(100, L"Address", KYV_BSTR, 3, std::wstring(L"127.0.0.1"));
    builder.Param(101, L"Installed", KYV_BOOL, 2, false);
    number(102, KYV_I4, int32_t{2});
    // In this run only 106 starts at 1; the others start at 0.
    for (int32_t nID = 103; nID <= 107; ++nID)
        number(nID, KYV_I4, int32_t{nID == 106 ? 1 : 0});
    number(108, KYV_R8, 0.001);
    number(109, KYV_I4, int32_t{0});
    number(110, KYV_I4, int32_t{0});
    for (int i = 0; i < 3; ++i) {
        const int32_t b = CKyvMotrakItem::MotorParamBase(i);
        builder.Param(b, L"Name", KYV_BSTR, 3, L"Motor" + std::to_wstring(i + 1));
        builder.Param(b + 1, L"Enabled", KYV_BOOL, 2, true);
        const wchar_t* labels[] = {L"+ X", L"- X", L"+ Y", L"- Y", L"Approach", L"Retract"};
        for (int k = 0; k < 6; ++k) {
            // First id of direction k. For the first motor (b = 111) and k = 1 this is 119: label
            // 119, amplitude 120, sweep time 121, steps 122, time between sweeps 123, inverted
            // 124.
            const int32_t n = b + 2 + 6 * k;
            builder.Param(n, L"Label", KYV_BSTR, 3, std::wstring(labels[k]));
            number(n + 1, KYV_R8, 200.0);
            number(n + 2, KYV_R8, 0.001);
            number(n + 3, KYV_I4, int32_t{1});
            number(n + 4, KYV_R8, 0.0);
            builder.Param(n + 5, L"Inverted", KYV_BOOL, 2, false);
        }
    }
    number(225, KYV_I4, int32_t{50000});
    number(226, KYV_I4, int32_t{50000});
    number(227, KYV_I4, int32_t{1});
    builder.Param(228, L"Start-up", KYV_BSTR, 3, std::wstring());
    return builder.Build();
}

// Picks the bytes of the sent command lines out of the recorded calls, in the order of sending, so
// that other layer calls do not disturb the comparison.
std::vector<std::string> MotrakSentCommands(const FakeHix& hix)
{
    std::vector<std::string> sent;
    for (const SFakeCall& call : hix.Calls())
        if (call.strName == "SendCommandToMotrak")
            sent.push_back(call.bytes);
    return sent;
}

// Registers the fakes with a fresh KzoInterface for each test. Destroying it first drops what an
// earlier test may have left behind. TearDown runs before the fixture's members are destroyed, so
// the interface is gone before the fakes it was given.
class KyvMotrak : public ::testing::Test {
protected:
    void SetUp() override
    {
        KzoInterface::Destroy();
        KzoInterface::GetInstance()->RegisterHixInterface(&m_hix);
        KzoInterface::GetInstance()->RegisterYodInterface(&m_yod);
    }
    void TearDown() override { KzoInterface::Destroy(); }

    // Keeps the order of the remaining calls, so a repeated call can be left out while the
    // sequence of the others is still compared exactly.
    std::vector<std::string> HixNamesWithout(const std::string& strSkipped) const
    {
        std::vector<std::string> names;
        for (const std::string& name : m_hix.Names())
            if (name != strSkipped)
                names.push_back(name);
        return names;
    }

    FakeHix m_hix;
    FakeYod m_yod;
};

} // namespace

TEST_F(KyvMotrak, NewItemHasTheDefaultsAndHandsItsRecordsToTheLayer)
{
    auto info = MotrakDescriptor();
    auto pOwned = std::make_unique<CKyvMotrakItem>(1, info.get());
    CKyvMotrakItem* pItem = pOwned.get();
    EXPECT_EQ(m_hix.Count("SetKyvMotrak"), 1u);
    // Compares addresses, not contents: the layer must be given the item's own record and not a
    // temporary copy.
    EXPECT_EQ(m_hix.Last("SetKyvMotrak").records, std::vector<const void*>{pItem->GetControllerRecord()});
    EXPECT_EQ(m_hix.Count("SetKyvMotrakHWSettings"), 3u);
    EXPECT_EQ(m_hix.Count("SetKyvMotrakPRMSettings"), 3u);
    // The last of the three calls carries the record of motor index 2.
    EXPECT_EQ(m_hix.Last("SetKyvMotrakPRMSettings").records, std::vector<const void*>{pItem->GetPRMRecord(2)});
    // Building the parameters from the descriptor keeps the defaults.
    pItem->Create(-1, nullptr);
    SKyvMotrak settings;
    // A value that differs from the default shows that GetKyvMotrak really overwrites the caller's
    // record.
    settings.m_strAddress = L"changed";
    pItem->GetKyvMotrak(settings);
    EXPECT_EQ(settings.m_strAddress, L"127.0.0.1");
    EXPECT_EQ(settings.m_bInstalled, 0);
    EXPECT_EQ(settings.m_nApproachChannel, 2);
    EXPECT_EQ(settings.m_nSetting106, 1);
    EXPECT_EQ(settings.m_dSetting108, 0.001);
    EXPECT_EQ(settings.m_nSetting225, 50000);
    EXPECT_EQ(settings.m_nSetting227, 1);
    EXPECT_TRUE(settings.m_strStartupCommands.empty());

    const wchar_t* labels[] = {L"+ X", L"- X", L"+ Y", L"- Y", L"Approach", L"Retract"};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        for (tagSKyvMotrakMotor* pMotor : {pItem->GetPRMRecord(i), pItem->GetHWRecord(i)}) {
            ASSERT_NE(pMotor, nullptr);
            EXPECT_EQ(pMotor->m_strName, L"Motor" + std::to_wstring(i + 1));
            EXPECT_EQ(pMotor->m_bEnabled, 1);
            for (int k = 0; k < 6; ++k) {
                const tagSMotorParams& direction = pMotor->m_Params[k];
                EXPECT_EQ(direction.m_strLabel, labels[k]);
                EXPECT_EQ(direction.m_fAmplitude, 200.0f);
                EXPECT_EQ(direction.m_fSweepTime, 0.001f);
                EXPECT_EQ(direction.m_fTimeBetweenSweeps, 0.0f);
                EXPECT_EQ(direction.m_nSteps, 1);
                EXPECT_EQ(direction.m_bInverted, 0);
            }
        }
    }
    // The command text combines sign, motor number counted from 1, and axis. Direction 0 of motor
    // 0 gives "+g1x", direction 3 of motor 1 gives "-g2y", and direction 5 of motor 2 gives
    // "-g3z".
    EXPECT_EQ(pItem->GetPRMRecord(0)->m_Params[0].m_strCommand, L"+g1x");
    EXPECT_EQ(pItem->GetHWRecord(2)->m_Params[5].m_strCommand, L"-g3z");
    EXPECT_EQ(pItem->GetPRMRecord(1)->m_Params[3].m_strCommand, L"-g2y");
    // Valid motor indexes are 0 to 2; the first one beyond them gives null.
    EXPECT_EQ(pItem->GetPRMRecord(3), nullptr);

    m_hix.Clear();
    pItem->RuntimeInit();
    // The controller record goes out first, and a connection still open is closed before the new
    // one is initialized. The three motor calls are filtered out here; the checks below count them
    // and find the first directly after the controller record.
    EXPECT_EQ(HixNamesWithout("SetKyvMotrakPRMSettings"),
              (std::vector<std::string>{"SetKyvMotrak", "CloseKyvMotrak", "InitializeMotrak"}));
    EXPECT_EQ(m_hix.Count("SetKyvMotrakPRMSettings"), 3u);
    EXPECT_EQ(m_hix.Names()[1], "SetKyvMotrakPRMSettings");
    m_hix.Clear();
    pItem->RuntimeFinalize();
    EXPECT_EQ(m_hix.Count("CloseKyvMotrak"), 1u);
}

TEST_F(KyvMotrak, ParametersLandInTheirRecordsOnly)
{
    CTestModel model;
    auto* pItem = model.Make<CKyvMotrakItem>(MotrakDescriptor());
    SSenderInfo user{1, -1};
    // 149 is the first id of the second motor block, so only the name of motor index 1 may change.
    ASSERT_TRUE(pItem->SetTextPropertyValue(149, L"Coarse", &user));
    EXPECT_EQ(pItem->GetPRMRecord(0)->m_strName, L"Motor1");
    EXPECT_EQ(pItem->GetPRMRecord(1)->m_strName, L"Coarse");
    EXPECT_EQ(pItem->GetPRMRecord(2)->m_strName, L"Motor3");
    // The device's last state stays as it was.
    EXPECT_EQ(pItem->GetHWRecord(1)->m_strName, L"Motor2");

    // One double stands for values of three types; the loop converts it to the type that the
    // parameter already has.
    struct Case {
        int32_t nID;
        double dValue;
    };
    // Motor 3 (base 187), direction 4 (approach, 187 + 2 + 24 = 213).
    const Case cases[] = {{214, 150.0}, {215, 0.002}, {216, 7}, {217, 0.5}, {218, 1}, {188, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nID);
        CKzoParam param;
        // Reading the parameter first supplies its type and its other attributes. Thus 7 for id
        // 216 becomes an integer, 1 for id 218 becomes true, and 0 for id 188, the enabled flag,
        // becomes false.
        ASSERT_TRUE(pItem->GetOriginalProperty(c.nID, param));
        if (param.m_vtValue.vt == KYV_BOOL)
            param.m_vtValue = KYVVARIANT(c.dValue != 0.0);
        else if (param.m_vtValue.vt == KYV_I4)
            param.m_vtValue = KYVVARIANT(static_cast<int32_t>(c.dValue));
        else
            param.m_vtValue = KYVVARIANT(c.dValue);
        EXPECT_TRUE(pItem->SetProperty(c.nID, param, &user));
    }
    const tagSKyvMotrakMotor& motor = *pItem->GetPRMRecord(2);
    EXPECT_EQ(motor.m_Params[4].m_fAmplitude, 150.0f);
    EXPECT_EQ(motor.m_Params[4].m_fSweepTime, 0.002f);
    EXPECT_EQ(motor.m_Params[4].m_nSteps, 7);
    EXPECT_EQ(motor.m_Params[4].m_fTimeBetweenSweeps, 0.5f);
    EXPECT_EQ(motor.m_Params[4].m_bInverted, 1);
    EXPECT_EQ(motor.m_bEnabled, 0);
    // The neighbouring direction keeps its default, which shows that the id was not resolved one
    // direction too low.
    EXPECT_EQ(motor.m_Params[3].m_fAmplitude, 200.0f);

    ASSERT_TRUE(pItem->SetDoublePropertyValue(108, 0.25, &user));
    ASSERT_TRUE(pItem->SetIntPropertyValue(226, 123, &user));
    EXPECT_EQ(pItem->GetControllerRecord()->m_dSetting108, 0.25);
    EXPECT_EQ(pItem->GetControllerRecord()->m_nSetting226, 123);

    // 109 belongs to the model item alone.
    const SKyvMotrak before = *pItem->GetControllerRecord();
    // Forgets the calls made for 108 and 226, so that the count below covers the write to 109
    // alone.
    m_hix.Clear();
    ASSERT_TRUE(pItem->SetIntPropertyValue(109, 5, &user));
    CKzoParam param;
    ASSERT_TRUE(pItem->GetOriginalProperty(109, param));
    EXPECT_EQ(param.m_vtValue.GetValue<int32_t>(), 5);
    EXPECT_EQ(m_hix.Count("SetKyvMotrak"), 0u);
    EXPECT_EQ(pItem->GetControllerRecord()->m_nSetting107, before.m_nSetting107);
    EXPECT_EQ(pItem->GetControllerRecord()->m_strAddress, before.m_strAddress);
}

TEST_F(KyvMotrak, AddressMustBeADottedIPv4Address)
{
    CTestModel model;
    auto* pItem = model.Make<CKyvMotrakItem>(MotrakDescriptor());
    SSenderInfo user{1, -1};
    // A valid address has exactly four groups of one to three digits, each at most 255. Leading
    // zeros are accepted within that length: "001" passes, while "0001" has four digits and fails.
    // Text after the last group is refused as well.
    const struct {
        const wchar_t* pszAddress;
        bool bValid;
    } cases[] = {
        {L"192.168.0.12", true}, {L"255.255.255.255", true}, {L"1.2.3.4.5", false}, {L"1.2.3", false},
        {L"256.1.1.1", false},   {L"1..2.3", false},         {L"host.local", false}, {L"", false},
        {L"001.002.003.004", true}, {L"0001.2.3.4", false},  {L"1.2.3.4 ; x", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszAddress);
        EXPECT_EQ(CKyvMotrakItem::IsValidMotrakAddress(c.pszAddress), c.bValid);
    }

    ASSERT_TRUE(pItem->SetTextPropertyValue(100, L"10.0.0.7", &user));
    EXPECT_EQ(pItem->GetControllerRecord()->m_strAddress, L"10.0.0.7");
    const size_t nLinesBefore = m_hix.LogLines().size();
    // A refused address must leave both the record and the stored parameter at the previous value,
    // and it adds exactly one log line.
    EXPECT_FALSE(pItem->SetTextPropertyValue(100, L"1.2.3.4.5", &user));
    EXPECT_EQ(pItem->GetControllerRecord()->m_strAddress, L"10.0.0.7");
    CKzoParam param;
    ASSERT_TRUE(pItem->GetOriginalProperty(100, param));
    EXPECT_EQ(param.m_vtValue.GetString(), L"10.0.0.7");
    EXPECT_EQ(m_hix.LogLines().size(), nLinesBefore + 1);

    // In a record handed in whole, a bad address does not discard the rest: the old address stays,
    // while the new channel 4 is taken over.
    SKyvMotrak settings = *pItem->GetControllerRecord();
    settings.m_strAddress = L"1.2.3.4.5";
    settings.m_nApproachChannel = 4;
    pItem->SetKyvMotrak(settings);
    EXPECT_EQ(pItem->GetControllerRecord()->m_strAddress, L"10.0.0.7");
    EXPECT_EQ(pItem->GetControllerRecord()->m_nApproachChannel, 4);
}

TEST_F(KyvMotrak, OnlyANewAddressOrInstalledFlagReconnects)
{
    CTestModel model;
    auto* pItem = model.Make<CKyvMotrakItem>(MotrakDescriptor());
    SKyvMotrak settings;
    pItem->GetKyvMotrak(settings);
    settings.m_dSetting108 = 0.5;
    // A new value for 108 counts as a change of the record, but not as one that needs a new
    // connection.
    EXPECT_TRUE(pItem->CheckMotrakChange(settings));
    EXPECT_FALSE(pItem->CheckControllerSettingsChange(settings));
    m_hix.Clear();
    // The hardware counts as running here, so a missing reconnect in the first step comes from the
    // kind of change and not from stopped hardware.
    m_yod.SetHWRunning(true);
    pItem->SetKyvMotrak(settings);
    EXPECT_EQ(m_hix.Names(), std::vector<std::string>{"SetKyvMotrak"});
    EXPECT_EQ(pItem->GetControllerRecord()->m_dSetting108, 0.5);

    settings.m_strAddress = L"10.1.2.3";
    m_hix.Clear();
    pItem->SetKyvMotrak(settings);
    // The old connection is closed before the record with the new address is handed over, and only
    // then is the new one opened.
    EXPECT_EQ(m_hix.Names(), (std::vector<std::string>{"CloseKyvMotrak", "SetKyvMotrak", "InitializeMotrak"}));

    // While the hardware is stopped the connection waits for the next run time.
    settings.m_bInstalled = 1;
    m_yod.SetHWRunning(false);
    m_hix.Clear();
    pItem->SetKyvMotrak(settings);
    EXPECT_EQ(m_hix.Names(), (std::vector<std::string>{"CloseKyvMotrak", "SetKyvMotrak"}));
    EXPECT_EQ(pItem->GetControllerRecord()->m_bInstalled, 1);
}

TEST_F(KyvMotrak, CommandTextsAreSentLineByLineAsCleanAnsiLines)
{
    CTestModel model;
    auto* pItem = model.Make<CKyvMotrakItem>(MotrakDescriptor());
    // Text is split at line feeds, empty lines are dropped, and control characters are removed.
    // Removing ESC leaves the printable "[2J" behind. A line of 1023 characters still passes. A
    // line that is too long refuses the whole text, so the valid "ok" before it is not sent
    // either. The NUL case passes its length of 9 explicitly, because the constructor without a
    // length would stop after "stop".
    const struct {
        const char* pszWhat;
        std::wstring text;
        std::vector<std::string> sent;
        bool bRefused;
    } cases[] = {
        {"two lines", L"a\nb", {"a", "b"}, false},
        {"empty line between", L"a\n\nb\n", {"a", "b"}, false},
        {"line feeds only", L"\n\n\n", {}, false},
        {"carriage returns", L"x\r\ny\r\n", {"x", "y"}, false},
        {"other controls", L"1 \x1b[2Jgo\t\x7f", {"1 [2Jgo"}, false},
        {"micro sign", L"\u00b5m", {"\xb5m"}, false},
        {"line of 1023", std::wstring(1023, L'w'), {std::string(1023, 'w')}, false},
        {"line of 2000", L"ok\n" + std::wstring(2000, L'w'), {}, true},
        {"embedded NUL", std::wstring(L"stop\0 run", 9), {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszWhat);
        m_hix.Clear();
        const size_t nLines = m_hix.LogLines().size();
        pItem->SendCommandToMotrak(c.text);
        EXPECT_EQ(MotrakSentCommands(m_hix), c.sent);
        for (const SFakeCall& call : m_hix.Calls()) {
            if (call.strName == "SendCommandToMotrak") {
                // Each line must name the item that sent it.
                EXPECT_EQ(call.items, std::vector<CKzoItem*>{pItem});
            }
        }
        // A refusal adds one log line; accepted text adds none, even when characters were removed
        // or nothing was left to send.
        EXPECT_EQ(m_hix.LogLines().size(), nLines + (c.bRefused ? 1 : 0));
    }
}

TEST_F(KyvMotrak, StartupLinesAreStoredInTheFormTheDeviceMayBeSent)
{
    CTestModel model;
    auto* pItem = model.Make<CKyvMotrakItem>(MotrakDescriptor());
    SSenderInfo user{1, -1};
    // Carriage returns, the blank line and the final line break are removed before storing, which
    // leaves two lines joined by a single line feed.
    ASSERT_TRUE(pItem->SetTextPropertyValue(228, L"init\r\n\r\nspeed 3\r\n", &user));
    EXPECT_EQ(pItem->GetControllerRecord()->m_strStartupCommands, L"init\nspeed 3");
    // One line that is too long refuses the whole text, so "init" is not stored alone and the
    // previous commands stay.
    EXPECT_FALSE(pItem->SetTextPropertyValue(228, L"init\n" + std::wstring(1500, L'x'), &user));
    EXPECT_EQ(pItem->GetControllerRecord()->m_strStartupCommands, L"init\nspeed 3");
    CKzoParam param;
    ASSERT_TRUE(pItem->GetOriginalProperty(228, param));
    EXPECT_EQ(param.m_vtValue.GetString(), L"init\nspeed 3");

    // Records handed in whole by the pages are held to the same rule.
    SKyvMotrak settings = *pItem->GetControllerRecord();
    // The explicit length of 6 keeps the NUL and the characters after it in the string. The record
    // setter then keeps the old commands.
    settings.m_strStartupCommands = std::wstring(L"go\0 on", 6);
    pItem->SetKyvMotrak(settings);
    EXPECT_EQ(pItem->GetControllerRecord()->m_strStartupCommands, L"init\nspeed 3");
    settings.m_strStartupCommands = L"\tfast\r\n";
    pItem->SetKyvMotrak(settings);
    EXPECT_EQ(pItem->GetControllerRecord()->m_strStartupCommands, L"fast");
}

TEST_F(KyvMotrak, PageSettingsAreMirroredIntoTheParametersAndSent)
{
    CTestModel model;
    auto* pItem = model.Make<CKyvMotrakItem>(MotrakDescriptor());
    tagSKyvMotrakMotor motor;
    // Starts from a copy of the current record, so that only the values changed below differ when
    // it is handed back.
    pItem->GetKyvMotrakPRMSettings(motor, 1);
    motor.m_strName = L"Z coarse";
    motor.m_Params[5].m_fAmplitude = 120.0f;
    motor.m_Params[5].m_nSteps = 9;
    motor.m_Params[5].m_bInverted = 1;
    m_hix.Clear();
    pItem->SetKyvMotrakPRMSettings(motor, 1);
    EXPECT_EQ(pItem->GetPRMRecord(1)->m_strName, L"Z coarse");
    EXPECT_EQ(pItem->GetPRMRecord(1)->m_Params[5].m_nSteps, 9);
    // Uses EXPECT_TRUE because the ASSERT macros need a function returning void, and this lambda
    // returns the parameter.
    const auto value = [&](int32_t nID) {
        CKzoParam param;
        EXPECT_TRUE(pItem->GetOriginalProperty(nID, param));
        return param;
    };
    // Motor 2 (base 149), retract (149 + 2 + 30 = 181).
    EXPECT_EQ(value(149).m_vtValue.GetString(), L"Z coarse");
    // Counted from the label at 181, the amplitude is one id further, the steps three and the
    // inverted flag five. The record holds the amplitude as float; 120 is exact in float and
    // double, so plain equality works.
    EXPECT_EQ(value(182).m_vtValue.GetValue<double>(), 120.0);
    EXPECT_EQ(value(184).m_vtValue.GetValue<int32_t>(), 9);
    EXPECT_TRUE(value(186).m_vtValue.GetValue<bool>());
    EXPECT_EQ(value(181).m_vtValue.GetString(), L"Retract");
    // Changed values are marked, so that the experiment is saved with them.
    for (int32_t nID : {149, 182, 184, 186})
        EXPECT_TRUE(value(nID).m_bModified) << nID;
    // The device update names the changed motor by its index, counted from 0.
    EXPECT_EQ(m_hix.Last("UpdatePRMValuesToMotrak").ints, std::vector<int64_t>{1});
    EXPECT_EQ(pItem->GetPRMRecord(0)->m_strName, L"Motor1");

    // Moves and stops go through with the item.
    m_hix.Clear();
    // The four arguments must arrive in the layer in the same order, and its result of 0 is passed
    // back.
    EXPECT_EQ(pItem->MoveKyv_Motrak(2, 100, 3, 1), 0);
    EXPECT_EQ(pItem->StopMotrakMove(1), 0);
    EXPECT_EQ(m_hix.Last("MoveKyv_Motrak").ints, (std::vector<int64_t>{2, 100, 3, 1}));
    EXPECT_EQ(m_hix.Last("StopMotrakMove").items, std::vector<CKzoItem*>{pItem});
}

TEST_F(KyvMotrak, CopiesOwnTheirRecordsAndEveryItemReleasesTheLayerBeforeFreeingThem)
{
    CTestModel model;
    auto* pItem = model.Make<CKyvMotrakItem>(MotrakDescriptor());
    SSenderInfo user{1, -1};
    ASSERT_TRUE(pItem->SetTextPropertyValue(111, L"Fine", &user));
    m_hix.Clear();
    {
        auto pCopy = std::make_unique<CKyvMotrakItem>(*pItem);
        // Separate records matter because the copy is destroyed before its source; with shared
        // records the source would be left with freed memory.
        EXPECT_NE(pCopy->GetControllerRecord(), pItem->GetControllerRecord());
        EXPECT_NE(pCopy->GetPRMRecord(0), pItem->GetPRMRecord(0));
        EXPECT_EQ(pCopy->GetPRMRecord(0)->m_strName, L"Fine");
        // The copy is handed to the layer as a new item is.
        EXPECT_EQ(m_hix.Last("SetKyvMotrak").records, std::vector<const void*>{pCopy->GetControllerRecord()});
        EXPECT_EQ(m_hix.Count("SetKyvMotrakHWSettings"), 3u);

        // Assignment must copy the contents into the existing record and not replace the record,
        // since the layer was given this address when the copy was built. The value 17, written
        // straight into the source, shows that the contents did arrive.
        SKyvMotrak* pOwnRecord = pCopy->GetControllerRecord();
        pItem->GetControllerRecord()->m_nSetting105 = 17;
        *pCopy = *pItem;
        EXPECT_EQ(pCopy->GetControllerRecord(), pOwnRecord);
        EXPECT_EQ(pOwnRecord->m_nSetting105, 17);

        m_hix.Clear();
        // Saved before the reset, because the unique_ptr no longer knows the address afterwards.
        // It is only compared, not dereferenced.
        CKzoItem* pCopyItem = pCopy.get();
        pCopy.reset();
        // The destructor closes the connection first and then makes the layer let go of the item,
        // before the records are freed.
        EXPECT_EQ(m_hix.Names(), (std::vector<std::string>{"CloseKyvMotrak", "ReleaseKyvMotrak"}));
        EXPECT_EQ(m_hix.Last("ReleaseKyvMotrak").items, std::vector<CKzoItem*>{pCopyItem});
    }
    // The source's records are untouched by the copy's end.
    EXPECT_EQ(pItem->GetPRMRecord(0)->m_strName, L"Fine");
}

TEST_F(KyvMotrak, SwitchBoardOpensWithTheRunTimeAndClosesAtItsEnd)
{
    CTestModel model;
    // Both board types are built as the same class and must make the same calls.
    for (EKzoItemType eType : {kItemKyvPulvor, kItemKyvPulvor9337}) {
        SCOPED_TRACE(eType);
        auto* pBoard = model.Make<CKyvPulvorItem>(DescriptorBuilder(eType).Build());
        EXPECT_FALSE(pBoard->ScriptGeneratable());
        m_hix.Clear();
        pBoard->RuntimeInit();
        EXPECT_EQ(m_hix.Names(), std::vector<std::string>{"InitializePulvor"});
        m_hix.Clear();
        pBoard->RuntimeFinalize();
        EXPECT_EQ(m_hix.Names(), std::vector<std::string>{"CloseKyvPulvor"});
    }
}

// Uses no fixture, so no layer is registered while the items work. Each call must then return
// without effect instead of going through a null interface.
TEST(KyvMotrakWithoutLayer, ItemsSkipEveryCall)
{
    KzoInterface::Destroy();
    // Declared outside the inner block so that it outlives the model and its items.
    FakeHix hix;
    {
        CTestModel model;
        auto* pItem = model.Make<CKyvMotrakItem>(MotrakDescriptor());
        auto* pBoard = model.Make<CKyvPulvorItem>(DescriptorBuilder(kItemKyvPulvor).Build());
        EXPECT_FALSE(pItem->ScriptGeneratable());
        pItem->RuntimeInit();
        pItem->SendCommandToMotrak(L"go");
        // Without a layer the move still returns 0, so the result alone does not tell whether a
        // move was started.
        EXPECT_EQ(pItem->MoveKyv_Motrak(0, 1, 0, 0), 0);
        pItem->SetKyvMotrakPRMSettings(*pItem->GetPRMRecord(0), 0);
        pItem->RuntimeFinalize();
        pBoard->RuntimeInit();
        pBoard->RuntimeFinalize();
        // Registered only now: what the items did before reached nobody.
        KzoInterface::GetInstance()->RegisterHixInterface(&hix);
        EXPECT_TRUE(hix.Calls().empty());
        // Taken out again before the model ends, so that the items are also destroyed without a
        // layer. The check after the block shows that this too reached nobody.
        KzoInterface::GetInstance()->RegisterHixInterface(nullptr);
    }
    EXPECT_TRUE(hix.Calls().empty());
    KzoInterface::Destroy();
}

TEST_F(KyvMotrak, DeliveredEntryBuildsTheRecordDefaults)
{
    CItemProfile profile;
    // The palette is read from the module's folder, so the file has to lie beside the test
    // program.
    const std::wstring path = CILUtility::GetModuleFolder() + L"defaultpalette.xml";
    ASSERT_EQ(profile.LoadPalette(path.c_str()), 1);
    std::unique_ptr<CKzoItem> pBuilt =
        CKzoItemManager::Instance()->CreateItem(profile.GetItemInfoFromType(kItemKyvMotrak));
    // Confirms that the item manager chose the right class for the type; the record getters below
    // belong to that class.
    auto* pItem = dynamic_cast<CKyvMotrakItem*>(pBuilt.get());
    ASSERT_NE(pItem, nullptr);
    // The parameters are built into the records: the descriptor's defaults must be the records'.
    const SKyvMotrak defaults;
    const SKyvMotrak& settings = *pItem->GetControllerRecord();
    EXPECT_EQ(settings.m_strAddress, defaults.m_strAddress);
    EXPECT_EQ(settings.m_bInstalled, defaults.m_bInstalled);
    EXPECT_EQ(settings.m_nApproachChannel, defaults.m_nApproachChannel);
    EXPECT_EQ(settings.m_nSetting106, defaults.m_nSetting106);
    EXPECT_EQ(settings.m_dSetting108, defaults.m_dSetting108);
    EXPECT_EQ(settings.m_nSetting225, defaults.m_nSetting225);
    EXPECT_EQ(settings.m_nSetting226, defaults.m_nSetting226);
    EXPECT_EQ(settings.m_nSetting227, defaults.m_nSetting227);
    const tagSKyvMotrakMotor motorDefaults;
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const tagSKyvMotrakMotor& motor = *pItem->GetPRMRecord(i);
        // The expected name depends on the motor's index, so it is built here instead of being
        // taken from motorDefaults.
        EXPECT_EQ(motor.m_strName, L"Motor" + std::to_wstring(i + 1));
        EXPECT_EQ(motor.m_bEnabled, 1);
        for (int k = 0; k < 6; ++k) {
            EXPECT_EQ(motor.m_Params[k].m_strLabel, motorDefaults.m_Params[k].m_strLabel);
            EXPECT_EQ(motor.m_Params[k].m_fAmplitude, 200.0f);
            EXPECT_EQ(motor.m_Params[k].m_fSweepTime, 0.001f);
            EXPECT_EQ(motor.m_Params[k].m_fTimeBetweenSweeps, 0.0f);
            EXPECT_EQ(motor.m_Params[k].m_nSteps, 1);
            EXPECT_EQ(motor.m_Params[k].m_bInverted, 0);
        }
    }
}
