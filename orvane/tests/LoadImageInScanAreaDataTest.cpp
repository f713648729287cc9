/*
 * Checks the block that carries an image path and a GUID between programs, both as it is built and
 * as it is read back. It is 536 bytes: 16 for the GUID, then 520 for 260 UTF-16 units of path.
 * Built blocks are parsed again to compare the two sides, and blocks made by hand feed the parser
 * what the builder would not send, such as a path without a terminator.
 */
#include "orvane/foundation/LoadImageInScanAreaData.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/Guid.h"

namespace {

constexpr GUID kGuid{0x01020304, 0x0506, 0x0708, {9, 10, 11, 12, 13, 14, 15, 16}};

TEST(LoadImageInScanAreaData, StoresTheGuidInItsFieldLayoutAndThePathAsUtf16WithItsTerminator)
{
    const auto block = MakeLoadImageInScanAreaData(L"/data/x\u00e9\U0001F600.wz4", kGuid);
    const std::vector<uint8_t> head(block.begin(), block.begin() + 16);
    EXPECT_EQ(head, (std::vector<uint8_t>{4, 3, 2, 1, 6, 5, 8, 7, 9, 10, 11, 12, 13, 14, 15, 16}));
    // U+1F600 is the pair D83D DE00, stored low byte first as 3D D8 00 DE.
    const std::vector<uint8_t> path(block.begin() + 16, block.begin() + 16 + 2 * 12);
    EXPECT_EQ(path, (std::vector<uint8_t>{'/', 0, 'd', 0, 'a', 0, 't', 0, 'a', 0, '/', 0, 'x', 0, 0xE9, 0, 0x3D, 0xD8,
                                          0x00, 0xDE, '.', 0, 'w', 0}));
    // The path has 14 units, the emoji counting as two, and the terminator is the 15th; what
    // follows is zero filled.
    for (size_t i = 16 + 2 * 15; i < block.size(); ++i)
        ASSERT_EQ(block[i], 0) << "byte " << i;

    const auto parsed = ParseLoadImageInScanAreaData(block);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->guid, kGuid);
    EXPECT_EQ(parsed->strPath, L"/data/x\u00e9\U0001F600.wz4");
}

// The sender keeps 259 units and the terminator; a pair of surrogates is never split.
TEST(LoadImageInScanAreaData, ALongPathIsCutTo259UnitsAndATerminator)
{
    struct Case {
        std::wstring path;
        std::wstring kept;
    };
    const Case cases[] = {
        {std::wstring(300, L'a'), std::wstring(259, L'a')},
        {std::wstring(259, L'b'), std::wstring(259, L'b')},
        {std::wstring(258, L'c') + L"\U0001F600", std::wstring(258, L'c')},
        {L"", L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.size());
        const auto block = MakeLoadImageInScanAreaData(c.path, kGuid);
        // Byte 534 is 16 + 2 * 259, the last unit of the field. 258 letters and a pair would need
        // 260 units, so the pair goes as a whole and 258 are kept.
        EXPECT_EQ(block[534], 0);
        EXPECT_EQ(block[535], 0);
        const auto parsed = ParseLoadImageInScanAreaData(block);
        ASSERT_TRUE(parsed);
        EXPECT_EQ(parsed->strPath, c.kept);
    }
    const auto block = MakeLoadImageInScanAreaData(std::wstring(300, L'a'), kGuid);
    EXPECT_EQ(block[16 + 2 * 258], 'a');
    EXPECT_EQ(block[16 + 2 * 259], 0);
}

// What another program sends: only a block of the record's size, never read past its field.
TEST(LoadImageInScanAreaData, TheReceiverTakesOnlyAWholeBlockAndStopsThePathAtItsField)
{
    const auto good = MakeLoadImageInScanAreaData(L"/a", kGuid);
    for (const size_t size : {0u, 16u, 535u, 537u, 1072u}) {
        SCOPED_TRACE(size);
        std::vector<uint8_t> block(good.begin(), good.end());
        // Shorter sizes cut the good block and longer ones pad it with zeros, so the size is the
        // reason for refusal.
        block.resize(size, 0);
        EXPECT_FALSE(ParseLoadImageInScanAreaData(block));
    }

    std::vector<uint8_t> unterminated(536, 0);
    for (size_t i = 16; i < 536; i += 2)
        unterminated[i] = 'z';
    const auto parsed = ParseLoadImageInScanAreaData(unterminated);
    ASSERT_TRUE(parsed);
    // 260 here, one more than the sender keeps, as no unit goes to a terminator.
    EXPECT_EQ(parsed->strPath, std::wstring(260, L'z'));
    EXPECT_EQ(parsed->guid, GUID{});

    // Half a surrogate pair at the end of the field is a replacement character, not a crash.
    unterminated[534] = 0x3D;
    unterminated[535] = 0xD8;
    const auto half = ParseLoadImageInScanAreaData(unterminated);
    ASSERT_TRUE(half);
    EXPECT_EQ(half->strPath, std::wstring(259, L'z') + L"\uFFFD");
}

}  // namespace
