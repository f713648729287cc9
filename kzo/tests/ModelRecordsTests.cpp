#include <gtest/gtest.h>

#include "kzo/model/SweepContext.h"
#include "kzo/model/ModelRecords.h"

namespace {

CKzoItem* RecordsItemAddress(uintptr_t n)
{
    // The records never look behind their item pointers, so distinct addresses suffice.
    return reinterpret_cast<CKzoItem*>(n * alignof(std::max_align_t));
}

} // namespace

TEST(ProcedureInfo, IsGlobalOnlyForTheExactTypeText)
{
    struct Case { const wchar_t* type; bool global; };
    const Case cases[] = {
        {L"Global Procedure", true},
        {L"global procedure", false},
        {L"GLOBAL PROCEDURE", false},
        {L"Global Procedure ", false},
        {L"", false},
        {L"Scan", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        SProcedureInfo info;
        info.m_strProcType = c.type;
        EXPECT_EQ(info.IsGlobalProcedure(), c.global);
    }
}

TEST(ProcedureInfo, CopyingCopiesItemPointersNotItems)
{
    SProcedureInfo info;
    info.m_lstItems = {RecordsItemAddress(1), RecordsItemAddress(2)};
    info.m_strName = L"Approach";
    info.m_strProcType = L"Scan";
    info.m_nProcNumber = 7;

    SProcedureInfo copy(info);
    EXPECT_EQ(copy.m_lstItems, info.m_lstItems);
    EXPECT_EQ(copy.m_strName, L"Approach");
    EXPECT_EQ(copy.m_strProcType, L"Scan");
    EXPECT_EQ(copy.m_nProcNumber, 7);

    SProcedureInfo assigned;
    assigned = info;
    EXPECT_EQ(assigned.m_lstItems, info.m_lstItems);

    // The copies are independent lists over the same items.
    copy.m_lstItems.pop_back();
    EXPECT_EQ(info.m_lstItems.size(), 2u);

    auto& self = assigned;
    assigned = self;
    EXPECT_EQ(assigned.m_lstItems, info.m_lstItems);
}

TEST(ProcedureInfo, StartsEmpty)
{
    SProcedureInfo info;
    EXPECT_TRUE(info.m_lstItems.empty());
    EXPECT_TRUE(info.m_strName.empty());
    EXPECT_EQ(info.m_nProcNumber, 0);
    EXPECT_FALSE(info.IsGlobalProcedure());
}

TEST(ItemExecuteRequest, HoldsTheArgumentsOfOneExecuteCall)
{
    SItemExecuteRequest empty;
    EXPECT_EQ(empty.m_pItem, nullptr);
    EXPECT_EQ(empty.m_pPin, nullptr);
    EXPECT_EQ(empty.m_nValue, 0);
    EXPECT_EQ(empty.m_pData, nullptr);

    int data = 0;
    SItemExecuteRequest request(RecordsItemAddress(3), nullptr, 5, &data);
    SItemExecuteRequest copy = request;
    EXPECT_EQ(copy.m_pItem, RecordsItemAddress(3));
    EXPECT_EQ(copy.m_nValue, 5);
    EXPECT_EQ(copy.m_pData, &data);
}

TEST(VersionConflictInfo, CarriesTheControllerIdentity)
{
    SLumoVersionConflictInfo info;
    EXPECT_TRUE(info.m_strMessage.empty());
    EXPECT_TRUE(info.m_hardwareInfo.m_strFirmwareVersion.empty());
    EXPECT_TRUE(info.m_hardwareInfo.m_strHardwareType.empty());
    EXPECT_TRUE(info.m_hardwareInfo.m_strChassisSerial.empty());
    EXPECT_TRUE(info.m_hardwareInfo.m_strExtra.empty());

    info.m_strMessage = L"Firmware too old";
    info.m_hardwareInfo = {L"3.2", L"LX", L"1234", L""};
    SLumoVersionConflictInfo copy = info;
    EXPECT_EQ(copy.m_strMessage, L"Firmware too old");
    EXPECT_EQ(copy.m_hardwareInfo.m_strFirmwareVersion, L"3.2");
    EXPECT_EQ(copy.m_hardwareInfo.m_strHardwareType, L"LX");
    EXPECT_EQ(copy.m_hardwareInfo.m_strChassisSerial, L"1234");
}

TEST(ParamChangeInfo, CopiesTheParameter)
{
    SLumoParamChageInfo info;
    info.m_nNumber = 4;
    info.m_param.m_nID = 104;
    info.m_param.m_strName = L"Setpoint";
    SLumoParamChageInfo copy;
    copy = info;
    EXPECT_EQ(copy.m_nNumber, 4);
    EXPECT_EQ(copy.m_param.m_nID, 104);
    EXPECT_EQ(copy.m_param.m_strName, L"Setpoint");
}

TEST(SweepContext, RefCompareMatchesKindItemAndParameterIdentityOrId)
{
    CKzoParam first;
    first.m_nID = 200;
    CKzoParam sameId;
    sameId.m_nID = 200;
    CKzoParam otherId;
    otherId.m_nID = 201;
    CKzoItem* item = RecordsItemAddress(1);
    CKzoItem* other = RecordsItemAddress(2);

    struct Case { const char* what; SSweepContext a; SSweepContext b; bool equal; };
    const Case cases[] = {
        {"one item, no parameters", {0, item, nullptr}, {0, item, nullptr}, true},
        {"distinct parameters of one id", {1, item, &first}, {1, item, &sameId}, true},
        {"the same parameter object", {1, item, &first}, {1, item, &first}, true},
        {"parameters of other ids", {1, item, &first}, {1, item, &otherId}, false},
        {"one side without parameter", {1, item, &first}, {1, item, nullptr}, false},
        {"other side without parameter", {1, item, nullptr}, {1, item, &first}, false},
        {"different kinds", {0, item, nullptr}, {1, item, nullptr}, false},
        {"different items", {1, item, &first}, {1, other, &sameId}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.a.RefCompare(c.b), c.equal);
        EXPECT_EQ(c.b.RefCompare(c.a), c.equal);
    }
}
