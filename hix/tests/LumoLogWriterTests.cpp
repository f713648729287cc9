/*
 * Tests the run log, partly on CLumoLogWriter itself and partly through the communication layer
 * that owns the route to it. They pin down when the file appears and how it is named, the UTF-16
 * bytes and time stamp of an entry, and the result when a folder cannot be written. The last tests
 * check that entries of several threads stay whole and that lines of the data file library arrive
 * only while the layer is registered. Most tests set the local time first, since names and stamps
 * derive from it.
 */
#include "hix/link/LumoLogWriter.h"

#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "hix/link/CommunicationLayer.h"
#include "hix/link/ProgramFolder.h"
#include "hix/tests/HixTestFolder.h"
#include "kzo/model/KzoInterface.h"
#include "platform/Format.h"
#include "qmvfileformat/QmvLog.h"

namespace {

using namespace hix_test;

using RunLog = HixTest;

// The folder has to exist, or the iterator throws. The order of the result is unspecified, which
// does not matter to callers expecting one file or none.
std::vector<fs::path> FilesIn(const fs::path& folder)
{
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(folder))
        files.push_back(entry.path());
    return files;
}

// The entries of a log file: its text after the byte-order mark, cut at each CR LF.
std::vector<std::wstring> Lines(const fs::path& file)
{
    const std::string bytes = ReadBytes(file);
    EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE");
    // The minimum keeps substr from throwing when the file holds fewer than two bytes.
    const std::wstring text = FromUtf16Le(std::string_view(bytes).substr(std::min<size_t>(2, bytes.size())));
    std::vector<std::wstring> lines;
    size_t start = 0;
    for (size_t end; (end = text.find(L"\r\n", start)) != std::wstring::npos; start = end + 2)
        lines.push_back(text.substr(start, end - start));
    // After the loop, start lies behind the last CR LF. For "a", CR, LF, "b" it is 3 while the
    // size is 4, so the unfinished "b" is reported.
    EXPECT_EQ(start, text.size()) << "the file ends inside an entry";
    return lines;
}

TEST_F(RunLog, FirstEntryCreatesAFileNamedAfterTheTimeWithByteOrderMarkAndStampedLine)
{
    platform::SetLocalTimeForTesting(Clock(12, 4, 7, 5, 9));
    ICommunicationLayer* pLayer = ICommunicationLayer::GetInstancePtr();
    // Neither a name nor a folder exists until something is written.
    EXPECT_EQ(pLayer->GetLogFileName(), L"");
    EXPECT_FALSE(fs::exists(LogFolder()));

    // Outside the basic plane a character takes a surrogate pair in the file.
    EXPECT_EQ(pLayer->WriteToLog(0, L"h\u00e9llo \U0001F600"), 0);

    const fs::path file = LogFolder() / "Lumo_Dec_ 4_ 7_ 5_ 9.txt";
    EXPECT_EQ(FilesIn(LogFolder()), std::vector<fs::path>{file});
    EXPECT_EQ(pLayer->GetLogFileName(), platform::FromUtf8(file.string()));
    // U+1F600 is the pair D83D DE00, stored low byte first as 3D D8 00 DE. The explicit length of
    // 4 keeps the zero bytes, at which a plain literal would end.
    const std::string expected = "\xFF\xFE" + Utf16Le(L"[12_ 4_ 7_ 5_ 9] h\u00e9llo ") + std::string("\x3D\xD8\x00\xDE", 4) +
                                 std::string("\x0D\x00\x0A\x00", 4);
    EXPECT_EQ(ReadBytes(file), expected);
}

TEST_F(RunLog, EachEntryIsStampedWithTheTimeOfItsWrite)
{
    platform::SetLocalTimeForTesting(Clock(12, 4, 7, 5, 9));
    // The file name takes the time at which the writer is made, here December, although the first
    // write comes with the clock at March.
    CLumoLogWriter writer;
    platform::SetLocalTimeForTesting(Clock(3, 12, 10, 30, 2));
    ASSERT_EQ(writer.Write(L"later", 0), 0);
    platform::SetLocalTimeForTesting(Clock(11, 30, 23, 59, 59));
    // An empty text still makes an entry: the stamp and the blank behind it.
    ASSERT_EQ(writer.Write(L"", 0), 0);

    EXPECT_EQ(writer.GetFileName(), platform::FromUtf8((LogFolder() / "Lumo_Dec_ 4_ 7_ 5_ 9.txt").string()));
    EXPECT_EQ(Lines(LogFolder() / "Lumo_Dec_ 4_ 7_ 5_ 9.txt"),
              (std::vector<std::wstring>{L"[ 3_12_10_30_ 2] later", L"[11_30_23_59_59] "}));
}

TEST_F(RunLog, LevelBitZeroAppendsTheMemoryUse)
{
    CLumoLogWriter writer;
    // Level 1 has bit 0 set and level 2 has not, so only the first entry gets the memory text.
    ASSERT_EQ(writer.Write(L"with", 1), 0);
    ASSERT_EQ(writer.Write(L"without", 2), 0);
    const std::vector<std::wstring> lines = Lines(platform::FromStoredPath(writer.GetFileName()));
    ASSERT_EQ(lines.size(), 2u);
    // Five fields of two characters and four underscores make the 14 between the brackets.
    const std::wregex memory(L"\\[[ 0-9_]{14}\\] with Memory: Working-Set: [1-9][0-9]* Bytes "
                             L"Commit-Size: [1-9][0-9]* Bytes");
    EXPECT_TRUE(std::regex_match(lines[0], memory)) << platform::ToUtf8(lines[0]);
    // The text starts at 17: 14 characters of stamp, two brackets and a blank.
    EXPECT_EQ(lines[1].substr(17), L"without");
}

TEST_F(RunLog, ASecondWriterOfTheSameSecondNeverEmptiesTheFirstOnesFile)
{
    platform::SetLocalTimeForTesting(Clock(12, 4, 7, 5, 9));
    CLumoLogWriter first;
    ASSERT_EQ(first.Write(L"first run", 0), 0);
    const fs::path firstFile = LogFolder() / "Lumo_Dec_ 4_ 7_ 5_ 9.txt";
    const std::string firstBytes = ReadBytes(firstFile);

    // Both writers are made before either one writes, yet they end up with _2 and _3. The free
    // name is therefore settled at the first write, not when the writer is made.
    CLumoLogWriter second;
    CLumoLogWriter third;
    ASSERT_EQ(second.Write(L"second run", 0), 0);
    ASSERT_EQ(third.Write(L"third run", 0), 0);

    EXPECT_EQ(second.GetFileName(), platform::FromUtf8((LogFolder() / "Lumo_Dec_ 4_ 7_ 5_ 9_2.txt").string()));
    EXPECT_EQ(third.GetFileName(), platform::FromUtf8((LogFolder() / "Lumo_Dec_ 4_ 7_ 5_ 9_3.txt").string()));
    EXPECT_EQ(ReadBytes(firstFile), firstBytes);
    EXPECT_EQ(Lines(platform::FromStoredPath(second.GetFileName())),
              std::vector<std::wstring>{L"[12_ 4_ 7_ 5_ 9] second run"});
}

TEST_F(RunLog, UnwritableLogFolderMakesWritesFailAndTheProgramGoesOn)
{
    // Only the log folder is locked and the program folder stays writable, so there is no move to
    // the per-user folder and the writes fail.
    fs::create_directories(LogFolder());
    if (!MakeReadOnly(LogFolder()))
        GTEST_SKIP() << "cannot make a folder read-only here";
    ICommunicationLayer* pLayer = ICommunicationLayer::GetInstancePtr();
    EXPECT_EQ(pLayer->WriteToLog(0, L"lost"), 38);
    // A failed write leaves the layer usable, and the next one returns the same code.
    EXPECT_EQ(pLayer->WriteToLog(1, L"lost too"), 38);
    EXPECT_TRUE(FilesIn(LogFolder()).empty());
}

TEST_F(RunLog, UnwritableProgramFolderPutsTheLogIntoThePerUserFolder)
{
    // With the program folder itself locked, the per-user folder takes its place as the program
    // folder, and the log goes into a Log folder below it.
    if (!MakeReadOnly(Program()))
        GTEST_SKIP() << "cannot make a folder read-only here";
    platform::SetLocalTimeForTesting(Clock(1, 31, 0, 0, 0));
    EXPECT_EQ(hix::GetProgramFolder(), platform::FromUtf8(UserData().string()) + L"/");
    ICommunicationLayer* pLayer = ICommunicationLayer::GetInstancePtr();
    ASSERT_EQ(pLayer->WriteToLog(0, L"beside the user"), 0);
    const fs::path file = UserData() / "Log" / "Lumo_Jan_31_ 0_ 0_ 0.txt";
    EXPECT_EQ(Lines(file), std::vector<std::wstring>{L"[ 1_31_ 0_ 0_ 0] beside the user"});
    EXPECT_FALSE(fs::exists(LogFolder()));
}

TEST_F(RunLog, EntriesOfEightThreadsAtOnceComeOutAsWholeLines)
{
    constexpr int kThreads = 8;
    constexpr int kEntries = 200;
    ICommunicationLayer* pLayer = ICommunicationLayer::GetInstancePtr();
    {
        // The jthreads join when this block ends, so all 1600 entries are written before the file
        // is read.
        std::vector<std::jthread> writers;
        for (int t = 0; t < kThreads; ++t) {
            writers.emplace_back([pLayer, t] {
                for (int i = 0; i < kEntries; ++i) {
                    // The run of x is 40 plus the thread number long, so a piece of another
                    // thread's entry inside a line changes the count.
                    const std::wstring text = platform::Format(L"thread %d entry %03d %s", t, i,
                                                               std::wstring(static_cast<size_t>(40 + t), L'x').c_str());
                    pLayer->WriteToLog(static_cast<unsigned int>(i % 2), text.c_str());
                }
            });
        }
    }
    const std::vector<std::wstring> lines = Lines(platform::FromStoredPath(pLayer->GetLogFileName()));
    ASSERT_EQ(lines.size(), static_cast<size_t>(kThreads * kEntries));
    const std::wregex entry(L"\\[[ 0-9_]{14}\\] thread ([0-7]) entry ([0-9]{3}) (x+)"
                            L"( Memory: Working-Set: [0-9]+ Bytes Commit-Size: [0-9]+ Bytes)?");
    std::vector<int> next(kThreads, 0);
    std::wstring strPreviousStamp;
    for (const std::wstring& line : lines) {
        std::wsmatch match;
        ASSERT_TRUE(std::regex_match(line, match, entry)) << platform::ToUtf8(line);
        // Space-padded fields compare as text in time order.
        const std::wstring strStamp = line.substr(0, 16);
        EXPECT_LE(strPreviousStamp, strStamp);
        strPreviousStamp = strStamp;
        const int t = std::stoi(match[1].str());
        const int i = std::stoi(match[2].str());
        // Threads may interleave, but the entries of each one must come in the order it wrote
        // them, counting up from 0.
        EXPECT_EQ(i, next[static_cast<size_t>(t)]++) << "thread " << t << " out of order";
        EXPECT_EQ(match[3].length(), 40 + t);
        // Odd entries were written with level 1 and carry the memory text.
        EXPECT_EQ(match[4].matched, i % 2 == 1);
    }
}

TEST_F(RunLog, DataFileLibraryLinesReachTheRunLogOnceTheLayerIsRegistered)
{
    ICommunicationLayer* pLayer = ICommunicationLayer::GetInstancePtr();
    QmvLog::Write(0, L"before %d", 1);
    EXPECT_EQ(pLayer->GetLogFileName(), L"");

    KzoInterface::GetInstance()->RegisterHixInterface(pLayer);
    QmvLog::Write(0, L"ring buffer %s flushed %d", L"RB_a", 3);
    // Once the layer is unregistered the library's lines no longer reach the log, so of the three
    // writes only the middle one is found.
    KzoInterface::GetInstance()->RegisterHixInterface(nullptr);
    QmvLog::Write(0, L"after %d", 2);
    KzoInterface::Destroy();

    const std::vector<std::wstring> lines = Lines(platform::FromStoredPath(pLayer->GetLogFileName()));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].substr(17), L"ring buffer RB_a flushed 3");
}

}  // namespace
