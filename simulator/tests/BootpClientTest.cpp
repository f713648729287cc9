/*
 * Compares the byte layout of the BOOTP and TFTP requests built by the simulator's clients with
 * literal bytes.
 */
#include "simulator/BootpClient.h"

#include <gtest/gtest.h>

#include "simulator/TftpClient.h"

using sim::BootpClient;

TEST(BootpClient, RequestCarriesItsFieldsBigEndianAtTheirOffsets)
{
    BootpClient::Request request;
    // Byte values differ within each field, so a wrong byte order shows up.
    request.xid = 0x01020304;
    request.boardId = 0x0A0B0C0D;
    request.chaddr = {0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};
    const std::vector<uint8_t> packet = BootpClient::Build(request);
    // Fatal, as the cases below read up to byte 244.
    ASSERT_EQ(packet.size(), 300u);
    struct Case {
        size_t offset;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {0, {1, 1, 6, 0}},
        {4, {0x01, 0x02, 0x03, 0x04}},
        {16, {0, 0, 0, 0}},
        {28, {0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF, 0, 0}},
        {236, {0x63, 0x82, 0x53, 0x63}},
        {240, {0x0A, 0x0B, 0x0C, 0x0D}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.offset);
        EXPECT_EQ(std::vector<uint8_t>(packet.begin() + long(c.offset), packet.begin() + long(c.offset + c.bytes.size())),
                  c.bytes);
    }
    request.length = 20;
    EXPECT_EQ(BootpClient::Build(request).size(), 20u) << "short requests for fault tests";
}

TEST(TftpClient, RequestIsOpcodeNameAndModeEachEndingInZero)
{
    // The length is given because the literal holds zero bytes: 2 for the opcode, 18 + 1 for the
    // name and 5 + 1 for the mode make 27.
    EXPECT_EQ(sim::TftpClient::Request(1, "KyvTechnology/a.fs", "octet"),
              std::string("\x00\x01KyvTechnology/a.fs\0octet\0", 27));
    EXPECT_EQ(sim::TftpClient::Request(2, "x", "netascii"), std::string("\x00\x02x\0netascii\0", 13));
}
