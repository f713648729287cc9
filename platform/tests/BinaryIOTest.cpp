/*
 * Checks the bounds and the byte order of the binary reader and writer. A refused read must leave
 * both the target and the position unchanged, and what the writer produces must come back equal
 * through the reader.
 */
#include "platform/BinaryIO.h"

#include <gtest/gtest.h>

using namespace platform;

TEST(BinaryReader, RefusesReadPastEnd)
{
    const uint8_t bytes[6] = {1, 0, 0, 0, 2, 0};
    BinaryReader r(bytes, sizeof bytes);
    uint32_t a = 0;
    ASSERT_TRUE(r.Read(a));
    EXPECT_EQ(a, 1u);
    uint32_t b = 0xDEADBEEF;
    EXPECT_FALSE(r.Read(b)) << "a 4-byte read 2 bytes before the end";
    EXPECT_EQ(b, 0xDEADBEEFu) << "a failed read leaves the target alone";
    EXPECT_FALSE(r.Ok());
    EXPECT_EQ(r.Position(), 4u);
    // The refused read consumed nothing, so the two remaining bytes can still be read although Ok
    // has turned false.
    uint16_t c = 0;
    EXPECT_TRUE(r.Read(c));
    EXPECT_EQ(c, 2);
    // The end itself, offset 6, is a valid position; one past it is not.
    EXPECT_FALSE(r.Seek(7));
    EXPECT_TRUE(r.Seek(6));
    EXPECT_TRUE(r.Bytes(1).empty());
}

TEST(BinaryIO, RoundTripsNumbersAndCountedTexts)
{
    BinaryWriter w;
    w.Write(int16_t(-2));
    w.Write(uint64_t(0x0102030405060708ULL));
    w.Write(1.5f);
    w.Write(-2.25);
    w.WriteString16(L"µm");
    w.WriteString32(L"\U0001F600x");
    ASSERT_TRUE(w.WriteAt(0, int16_t(-3)));
    // Four bytes starting at the last one would run past the end, and WriteAt does not grow the
    // buffer.
    EXPECT_FALSE(w.WriteAt(w.Size() - 1, uint32_t(0)));

    const auto& d = w.Data();
    EXPECT_EQ(d[2], 0x08) << "little-endian";
    BinaryReader r(d);
    int16_t a;
    uint64_t b;
    float c;
    double e;
    std::wstring s1, s2;
    ASSERT_TRUE(r.Read(a) && r.Read(b) && r.Read(c) && r.Read(e) && r.ReadString16(s1) && r.ReadString32(s2));
    EXPECT_EQ(a, -3);
    EXPECT_EQ(b, 0x0102030405060708ULL);
    EXPECT_EQ(c, 1.5f);
    EXPECT_EQ(e, -2.25);
    EXPECT_EQ(s1, L"µm");
    EXPECT_EQ(s2, L"\U0001F600x");
    EXPECT_EQ(r.Remaining(), 0u);
}

TEST(BinaryReader, RefusesTextWhoseCountRunsPastEnd)
{
    const uint8_t bytes[] = {3, 0, 'a', 0, 'b', 0};   // three units announced, two present
    BinaryReader r(bytes, sizeof bytes);
    std::wstring text = L"kept";
    EXPECT_FALSE(r.ReadString16(text));
    EXPECT_EQ(text, L"kept");
    // The count is given back as well, so the position returns to the start of the text.
    EXPECT_EQ(r.Position(), 0u);
}
