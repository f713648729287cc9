/*
 * Checks that new GUIDs carry the version 4 marks and do not repeat, and that the braced text form
 * is written in upper case, read from lower case and refused when malformed.
 */
#include "platform/Guid.h"

#include <gtest/gtest.h>
#include <set>

using namespace platform;

TEST(Guid, NewGuidsAreVersion4AndDistinct)
{
    std::set<GUID> seen;
    for (int i = 0; i < 1000; ++i) {
        const GUID g = NewGuid();
        // The top four bits of Data3 hold the version; the top two bits of Data4[0] must be binary
        // 10.
        EXPECT_EQ(g.Data3 >> 12, 4);
        EXPECT_EQ(g.Data4[0] & 0xC0, 0x80);
        seen.insert(g);
    }
    EXPECT_EQ(seen.size(), 1000u);
}

TEST(Guid, TextFormIsBracedUpperCaseAndParsesBack)
{
    GUID g;
    g.Data1 = 0x0123abcd;
    g.Data2 = 0x4567;
    g.Data3 = 0x89ef;
    const uint8_t tail[8] = {0xfe, 0xdc, 0xba, 0x98, 0x76, 0x54, 0x32, 0x10};
    std::copy(std::begin(tail), std::end(tail), g.Data4);
    EXPECT_EQ(GuidToString(g), L"{0123ABCD-4567-89EF-FEDC-BA9876543210}");
    EXPECT_EQ(GuidFromString(L"{0123abcd-4567-89ef-fedc-ba9876543210}"), g);

    // In order: empty, no braces, one digit short, a plus for a hyphen, and a G among the digits.
    for (const wchar_t* bad : {L"", L"0123ABCD-4567-89EF-FEDC-BA9876543210", L"{0123ABCD-4567-89EF-FEDC-BA987654321}",
                               L"{0123ABCD+4567-89EF-FEDC-BA9876543210}", L"{0123ABCG-4567-89EF-FEDC-BA9876543210}"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(GuidFromString(bad).has_value());
    }
}
