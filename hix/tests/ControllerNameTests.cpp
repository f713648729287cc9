#include "hix/forth/ControllerName.h"

#include <gtest/gtest.h>

namespace hix_controller_name_test {
namespace {

TEST(ControllerName, NothingButPrintableAsciiReachesTheControllerWord)
{
    struct Case {
        const wchar_t* pszName;
        int nMaxLength;
        const wchar_t* pszWord;
    };
    const Case cases[] = {
        // Plain ASCII names come out as TrimAll makes them.
        {L"Scan", 10, L"Scan"},
        {L"  Topo scan \n", 10, L"Topo_scan"},
        {L"a+b-c&d|e", 10, L"a_b_c_d_e"},
        {L"VeryLongProcedureName", 10, L"VeryLongPr"},
        {L"VeryLongProcedureName", -1, L"VeryLongProcedureName"},
        {L"p(1).x", -1, L"p(1).x"},
        {L"", 10, L""},
        {L" \n ", 10, L""},
        // What would split the word or start another one.
        {L"Tab\tName", 10, L"Tab_Name"},
        {L"\tlead", 10, L"_lead"},
        {L"CR\rLF", -1, L"CR_LF"},
        {L"Line\nBreak", -1, L"Line_Break"},
        {L"x\x7f" L"y", -1, L"x_y"},
        {L"nul\0inside", -1, L"nul"},
        {L"Gr\u00f6\u00dfe", -1, L"Gr__e"},
        {L"\u03a9 \u4e2d", -1, L"___"},
        {L"no\u00a0break", -1, L"no_break"},
        // The cut counts characters before they are replaced.
        {L"abcdefghij\tk", 10, L"abcdefghij"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.nMaxLength);
        EXPECT_EQ(MakeControllerName(c.pszName, c.nMaxLength), c.pszWord);
    }
    // A view with an embedded null is taken whole.
    EXPECT_EQ(MakeControllerName(std::wstring_view(L"a\0b", 3)), L"a_b");
}

}  // namespace
}  // namespace hix_controller_name_test
