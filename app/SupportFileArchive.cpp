/*
 * Collects an installation's files into three lists, generates two HTML pages and a copy of the
 * current log in the working folder, and packs everything into a ZIP file at a path the user
 * picks. Export drives it: it fills the lists, asks for the path, writes the archive and removes
 * the generated files on each way out. The system page goes through its file twice, first as plain
 * Windows-1252 lines, then as UTF-16 HTML without the lines that hold private labels. A failure
 * while collecting costs only the entry concerned; a cancelled dialog or an archive that cannot be
 * opened or closed ends the export.
 */
#include "app/SupportFileArchive.h"

#include <sys/utsname.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>

#include "kzo/model/ILUtility.h"
#include "kzo/model/ZipArchive.h"
#include "orvane/controls/FileDialogEx.h"
#include "orvane/foundation/UserDialogs.h"
#include "platform/Format.h"
#include "platform/Text.h"

namespace App {

namespace fs = std::filesystem;

namespace {

constexpr const wchar_t* kCaption = L"Lumo";
// Used for the opening and the closing tags alike, which keeps the nesting balanced on both pages.
constexpr int kListTags = 8;
// The lines that would tell who and where the machine is.
constexpr std::array<std::wstring_view, 6> kPrivateKeys{L"Host Name", L"Registered Owner", L"Registered Organization",
                                                        L"Product ID", L"Domain", L"Logon Server"};

std::wstring Repeat(std::wstring_view text, int nTimes)
{
    std::wstring repeated;
    for (int i = 0; i < nTimes; ++i)
        repeated += text;
    return repeated;
}

std::string ReadBytes(const fs::path& file)
{
    // A file that cannot be opened reads as empty, and SystemInfoLines then falls back to its
    // defaults.
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool WriteBytes(const fs::path& file, std::string_view bytes)
{
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closed before the state is tested: buffered bytes may reach the disk only here, so a full
    // disk can show up as late as this.
    out.close();
    return static_cast<bool>(out);
}

// "Label:" padded as the system's own listing pads it, then the value.
std::wstring Line(std::wstring_view label, std::wstring_view value)
{
    std::wstring line(label);
    // The value starts after 27 characters: "OS Name:" has 8 and gets 19 spaces. A label of 27 or
    // more still gets one space.
    line.resize(std::max<std::size_t>(line.size() + 1, 27), L' ');
    return line + std::wstring(value) + L"\r\n";
}

std::wstring Unquoted(std::string value)
{
    // The size test keeps a lone quote, whose front and back are the same character, from being
    // taken as a pair. "Some Linux" in quotes loses both; text with unequal ends stays as it is.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    return platform::FromUtf8OrWindows1252(value);
}

}  // namespace

// m_working is declared before the two paths built from it, so it is initialised first;
// workingFolder has been moved from by then and cannot serve for them. The experiment and the
// current log stay empty until set, and an empty path is left out of the archive.
CSupportFileArchive::CSupportFileArchive(fs::path workingFolder, QWidget* pOwner)
    : m_working(std::move(workingFolder)), m_pOwner(pOwner), m_persistence(m_working / kPersistenceFile),
      m_palette(m_working / "defaultpalette.xml")
{
}

void CSupportFileArchive::Show(const std::wstring& text, unsigned type) const
{
    GetUserDialogs().MessageBox(nullptr, text, kCaption, type);
}

std::wstring CSupportFileArchive::AskPath(const wchar_t* filter, bool bOverwritePrompt)
{
    CFileDialogEx dialog(FALSE, L".zip", L"", OFN_HIDEREADONLY | (bOverwritePrompt ? OFN_OVERWRITEPROMPT : 0), filter,
                         m_pOwner);
    dialog.setWindowTitle(QString::fromWCharArray(kTitle));
    if (dialog.DoModal() != IDOK)
        return {};
    return dialog.GetPathName();
}

bool CSupportFileArchive::Export()
{
    // Emptied at the start, not at the end, so that the accessors can still show what the last
    // export collected.
    m_files.clear();
    m_logs.clear();
    m_scripts.clear();
    FindAndCopyLogFiles(m_working / "Log", m_logs);
    CopyProcedurefiles(m_working / "Scripts", L"Scripts", m_scripts);
    // Only an unset path is skipped here. A path that is set gets listed without a look at the
    // disk, under its bare file name.
    const auto add = [this](const fs::path& file) {
        if (!file.empty())
            m_files.push_back({file.filename().wstring(), file});
    };
    add(m_experiment);
    add(m_persistence);
    add(m_palette);
    add(m_working / "Validation" / "ValidationRule.xml");
    if (CreateInfoFile(m_working / kControllerInfoFile, m_bConnected, m_hardware))
        add(m_working / kControllerInfoFile);
    if (CreateSystemInfoFile(m_working / kSystemInfoFile))
        add(m_working / kSystemInfoFile);

    // No overwrite prompt in this dialog, since ValidateZipFile puts its own question about an
    // existing file.
    std::wstring strPath = AskPath(kFilter, false);
    if (!strPath.empty())
        strPath = ValidateZipFile(strPath);
    if (strPath.empty()) {
        DeleteGeneratedFiles();
        return false;
    }
    // One text for both failures, the archive that cannot be opened and the one that cannot be
    // closed.
    const std::wstring failed = platform::Format(kCreateFailedFormat, kCreateFailed, strPath.c_str(), kCreateFailedHint);
    HTLZIP archive = TLCreateZip(strPath.c_str(), nullptr);
    if (archive == nullptr) {
        DeleteGeneratedFiles();
        Show(failed, MB_OK | MB_ICONERROR);
        return false;
    }
    // A file that cannot be opened is left out (TLZIP_E_OPEN); the rest goes on.
    for (const SEntry& entry : m_files)
        TLZipAdd(archive, entry.strName.c_str(), entry.source.wstring().c_str());
    // The folder entry is added whether or not there are logs to put in it; "Scripts/" below is
    // handled the same way.
    TLZipAddFolder(archive, L"Log/");
    for (const SEntry& entry : m_logs)
        TLZipAdd(archive, entry.strName.c_str(), entry.source.wstring().c_str());
    TLZipAddFolder(archive, L"Scripts/");
    for (const SEntry& entry : m_scripts)
        TLZipAdd(archive, entry.strName.c_str(), entry.source.wstring().c_str());
    // The generated files are sources of the archive, so they are deleted only after it is closed.
    // The result of closing alone decides which message appears.
    const int nClosed = TLCloseZipZ(archive);
    DeleteGeneratedFiles();
    if (nClosed != TLZIP_OK) {
        Show(failed, MB_OK | MB_ICONERROR);
        return false;
    }
    Show(kCompleted, MB_OK | MB_ICONINFORMATION);
    return true;
}

void CSupportFileArchive::DeleteGeneratedFiles() const
{
    // The three paths must match those Export generates, including the "Log" folder it passes to
    // FindAndCopyLogFiles. Some may never have been made, so errors are ignored.
    std::error_code ignored;
    for (const fs::path& file :
         {m_working / "Log" / kCurrentLogFile, m_working / kControllerInfoFile, m_working / kSystemInfoFile})
        fs::remove(file, ignored);
}

std::wstring CSupportFileArchive::ValidateZipFile(const std::wstring& strPath)
{
    std::error_code error;
    // When the check itself fails, the path counts as free and is returned unchanged.
    if (!fs::exists(fs::path(strPath), error))
        return strPath;
    // Yes keeps the path: the archive replaces the old one only once it is complete.
    if (GetUserDialogs().MessageBox(nullptr, kReplaceQuestion, kCaption, MB_YESNO | MB_ICONQUESTION) == IDYES)
        return strPath;
    // This second choice is not checked again, so the dialog does the overwrite prompt itself.
    // Cancelling gives an empty path, which ends the export.
    return AskPath(kSecondFilter, true);
}

void CSupportFileArchive::FindAndCopyLogFiles(const fs::path& folder, std::vector<SEntry>& list) const
{
    std::error_code error;
    fs::path newest;
    fs::file_time_type newestTime{};
    // A folder that is missing or cannot be read sets error at once, and the loop does not run.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::wstring name = it->path().filename().wstring();
        // The name of the current log's copy also fits "Lumo_*.txt". Without the last test, a copy
        // left in the folder could be picked as the newest log and then be listed twice.
        if (!it->is_regular_file(error) || name.rfind(L"Lumo_", 0) != 0 || it->path().extension() != L".txt" ||
            name == kCurrentLogFile)
            continue;
        // A file whose time cannot be read is passed over. The increment sets error afresh, so
        // this failure does not end the loop.
        const fs::file_time_type time = it->last_write_time(error);
        if (error)
            continue;
        // The first candidate is taken by the empty test, not by its time: newestTime starts at
        // the clock's epoch, and file times can lie before that.
        if (newest.empty() || time > newestTime) {
            newest = it->path();
            newestTime = time;
        }
    }
    if (!newest.empty())
        list.push_back({L"Log/" + newest.filename().wstring(), newest});
    if (m_currentLog.empty())
        return;
    const fs::path copy = folder / kCurrentLogFile;
    // copy_file does not create the folder it copies into, so this has to come first.
    fs::create_directories(folder, error);
    // Overwriting is allowed because an earlier copy would otherwise make this one fail. The entry
    // is added only if the copy was made.
    if (fs::copy_file(m_currentLog, copy, fs::copy_options::overwrite_existing, error))
        list.push_back({std::wstring(L"Log/") + kCurrentLogFile, copy});
}

void CSupportFileArchive::CopyProcedurefiles(const fs::path& folder, std::wstring_view subFolder,
                                             std::vector<SEntry>& list)
{
    // Nothing is copied: the scripts are listed with their own paths and read from there.
    // Subfolders are not entered, and the extension must be ".fs" in lower case.
    std::error_code error;
    std::vector<fs::path> scripts;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        if (it->is_regular_file(error) && it->path().extension() == L".fs")
            scripts.push_back(it->path());
    // A directory is walked in no set order; sorting gives the same archive order each time.
    std::sort(scripts.begin(), scripts.end());
    for (const fs::path& script : scripts)
        list.push_back({std::wstring(subFolder) + L"/" + script.filename().wstring(), script});
}

std::wstring CSupportFileArchive::InfoPage(bool bConnected, const SLumoHardwareInfo& info)
{
    const std::wstring strVersion = L"Software Version: " + CILUtility::GetVersionString();
    std::wstring strType;
    std::wstring strSerial;
    std::wstring strFirmware;
    std::wstring strExtra;
    std::wstring strStatus = L" HW not Connected ";
    // Without a connection the hardware texts stay empty, whatever info holds, and the page shows
    // only status and version.
    if (bConnected) {
        strType = platform::Format(L"Hardware Type: %s", info.m_strHardwareType.c_str());
        if (info.m_strChassisSerial != L"65535")
            strSerial = platform::Format(L"\r\nChassis SN: %s\r\n", info.m_strChassisSerial.c_str());
        strFirmware = platform::Format(L"Firmware Version: %s", info.m_strFirmwareVersion.c_str());
        strExtra = info.m_strExtra;
        strStatus = L" HW Connected ";
    }
    std::wstring page = L"<html><title>\n";
    page += L"Lumo HW Info";
    page += L"</title><body bgcolor=";
    page += L"\"#99CCFF\"";
    page += L"><pre>";
    page += L"<center><u>Lumo Export Info</u></center>";
    page += Repeat(L"<dir>", kListTags);
    // An empty part still adds its four line breaks, so a missing value shows as a gap.
    for (const std::wstring& strPart : {strStatus, strVersion, strType, strSerial, strFirmware, strExtra})
        page += L"\r\n\r\n" + strPart + L"\r\n\r\n";
    page += Repeat(L"</dir>", kListTags);
    page += L"</pre></body></html>";
    return page;
}

bool CSupportFileArchive::CreateInfoFile(const fs::path& file, bool bConnected, const SLumoHardwareInfo& info)
{
    return WriteBytes(file, platform::ToUtf8(InfoPage(bConnected, info)));
}

std::wstring CSupportFileArchive::SystemInfoText(const fs::path& root)
{
    return SystemInfoLines(ReadBytes(root / "etc" / "os-release"), ReadBytes(root / "proc" / "cpuinfo"),
                           ReadBytes(root / "proc" / "meminfo"));
}

std::wstring CSupportFileArchive::SystemInfoLines(std::string_view osRelease, std::string_view cpuInfo,
                                                  std::string_view memInfo)
{
    std::wstring text;
    std::istringstream release{std::string(osRelease)};
    std::string line;
    std::wstring strName = L"Linux";
    // The value starts after the 12 characters of "PRETTY_NAME=". If the key occurs more than
    // once, the last one counts; if it is absent, "Linux" stays.
    while (std::getline(release, line))
        if (line.rfind("PRETTY_NAME=", 0) == 0)
            strName = Unquoted(line.substr(12));
    text += Line(L"OS Name:", strName);
    // Asks the running system, so these two lines do not depend on the contents passed in. The
    // structure also holds the host name, which must stay out: FormatSystemInfoText finds private
    // lines by their labels, not by their values.
    utsname system{};
    if (uname(&system) == 0) {
        text += Line(L"OS Version:", platform::FromUtf8OrWindows1252(std::string(system.release) + " " + system.version));
        text += Line(L"System Type:", platform::FromUtf8OrWindows1252(system.machine));
    }
    std::istringstream cpus{std::string(cpuInfo)};
    int nProcessors = 0;
    std::wstring strModel;
    // Each line starting with "processor" counts as one. The first non-empty "model name" gives
    // the model, taken after the colon and its spaces: "model name : X100" gives "X100". If only
    // spaces follow, line.size() makes substr return an empty text, where npos as a start would
    // throw.
    while (std::getline(cpus, line)) {
        if (line.rfind("processor", 0) == 0)
            ++nProcessors;
        else if (const std::size_t colon = line.find(':');
                 strModel.empty() && line.rfind("model name", 0) == 0 && colon != std::string::npos)
            strModel = platform::FromUtf8OrWindows1252(line.substr(line.find_first_not_of(' ', colon + 1) == std::string::npos
                                                                       ? line.size()
                                                                       : line.find_first_not_of(' ', colon + 1)));
    }
    text += Line(L"Processor(s):", platform::Format(L"%d Processor(s) Installed.", nProcessors));
    // The empty label becomes 27 spaces, which puts the model right under the processor count.
    if (!strModel.empty())
        text += Line(L"", strModel);
    std::istringstream memory{std::string(memInfo)};
    while (std::getline(memory, line)) {
        if (line.rfind("MemTotal:", 0) != 0)
            continue;
        // Skips the 9 characters of "MemTotal:"; the extraction passes over the spaces and stops
        // at the unit. 16384000 kB gives 16000 MB, and a line without a number gives 0.
        std::istringstream fields(line.substr(9));
        unsigned long long nKiB = 0;
        fields >> nKiB;
        text += Line(L"Total Physical Memory:", platform::Format(L"%I64d MB", static_cast<int64_t>(nKiB / 1024)));
        break;
    }
    return text;
}

bool CSupportFileArchive::CreateSystemInfoFile(const fs::path& file)
{
    std::error_code ignored;
    fs::remove(file, ignored);
    // Must be written as Windows-1252, because FormatSystemInfoFile reads the file back in that
    // encoding before it overwrites it with the page.
    if (!WriteBytes(file, platform::ToWindows1252(SystemInfoText())))
        return false;
    return FormatSystemInfoFile(file);
}

std::ptrdiff_t CSupportFileArchive::DeleteSubStringFromFile(std::wstring& out, std::wstring_view text,
                                                            std::size_t from, std::wstring_view key)
{
    // An empty key would be found at every position, and the loop in FormatSystemInfoText would
    // then never end.
    if (key.empty() || from > text.size())
        return -1;
    const std::size_t at = text.find(key, from);
    if (at == std::wstring_view::npos)
        return -1;
    // The line start is never taken from before from, so text the caller has already passed is not
    // copied again.
    const std::size_t lineFeed = text.rfind(L'\n', at);
    const std::size_t lineStart = lineFeed == std::wstring_view::npos || lineFeed < from ? from : lineFeed + 1;
    out.append(text.substr(from, lineStart - from));
    // In "A\nHost Name: x\nB\n" the key "Host Name" is found at 2, out gets "A\n" and 15 is
    // returned, the index of "B". A CR before the line feed goes with its line.
    const std::size_t lineEnd = text.find(L'\n', at);
    return static_cast<std::ptrdiff_t>(lineEnd == std::wstring_view::npos ? text.size() : lineEnd + 1);
}

std::wstring CSupportFileArchive::FormatSystemInfoText(std::wstring_view text)
{
    std::wstring body(text);
    // Every line holding a key goes, wherever it stands.
    for (const std::wstring_view key : kPrivateKeys) {
        // Searches from the start again after each removal. Every round shortens the body by at
        // least the key, so the loop ends. A key inside a value removes the line as well, and
        // upper and lower case must match.
        for (;;) {
            std::wstring kept;
            const std::ptrdiff_t next = DeleteSubStringFromFile(kept, body, 0, key);
            if (next < 0)
                break;
            // next may equal the size of the body when the last line was removed; append then adds
            // nothing.
            kept.append(body, static_cast<std::size_t>(next), std::wstring::npos);
            body.swap(kept);
        }
    }
    std::wstring page = L"<html><title>System Info</title><body bgcolor=\"#99CCFF\"><pre>\t<b><u><big><center>System "
                        L"Info</center></big></u></b>";
    page += Repeat(L"<dir>", kListTags);
    page += body;
    page += Repeat(L"</dir>", kListTags);
    page += L"</pre></body></html>";
    return page;
}

bool CSupportFileArchive::FormatSystemInfoFile(const fs::path& file)
{
    std::error_code error;
    if (!fs::is_regular_file(file, error))
        return false;
    const std::wstring page = FormatSystemInfoText(platform::FromWindows1252(ReadBytes(file)));
    const std::u16string units = platform::ToUtf16(page);
    std::string bytes;
    bytes.reserve(units.size() * 2);
    // Low byte first, whatever the byte order of the machine: 'A' (0x0041) is written as 41 00.
    for (const char16_t unit : units) {
        bytes.push_back(static_cast<char>(unit & 0xFF));
        bytes.push_back(static_cast<char>(unit >> 8));
    }
    return WriteBytes(file, bytes);
}

}  // namespace App
