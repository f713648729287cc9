/*
 * Builds small COFF files in memory, loads them with coff_load into a simulated controller and
 * checks the return code, the printed text and what the board received. Coff lays out headers and
 * section data in either byte order, and the fixture writes the result to a temporary file. The
 * load first stops the user program, then sends the sections as kernel requests and finally starts
 * the program. Kernel requests pile up in the simulator for the length of a test, so a test with
 * several loads compares against the count before each one.
 */
#include "nubo/CoffLoader.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <vector>

#include "nubo/BoardSlots.h"
#include "nubo/Nubo.h"
#include "platform/Format.h"
#include "simulator/ControllerSim.h"

namespace fs = std::filesystem;

namespace {

constexpr auto kLoadWait = std::chrono::seconds(10);
constexpr uint32_t kLoadBoard = 0x7F000066;   // 127.0.0.102

// Tests fill this by position, so the order of the fields matters. Flags 0x80 mark program words
// and 0x20 data words; a section with 0x40 is skipped by the loader.
struct Section {
    uint32_t address = 0;
    uint32_t flags = 0;
    std::vector<uint8_t> data;
    uint32_t extraClaimed = 0;   // the header claims this many bytes more than the file holds
};

// Writes the low bytes of the value, least significant first, or last when swapped. For 0x521C in
// two bytes that gives 1C 52, or 52 1C when swapped.
void Put(std::vector<uint8_t>& bytes, size_t offset, uint32_t value, size_t size, bool bSwapped)
{
    for (size_t i = 0; i < size; ++i) {
        const uint8_t b = static_cast<uint8_t>(value >> (8 * i));
        bytes[bSwapped ? offset + size - 1 - i : offset + i] = b;
    }
}

// A COFF file: header, an optional header, the section headers, then the sections' data.
std::vector<uint8_t> Coff(const std::vector<Section>& sections, bool bSwapped, uint16_t optionalSize = 28)
{
    // With the default optional header the first section header starts at byte 48, and a file with
    // one section has its data at byte 88.
    const size_t headers = 20 + optionalSize + 40 * sections.size();
    std::vector<uint8_t> file(headers, 0);
    Put(file, 0, 0x521C, 2, bSwapped);
    Put(file, 2, static_cast<uint32_t>(sections.size()), 2, bSwapped);
    Put(file, 16, optionalSize, 2, bSwapped);
    for (size_t i = 0; i < sections.size(); ++i) {
        const size_t at = 20 + optionalSize + 40 * i;
        Put(file, at + 8, sections[i].address, 4, bSwapped);
        // With extraClaimed set, the claimed size runs past the data actually stored, which
        // imitates a file cut short.
        Put(file, at + 16, static_cast<uint32_t>(sections[i].data.size()) + sections[i].extraClaimed, 4, bSwapped);
        // The current file size is where this section's data will begin, so the header must be
        // filled in before the data is appended.
        Put(file, at + 20, static_cast<uint32_t>(file.size()), 4, bSwapped);
        Put(file, at + 36, sections[i].flags, 4, bSwapped);
        file.insert(file.end(), sections[i].data.begin(), sections[i].data.end());
    }
    return file;
}

std::vector<uint8_t> Bytes(size_t size)
{
    std::vector<uint8_t> bytes(size);
    // The step of 13 gives 1, 14, 27 and so on, repeating only after 256 bytes, so data taken from
    // a wrong offset shows up.
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<uint8_t>(i * 13 + 1);
    return bytes;
}

class CoffTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_file = fs::temp_directory_path() / platform::Format("lumo-coff-%d.out", int(getpid()));
        ASSERT_EQ(m_board.Start({kLoadBoard, 0}), 0);
        ASSERT_EQ(m_board.Kernel().StartKernel({kLoadBoard, 0}), 0);
        ASSERT_EQ(m_board.Kernel().StartReply({kLoadBoard, 0}), 0);
        // The simulated kernel is started on port 0, so its real ports are read back and given to
        // the library before a load needs them.
        ASSERT_EQ(set_sharc_kernel_ports(m_board.Kernel().KernelPort(), m_board.Kernel().ReplyPort()), 0);
        ASSERT_EQ(init_sharc_lib(), 0);
        ASSERT_EQ(open_sharc("127.0.0.102", m_board.Console().GetPort()), 0);
        set_read_timeout(0, 0, 500000);
    }
    void TearDown() override
    {
        init_sharc_lib();
        // The port setting outlives the fixture, so it is set to 12 and 10 again for whatever runs
        // next.
        set_sharc_kernel_ports(12, 10);
        fs::remove(m_file);
    }

    void Write(const std::vector<uint8_t>& bytes)
    {
        // The temporary stream is closed at the end of the statement, so the file is complete
        // before coff_load opens it.
        std::ofstream(m_file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
    }

    // The kernel requests of one load: their word counts and first two words, without the stop
    // request and the start.
    std::vector<std::vector<uint32_t>> Writes()
    {
        std::vector<std::vector<uint32_t>> writes;
        for (const auto& request : m_board.Kernel().Requests()) {
            // Only requests whose first word is 10 or 15 carry section data; this leaves out the
            // stop request, 20, and the start, 19.
            if (!request.words.empty() && (request.words[0] == 10 || request.words[0] == 15))
                writes.push_back(request.words);
        }
        return writes;
    }

    fs::path m_file;
    sim::ControllerSim m_board;
};

}  // namespace

TEST(CoffWireForms, ProgramAndDataWords)
{
    // A program word is six bytes and becomes two wire words: the first four bytes, then the last
    // two in the low half. Seven bytes therefore still give two.
    EXPECT_EQ(nubo::ProgramWireWords({1, 2, 3, 4, 5, 6}), (std::vector<int>{0x01020304, 0x00000506}));
    // A data word is five bytes, of which only the first four reach the wire; four bytes alone are
    // a part word and give nothing.
    EXPECT_EQ(nubo::DataWireWords({1, 2, 3, 4, 5}), (std::vector<int>{0x01020304}));
    EXPECT_EQ(nubo::ProgramWireWords({0xFF, 2, 3, 4, 5, 6, 7}).size(), 2u) << "a part word is not loaded";
    EXPECT_EQ(nubo::DataWireWords({1, 2, 3, 4}).size(), 0u);
}

// A request holds at most 250 words, two of them ahead of the data. 1200 program bytes are 200
// words or 400 wire words, sent as 248 and 152, hence the counts 250 and 154. The address moves by
// board words: 248 wire words are 124 program words but 248 data words.
TEST_F(CoffTest, SectionsAreWrittenInRequestsThatAdvanceTheirAddress)
{
    struct Case {
        const char* what;
        Section section;
        std::vector<std::pair<size_t, uint32_t>> requests;   // word count, address
    };
    const Case cases[] = {
        {"100 program words", {0x8000, 0x80, Bytes(600)}, {{202, 0x8000}}},
        {"200 program words", {0x8000, 0x80, Bytes(1200)}, {{250, 0x8000}, {154, 0x8000 + 124}}},
        {"400 data words", {0x20000, 0x20, Bytes(2000)}, {{250, 0x20000}, {154, 0x20000 + 248}}},
    };
    for (const bool bSwapped : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (bSwapped ? ", other byte order" : ""));
            // Writes of the earlier loads are still recorded, so this load's own requests start at
            // this index.
            const size_t before = Writes().size();
            Write(Coff({c.section, {0, 0x40, Bytes(30)}}, bSwapped));   // the second section is skipped
            testing::internal::CaptureStdout();
            EXPECT_EQ(coff_load(0, m_file.c_str(), 0), 0);
            EXPECT_EQ(testing::internal::GetCapturedStdout(), sim::KernelChannel::kConsoleText);
            const auto writes = Writes();
            ASSERT_EQ(writes.size() - before, c.requests.size());
            for (size_t i = 0; i < c.requests.size(); ++i) {
                EXPECT_EQ(writes[before + i].size(), c.requests[i].first);
                EXPECT_EQ(writes[before + i][1], c.requests[i].second);
            }
            const std::vector<int> wire = (c.section.flags == 0x80) ? nubo::ProgramWireWords(c.section.data)
                                                                    : nubo::DataWireWords(c.section.data);
            // The data follows the two leading words, so the third word of the first request is
            // the first wire word.
            EXPECT_EQ(static_cast<int>(writes[before][2]), wire[0]);
        }
    }
    const auto requests = m_board.Kernel().Requests();
    EXPECT_EQ(requests.front().words, std::vector<uint32_t>{20}) << "the user program is stopped first";
    EXPECT_EQ(requests.back().words, std::vector<uint32_t>{19}) << "and started last";
    // The load talks to the kernel's ports, yet afterwards the slot must again point at the
    // console.
    EXPECT_EQ(nubo::State().DSP[0].sad.sin_port, htons(m_board.Console().GetPort()));
}

TEST_F(CoffTest, RefusedLoadsTouchNoMoreThanTheyMust)
{
    Write(Coff({{0, 0x80, Bytes(60)}}, false));
    // Modes other than 0 and 1 are refused with -1, and a missing file gives the system's error
    // code; neither reaches the board.
    EXPECT_EQ(coff_load(0, m_file.c_str(), 2), -1);
    EXPECT_EQ(coff_load(0, m_file.c_str(), -1), -1);
    EXPECT_EQ(coff_load(0, "/nonexistent/lumo.out", 0), ENOENT);
    EXPECT_FALSE(m_board.Kernel().WaitForRequests(1, std::chrono::milliseconds(100))) << "the board got nothing";

    // The header claims 6060 bytes where the file holds 60. The section before it is complete and
    // has already been sent when the end of the file is met, so the load fails with 1 after one
    // write.
    Section beyond{0x8000, 0x80, Bytes(60), 6000};
    Write(Coff({{0x100, 0x20, Bytes(50)}, beyond}, false));
    testing::internal::CaptureStdout();
    EXPECT_EQ(coff_load(0, m_file.c_str(), 0), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), " End of File after fread ");
    const auto writes = Writes();
    ASSERT_EQ(writes.size(), 1u) << "the section before was loaded, the one past the end not";
    EXPECT_EQ(writes[0][0], 10u);

    std::vector<uint8_t> truncated = Coff({{0, 0x80, Bytes(60)}}, false);
    // The file header and optional header take 48 bytes, so only two bytes of the section header
    // remain.
    truncated.resize(50);   // inside the section headers
    Write(truncated);
    testing::internal::CaptureStdout();
    EXPECT_EQ(coff_load(0, m_file.c_str(), 0), 1);
    testing::internal::GetCapturedStdout();
}

TEST_F(CoffTest, SilentOrWrongBoard)
{
    // With no sections, the load consists of the stop and the start alone.
    Write(Coff({}, false));
    m_board.Kernel().SetWrongStopReply(true);
    testing::internal::CaptureStdout();
    // An unexpected answer to the stop request is printed but does not end the load, which still
    // returns 0.
    EXPECT_EQ(coff_load(0, m_file.c_str(), 0), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "stop_usr_prog: returned 15 \n ok\n");

    m_board.Kernel().SetSilent(true);
    testing::internal::CaptureStdout();
    EXPECT_EQ(coff_load(0, m_file.c_str(), 0), 1) << "no start report within the read time-out";
    // fffffffd is -3 in hexadecimal, the result of the unanswered stop. The load goes on even so
    // and fails only at the missing start report.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "stop_usr_prog: returned fffffffd \n ");
}

TEST_F(CoffTest, ModeOneRestartsTheBoardsNetworkAndClaimsItAgain)
{
    Write(Coff({}, false));
    // Kept short because the claim gets no echo here and its wait runs out.
    set_read_timeout(0, 0, 200000);
    testing::internal::CaptureStdout();
    EXPECT_EQ(coff_load(0, m_file.c_str(), 1), 0);
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(m_board.Console().Flush(kLoadWait));
    const auto datagrams = m_board.Console().Datagrams();
    // The order of the first three datagrams is fixed, but repeated claims may follow them, so
    // only a minimum is checked.
    ASSERT_GE(datagrams.size(), 3u);
    EXPECT_EQ(datagrams[0].bytes, "\n\n inet-addr 127.0.0.102 my-enet-ip sin-addr !");
    EXPECT_EQ(datagrams[1].bytes, "\n\n restart-enet \n");
    EXPECT_EQ(datagrams[2].bytes, "make-me-boss\n");
    EXPECT_GE(m_board.Console().ClaimCount(), 1) << "the claim gets no echo, so it may be sent again";
}
