// The support-file archive on a fixture working folder: what the archive holds, the generated
// pages and their removal, the dialogs' answers, and the private lines kept out of the system page.
#include <chrono>
#include <filesystem>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "app/SupportFileArchive.h"
#include "kzo/model/ZipArchive.h"
#include "kzo/tests/ModuleFolderFixture.h"
#include "orvane/controls/FileDialogEx.h"
#include "orvane/tests/support/RecordingDialogs.h"
#include "platform/Text.h"
#include "platform/testing/TestFolder.h"

namespace App {
namespace support_archive_test {

namespace fs = std::filesystem;
using kzo_test::ReadBytes;
using kzo_test::WriteBytes;

// Returns the names of all entries the archive lists, as a set, so a test can compare the whole
// content in one step without depending on the order in which files were added. An archive that
// cannot be opened gives an empty set, which then fails the comparison.
std::set<std::wstring> EntryNames(const fs::path& archive)
{
    std::set<std::wstring> names;
    HTLZIP handle = TLOpenZip(archive.wstring().c_str(), nullptr);
    if (handle == nullptr)
        return names;
    // Index -1 asks about the archive as a whole: the call leaves the number of entries in
    // count.index, and that number bounds the loop below.
    STLZipEntry count;
    TLGetZipItem(handle, -1, count);
    for (int32_t i = 0; i < count.index; ++i) {
        STLZipEntry entry;
        if (TLGetZipItem(handle, i, entry) == TLZIP_OK)
            names.insert(entry.name);
    }
    CloseZipU(handle);
    return names;
}

// The unpacked bytes of one entry.
std::string Entry(const fs::path& archive, const std::wstring& name, const fs::path& scratch)
{
    HTLZIP handle = TLOpenZip(archive.wstring().c_str(), nullptr);
    STLZipEntry count;
    TLGetZipItem(handle, -1, count);
    std::string bytes;
    // The entry is unpacked into the scratch file and read back from there, so the scratch file is
    // overwritten by each call. A name that is not found, or an entry that does not unpack, leaves
    // the result empty.
    for (int32_t i = 0; i < count.index; ++i) {
        STLZipEntry entry;
        if (TLGetZipItem(handle, i, entry) == TLZIP_OK && entry.name == name &&
            TLUnzipItem(handle, i, scratch.wstring().c_str()) == TLZIP_OK)
            bytes = ReadBytes(scratch);
    }
    CloseZipU(handle);
    return bytes;
}

// Joins each pair of bytes into one unit, low byte first: 4F 00 becomes 0x004F, the letter O. The
// casts to unsigned char keep a byte of 0x80 or more from being sign-extended into the high half.
// An odd last byte is dropped by the loop condition.
std::wstring FromUtf16Le(const std::string& bytes)
{
    std::u16string units;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
        units.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                              (static_cast<unsigned char>(bytes[i + 1]) << 8)));
    return platform::FromUtf16(units);
}

// Gives each test its own temporary folder with a filled working folder in it. The dialogs are
// recorded and answered by m_dialogs, so Export runs without a user and the tests can check
// afterwards what was asked and told.
class SupportArchive : public testing::Test {
protected:
    void SetUp() override
    {
        const fs::path w = Working();
        for (const char* folder : {"Log", "Scripts", "Validation", "out"})
            fs::create_directories(w / folder);
        WriteBytes(w / "E.ihl", "<ConfigurationVector/>");
        WriteBytes(w / "LumoPeristence.xml", "<ConfigurationVector/>");
        WriteBytes(w / "defaultpalette.xml", "<Palette/>");
        WriteBytes(w / "Validation" / "ValidationRule.xml", "<Rules/>");
        // The two old logs differ only in content and age. Their times are set explicitly below,
        // because two files written one after the other could carry the same time and leave no
        // defined newer one.
        WriteBytes(w / "Log" / "Lumo_old.txt", "old");
        WriteBytes(w / "Log" / "Lumo_new.txt", "new");
        const auto now = fs::file_time_type::clock::now();
        fs::last_write_time(w / "Log" / "Lumo_old.txt", now - std::chrono::hours(2));
        fs::last_write_time(w / "Log" / "Lumo_new.txt", now - std::chrono::hours(1));
        WriteBytes(w / "Scripts" / "a.fs", ": a ;");
        WriteBytes(w / "Scripts" / "b.fs", ": b ;");
        // A file in the scripts folder without the .fs ending. The expected content of the archive
        // leaves it out.
        WriteBytes(w / "Scripts" / "notes.txt", "not a script");
        // The current log lies outside the working folder, so it can reach the archive only
        // through the path given to SetCurrentLogFile.
        WriteBytes(m_folder.Path() / "run.log", "the current run");
    }
    fs::path Working() const { return m_folder.Path() / "working"; }
    CSupportFileArchive Archive() const
    {
        CSupportFileArchive archive(Working());
        archive.SetExperimentFile(Working() / "E.ihl");
        archive.SetCurrentLogFile(m_folder.Path() / "run.log");
        return archive;
    }
    // Makes the file dialog select the given path when it comes up. The handler looks at the
    // dialog's type, so other dialogs pass through untouched. The path is captured by value
    // because the handler runs later, during Export. Call this before Export.
    void Choose(const fs::path& path)
    {
        m_dialogs.OnDialog([path](QDialog& dialog) {
            if (auto* const pFile = dynamic_cast<CFileDialogEx*>(&dialog)) {
                pFile->selectFile(QString::fromStdString(path.string()));
            }
        });
    }
    // The two pages and the copy of the current log are written into the working folder for the
    // archive. They have to be gone after a success, a cancelled export and a failed one alike, so
    // each of those tests ends up here.
    void ExpectGeneratedFilesGone() const
    {
        EXPECT_FALSE(fs::exists(Working() / "Controller_Info.htm"));
        EXPECT_FALSE(fs::exists(Working() / "System_Info.htm"));
        EXPECT_FALSE(fs::exists(Working() / "Log" / "Lumo_log_current.txt"));
    }

    lumo_test::TestFolder m_folder{"support-archive"};
    RecordingDialogs m_dialogs;
};

TEST_F(SupportArchive, TheArchiveHoldsTheFilesThePagesTheNewerLogAndTheScripts)
{
    const fs::path zip = Working() / "out" / "support.zip";
    Choose(zip);
    CSupportFileArchive archive = Archive();
    ASSERT_TRUE(archive.Export());
    // The comparison is exact, so it also proves what stays out: Lumo_old.txt and notes.txt. The
    // validation rules lose their folder and stand at the top, while Log and Scripts keep theirs
    // and have entries of their own ending in a slash.
    EXPECT_EQ(EntryNames(zip), (std::set<std::wstring>{L"E.ihl", L"LumoPeristence.xml", L"defaultpalette.xml",
                                                       L"ValidationRule.xml", L"Controller_Info.htm", L"System_Info.htm",
                                                       L"Log/", L"Log/Lumo_new.txt", L"Log/Lumo_log_current.txt",
                                                       L"Scripts/", L"Scripts/a.fs", L"Scripts/b.fs"}));
    const fs::path scratch = m_folder.Path() / "scratch";
    // This page is searched as plain bytes, whereas the system page below is UTF-16 and has to be
    // decoded first.
    const std::string controller = Entry(zip, L"Controller_Info.htm", scratch);
    EXPECT_NE(controller.find("Software Version: "), std::string::npos);
    EXPECT_NE(controller.find(" HW not Connected "), std::string::npos);
    EXPECT_EQ(Entry(zip, L"Log/Lumo_log_current.txt", scratch), "the current run");
    const std::wstring system = FromUtf16Le(Entry(zip, L"System_Info.htm", scratch));
    // Searching backwards from position 0 can match only at position 0, so this checks how the
    // page starts.
    EXPECT_EQ(system.rfind(L"<html><title>System Info</title>", 0), 0u);
    EXPECT_NE(system.find(L"OS Name:"), std::wstring::npos);
    EXPECT_EQ(system.find(L"Host Name"), std::wstring::npos);
    ExpectGeneratedFilesGone();
    // One call is the file dialog, the other the closing message. The ASSERT stops the test before
    // the indexing below could run past the end.
    ASSERT_EQ(m_dialogs.Calls().size(), 2u);
    EXPECT_EQ(m_dialogs.Calls()[0].kind, RecordingDialogs::EKind::DoModal);
    EXPECT_EQ(m_dialogs.Calls()[0].text, L"Export Support Files As");
    EXPECT_EQ(m_dialogs.Calls()[1].text, L"Exporting Support Files Completed Successfully.");
    EXPECT_EQ(m_dialogs.Calls()[1].caption, L"Lumo");
    EXPECT_EQ(m_dialogs.Calls()[1].type, static_cast<UINT>(MB_OK | MB_ICONINFORMATION));
}

TEST_F(SupportArchive, NoToReplacingAndCancellingTheSecondDialogLeavesTheOldArchive)
{
    const fs::path zip = Working() / "out" / "support.zip";
    // The target has to exist before Export, since that is what brings up the question about
    // replacing it.
    WriteBytes(zip, "an older archive");
    Choose(zip);
    // The answers are used in the order of the dialogs: OK in the file dialog, No to replacing,
    // then Cancel in the file dialog that comes up again. That makes the three calls counted
    // below.
    m_dialogs.Answer(IDOK);
    m_dialogs.Answer(IDNO);
    m_dialogs.Answer(IDCANCEL);
    CSupportFileArchive archive = Archive();
    EXPECT_FALSE(archive.Export());
    EXPECT_EQ(ReadBytes(zip), "an older archive");
    ExpectGeneratedFilesGone();
    ASSERT_EQ(m_dialogs.Calls().size(), 3u);
    EXPECT_EQ(m_dialogs.Calls()[1].text, L"File Already Exists - Do you want to Replace it?");
    EXPECT_EQ(m_dialogs.Calls()[1].type, static_cast<UINT>(MB_YESNO | MB_ICONQUESTION));
}

TEST_F(SupportArchive, AnArchiveThatCannotBeCreatedIsToldAndNothingIsWritten)
{
    // SetUp does not create this folder, so the archive file cannot be opened for writing.
    const fs::path zip = Working() / "missing-folder" / "support.zip";
    Choose(zip);
    CSupportFileArchive archive = Archive();
    EXPECT_FALSE(archive.Export());
    EXPECT_FALSE(fs::exists(zip));
    ExpectGeneratedFilesGone();
    ASSERT_EQ(m_dialogs.Calls().size(), 2u);
    // The dialog gives the path as the file system resolves it.
    const std::wstring& text = m_dialogs.Calls()[1].text;
    // Only the start and the end of the message are compared, as the resolved path between them
    // depends on where the temporary folder lies.
    EXPECT_EQ(text.rfind(L"Can not create Export File in /", 0), 0u);
    const std::wstring tail = L"missing-folder/support.zip\nPlease select a different folder with sufficient privileges/space.";
    // Without this the unsigned subtraction below would wrap around for a text shorter than the
    // tail.
    ASSERT_GE(text.size(), tail.size());
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
}

TEST(SupportArchivePages, TheControllerPageShowsTheHardwareOnlyWhenConnectedAndNoSerial65535)
{
    SLumoHardwareInfo info;
    info.m_strHardwareType = L"KYV-9";
    info.m_strChassisSerial = L"1234";
    info.m_strFirmwareVersion = L"3.1";
    const std::wstring connected = CSupportFileArchive::InfoPage(true, info);
    EXPECT_EQ(connected.rfind(L"<html><title>\nLumo HW Info</title><body bgcolor=\"#99CCFF\"><pre>", 0), 0u);
    for (const wchar_t* text : {L" HW Connected ", L"Hardware Type: KYV-9", L"\r\nChassis SN: 1234\r\n",
                                L"Firmware Version: 3.1", L"Software Version: ", L"Lumo Export Info"})
        EXPECT_NE(connected.find(text), std::wstring::npos) << platform::ToUtf8(text);
    // A chassis serial of 65535 leaves out the whole line, label included, while the other
    // hardware lines are not affected.
    info.m_strChassisSerial = L"65535";
    EXPECT_EQ(CSupportFileArchive::InfoPage(true, info).find(L"Chassis SN"), std::wstring::npos);
    // The same filled info is passed with the connected flag off, so the missing hardware lines
    // follow from the flag and not from empty fields.
    const std::wstring alone = CSupportFileArchive::InfoPage(false, info);
    EXPECT_NE(alone.find(L" HW not Connected "), std::wstring::npos);
    EXPECT_EQ(alone.find(L"Hardware Type"), std::wstring::npos);
    EXPECT_EQ(alone.find(L"Firmware"), std::wstring::npos);
}

TEST(SupportArchivePages, EveryLineHoldingAPrivateKeyIsRemovedWhereverItStands)
{
    // Private lines stand first, in the middle, next to each other and last without a line end,
    // and one key occurs twice.
    const std::wstring text = L"Host Name:   lab-pc\r\nOS Name:     Debian\r\nDomain:      lab.example\r\n"
                              L"Registered Owner: Ann\r\nProduct ID: 1\r\nRegistered Organization: Lab\r\n"
                              L"Logon Server: \\\\DC\r\nSystem Type: x86_64\r\nHost Name: again";
    const std::wstring page = CSupportFileArchive::FormatSystemInfoText(text);
    for (const wchar_t* key : {L"Host Name", L"lab-pc", L"Domain", L"Ann", L"Product ID", L"Lab\r", L"Logon", L"again"})
        EXPECT_EQ(page.find(key), std::wstring::npos) << platform::ToUtf8(key);
    // The two kept lines end up next to each other only if the removed lines went together with
    // their line ends.
    EXPECT_NE(page.find(L"OS Name:     Debian\r\nSystem Type: x86_64\r\n"), std::wstring::npos);
    EXPECT_NE(page.find(L"<center>System Info</center>"), std::wstring::npos);
    // The closing tags are 6 + 7 + 7 = 20 characters long.
    EXPECT_EQ(page.substr(page.size() - 20), L"</pre></body></html>");

    std::wstring out;
    // The key stands in the line that begins at index 2 and ends with the line feed at index 9.
    // The result is 10, where the next line begins, and the output holds the text before the
    // removed line.
    EXPECT_EQ(CSupportFileArchive::DeleteSubStringFromFile(out, L"a\nb Key c\nd", 0, L"Key"), 10);
    EXPECT_EQ(out, L"a\n");
    EXPECT_EQ(CSupportFileArchive::DeleteSubStringFromFile(out, L"no key here", 0, L"Key"), -1);
    // A start position behind the end of the text gives -1, just like a missing key.
    EXPECT_EQ(CSupportFileArchive::DeleteSubStringFromFile(out, L"Key", 5, L"Key"), -1);
}

TEST(SupportArchivePages, TheSystemTextIsBuiltFromTheOperatingSystemsFiles)
{
    lumo_test::TestFolder root("sysinfo-root");
    fs::create_directories(root.Path() / "etc");
    fs::create_directories(root.Path() / "proc");
    // PRETTY_NAME is taken over NAME, and without its quotes: the check below expects the line end
    // right after the closing bracket.
    WriteBytes(root.Path() / "etc" / "os-release", "NAME=Debian\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n");
    WriteBytes(root.Path() / "proc" / "cpuinfo",
               "processor\t: 0\nmodel name\t: Test CPU\nprocessor\t: 1\nmodel name\t: Test CPU\n");
    // 16384000 kB / 1024 = 16000 MB, the figure expected below.
    WriteBytes(root.Path() / "proc" / "meminfo", "MemTotal:       16384000 kB\nMemFree: 1 kB\n");
    const std::wstring text = CSupportFileArchive::SystemInfoText(root.Path());
    EXPECT_NE(text.find(L"OS Name:"), std::wstring::npos);
    EXPECT_NE(text.find(L"Debian GNU/Linux 12 (bookworm)\r\n"), std::wstring::npos);
    EXPECT_NE(text.find(L"2 Processor(s) Installed."), std::wstring::npos);
    EXPECT_NE(text.find(L"Test CPU"), std::wstring::npos);
    EXPECT_NE(text.find(L"Total Physical Memory:"), std::wstring::npos);
    EXPECT_NE(text.find(L"16000 MB"), std::wstring::npos);
    EXPECT_NE(text.find(L"System Type:"), std::wstring::npos);
}

}  // namespace support_archive_test
}  // namespace App
