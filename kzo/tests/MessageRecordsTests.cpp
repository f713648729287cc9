/*
 * Checks byte for byte how command envelopes, markers and acquisition packets are read from flat
 * little-endian words and written back. An envelope has a 16-byte header of class, code, payload
 * length and receiver, followed by the payload padded to four bytes; a packet has a time stamp,
 * three marker words and its data. The tests fill a record, look at its fields and flatten it into
 * a buffer of the size the record reports. Short input, refills and lengths set by hand are
 * covered too, and some ownership checks fail only when run under a memory checker.
 */
#include "kzo/items/CommData.h"
#include "kzo/items/LumoAcqData.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

// Writes each word lowest byte first by shifting, so the bytes do not depend on the machine:
// 0x11223344 becomes 44 33 22 11.
std::vector<uint8_t> LEWords(std::initializer_list<uint32_t> words)
{
    std::vector<uint8_t> bytes;
    for (uint32_t w : words) {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<uint8_t>(w >> (8 * i)));
    }
    return bytes;
}

}  // namespace

// The size is 16 plus the length rounded up to a multiple of four: 5 gives 16 + 8 = 24. The
// largest length rounds up to 0x100000000, so the sum has to be made in 64 bits or it would wrap
// to 16.
TEST(CommData, FlattenedSizeRoundsThePayloadUpToFourBytes)
{
    const std::pair<uint32_t, uint64_t> cases[] = {{0, 16}, {1, 20}, {3, 20}, {4, 20}, {5, 24}, {0xFFFFFFFFu, 0x100000010ull}};
    for (const auto& [nLength, nSize] : cases) {
        SCOPED_TRACE(nLength);
        // Holds no payload at all; the size follows from the length word alone.
        tagSCommData envelope;
        envelope.m_nPayloadLength = nLength;
        EXPECT_EQ(envelope.GetCommDataStructSize(), nSize);
    }
}

// Nine characters are padded to twelve, which gives 16 + 12 = 28 bytes.
TEST(CommData, AnExternalCommandFlattensToItsWordsTextAndZeroPadding)
{
    const std::string text = "abcdefghi";
    tagSCommData envelope;
    envelope.FillExternalCommandDataStruct(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
    envelope.m_nReceiverID = 77;   // the command server's part
    EXPECT_EQ(envelope.GetCommDataSize(), 9u);
    ASSERT_EQ(envelope.GetCommDataStructSize(), 28u);
    std::vector<uint8_t> flat(28, 0);
    ASSERT_TRUE(envelope.ExtractCommDataStruct(flat));
    // The fill itself sets class 2, code 10 and length 9; only the receiver was set by hand.
    std::vector<uint8_t> expected = LEWords({2, 10, 9, 77});
    expected.insert(expected.end(), text.begin(), text.end());
    expected.insert(expected.end(), 3, 0);
    EXPECT_EQ(flat, expected);

    // One byte less than needed has to be refused as a whole.
    std::vector<uint8_t> tooSmall(27, 0);
    EXPECT_FALSE(envelope.ExtractCommDataStruct(tooSmall));
}

// The frame has 18 bytes, so the payload is 18 - 16 = 2 bytes long, whatever the third word says.
// Believing 0xFFFF would mean reading far past the end of the frame.
TEST(CommData, AFrameGivesItsWordsAndPayloadButNotItsLengthWord)
{
    std::vector<uint8_t> frame = LEWords({5, 6, 0xFFFF, 31});   // a lying length word
    frame.insert(frame.end(), {0xAA, 0xBB});
    tagSCommData envelope;
    ASSERT_TRUE(envelope.FillCommDataStruct(frame));
    EXPECT_EQ(envelope.m_nMessageClass, 5u);
    EXPECT_EQ(envelope.m_nMessageCode, 6u);
    EXPECT_EQ(envelope.m_nPayloadLength, 2u);
    EXPECT_EQ(envelope.m_nReceiverID, 31u);
    ASSERT_NE(envelope.GetPayload(), nullptr);
    EXPECT_EQ(envelope.GetPayload()[1], 0xBB);

    // A header alone is an empty payload; a refill frees the previous one.
    ASSERT_TRUE(envelope.FillCommDataStruct(std::span(frame).first(16)));
    EXPECT_EQ(envelope.GetCommDataSize(), 0u);
    EXPECT_EQ(envelope.GetCommDataStructSize(), 16u);
}

TEST(CommData, AFrameShorterThanTheHeaderIsRefusedAndLeavesTheRecordEmpty)
{
    const std::vector<uint8_t> frame = LEWords({1, 2, 3, 4, 5});
    tagSCommData envelope;
    ASSERT_TRUE(envelope.FillCommDataStruct(frame));
    // One byte short of the header. The refusal also clears what the successful fill before it had
    // stored, so no caller can mistake the old message for a new one.
    EXPECT_FALSE(envelope.FillCommDataStruct(std::span(frame).first(15)));
    EXPECT_EQ(envelope.m_nMessageClass, 0u);
    EXPECT_EQ(envelope.m_nReceiverID, 0u);
    EXPECT_EQ(envelope.GetCommDataSize(), 0u);
    EXPECT_EQ(envelope.GetPayload(), nullptr);
    // Three bytes do not even hold the first word.
    EXPECT_FALSE(envelope.FillCommDataHeader(std::span(frame).first(3), 0));
}

TEST(CommData, FlatteningNeverReadsPastThePayloadHeld)
{
    tagSCommData envelope;
    envelope.FillExternalCommandDataStruct(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>("ab"), 2));
    envelope.m_nPayloadLength = 40;   // a caller's wrong length word
    // The wrong length word counts here: 16 + 40 = 56 bytes. Only two of the 40 payload bytes
    // exist, so the copy must be limited by what the envelope holds.
    std::vector<uint8_t> flat(envelope.GetCommDataStructSize(), 0);
    ASSERT_TRUE(envelope.ExtractCommDataStruct(flat));
    EXPECT_EQ(flat[16], 'a');
    // The first byte after "ab"; anything but 0 would have come from beyond the payload.
    EXPECT_EQ(flat[18], 0);
}

// Layout 0 takes the kind from the top byte, 0x05ABCDEF >> 24 = 5, and swaps the other two words.
// Writing back swaps them again and shifts the kind up, so the lower 24 bits are lost and
// 0x05000000 comes out. The other layouts tried here copy all three words unchanged.
TEST(Marker, LayoutZeroKeepsTheTopByteAndExchangesTheMasks)
{
    const std::array<uint32_t, 3> source{0x05ABCDEFu, 0x00000001u, 0x00000003u};
    tagSMarker marker;
    marker.SetMarkerStruct(source, L"5", 0);
    EXPECT_EQ(marker.m_nKind, 5u);
    EXPECT_EQ(marker.m_nWord1, 3u);
    EXPECT_EQ(marker.m_nWord2, 1u);
    std::array<uint32_t, 3> back{};
    marker.GetMarkerStruct(back, L"5", 0);
    EXPECT_EQ(back, (std::array<uint32_t, 3>{0x05000000u, 1u, 3u}));

    for (int nLayout : {1, 2, -1}) {
        SCOPED_TRACE(nLayout);
        tagSMarker notification;
        notification.SetMarkerStruct(source, L"5", nLayout);
        EXPECT_EQ(notification.m_nKind, 0x05ABCDEFu);
        EXPECT_EQ(notification.m_nWord1, 1u);
        EXPECT_EQ(notification.m_nWord2, 3u);
        // Another text than in the set call, and still the same words: for these layouts it has no
        // influence.
        notification.GetMarkerStruct(back, L"", nLayout);
        EXPECT_EQ(back, source);
    }
    EXPECT_EQ(tagSMarker::GetMarkerStructSize(L"anything"), 12);
}

TEST(AcqData, ADatagramFillsThePacketAndFlattensBackByLayout)
{
    // One stamp word, three marker words and two data words, which makes 24 bytes with 8 of data.
    const std::vector<uint8_t> datagram = LEWords({0x11223344u, 0x05ABCDEFu, 0x00000001u, 0x00000003u, 7u, 0xFFFFFFFFu});

    tagSLumoAcqDataEx data;
    ASSERT_TRUE(data.FillRevStruct(datagram, L"5", 0));
    EXPECT_EQ(data.m_ullTimeStamp, 0x11223344ull);
    EXPECT_EQ(data.m_sMarker.m_nKind, 5u);
    EXPECT_EQ(data.m_sMarker.m_nWord1, 3u);
    EXPECT_EQ(data.m_sMarker.m_nWord2, 1u);
    EXPECT_EQ(data.GetStructDataSize(), 8);
    ASSERT_EQ(data.GetAcqStructSize(0), 24);
    // Filled with a value other than 0, so that a byte the call fails to write shows up in the
    // comparison.
    std::vector<uint8_t> flat(24, 0xEE);
    ASSERT_TRUE(data.GetAcqStruct(flat, L"5", 0));
    std::vector<uint8_t> expected = datagram;
    const std::vector<uint8_t> kindWord = LEWords({0x05000000u});
    // Bytes 4 to 7 hold the kind, the only word that does not survive the round trip in layout 0.
    std::copy(kindWord.begin(), kindWord.end(), expected.begin() + 4);
    EXPECT_EQ(flat, expected);

    tagSLumoAcqDataEx notification;
    ASSERT_TRUE(notification.FillRevStruct(datagram, L"5", 1));
    EXPECT_EQ(notification.m_sMarker.m_nKind, 0x05ABCDEFu);
    EXPECT_EQ(notification.m_sMarker.m_nWord1, 1u);
    EXPECT_EQ(notification.m_sMarker.m_nWord2, 3u);
    std::fill(flat.begin(), flat.end(), 0);
    ASSERT_TRUE(notification.GetAcqStruct(flat, L"5", 1));
    EXPECT_EQ(flat, datagram);
    std::vector<uint8_t> tooSmall(23, 0);
    EXPECT_FALSE(notification.GetAcqStruct(tooSmall, L"5", 1));

    // A size set by hand never makes the flattened size wrap or fall below the header.
    notification.m_nDataSize = -4;
    // A negative data size counts as none, which leaves the 16 header bytes.
    EXPECT_EQ(notification.GetAcqStructSize(1), 16);
    notification.m_nDataSize = std::numeric_limits<int32_t>::max();
    // 16 more than the largest value would wrap to a negative size; the result stops at the
    // maximum, which the 24-byte buffer then fails to meet.
    EXPECT_EQ(notification.GetAcqStructSize(1), std::numeric_limits<int32_t>::max());
    EXPECT_FALSE(notification.GetAcqStruct(flat, L"5", 1));
}

TEST(AcqData, ARefillReplacesTheDataAndAShortDatagramEmptiesThePacket)
{
    // Twelve data bytes, followed by a packet with four, so a size left over from the first fill
    // would be noticed.
    const std::vector<uint8_t> first = LEWords({1, 0, 0, 1, 10, 11, 12});
    const std::vector<uint8_t> second = LEWords({2, 0, 0, 1, 20});
    tagSLumoAcqDataEx packet;
    ASSERT_TRUE(packet.FillRevStruct(first, L"5", 0));
    ASSERT_TRUE(packet.FillRevStruct(second, L"5", 0));   // the first buffer is freed (ASan)
    EXPECT_EQ(packet.GetStructDataSize(), 4);
    int32_t value = 0;
    // Copied out because the packet holds plain bytes, not an int32_t object.
    std::memcpy(&value, packet.m_pData.get(), 4);
    EXPECT_EQ(value, 20);

    ASSERT_TRUE(packet.FillRevStruct(std::span(second).first(16), L"5", 0));
    EXPECT_EQ(packet.GetStructDataSize(), 0);
    // A packet without data holds no buffer at all, not one of length 0.
    EXPECT_EQ(packet.m_pData, nullptr);

    EXPECT_FALSE(packet.FillRevStruct(std::span(first).first(15), L"5", 0));
    EXPECT_EQ(packet.m_ullTimeStamp, 0u);
    // Was 1 before the refused call, as layout 0 had swapped the marker words, so the 0 shows that
    // the marker is cleared too.
    EXPECT_EQ(packet.m_sMarker.m_nWord1, 0u);
    EXPECT_EQ(packet.GetStructDataSize(), 0);
    EXPECT_EQ(packet.m_pData, nullptr);
}

TEST(AcqData, AHookNotificationOwnsItsEntry)
{
    const SCtxtHookEntry fresh;
    EXPECT_EQ(fresh.m_nOwnerID, 0);
    // A fresh entry has the key -1, so it differs from an entry with key 0.
    EXPECT_EQ(fresh.m_nKey, -1);
    EXPECT_EQ(fresh.m_nValue, 0);
    EXPECT_EQ(fresh.m_pData, nullptr);
    EXPECT_TRUE(fresh.m_strName.empty());

    auto pPacket = std::make_unique<tagSLumoAcqDataEx>();
    pPacket->m_sMarker.m_nKind = 2001;
    pPacket->m_pHookEntry = std::make_unique<SCtxtHookEntry>();
    pPacket->m_pHookEntry->m_strName = L"bgptghook";
    // Whoever takes the packet takes the entry; otherwise it dies with the packet (ASan).
    std::unique_ptr<SCtxtHookEntry> pTaken = std::move(pPacket->m_pHookEntry);
    // The entry was moved out first and has to outlive its packet.
    pPacket.reset();
    EXPECT_EQ(pTaken->m_strName, L"bgptghook");
    auto pOther = std::make_unique<tagSLumoAcqDataEx>();
    pOther->m_pHookEntry = std::make_unique<SCtxtHookEntry>();
    pOther.reset();
}

TEST(AcqData, DataHandedOverFlattenWithTheirSize)
{
    tagSLumoAcqDataEx packet;
    packet.m_sMarker.m_nKind = 2001;
    auto data = std::make_unique<uint8_t[]>(4);
    data[3] = 0x7F;
    packet.SetData(std::move(data), 4);
    // SetData also sets the data size: 16 header bytes and 4 of data.
    ASSERT_EQ(packet.GetAcqStructSize(1), 20);
    std::vector<uint8_t> flat(20, 0);
    ASSERT_TRUE(packet.GetAcqStruct(flat, L"5", 1));
    EXPECT_EQ(flat[4], 0xD1);   // 2001 little-endian
    EXPECT_EQ(flat[19], 0x7F);

    tagSCommData envelope;
    auto payload = std::make_unique<uint8_t[]>(1);
    payload[0] = 'x';
    envelope.SetPayload(std::move(payload), 1);
    std::vector<uint8_t> out(envelope.GetCommDataStructSize(), 0);
    ASSERT_TRUE(envelope.ExtractCommDataStruct(out));
    // The lowest byte of the length word, which SetPayload has set; the payload follows at offset
    // 16.
    EXPECT_EQ(out[8], 1);
    EXPECT_EQ(out[16], 'x');
}
