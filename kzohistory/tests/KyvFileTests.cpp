/*
 * Checks the file class, its exceptions and the time helpers beneath the history, by return value,
 * exception and bytes on disk. The file tests work in a fresh folder and catch failures through
 * ThrownBy, which turns an exception into a code and a text to compare. The remaining tests need
 * no folder: they fix the error texts for each kind of exception and the conversion between sample
 * indexes and time stamps, rounding and extreme rates included.
 */
#include <cerrno>
#include <cmath>
#include <optional>
#include <utility>

#include <gtest/gtest.h>

#include "kzo/model/ILUtility.h"
#include "kzohistory/HistoryUtil.h"
#include "kzohistory/KyvException.h"
#include "kzohistory/KyvFile.h"
#include "kzohistory/tests/HistoryTestSupport.h"

using namespace history_test;

namespace {

class KyvFileTest : public HistoryFolderTest {};

// The exception a call throws, caught by reference as every caller does.
template <typename F>
std::optional<std::pair<DWORD, std::wstring>> ThrownBy(F&& call)
{
    // Exceptions of other types pass through and fail the test. The code and text are copied out
    // because the exception object ends with the handler.
    try {
        call();
    } catch (const CKyvException& e) {
        return std::make_pair(e.GetCode(), e.GetErrorString());
    }
    return std::nullopt;
}

}  // namespace

TEST_F(KyvFileTest, OpensAsEachAccessModeSays)
{
    WriteFileBytes(PathOf("there"), {1, 2, 3});
    struct Case {
        const wchar_t* name;
        int mode;
        DWORD error;   // 0: opens
    };
    // The rows run in order in one folder, so the file named there is opened by several of them.
    // Write mode refuses an existing file, while read-write takes an existing file or creates a
    // missing one. The bare numbers 7 and 0 are modes without a name: 7 opens what exists, and 0
    // does not create a missing file.
    const Case cases[] = {
        {L"there", FILE_ACCESS_READ, 0},
        {L"missing", FILE_ACCESS_READ, ENOENT},
        {L"there", FILE_ACCESS_WRITE, EEXIST},
        {L"new", FILE_ACCESS_WRITE, 0},
        {L"there", FILE_ACCESS_READWRITE, 0},
        {L"created", FILE_ACCESS_READWRITE, 0},
        {L"there", 7, 0},
        {L"missing", 0, ENOENT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << platform::ToUtf8(c.name) << " mode " << c.mode);
        // The file object ends inside the lambda, so it is gone before the next row opens the same
        // name.
        const auto thrown = ThrownBy([&] { CKyvFile file(Folder(), c.name, c.mode); });
        if (c.error == 0) {
            EXPECT_FALSE(thrown);
            continue;
        }
        ASSERT_TRUE(thrown);
        EXPECT_EQ(thrown->first, c.error);
        EXPECT_EQ(thrown->second, Folder() + L"/" + c.name + L" : " + CHistoryUtil::GetErrorStringFromCode(c.error));
    }
    // The three bytes written at the start must outlive all the opens above, the refused one
    // included, so no mode may truncate an existing file.
    EXPECT_EQ(FileBytes(PathOf("there")).size(), 3u) << "mode 3 keeps what is there";
    EXPECT_TRUE(fs::exists(PathOf("created")));
}

TEST_F(KyvFileTest, ShortReadNamesThePathAndTheEndOfFile)
{
    WriteFileBytes(PathOf("short"), {1, 2, 3});
    CKyvFile file(Folder(), L"short", FILE_ACCESS_READ);
    uint8_t buffer[8] = {};
    file.Read(buffer, 0);
    EXPECT_EQ(file.GetPosition(), 0u) << "a read of 0 bytes touches nothing";
    // Three bytes are there and eight are asked for: a partial read counts as a failure, with a
    // code of its own instead of an errno value.
    const auto thrown = ThrownBy([&] { file.Read(buffer, sizeof buffer); });
    ASSERT_TRUE(thrown);
    EXPECT_EQ(thrown->first, 0x1000000u);
    EXPECT_EQ(thrown->second, Folder() + L"/short : Read failed because end of file reached.");
}

TEST_F(KyvFileTest, ReadsStringsByTheirStoredCount)
{
    {
        // The inner scope ends the writer before the same file is opened for reading.
        CKyvFile file(Folder(), L"strings", FILE_ACCESS_WRITE);
        file.WriteString(L"");
        // The second character lies outside the 16-bit range and is stored as a surrogate pair, so
        // this string has a count of 3 and takes 6 bytes.
        file.WriteString(L"Z\x1F600");
        // A bare count with no text after it. Doubled in 32 bits it would wrap to 0, so the size
        // check has to be done in a wider type.
        const uint32_t huge = 0x80000000u;
        file.Write(&huge, sizeof huge);
    }
    CKyvFile file(Folder(), L"strings", FILE_ACCESS_READ);
    // The old text shows that reading an empty string clears the target instead of leaving it
    // alone.
    std::wstring text = L"old";
    file.ReadString(text);
    EXPECT_EQ(text, L"");
    EXPECT_EQ(file.GetPosition(), 4u) << "a count of 0 reads only the count";
    file.ReadString(text);
    EXPECT_EQ(text, L"Z\x1F600");
    EXPECT_EQ(file.GetPosition(), 4u + 4u + 6u) << "three UTF-16 units";
    const auto thrown = ThrownBy([&] { file.ReadString(text); });
    ASSERT_TRUE(thrown) << "a count past the end is refused before anything is allocated";
    EXPECT_EQ(thrown->first, 0x1000000u);
}

TEST_F(KyvFileTest, FailedWriteCarriesTheSystemError)
{
    if (!fs::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full here";
    // On Linux this device opens normally but fails each write with ENOSPC. Read-write mode is
    // needed because write mode refuses a file that exists.
    CKyvFile file(L"/dev", L"full", FILE_ACCESS_READWRITE);
    const uint8_t bytes[4] = {};
    const auto thrown = ThrownBy([&] { file.Write(bytes, sizeof bytes); });
    ASSERT_TRUE(thrown);
    EXPECT_EQ(thrown->first, static_cast<DWORD>(ENOSPC));
    EXPECT_EQ(thrown->second, L"/dev/full : " + CHistoryUtil::GetErrorStringFromCode(ENOSPC));
}

TEST(KyvException, TextsFollowTheCodes)
{
    struct Case {
        DWORD code;
        const wchar_t* text;
    };
    // Codes 0 to 7 have texts; the codes tried beyond them give an empty string, unlike file
    // errors, which fall back to a general text.
    const Case history[] = {
        {0, L"Success"},
        {1, L"Thread creation failed"},
        {2, L"History recording is not started"},
        {3, L"Channel is not present"},
        {4, L"Invalid timestamp"},
        {5, L"Invalid pixel"},
        {6, L"Compression failed"},
        {7, L"Decompression failed"},
        {8, L""},
        {9, L""},
        {10, L""},
        {0xFFFFFFFF, L""},
    };
    for (const Case& c : history) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(CHistoryException(c.code).GetErrorString(), c.text);
    }
    const Case file[] = {
        {0x1000000, L"p : Read failed because end of file reached."},
        {0x1000001, L"p : Allbytes are not written."},
        {0x1000002, L"p : Unknown file error"},
        {0xFFFFFFFF, L"p : Unknown file error"},
    };
    for (const Case& c : file) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(CKyvFileException(L"p", c.code).GetErrorString(), c.text);
    }
}

TEST(KyvException, CaughtByReferenceKeepsItsKindAndText)
{
    try {
        throw CKyvFileException(L"/x/Root.history", ENOENT);
    } catch (const CKyvException& e) {
        // The cast succeeds because the handler takes a reference; catching the base by value
        // would slice off the file part.
        EXPECT_NE(dynamic_cast<const CKyvFileException*>(&e), nullptr);
        EXPECT_EQ(e.GetErrorString(), L"/x/Root.history : No such file or directory");
        EXPECT_STREQ(e.what(), "/x/Root.history : No such file or directory");
    }
}

TEST(HistoryUtil, SystemErrorTextsHaveNoLineEndAndUnknownCodesAreNamed)
{
    EXPECT_EQ(CHistoryUtil::GetErrorStringFromCode(ENOENT), L"No such file or directory");
    EXPECT_EQ(CHistoryUtil::GetErrorStringFromCode(EEXIST), L"File exists");
    EXPECT_EQ(CHistoryUtil::GetErrorStringFromCode(987654), L"Unknown error");
}

TEST(HistoryUtil, ModuleFolderFollowsTheModelsTestHook)
{
    // The hook outlasts this test, so the folder is read first and the hook cleared before the
    // check. The expected result ends in a slash that the hook's value lacks.
    CILUtility::SetModuleFolderForTesting("/opt/lumo-test");
    const std::wstring folder = CHistoryUtil::GetModuleFolder();
    CILUtility::SetModuleFolderForTesting({});
    EXPECT_EQ(folder, L"/opt/lumo-test/");
}

TEST(HistoryUtil, SampleIndexAndTimeStampConvertBothWays)
{
    const uint64_t start = 123456789;
    // At 1e8 ticks per second, 20000 Hz gives a whole 5000 ticks per sample, while 30000 Hz gives
    // 3333.33 and so brings in rounding.
    const float rates[] = {20000.0f, 30000.0f, 7.0f, 44100.0f, 3.0e6f, 0.5f};
    for (float rate : rates) {
        SCOPED_TRACE(rate);
        EXPECT_EQ(CHistoryUtil::GetTimeStampAt(start, 0, rate), start);
        EXPECT_EQ(CHistoryUtil::GetDataOffsetAt(start, start, rate), 0);
        for (int64_t i : {1, 2, 3, 99, 1000, 123457, 10000000}) {
            const uint64_t time = CHistoryUtil::GetTimeStampAt(start, i, rate);
            EXPECT_EQ(time, start + static_cast<uint64_t>(std::trunc(static_cast<double>(i) * (1e8 / rate))));
            const int64_t back = CHistoryUtil::GetDataOffsetAt(start, time, rate);
            // Time stamps are cut to whole ticks: at 30000 Hz sample 1 falls at 3333.33 and is
            // stamped 3333, just before the sample begins, so the way back may give 0.
            EXPECT_TRUE(back == i || back == i - 1) << i << " came back as " << back;
        }
    }
}

TEST(HistoryUtil, NonsenseRatesSaturateInsteadOfOverflowing)
{
    // A rate of zero saturates upwards, whereas a negative rate and NaN give 0. Converting an
    // out-of-range double or NaN to an integer is undefined in C++, so these cases need handling
    // before the cast.
    EXPECT_EQ(CHistoryUtil::TicksToSample(5, 0.0f), UINT64_MAX);
    EXPECT_EQ(CHistoryUtil::TicksToSample(5, -1.0f), 0u);
    EXPECT_EQ(CHistoryUtil::TicksToSample(5, std::nanf("")), 0u);
    // The sample count here is far beyond 64 bits, and the signed result has to stop at its own
    // maximum.
    EXPECT_EQ(CHistoryUtil::GetDataOffsetAt(0, UINT64_MAX, 3.0e38f), INT64_MAX);
}
