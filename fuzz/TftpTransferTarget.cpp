// A board's side of the TFTP server's transfers, played from the input over the server's transfer
// link: ACK, DATA and ERROR datagrams with right and wrong numbers, cut or overlong ones, silence,
// failed waits and failed sends, for a read of a file (short, a whole number of blocks, missing,
// a folder) and a write over a file that exists or not.
// A read sends the file's bytes in order and a block only after the one before it was
// acknowledged; a write acknowledges only blocks it took, and leaves either every byte taken
// (the last block short, its ACK sent) or the old file byte for byte, and nothing beside it.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "nubo/TftpServer.h"
#include "platform/Files.h"

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kBlock = 512;
constexpr std::size_t kPacket = kBlock + 4;
constexpr uint16_t kData = 3;
constexpr uint16_t kAck = 4;
constexpr uint16_t kError = 5;

uint16_t WordAt(std::string_view bytes, std::size_t offset)
{
    return static_cast<uint16_t>((static_cast<uint8_t>(bytes[offset]) << 8) | static_cast<uint8_t>(bytes[offset + 1]));
}

std::string Header(uint16_t opcode, uint16_t number)
{
    return {static_cast<char>(opcode >> 8), static_cast<char>(opcode & 0xFF), static_cast<char>(number >> 8),
            static_cast<char>(number & 0xFF)};
}

// The bytes of a file or of a transfer, the same at every offset whatever cut them into blocks.
char PatternByte(std::size_t offset, uint8_t seed)
{
    return static_cast<char>((offset * 31 + seed) & 0xFF);
}

std::string Pattern(std::size_t offset, std::size_t size, uint8_t seed)
{
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = PatternByte(offset + i, seed);
    return bytes;
}

// The board: answers each receive with the next event of the input, then with silence.
class ScriptedBoard : public nubo::TftpServer::TransferLink {
public:
    ScriptedBoard(fuzz::CInputReader& input, bool bWrite, uint8_t seed) : m_input(input), m_bWrite(bWrite), m_nSeed(seed)
    {
    }

    long Send(std::string_view packet) override
    {
        fuzz::Require(packet.size() >= 4 && packet.size() <= kPacket, "a datagram the board can take");
        const uint16_t opcode = WordAt(packet, 0);
        fuzz::Require(!m_bEnded, "nothing sent after an ERROR");
        if (opcode == kError) {
            fuzz::Require(packet.back() == '\0', "an ERROR's text ends with a zero");
            m_nErrorCode = WordAt(packet, 2);
            m_bEnded = true;
        } else if (m_bWrite) {
            fuzz::Require(opcode == kAck && packet.size() == 4, "a write sends only ACKs and ERRORs");
            NoteAck(WordAt(packet, 2));
        } else {
            fuzz::Require(opcode == kData, "a read sends only DATA and ERRORs");
            NoteData(WordAt(packet, 2), packet.substr(4));
        }
        if (m_bFailNextSend) {
            m_bFailNextSend = false;
            return -5;   // EIO
        }
        return static_cast<long>(packet.size());
    }

    long Receive(std::span<uint8_t> buffer, int64_t) override
    {
        for (;;) {
            if (m_input.AtEnd())
                return 0;
            const uint8_t kind = m_input.Byte();
            std::string datagram;
            switch (kind % 9) {
            case 0:
                return 0;
            case 1:
                return -1;
            case 2:
                datagram = Proper(0);
                break;
            case 3:
                datagram = Proper(-1);   // the one before: a duplicate
                break;
            case 4: {
                const uint16_t number = static_cast<uint16_t>(m_input.Byte() | (m_input.Byte() << 8));
                datagram = Header(m_bWrite ? kData : kAck, number) + Pattern(0, m_input.Byte() * 3u, m_nSeed);
                break;
            }
            case 5:
                datagram = Header(kError, m_input.Byte()) + "board gave up" + '\0';
                break;
            case 6:
                datagram = Raw(m_input.Byte());
                break;
            case 7:
                datagram = Raw(static_cast<std::size_t>(m_input.Byte()) * 4);   // up to beyond a packet
                break;
            default:
                m_bFailNextSend = true;
                continue;
            }
            return Deliver(datagram, buffer);
        }
    }

    // The bytes of the DATA blocks the read sent, in order.
    const std::string& Sent() const { return m_sent; }
    bool AckedShortBlock() const { return m_nLastData != 0 && m_bAcked && m_nLastSize < kBlock; }
    // The bytes of the DATA blocks the write must have taken, and whether they made a whole file.
    const std::string& Taken() const { return m_taken; }
    bool TookLastBlock() const { return m_bTookLast; }
    bool AckedLastBlock() const { return m_bTookLast && m_nLastAck == m_nTaken; }
    std::optional<uint16_t> ErrorCode() const { return m_nErrorCode; }

private:
    // The answer the transfer waits for: the ACK of its last block or the next DATA block; with
    // offset -1 the one before it.
    std::string Proper(int offset)
    {
        if (!m_bWrite)
            return Header(kAck, static_cast<uint16_t>(m_nLastData + offset));
        const uint8_t length = m_input.Byte();
        const std::size_t size = (length & 0x80) != 0 ? kBlock : (length & 0x7F) * 4u;
        const uint32_t block = m_nTaken + 1 + static_cast<uint32_t>(offset);
        return Header(kData, static_cast<uint16_t>(block)) +
               Pattern(static_cast<std::size_t>(block - 1) * kBlock, size, m_nSeed);
    }

    std::string Raw(std::size_t size)
    {
        std::string bytes;
        for (std::size_t i = 0; i < size; ++i)
            bytes.push_back(static_cast<char>(m_input.Byte()));
        return bytes;
    }

    long Deliver(const std::string& datagram, std::span<uint8_t> buffer)
    {
        const std::size_t length = std::min(datagram.size(), buffer.size());
        std::memcpy(buffer.data(), datagram.data(), length);
        const std::string_view kept(datagram.data(), length);
        // A write takes exactly the next block; nothing once the last one was taken.
        if (m_bWrite && !m_bTookLast && length >= 4 && WordAt(kept, 0) == kData &&
            WordAt(kept, 2) == static_cast<uint16_t>(m_nTaken + 1)) {
            m_taken.append(kept.substr(4));
            ++m_nTaken;
            m_bTookLast = length < kPacket;
        }
        if (!m_bWrite && length >= 4 && WordAt(kept, 0) == kAck && WordAt(kept, 2) == static_cast<uint16_t>(m_nLastData))
            m_bAcked = true;
        return static_cast<long>(length);
    }

    void NoteData(uint16_t number, std::string_view payload)
    {
        if (m_nLastData != 0 && number == static_cast<uint16_t>(m_nLastData)) {
            fuzz::Require(payload == m_sent.substr(m_sent.size() - m_nLastSize), "a block sent again is the same block");
            return;
        }
        fuzz::Require(number == static_cast<uint16_t>(m_nLastData + 1), "blocks are numbered one after the other");
        fuzz::Require(m_nLastData == 0 || m_bAcked, "a block only after the one before it was acknowledged");
        fuzz::Require(m_nLastData == 0 || m_nLastSize == kBlock, "nothing after a short block");
        fuzz::Require(payload.size() <= kBlock, "a block holds at most 512 bytes");
        ++m_nLastData;
        m_nLastSize = payload.size();
        m_sent.append(payload);
        m_bAcked = false;
    }

    void NoteAck(uint16_t number)
    {
        fuzz::Require(number == static_cast<uint16_t>(m_nTaken), "an ACK names the last block taken");
        m_nLastAck = m_nTaken;
    }

    fuzz::CInputReader& m_input;
    bool m_bWrite;
    uint8_t m_nSeed;
    bool m_bFailNextSend = false;
    bool m_bEnded = false;
    std::optional<uint16_t> m_nErrorCode;
    // a read
    uint32_t m_nLastData = 0;   // blocks sent
    std::size_t m_nLastSize = 0;
    bool m_bAcked = false;      // the last block sent was acknowledged
    std::string m_sent;
    // a write
    uint32_t m_nTaken = 0;      // blocks taken
    uint32_t m_nLastAck = 0;
    bool m_bTookLast = false;
    std::string m_taken;
};

void FuzzRead(fuzz::CInputReader& input, uint8_t flags, uint8_t seed)
{
    const fs::path folder = fuzz::ScratchFolder();
    const std::size_t size = static_cast<std::size_t>(input.Byte() | (input.Byte() << 8)) % (5 * kBlock + 100);
    const std::string content = Pattern(0, size, seed);
    fs::path path = folder / "script.fth";
    const int shape = (flags >> 1) & 3;   // 0, 1: a file; 2: missing; 3: a folder
    if (shape == 3)
        fs::create_directories(path);
    else if (shape != 2)
        fuzz::WriteScratchFile("script.fth", std::span(reinterpret_cast<const uint8_t*>(content.data()), size));

    ScriptedBoard board(input, false, seed);
    nubo::TftpServer::Instance().SendFileOver(board, path);
    if (shape >= 2) {
        fuzz::Require(board.Sent().empty(), "nothing sent of a file that is not there");
        fuzz::Require(board.ErrorCode() == (shape == 2 ? 1 : 2), "a missing file or a folder is named in an ERROR");
        return;
    }
    fuzz::Require(!board.ErrorCode(), "a file that opens is sent without an ERROR");
    fuzz::Require(content.starts_with(board.Sent()), "what is sent is the file's bytes in order");
    if (board.AckedShortBlock())
        fuzz::Require(board.Sent() == content, "a read that ends acknowledged has sent the whole file");
}

void FuzzWrite(fuzz::CInputReader& input, uint8_t flags, uint8_t seed)
{
    const fs::path folder = fuzz::ScratchFolder();
    const fs::path path = folder / "sweepresponse.dat";
    const bool bExisted = (flags & 2) != 0;
    const std::string old = "the result file the board stored the last time\r\n" + std::string(input.Byte(), 'x');
    if (bExisted)
        fuzz::WriteScratchFile("sweepresponse.dat", std::span(reinterpret_cast<const uint8_t*>(old.data()), old.size()));

    ScriptedBoard board(input, true, seed);
    nubo::TftpServer::Instance().ReceiveFileOver(board, path);
    const std::optional<std::string> stored = platform::ReadFileBytes(path);
    if (board.TookLastBlock()) {
        fuzz::Require(stored == board.Taken(), "a whole file is stored as its blocks came");
        fuzz::Require(board.AckedLastBlock(), "the last block is acknowledged once stored");
    } else if (bExisted) {
        fuzz::Require(stored == old, "an unfinished write leaves the old file byte for byte");
    } else {
        fuzz::Require(!stored, "an unfinished write leaves no file");
    }
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder))
        ++files;
    fuzz::Require(files == (stored ? 1u : 0u), "nothing is left beside the file");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    fuzz::ClearScratchFolder();
    fuzz::CInputReader input(data, size);
    const uint8_t flags = input.Byte();
    const uint8_t seed = input.Byte();
    if ((flags & 1) != 0)
        FuzzWrite(input, flags, seed);
    else
        FuzzRead(input, flags, seed);
    return 0;
}
