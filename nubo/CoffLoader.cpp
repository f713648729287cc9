// Loads a program in COFF format into a board's memories through its kernel channel and starts it.

#include <arpa/inet.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "nubo/BoardSlots.h"
#include "nubo/CBorder.h"
#include "nubo/CoffLoader.h"
#include "nubo/Nubo.h"
#include "platform/Format.h"

namespace nubo {

namespace {

// The first word of each kernel request names its command; coff_load waits for the same number as
// the reply to a start.
constexpr int kWriteData = 10;
constexpr int kWriteProgram = 15;
constexpr int kStartProgram = 19;
constexpr int kStopProgram = 20;
constexpr size_t kFileHeaderSize = 20;
constexpr size_t kSectionHeaderSize = 40;
constexpr uint16_t kSwappedMagic = 0x1C52;        // the magic of a file in the other byte order
constexpr uint32_t kProgramMemory = 0x80;
constexpr uint32_t kDataMemory = 0x20;
// 124 words make 248 wire words; with command and address that is 250 words or 1000 bytes, the
// size of kMaxDatagram.
constexpr size_t kProgramWordsPerRequest = 124;   // 6-byte words, two wire words each
constexpr size_t kDataWordsPerRequest = 248;      // 5-byte words, one wire word each
constexpr int kReplyWords = 1000;
constexpr auto kNetworkPause = std::chrono::milliseconds(1000);

struct CoffFileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};

// Header fields in the file's byte order.
class Fields {
public:
    Fields(const std::vector<uint8_t>& bytes, bool bSwapped) : m_bytes(bytes), m_bSwapped(bSwapped) {}
    uint32_t Read(size_t offset, size_t size) const
    {
        uint32_t value = 0;
        for (size_t i = 0; i < size; ++i) {
            // The most significant byte is taken first: from the front when bSwapped, else from
            // the back. Bytes 12 34 read as 0x1234 with bSwapped and 0x3412 without.
            const size_t at = m_bSwapped ? offset + i : offset + size - 1 - i;
            value = (value << 8) | m_bytes[at];
        }
        return value;
    }

private:
    // Only a reference, so the vector must outlive the Fields object.
    const std::vector<uint8_t>& m_bytes;
    bool m_bSwapped;
};

std::optional<std::vector<uint8_t>> ReadAt(FILE* file, uint64_t position, size_t size)
{
    std::vector<uint8_t> bytes(size);
    if (std::fseek(file, static_cast<long>(position), SEEK_SET) != 0)
        return std::nullopt;
    // A short read counts as failure, so callers get exactly size bytes or nothing.
    if (size > 0 && std::fread(bytes.data(), 1, size, file) != size) {
        if (std::ferror(file))
            PrintMessage(platform::Format("Read_Coff_FREAD: %s\n", std::strerror(errno)));
        else
            PrintMessage(" End of File after fread ");
        return std::nullopt;
    }
    return bytes;
}

// Sends one kernel request and takes its reply; the reply's first word, or nullopt on silence.
std::optional<int> Request(int sharc_num, std::vector<int> words)
{
    if (send_to_sharc_krnl(sharc_num, static_cast<int>(words.size()), words.data()) != 0)
        return std::nullopt;
    std::vector<int> reply(kReplyWords);
    int count = kReplyWords;
    const int read = read_from_sharc_krnl(sharc_num, &count, reply.data());
    if (read < 0)
        return std::nullopt;
    return reply[0];
}

// Writes a section's words in requests of at most perRequest words, each starting where the
// previous ended.
bool WriteSection(int sharc_num, int command, uint32_t address, const std::vector<int>& wire, size_t wirePerWord,
                  size_t perRequest)
{
    // Addresses count words, not bytes: 300 program words at 0x100 go out as 124, 124 and 52 words
    // to 0x100, 0x17C and 0x1F8.
    const size_t words = wire.size() / wirePerWord;
    for (size_t first = 0; first < words; first += perRequest) {
        const size_t n = std::min(perRequest, words - first);
        std::vector<int> request{command, static_cast<int>(address + first)};
        request.insert(request.end(), wire.begin() + static_cast<long>(first * wirePerWord),
                       wire.begin() + static_cast<long>((first + n) * wirePerWord));
        // Any reply counts as written, whatever its first word; only a failed send or a missing
        // reply ends the loop early.
        if (!Request(sharc_num, std::move(request)))
            return false;
    }
    return true;
}

}  // namespace

// Program words (6 bytes) on the wire: the first four bytes big-endian, then 0, 0 and the last two.
std::vector<int> ProgramWireWords(const std::vector<uint8_t>& bytes)
{
    std::vector<int> wire;
    // Bytes 11 22 33 44 55 66 become 0x11223344 and 0x00005566. An incomplete last word is
    // dropped, so 14 bytes give two program words.
    for (size_t at = 0; at + 6 <= bytes.size(); at += 6) {
        const uint8_t* b = bytes.data() + at;
        // Widened to unsigned before the shift, because a byte of 0x80 or more would run into the
        // sign bit of an int.
        wire.push_back(static_cast<int>(uint32_t{b[0]} << 24 | uint32_t{b[1]} << 16 | uint32_t{b[2]} << 8 | b[3]));
        wire.push_back(static_cast<int>(uint32_t{b[4]} << 8 | b[5]));
    }
    return wire;
}

// Data words (5 bytes): the first four bytes big-endian; the fifth is not loaded.
std::vector<int> DataWireWords(const std::vector<uint8_t>& bytes)
{
    std::vector<int> wire;
    // Bytes 11 22 33 44 55 become 0x11223344, and of 12 bytes the last two are left out.
    for (size_t at = 0; at + 5 <= bytes.size(); at += 5) {
        const uint8_t* b = bytes.data() + at;
        wire.push_back(static_cast<int>(uint32_t{b[0]} << 24 | uint32_t{b[1]} << 16 | uint32_t{b[2]} << 8 | b[3]));
    }
    return wire;
}

// Every section of the file into the board; false when the file cannot be loaded.
bool LoadSections(int sharc_num, FILE* file, uint64_t fileSize)
{
    const auto header = ReadAt(file, 0, kFileHeaderSize);
    if (!header)
        return false;
    // The magic is read low byte first; a file that begins 52 1C gives 0x1C52, and from then on
    // its fields are read high byte first.
    const bool bSwapped = Fields(*header, false).Read(0, 2) == kSwappedMagic;
    const Fields fields(*header, bSwapped);
    const uint32_t sections = fields.Read(2, 2);
    const uint64_t optionalSize = fields.Read(16, 2);
    // Every header lies inside the file before anything is read for it.
    const uint64_t sectionsStart = kFileHeaderSize + optionalSize;
    if (sectionsStart + uint64_t{sections} * kSectionHeaderSize > fileSize) {
        PrintMessage(" End of File after fread ");
        return false;
    }
    // Sections are written as they are read, so a failure part-way leaves the earlier ones in the
    // board.
    for (uint32_t i = 0; i < sections; ++i) {
        const auto bytes = ReadAt(file, sectionsStart + uint64_t{i} * kSectionHeaderSize, kSectionHeaderSize);
        if (!bytes)
            return false;
        const Fields section(*bytes, bSwapped);
        const uint32_t address = section.Read(8, 4);
        const uint32_t size = section.Read(16, 4);
        const uint32_t position = section.Read(20, 4);
        const uint32_t flags = section.Read(36, 4);
        if (size == 0 || !(flags & (kProgramMemory | kDataMemory)))
            continue;
        // Added in 64 bits, as in 32 a position of 0xFFFFFFF0 and a size of 0x20 would wrap to
        // 0x10 and pass. Done before ReadAt, which allocates size bytes at once.
        if (uint64_t{position} + size > fileSize) {
            PrintMessage(" End of File after fread ");
            return false;
        }
        const auto data = ReadAt(file, position, size);
        if (!data)
            return false;
        // With both flags set the section goes to program memory.
        const bool bWritten = (flags & kProgramMemory)
                                  ? WriteSection(sharc_num, kWriteProgram, address, ProgramWireWords(*data), 2,
                                                 kProgramWordsPerRequest)
                                  : WriteSection(sharc_num, kWriteData, address, DataWireWords(*data), 1,
                                                 kDataWordsPerRequest);
        if (!bWritten)
            return false;
    }
    return true;
}

}  // namespace nubo

// Returns 0 once the program has started, -1 for a bad mode, an errno value when the path or file
// is unusable, and 1 when the board or the file's contents fail.
extern "C" int coff_load(int sharc_num, const char* path, int mode)
try {
    if (mode < 0 || mode > 1)
        return -1;
    if (!path)
        return EINVAL;
    std::unique_ptr<FILE, nubo::CoffFileCloser> file(std::fopen(path, "rb"));
    if (!file)
        return errno;
    struct stat st {};
    if (::fstat(::fileno(file.get()), &st) != 0)
        return errno;
    if (!nubo::SlotWithSocket(sharc_num))
        return 1;

    std::vector<int> reply(nubo::kReplyWords);
    int count = nubo::kReplyWords;
    int stop[1] = {nubo::kStopProgram};
    // The stop comes before any memory is written. A missing or different reply only prints a
    // message; loading goes on and fails by itself if the board stays silent.
    send_to_sharc_krnl(sharc_num, 1, stop);
    const int read = read_from_sharc_krnl(sharc_num, &count, reply.data());
    const int stopped = read < 0 ? read : reply[0];
    if (stopped != nubo::kStopProgram)
        nubo::PrintMessage(platform::Format("stop_usr_prog: returned %x \n ", static_cast<unsigned>(stopped)));

    if (!nubo::LoadSections(sharc_num, file.get(), static_cast<uint64_t>(st.st_size)))
        return 1;
    file.reset();

    int start[1] = {nubo::kStartProgram};
    if (send_to_sharc_krnl(sharc_num, 1, start) != 0)
        return 1;
    // Until the start is confirmed, every other reply is taken as one character of text from its
    // low byte: 0x41 prints A.
    for (;;) {
        count = nubo::kReplyWords;
        if (read_from_sharc_krnl(sharc_num, &count, reply.data()) < 0)
            return 1;   // a board that never reports the start does not hang its caller
        if (reply[0] == nubo::kStartProgram)
            break;
        nubo::PrintMessage(std::string(1, static_cast<char>(reply[0] & 0xFF)));
    }

    if (mode == 1) {
        const nubo::BoardSlot* slot = nubo::SlotWithSocket(sharc_num);
        // The address given to open_sharc, turned back to host order for FormatIpv4.
        const std::string address = platform::FormatIpv4(ntohl(slot->sad.s_addr));
        const std::string inet = platform::Format("\n\n inet-addr %s my-enet-ip sin-addr !", address.c_str());
        byte_send_to_sharc(sharc_num, static_cast<int>(inet.size()), inet.c_str());
        // No reply is read for the two byte_send_to_sharc texts; a fixed second after each stands
        // in for it. A failed send here does not change the 0 returned.
        std::this_thread::sleep_for(nubo::kNetworkPause);
        const std::string restart = "\n\n restart-enet \n";
        byte_send_to_sharc(sharc_num, static_cast<int>(restart.size()), restart.c_str());
        std::this_thread::sleep_for(nubo::kNetworkPause);
        sforth_text(sharc_num, "make-me-boss");
    }
    return 0;
} catch (...) {
    return 1;
}
