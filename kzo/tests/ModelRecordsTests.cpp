/*
 * Pins down two comparisons on model records with tables of cases: when a procedure counts as
 * global, and when two sweep contexts mean the same target. No model is built for them.
 */
#include <gtest/gtest.h>

#include "kzo/model/SweepContext.h"
#include "kzo/model/ModelRecords.h"

namespace {

// Gives distinct, suitably aligned addresses for n from 1 on; 0 would give a null pointer. They
// must never be dereferenced.
CKzoItem* RecordsItemAddress(uintptr_t n)
{
    // The records never look behind their item pointers, so distinct addresses suffice.
    return reinterpret_cast<CKzoItem*>(n * alignof(std::max_align_t));
}

} // namespace

// Another case or a single trailing space is enough to make the procedure not global.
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

// Kind and item have to be equal, the item by address. Parameters match when both are null or when
// their ids agree, so two objects with id 200 are equal, while a parameter against none is not.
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
        // Asked both ways round, since a null parameter on only one side must give the same answer
        // from either.
        EXPECT_EQ(c.b.RefCompare(c.a), c.equal);
    }
}
