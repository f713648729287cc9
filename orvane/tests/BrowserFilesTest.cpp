// What the data-file browser asks of the file system and its column texts: the volumes of a
// mount table, copies that never replace a file, moves that keep the source until the copy is
// complete, and the texts, tips and sort order of the page list.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <list>
#include <string>
#include <vector>

#include "orvane/analysis/BrowserFiles.h"
#include "orvane/analysis/BrowserListView.h"
#include "orvane/tests/support/AnalysisPages.h"
#include "platform/Files.h"
#include "platform/testing/TestFolder.h"

namespace orq_browser_files_test {

namespace fs = std::filesystem;
using analysis_pages::CFixtureFile;
using analysis_pages::MakeImagePage;
using analysis_pages::SImageSpec;

// A file that cannot be opened gives an empty string and no error.
std::string Bytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Besides the volumes, the table holds lines that must be dropped: system file systems such as
// proc and tmpfs, a loop-mounted squashfs, a line without fields and a mount point that is not
// absolute.
TEST(BrowserMounts, TheTableGivesTheVolumesOfDisksAndNetworkSharesWithTheirKinds)
{
    // The table writes a blank in a path as a backslash and the octal number 040, which is 32, so
    // the USB stick's folder must come out with a real space.
    const std::string table =
        "sysfs /sys sysfs rw,nosuid 0 0\n"
        "proc /proc proc rw 0 0\n"
        "/dev/sda2 / ext4 rw,relatime 0 0\n"
        "tmpfs /run tmpfs rw 0 0\n"
        "/dev/sdb1 /media/user/USB\\040Stick vfat rw 0 0\n"
        "/dev/sr0 /media/user/CDROM iso9660 ro 0 0\n"
        "server:/export /mnt/share nfs4 rw 0 0\n"
        "//host/data /mnt/smb cifs rw 0 0\n"
        "/dev/loop3 /snap/core/1 squashfs ro 0 0\n"
        "garbage\n"
        "/dev/sda3 relative ext4 rw 0 0\n"
        "/dev/sda4 /home ext4 rw 0 0\n"
        "/dev/sda5 /home/./ ext4 rw 0 0\n";
    // Stands in for asking the system about a device, so the result does not depend on the
    // machine's own disks.
    const auto removable = [](const std::string& device) { return device == "/dev/sdb1"; };
    const std::vector<SBrowserMount> expected = {
        {"/", EBrowserDriveType::Fixed},
        {"/media/user/USB Stick", EBrowserDriveType::Removable},
        {"/media/user/CDROM", EBrowserDriveType::CdRom},
        {"/mnt/share", EBrowserDriveType::Remote},
        {"/mnt/smb", EBrowserDriveType::Remote},
        {"/home", EBrowserDriveType::Fixed},   // once: the later mount over it counts
    };
    EXPECT_EQ(ParseMountList(table, removable), expected);
    EXPECT_TRUE(ParseMountList("", removable).empty());
    // Stray backslashes, blank lines and an octal number too large for a byte (777 is 511). How
    // the last line is read is left open; the parser has to return with at most that one entry.
    EXPECT_TRUE(ParseMountList("\\\\\\ \n\t\t\n/dev/x /\\777 ext4", nullptr).size() <= 1);
}

// Gives each test a data file of one page, its bytes as they were at the start, and an empty
// folder to copy or move into.
class BrowserFileOperations : public ::testing::Test {
protected:
    BrowserFileOperations()
    {
        fs::create_directories(m_folder / "other");
        SImageSpec a;
        a.label = L"A";
        auto page = MakeImagePage(a);
        m_file = std::make_unique<CFixtureFile>(m_folder, L"a.WZ4", std::vector<CKyvPage*>{page.get()});
        m_bytes = Bytes(m_file->Path());
    }
    ~BrowserFileOperations() override
    {
        // Both settings belong to the process and not to the fixture. They are reset here because
        // the destructor also runs after a test that stopped at a failed ASSERT.
        SetBrowserMovesAcrossVolumesForTesting(false);
        platform::AtomicFile::SetWriteLimitForTesting(std::nullopt);
    }

    // Declared before m_file, so the folder is still there when the file object is destroyed.
    lumo_test::TestFolder m_folder{"browser-files"};
    std::unique_ptr<CFixtureFile> m_file;
    std::string m_bytes;
};

TEST_F(BrowserFileOperations, ACopyNeverReplacesAFileAndNeverCopiesAFileOntoItself)
{
    const fs::path source = m_file->Path();
    const fs::path taken = m_folder / "other" / "a.WZ4";
    std::ofstream(taken, std::ios::binary) << "kept";
    EXPECT_EQ(CopyDataFile(source, taken), EBrowserFileResult::TargetExists);
    EXPECT_EQ(Bytes(taken), "kept");
    // The same file under another spelling. The two paths differ as texts, so comparing them as
    // strings would not find it.
    EXPECT_EQ(CopyDataFile(source, m_folder / "." / "a.WZ4"), EBrowserFileResult::SameFile);
    EXPECT_EQ(CopyDataFile(source, m_folder / "b.WZ4"), EBrowserFileResult::Done);
    EXPECT_EQ(Bytes(m_folder / "b.WZ4"), m_bytes);
    EXPECT_EQ(Bytes(source), m_bytes);
}

// Runs the same steps twice, once as a move on one volume and once as if the target were on
// another, where the file has to be copied before the source may go.
TEST_F(BrowserFileOperations, AMoveKeepsTheSourceUntilItsCopyIsCompleteOnEitherPath)
{
    const fs::path source = m_file->Path();
    for (const bool across : {false, true}) {
        SCOPED_TRACE(across ? "across volumes" : "on one volume");
        SetBrowserMovesAcrossVolumesForTesting(across);
        const fs::path target = m_folder / "other" / "moved.WZ4";
        // Onto itself: nothing happens, the file stays.
        EXPECT_EQ(MoveDataFile(source, m_folder / "other" / ".." / "a.WZ4", true), EBrowserFileResult::SameFile);
        // The move above was allowed to replace. Even so the file must survive, because it is
        // source and target at once.
        EXPECT_EQ(Bytes(source), m_bytes);
        // A name that is taken is kept unless the user said to replace it.
        std::ofstream(target, std::ios::binary) << "kept";
        EXPECT_EQ(MoveDataFile(source, target, false), EBrowserFileResult::TargetExists);
        EXPECT_EQ(Bytes(target), "kept");
        EXPECT_EQ(MoveDataFile(source, target, true), EBrowserFileResult::Done);
        EXPECT_EQ(Bytes(target), m_bytes);
        EXPECT_FALSE(fs::exists(source));
        // Puts the file back, so the second round starts as the first did and the folder is empty
        // for the listing below.
        fs::rename(target, source);
    }
    // A copy that fails half-way (a full disk) leaves the source as it was and no copy behind.
    SetBrowserMovesAcrossVolumesForTesting(true);
    // Half the file's size, so the copy starts and then fails on the way.
    platform::AtomicFile::SetWriteLimitForTesting(m_bytes.size() / 2);
    EXPECT_EQ(MoveDataFile(source, m_folder / "other" / "full.WZ4", false), EBrowserFileResult::CopyFailed);
    platform::AtomicFile::SetWriteLimitForTesting(std::nullopt);
    EXPECT_EQ(Bytes(source), m_bytes);
    // Lists the whole folder and not just full.WZ4, so a temporary file left under some other name
    // is found too.
    std::vector<fs::path> left;
    for (const auto& entry : fs::directory_iterator(m_folder / "other"))
        left.push_back(entry.path().filename());
    EXPECT_TRUE(left.empty()) << left.front();
}

// Checks the list's texts and its order on plain values, without opening a browser window.
TEST(BrowserListTexts, SizesTypesDirectionsTipsAndSortOrder)
{
    // Below 1024 the size is given in bytes, from there in whole KB rounded down: 5000 / 1024 is
    // 4.88 and shows as 4 KB.
    EXPECT_EQ(CBrowserListView::SizeText(0), L"0 bytes");
    EXPECT_EQ(CBrowserListView::SizeText(1023), L"1023 bytes");
    EXPECT_EQ(CBrowserListView::SizeText(1024), L"1 KB");
    EXPECT_EQ(CBrowserListView::SizeText(2048), L"2 KB");
    EXPECT_EQ(CBrowserListView::SizeText(5000), L"4 KB");
    const wchar_t* types[] = {L"Image Data", L"Line Data", L"XY Data", L"Line Annotate", L"Text Data", L"Text Annotate",
                              L"Sequence Data"};
    for (int type = 0; type < 7; ++type)
        EXPECT_EQ(CBrowserListView::TypeText(type), types[type]) << type;
    EXPECT_EQ(CBrowserListView::TypeText(7), L"");
    const wchar_t* directions[] = {L"Reverse ", L"Forward ", L"Reverse ", L"Forward ", L"All "};
    // The texts end in a blank, and the directions 0 and 2 share one, as do 1 and 3. A number past
    // 4 gives an empty text.
    for (int scan = 0; scan < 5; ++scan) {
        EXPECT_EQ(CBrowserListView::ScanDirectionText(1, scan), directions[scan]) << scan;
        EXPECT_EQ(CBrowserListView::ScanDirectionText(0, scan), L"") << "image pages: empty";
    }
    EXPECT_EQ(CBrowserListView::ScanDirectionText(1, 5), L"");
    // Each triple is the setting, the thumbnail's side and the side of its place in the image
    // list. Settings outside 0 to 4 give thumbnails of 100 in places of 128.
    for (const auto& [setting, side, list] : {std::tuple{0, 32, 32}, std::tuple{1, 46, 46}, std::tuple{2, 64, 64},
                                              std::tuple{3, 90, 90}, std::tuple{4, 128, 128}, std::tuple{5, 100, 128},
                                              std::tuple{-1, 100, 128}}) {
        EXPECT_EQ(CBrowserListView::ThumbnailSize(setting), side) << setting;
        EXPECT_EQ(CBrowserListView::ImageListSize(setting), list) << setting;
    }
    const std::wstring tip(2000, L'x');
    // A long tip keeps 1019 characters and gets a blank and three dots, 1023 in all. A text of
    // exactly 1019 is left as it is.
    EXPECT_EQ(CBrowserListView::ToolTipText(tip), std::wstring(1019, L'x') + L" ...");
    EXPECT_EQ(CBrowserListView::ToolTipText(std::wstring(1019, L'y')), std::wstring(1019, L'y'));
    SPageListItemData tall;
    tall.nWidth = 64;
    tall.nHeight = 512;
    SPageListItemData wide;
    wide.nWidth = 128;
    wide.nHeight = 64;
    // Column 3 compares the width first: 64 comes before 128 although the height 512 is greater
    // than 64.
    EXPECT_TRUE(CBrowserListView::ColumnLess(3, tall, wide));
    EXPECT_FALSE(CBrowserListView::ColumnLess(3, wide, tall));
    // The shown texts are "900 bytes" and "9 KB". Sorted as texts the second would come first,
    // since a blank sorts before a digit.
    tall.nSize = 900;
    wide.nSize = 10000;
    tall.strSize = CBrowserListView::SizeText(tall.nSize);
    wide.strSize = CBrowserListView::SizeText(wide.nSize);
    EXPECT_TRUE(CBrowserListView::ColumnLess(1, tall, wide)) << "sizes as numbers, not as their texts";
}

}  // namespace orq_browser_files_test
