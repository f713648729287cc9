/*
 * Checks the static helpers of CILUtility in two groups. The first needs no files: trimming and
 * replacing text, parsing stamps, folding angles, converting between code page and wide text, and
 * judging names and paths. The second works in folders supplied by the ModuleFolderTest fixture,
 * where tests make, probe and remove real directories. The removal tests also divert debug output
 * into a list, since a refusal is expected to leave one line there as well as return false. Many
 * cases sit in tables, with SCOPED_TRACE naming the entry that failed.
 */
#include "kzo/model/ILUtility.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kzo/tests/ModuleFolderFixture.h"
#include "platform/DebugOutput.h"

namespace {

using namespace kzo_test;

TEST(ILUtility, TrimAllCutsBlanksReplacesSpecialsAndLimits)
{
    struct Case {
        std::wstring text;
        int replace;
        int limit;
        int maxLength;
        std::wstring expected;
    };
    // The ends are cut, not replaced: " a+b c \n" loses its outer blanks and line feed and becomes
    // a_b_c, with no underscore at either end. Trailing NULs go the same way as blanks. maxLength
    // counts only while limit is set, so abcdef is cut to abc in the second entry and left whole
    // in the third.
    const Case cases[] = {
        {L" a+b c \n", 1, 0, 0, L"a_b_c"},
        {L"abcdef", 0, 1, 3, L"abc"},
        {L"abcdef", 0, 0, 3, L"abcdef"},
        {L"\n x-y&z|w ", 1, 0, 0, L"x_y_z_w"},
        {L"keep+as is \n", 0, 0, 0, L"keep+as is"},
        {std::wstring(L"ab\0\0 ", 5), 0, 0, 0, L"ab"},
        {std::wstring(L"\0", 1), 0, 0, 0, std::wstring(L"\0", 1)},   // the first character stays
        {L" \n ", 1, 1, 5, L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.text));
        std::wstring s = c.text;
        CILUtility::TrimAll(s, c.replace, c.limit, c.maxLength);
        EXPECT_EQ(s, c.expected);
    }
}

TEST(ILUtility, TrimFamilyRemovesCharactersOfTheSet)
{
    // The second argument is a set of characters, not a sequence to match. A text made up of that
    // set alone ends empty, whichever side is trimmed.
    std::wstring s = L"\r\nline\r\n";
    CILUtility::TrimRight(s, L"\r\n");
    EXPECT_EQ(s, L"\r\nline");
    CILUtility::TrimLeft(s, L"\r\n");
    EXPECT_EQ(s, L"line");
    s = L"xxabcxx";
    CILUtility::Trim(s, L"x");
    EXPECT_EQ(s, L"abc");
    s = L"xxxx";
    CILUtility::TrimRight(s, L"x");
    EXPECT_EQ(s, L"");
    s = L"xxxx";
    CILUtility::TrimLeft(s, L"x");
    EXPECT_EQ(s, L"");
}

TEST(ILUtility, GetTimestampTakesHexAfterFirstDollar)
{
    struct Case {
        std::wstring text;
        int result;
        int stamp;
        std::wstring rest;
    };
    // Text before the dollar sign is dropped along with the stamp, and so is the blank after it:
    // "$10 a $20 b" gives 0x10 = 16 and leaves "a $20 b", in which the second stamp is plain text.
    const Case cases[] = {
        {L"$1F more words", 1, 31, L"more words"},
        {L"no stamp", 0, -7, L"no stamp"},
        {L"prefix $ff", 1, 255, L""},
        {L"$10 a $20 b", 1, 16, L"a $20 b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.text));
        std::wstring s = c.text;
        // The value -7 has to be still there after a text without a dollar sign, which shows that
        // a failed parse leaves the output alone.
        int stamp = -7;
        EXPECT_EQ(CILUtility::GetTimestamp(s, stamp), c.result);
        EXPECT_EQ(stamp, c.stamp);
        EXPECT_EQ(s, c.rest);
    }
}

TEST(ILUtility, ValidateAngleFoldsOnceEachWay)
{
    // One turn of 360 is added or taken off at most once, so 720 ends at 360 and not at 0. Both
    // 180 and -180 lie inside the range and stay as they are.
    const std::pair<float, float> cases[] = {
        {270.0f, -90.0f}, {-190.0f, 170.0f}, {180.0f, 180.0f}, {-180.0f, -180.0f}, {0.0f, 0.0f}, {720.0f, 360.0f},
    };
    for (const auto& [in, out] : cases) {
        SCOPED_TRACE(in);
        float angle = in;
        CILUtility::ValidateAngle(angle);
        EXPECT_FLOAT_EQ(angle, out);
    }
}

TEST(ILUtility, TimestampDifferenceIsAsymmetric)
{
    // With the first stamp larger the result is one less than the distance, 10 - 4 - 1 = 5; the
    // other way round it is the full distance, 10 - 4 = 6.
    EXPECT_EQ(CILUtility::TimestampDifference(10, 4), 5u);
    EXPECT_EQ(CILUtility::TimestampDifference(4, 10), 6u);
    EXPECT_EQ(CILUtility::TimestampDifference(7, 7), 0u);
    EXPECT_EQ(CILUtility::TimestampDifference(0, UINT64_MAX), UINT64_MAX);
}

TEST(ILUtility, ReplaceNonAsciiCharsSpellsPhiAndLimitsLength)
{
    std::wstring s = L"\u03A6 offset";
    CILUtility::ReplaceNonAsciiChars(s);
    EXPECT_EQ(s, L"Phase offset");
    // 300 letters of five characters each would make 1500; the result is cut to 259, which can
    // fall in the middle of a word.
    s = std::wstring(300, L'\u03A6');
    CILUtility::ReplaceNonAsciiChars(s);
    EXPECT_EQ(s.size(), 259u);
    EXPECT_EQ(s.substr(0, 10), L"PhasePhase");
}

TEST(ILUtility, AnsiConversionsUseWindows1252)
{
    // The conversions return new arrays that the caller owns, hence the unique_ptr of array type.
    // A null input gives null, with nothing to free.
    const std::unique_ptr<wchar_t[]> wide(CILUtility::AnsiToUnicode("\xB5m"));
    EXPECT_EQ(std::wstring(wide.get()), L"\u00B5m");
    const std::unique_ptr<char[]> ansi(CILUtility::UnicodeToAnsi(L"\u20AC5"));
    // The literal is split because a hex escape takes in the hex digits that follow it: "\x805"
    // would be read as one character.
    EXPECT_EQ(std::string(ansi.get()), "\x80" "5");
    EXPECT_EQ(CILUtility::AnsiToUnicode(nullptr), nullptr);
    EXPECT_EQ(CILUtility::UnicodeToAnsi(nullptr), nullptr);
}

TEST(ILUtility, NameAndPathCharacterChecks)
{
    // A path may hold a backslash and a colon but no forward slash; a file name may hold none of
    // the three. An empty file name counts as valid, so callers that need a name must test for
    // that themselves.
    EXPECT_TRUE(CILUtility::IsValidPath(L"a\\b:c"));
    EXPECT_FALSE(CILUtility::IsValidPath(L"a/b"));
    for (const wchar_t* bad : {L"a*b", L"a?b", L"a\"b", L"a<b", L"a>b", L"a|b"}) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(bad)));
        EXPECT_FALSE(CILUtility::IsValidPath(bad));
        EXPECT_FALSE(CILUtility::IsValidFileName(bad));
    }
    EXPECT_FALSE(CILUtility::IsValidFileName(L"a\\b"));
    EXPECT_FALSE(CILUtility::IsValidFileName(L"a:b"));
    EXPECT_TRUE(CILUtility::IsValidFileName(L""));
    EXPECT_TRUE(CILUtility::IsValidFileName(L"scan 01.wz4"));
    EXPECT_FALSE(CILUtility::IsValidFileNameChar(L'/'));
    EXPECT_TRUE(CILUtility::IsValidFileNameChar(L'.'));
}

TEST(ILUtility, IsNameExistIgnoresCase)
{
    // Case is ignored but the whole name has to match: alphas does not count as ALPHA.
    EXPECT_EQ(CILUtility::IsNameExist(L"ALPHA", {L"alpha"}), 1);
    EXPECT_EQ(CILUtility::IsNameExist(L"ALPHA", {L"beta", L"alphas"}), 0);
    EXPECT_EQ(CILUtility::IsNameExist(L"x", {}), 0);
}

TEST(ILUtility, GetVariantFromArrayCopiesTheValues)
{
    const int32_t values[] = {1, -2, 3};
    const SAutomationValue value = CILUtility::GetVariantFromArray(3, values);
    EXPECT_EQ(value.nType, 8195);
    EXPECT_EQ(value.nLowerBound, 0);
    EXPECT_EQ(value.values, (std::vector<int32_t>{1, -2, 3}));
}

TEST(ILUtility, FileName2PathKeepsDriveAndFolder)
{
    const std::pair<const wchar_t*, const wchar_t*> cases[] = {
        {L"C:\\data\\x.wz4", L"C:\\data\\"}, {L"/home/u/x.wz4", L"/home/u/"}, {L"x.wz4", L""}, {L"C:x", L"C:"},
    };
    for (const auto& [file, folder] : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(file)));
        // Starts with old content to show that the output is overwritten even when the file has no
        // folder, as with x.wz4.
        std::wstring out = L"old";
        CILUtility::FileName2Path(file, out);
        EXPECT_EQ(out, folder);
    }
}

TEST(ILUtility, TimeAndDateTextsHaveTheirShape)
{
    std::wstring time;
    std::wstring date;
    CILUtility::KyvGetCurTime(time);
    CILUtility::KyvGetCurDate(date);
    // The values depend on the clock, so only the length and the places of the separators are
    // checked.
    ASSERT_EQ(time.size(), 8u);
    EXPECT_EQ(time[2], L':');
    EXPECT_EQ(time[5], L':');
    ASSERT_EQ(date.size(), 8u);
    EXPECT_EQ(date[2], L'/');
    EXPECT_EQ(date[5], L'/');
}

TEST(ILUtility, VersionStringHasFourParts)
{
    const std::wstring version = CILUtility::GetVersionString();
    ASSERT_FALSE(version.empty());
    EXPECT_EQ(std::count(version.begin(), version.end(), L'.'), 3);
}

TEST(ILUtility, MakePathRefusesShortDrivePaths)
{
    EXPECT_EQ(CILUtility::MakePath(L"C:\\"), -1);
    EXPECT_EQ(CILUtility::MakePath(L"C:"), -1);
    EXPECT_EQ(CILUtility::MakePath(nullptr), -1);
}

class ILUtilityFiles : public ModuleFolderTest {};

TEST_F(ILUtilityFiles, ModuleFolderFollowsTheTestHookWithTrailingSeparator)
{
    EXPECT_EQ(CILUtility::GetModuleFolder(), Wide(Module()) + L"/");
}

TEST_F(ILUtilityFiles, MakePathCreatesNestedFoldersWithEitherSeparator)
{
    const fs::path base = Scratch();
    // Mixes both separators in one path; each of b, c and d has to become a folder of its own. The
    // next call adds a doubled and a trailing separator, which must not count as empty names.
    EXPECT_EQ(CILUtility::MakePath(Wide(base / "a").append(L"\\b/c\\d").c_str()), 0);
    EXPECT_TRUE(fs::is_directory(base / "a" / "b" / "c" / "d"));
    EXPECT_EQ(CILUtility::CreateFolder(Wide(base / "e//f/").c_str()), 0);
    EXPECT_TRUE(fs::is_directory(base / "e" / "f"));
    EXPECT_EQ(CILUtility::MakePath(Wide(base / "a").c_str()), 0);   // existing counts as made
}

TEST_F(ILUtilityFiles, MakeDirCreatesOneLevelOnly)
{
    // Scratch() is only a path until a test creates it, so the parent of y is missing here and the
    // call must fail without making any part of the path.
    EXPECT_EQ(CILUtility::MakeDir(Wide(Scratch() / "x" / "y").c_str()), -1);
    EXPECT_FALSE(fs::exists(Scratch()));
    fs::create_directories(Scratch());
    EXPECT_EQ(CILUtility::MakeDir(Wide(Scratch() / "x").c_str()), 0);
    EXPECT_EQ(CILUtility::MakeDir(Wide(Scratch() / "x").c_str()), 0);
}

TEST_F(ILUtilityFiles, ExistenceChecks)
{
    fs::create_directories(Scratch());
    WriteBytes(Scratch() / "f.txt", "x");
    EXPECT_EQ(CILUtility::IsDirExist(Wide(Scratch()).c_str()), 1);
    EXPECT_EQ(CILUtility::IsDirExist(Wide(Scratch() / "f.txt").c_str()), 0);
    EXPECT_EQ(CILUtility::IsFileExist(Wide(Scratch() / "f.txt").c_str()), 1);
    EXPECT_EQ(CILUtility::IsFileExist(Wide(Scratch() / "none").c_str()), 0);
    // A path that goes on below a plain file cannot exist; the check has to answer 0 for it as for
    // a missing file.
    EXPECT_EQ(CILUtility::IsFileExist(Wide(Scratch() / "f.txt" / "below").c_str()), 0);
    EXPECT_EQ(CILUtility::IsFileExist(nullptr), 0);
}

TEST_F(ILUtilityFiles, WritePermissionProbeLeavesAnExistingTmpInPlace)
{
    fs::create_directories(Scratch() / "tmp");
    WriteBytes(Scratch() / "tmp" / "keep.txt", "mine");
    // The probe must cope with a tmp folder that is already there: its content stays, and no tmp1
    // is left behind.
    EXPECT_EQ(CILUtility::IsWritePermissionInPath(Wide(Scratch()).c_str()), 1);
    EXPECT_EQ(ReadBytes(Scratch() / "tmp" / "keep.txt"), "mine");
    EXPECT_FALSE(fs::exists(Scratch() / "tmp1"));

    // Probing a folder that does not exist creates it, parents included, so the call has a lasting
    // effect.
    const fs::path missing = Scratch() / "new" / "deeper";
    EXPECT_EQ(CILUtility::IsWritePermissionInPath(Wide(missing).c_str()), 1);
    EXPECT_TRUE(fs::is_directory(missing));
}

TEST_F(ILUtilityFiles, WritePermissionProbeReportsReadOnlyFolder)
{
    fs::create_directories(Scratch());
    // Where the folder cannot be made read-only the probe would rightly succeed, so the test is
    // skipped rather than failed.
    if (!MakeReadOnly(Scratch()))
        GTEST_SKIP() << "cannot make a folder read-only here";
    EXPECT_EQ(CILUtility::IsWritePermissionInPath(Wide(Scratch()).c_str()), 0);
}

// Collects debug output lines while a test runs. The sink captures this object, so TearDown has to
// remove it before m_lines is destroyed; it does so before the base class cleans up, the reverse
// of the order in SetUp.
class RemoveDirectory : public ModuleFolderTest {
protected:
    void SetUp() override
    {
        ModuleFolderTest::SetUp();
        platform::SetDebugOutputSinkForTesting([this](std::wstring_view line) { m_lines.emplace_back(line); });
    }
    void TearDown() override
    {
        platform::SetDebugOutputSinkForTesting({});
        ModuleFolderTest::TearDown();
    }
    std::vector<std::wstring> m_lines;
};

TEST_F(RemoveDirectory, RemovesATree)
{
    const fs::path tree = Scratch() / "tree";
    fs::create_directories(tree / "a" / "b");
    WriteBytes(tree / "a" / "b" / "f", "1");
    WriteBytes(tree / "g", "2");
    EXPECT_TRUE(CILUtility::RemoveDirectoryW(Wide(tree).c_str()));
    EXPECT_FALSE(fs::exists(tree));
    EXPECT_TRUE(m_lines.empty());
    // A folder that is already gone counts as success, so a removal can be repeated.
    EXPECT_TRUE(CILUtility::RemoveDirectoryW(Wide(tree).c_str()));   // nothing left to remove
}

TEST_F(RemoveDirectory, RefusesFoldersThatHoldTheSystem)
{
    const char* home = std::getenv("HOME");
    // The spellings vary on purpose, with trailing and doubled separators and a detour through
    // "..", since the refusal must depend on the folder meant and not on its text.
    std::vector<std::wstring> refused = {L"", L"/", L"/tmp", L"/usr/", L"//", Wide(Module()),
                                         Wide(Module()) + L"/", Wide(Module() / ".." / "program")};
    if (home != nullptr && *home != '\0')
        refused.push_back(Wide(home));
    for (const std::wstring& path : refused) {
        SCOPED_TRACE(testing::PrintToString(path));
        m_lines.clear();
        EXPECT_FALSE(CILUtility::RemoveDirectoryW(path.c_str()));
        EXPECT_EQ(m_lines.size(), 1u);
    }
    EXPECT_FALSE(CILUtility::RemoveDirectoryW(nullptr));
    EXPECT_TRUE(fs::is_directory(Module()));
    EXPECT_TRUE(fs::is_directory("/tmp"));
}

TEST_F(RemoveDirectory, RefusesAFolderHoldingTheProgramFolder)
{
    // The program folder lies inside the test's root.
    EXPECT_FALSE(CILUtility::RemoveDirectoryW(Wide(Module().parent_path()).c_str()));
    EXPECT_TRUE(fs::is_directory(Module()));
}

TEST_F(RemoveDirectory, RemovesSymbolicLinksWithoutFollowingThem)
{
    const fs::path outside = Scratch() / "outside";
    fs::create_directories(outside);
    WriteBytes(outside / "precious", "keep");
    const fs::path tree = Scratch() / "tree";
    fs::create_directories(tree);
    fs::create_directory_symlink(outside, tree / "link");
    EXPECT_TRUE(CILUtility::RemoveDirectoryW(Wide(tree).c_str()));
    EXPECT_FALSE(fs::exists(tree));
    EXPECT_EQ(ReadBytes(outside / "precious"), "keep");

    // A link given itself is removed as a link.
    fs::create_directory_symlink(outside, Scratch() / "direct");
    EXPECT_TRUE(CILUtility::RemoveDirectoryW(Wide(Scratch() / "direct").c_str()));
    // symlink_status looks at the link itself. A plain exists(path) follows the link and would
    // also report false for one left behind with its target gone.
    EXPECT_FALSE(fs::exists(fs::symlink_status(Scratch() / "direct")));
    EXPECT_EQ(ReadBytes(outside / "precious"), "keep");
}

TEST_F(RemoveDirectory, RootedOverloadRefusesPathsOutsideItsRoot)
{
    const fs::path root = Scratch() / "history";
    fs::create_directories(root / "run1");
    fs::create_directories(Scratch() / "other");
    // historyX shares its first letters with the root, so comparing the texts by prefix would
    // wrongly accept it. The root itself is refused too; only what lies below it may be removed.
    const std::wstring refused[] = {Wide(Scratch() / "other"), Wide(root / ".." / "other"), Wide(root),
                                    Wide(Scratch() / "historyX")};
    for (const std::wstring& path : refused) {
        SCOPED_TRACE(testing::PrintToString(path));
        m_lines.clear();
        EXPECT_FALSE(CILUtility::RemoveDirectoryW(path.c_str(), root));
        EXPECT_EQ(m_lines.size(), 1u);
    }
    EXPECT_TRUE(fs::is_directory(Scratch() / "other"));
    EXPECT_TRUE(CILUtility::RemoveDirectoryW(Wide(root / "run1").c_str(), root));
    EXPECT_FALSE(fs::exists(root / "run1"));
    EXPECT_TRUE(fs::is_directory(root));
}

TEST_F(RemoveDirectory, RootedOverloadRefusesALinkLeadingOutOfTheRoot)
{
    const fs::path root = Scratch() / "history";
    fs::create_directories(root);
    fs::create_directories(Scratch() / "other" / "inner");
    fs::create_directory_symlink(Scratch() / "other", root / "link");
    // By its text the path lies below the root, but the link resolves to other/inner, so the check
    // must work on the resolved folder.
    EXPECT_FALSE(CILUtility::RemoveDirectoryW(Wide(root / "link" / "inner").c_str(), root));
    EXPECT_TRUE(fs::is_directory(Scratch() / "other" / "inner"));
}

}  // namespace
