/*
 * Provides helpers for text, paths, folders, clock text, version text and angles. Path arguments
 * arrive as wide stored text and are converted before they reach the file system. Both
 * folder-removal overloads go through RemoveFolderTree, which works out where the folder really
 * lies, tests that place against protected folders and an optional root, and only then deletes.
 * The shared state is the module folder override, guarded by a mutex; GetModuleFolder reads it,
 * and through that the removal checks do too.
 */
#include "kzo/model/ILUtility.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/DebugOutput.h"
#include "platform/Files.h"
#include "platform/Format.h"
#include "platform/Text.h"
#include "platform/Time.h"

#ifndef LUMO_VERSION
// Lets the file compile when the build passes no version.
#define LUMO_VERSION ""
#endif

namespace fs = std::filesystem;

namespace {

constexpr wchar_t kPhi = 0x03A6;
constexpr size_t kMaxReplacedLength = 259;
constexpr int kMaxProbeFolders = 1000;

std::mutex g_moduleFolderLock;
fs::path g_moduleFolderOverride;   // empty: the program's own folder

bool Contains(std::wstring_view set, wchar_t c) { return set.find(c) != std::wstring_view::npos; }

fs::path PathOf(const wchar_t* text) { return platform::FromStoredPath(text); }

std::wstring WideOf(const fs::path& path) { return platform::FromUtf8(path.string()); }

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

// The absolute form with "." and ".." resolved and no trailing separator.
fs::path Normalised(const fs::path& path)
{
    std::error_code ec;
    fs::path result = fs::absolute(path, ec).lexically_normal();
    // Normalising keeps a trailing separator, so "/a/b/" has an empty file name and its parent
    // path is "/a/b". The root has no relative part and is left alone.
    if (!result.has_filename() && result.has_relative_path())
        result = result.parent_path();
    return result;
}

// Where the path really lies: its parent's symbolic links resolved, its own name kept.
fs::path RealLocation(const fs::path& normalised)
{
    if (!normalised.has_relative_path())
        return normalised;
    std::error_code ec;
    // If /tmp/x links to /data, then /tmp/x/run becomes /data/run, but /tmp/x itself stays /tmp/x,
    // because removing a link does not touch its target.
    const fs::path parent = fs::weakly_canonical(normalised.parent_path(), ec);
    return ec ? normalised : parent / normalised.filename();
}

fs::path CanonicalFolder(const fs::path& folder)
{
    std::error_code ec;
    // Unlike RealLocation, this resolves the last name too, since here the folder behind a link is
    // what counts. If that fails, the unresolved form is used.
    const fs::path real = fs::weakly_canonical(Normalised(folder), ec);
    return ec ? Normalised(folder) : Normalised(real);
}

// True when inner is outer itself or lies below it.
bool IsWithin(const fs::path& inner, const fs::path& outer)
{
    auto i = inner.begin();
    for (auto o = outer.begin(); o != outer.end(); ++o, ++i) {
        if (o->empty())
            continue;
        // Whole components are compared, so "/data/ab" does not count as lying within "/data/a",
        // as a plain text prefix would. If inner runs out first, it lies above outer.
        if (i == inner.end() || *i != *o)
            return false;
    }
    return true;
}

fs::path HomeFolder()
{
    // A non-empty HOME wins over the password database. When neither gives a folder the result is
    // empty, and RefusalReason skips that entry.
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0')
        return home;
    if (const passwd* entry = ::getpwuid(::getuid()); entry != nullptr && entry->pw_dir != nullptr)
        return entry->pw_dir;
    return {};
}

// Why a folder must never be deleted wholesale, or empty when it may be.
std::wstring RefusalReason(const fs::path& location)
{
    if (location == location.root_path())
        return L"the filesystem root";
    // Counts the components below the root: "/data" has one and is refused, "/data/run" has two
    // and goes on to the next tests.
    if (std::distance(location.relative_path().begin(), location.relative_path().end()) == 1)
        return L"a folder directly below the root";
    // The program's real folder is listed beside GetModuleFolder's, so setting an override does
    // not take the protection off the real one.
    const std::pair<fs::path, const wchar_t*> kept[] = {
        {HomeFolder(), L"the home folder"},
        {platform::FromStoredPath(CILUtility::GetModuleFolder()), L"the program folder"},
        {platform::ProgramFolder(), L"the program folder"},
    };
    for (const auto& [folder, name] : kept) {
        if (folder.empty())
            continue;
        const fs::path real = CanonicalFolder(folder);
        // The protected folder is the inner argument: with home /srv/u/me, both /srv/u/me and
        // /srv/u are refused, while /srv/u/me/run passes. Testing the resolved and the written
        // form covers a folder that is reached through a link.
        if (IsWithin(real, location) || IsWithin(Normalised(folder), location))
            return std::wstring(name) + L" or a folder holding it";
    }
    return {};
}

// Returns false so that a caller can log the reason and fail in one statement; a null path is
// logged as empty text.
bool Refuse(const wchar_t* path, std::wstring_view reason)
{
    platform::DebugOutput(L"RemoveDirectoryW: not deleting \"" + std::wstring(path != nullptr ? path : L"") +
                          L"\": " + std::wstring(reason));
    return false;
}

bool RemoveFolderTree(const wchar_t* path, const fs::path* allowedRoot)
{
    if (path == nullptr || *path == L'\0')
        return Refuse(path, L"empty path");
    const fs::path normalised = Normalised(PathOf(path));
    const fs::path location = RealLocation(normalised);
    if (std::wstring reason = RefusalReason(location); !reason.empty())
        return Refuse(path, reason);
    // A null allowedRoot sets no limit. Otherwise the folder must lie strictly below the root, and
    // the root itself is refused.
    if (allowedRoot != nullptr) {
        const fs::path root = CanonicalFolder(*allowedRoot);
        if (location == root || !IsWithin(location, root))
            return Refuse(path, L"outside " + WideOf(root));
    }

    std::error_code ec;
    // symlink_status does not follow a final link, so a link to a folder is recognised as a link
    // and removed alone below, leaving its target untouched.
    const fs::file_status status = fs::symlink_status(normalised, ec);
    // A folder that is already gone counts as success. This test comes before the one on ec
    // because a missing path may set ec as well.
    if (status.type() == fs::file_type::not_found)
        return true;
    if (ec)
        return false;
    if (fs::is_symlink(status))
        return fs::remove(normalised, ec) && !ec;
    if (!fs::is_directory(status))
        return false;
    fs::remove_all(normalised, ec);   // removes links, never follows them
    return !ec;
}

}  // namespace

void CILUtility::TrimLeft(std::wstring& s, const std::wstring& set)
{
    const size_t first = s.find_first_not_of(set);
    // When every character belongs to the set there is no first one to keep, and the whole string
    // is erased.
    s.erase(0, first == std::wstring::npos ? s.size() : first);
}

void CILUtility::TrimRight(std::wstring& s, const std::wstring& set)
{
    const size_t last = s.find_last_not_of(set);
    s.erase(last == std::wstring::npos ? 0 : last + 1);
}

void CILUtility::Trim(std::wstring& s, const std::wstring& set)
{
    TrimLeft(s, set);
    TrimRight(s, set);
}

void CILUtility::TrimAll(std::wstring& s, int replaceSpecial, int limitLength, int maxLength)
{
    TrimLeft(s, L" \n");
    if (!s.empty()) {
        size_t last = s.size() - 1;
        // After TrimLeft the first character is neither blank nor newline, so the loop may stop at
        // index 0, which also keeps the unsigned index from wrapping.
        while (last > 0 && (s[last] == L' ' || s[last] == L'\n' || s[last] == L'\0'))
            --last;
        s.resize(last + 1);
    }
    // Replacing after trimming makes outer blanks disappear instead of turning into underscores: "
    // a b " becomes "a_b".
    if (replaceSpecial == 1)
        for (wchar_t& c : s)
            if (Contains(L" +-&|", c))
                c = L'_';
    // The cut comes last, so it measures the trimmed text; a negative maxLength disables it.
    if (limitLength != 0 && maxLength >= 0 && s.size() > static_cast<size_t>(maxLength))
        s.resize(static_cast<size_t>(maxLength));
}

void CILUtility::ReplaceNonAsciiChars(std::wstring& s)
{
    std::wstring result;
    result.reserve(s.size());
    for (wchar_t c : s) {
        if (c == kPhi)
            result += L"Phase";
        else
            result += c;
    }
    // One phi grows into five characters, so the limit has to be applied to the result, not to the
    // input.
    if (result.size() > kMaxReplacedLength)
        result.resize(kMaxReplacedLength);
    s = std::move(result);
}

// The caller owns the returned array and must release it with delete[]; null in gives null out.
char* CILUtility::UnicodeToAnsi(const wchar_t* text)
{
    if (text == nullptr)
        return nullptr;
    const std::string ansi = platform::ToWindows1252(text);
    char* copy = new char[ansi.size() + 1];
    std::memcpy(copy, ansi.c_str(), ansi.size() + 1);
    return copy;
}

// Ownership is as for UnicodeToAnsi: release the result with delete[].
wchar_t* CILUtility::AnsiToUnicode(const char* text)
{
    if (text == nullptr)
        return nullptr;
    const std::wstring wide = platform::FromWindows1252(text);
    wchar_t* copy = new wchar_t[wide.size() + 1];
    std::copy(wide.c_str(), wide.c_str() + wide.size() + 1, copy);
    return copy;
}

int CILUtility::IsNameExist(const std::wstring& name, const std::list<std::wstring>& names)
{
    return std::any_of(names.begin(), names.end(),
                       [&name](const std::wstring& entry) { return platform::EqualsNoCaseAscii(entry, name); })
               ? 1
               : 0;
}

int CILUtility::GetTimestamp(std::wstring& s, int& stamp)
{
    const size_t dollar = s.find(L'$');
    if (dollar == std::wstring::npos)
        return 0;
    const size_t blank = s.find(L' ', dollar + 1);
    // From "ab$1A name" this takes "1A", so stamp becomes 26 and s becomes "name"; the text before
    // the '$' is dropped. Without a blank, everything after the '$' is read and s ends up empty.
    const std::wstring digits = s.substr(dollar + 1, blank == std::wstring::npos ? std::wstring::npos : blank - dollar - 1);
    unsigned int value = 0;
    // If no hexadecimal number can be read, stamp keeps the value it had, although the marker is
    // still removed and 1 returned.
    if (platform::Scan(digits.c_str(), L"%x", &value) == 1)
        stamp = static_cast<int>(value);
    s = blank == std::wstring::npos ? std::wstring() : s.substr(blank + 1);
    return 1;
}

bool CILUtility::IsValidFileNameChar(wchar_t c) { return platform::IsValidFileNameChar(c); }

bool CILUtility::IsValidFileName(const std::wstring& name)
{
    return std::all_of(name.begin(), name.end(), IsValidFileNameChar);
}

bool CILUtility::IsValidPath(const std::wstring& path)
{
    // Backslash and colon pass, as "C:\data" needs them, but '/' does not.
    return path.find_first_of(L"/*?\"<>|") == std::wstring::npos;
}

std::wstring CILUtility::GetModuleFolder()
{
    fs::path folder;
    {
        // The lock is held just for the copy; looking up the program folder and converting the
        // text happen outside it.
        std::lock_guard lock(g_moduleFolderLock);
        folder = g_moduleFolderOverride;
    }
    if (folder.empty())
        folder = platform::ProgramFolder();
    std::wstring text = platform::ToStoredPath(folder);
    // The result ends in '/', so callers can append a file name directly.
    if (text.empty() || text.back() != L'/')
        text += L'/';
    return text;
}

void CILUtility::SetModuleFolderForTesting(const fs::path& folder)
{
    std::lock_guard lock(g_moduleFolderLock);
    // An empty path brings back the program's own folder.
    g_moduleFolderOverride = folder;
}

void CILUtility::FileName2Path(const wchar_t* file, std::wstring& folder)
{
    // Cleared before file is read, so file must not point into this same string.
    folder.clear();
    if (file == nullptr)
        return;
    const std::wstring_view name(file);
    // "C:\data\a.txt" gives "C:\data\" with its separator, "C:a.txt" gives "C:", and a bare
    // "a.txt" gives an empty folder.
    const size_t cut = name.find_last_of(L"\\/");
    if (cut != std::wstring_view::npos)
        folder = name.substr(0, cut + 1);
    else if (name.size() >= 2 && name[1] == L':')
        folder = name.substr(0, 2);
}

int CILUtility::IsDirExist(const wchar_t* path)
{
    if (path == nullptr)
        return 0;
    std::error_code ec;
    return fs::is_directory(PathOf(path), ec) ? 1 : 0;
}

int CILUtility::IsFileExist(const wchar_t* path)
{
    if (path == nullptr)
        return 0;
    struct stat info {};
    // stat succeeds for folders too, so they also count as existing.
    if (::stat(PathOf(path).c_str(), &info) == 0)
        return 1;
    // Only a definite absence gives 0. Other failures, such as a denied search permission, count
    // as existing.
    return errno == ENOENT || errno == ENOTDIR ? 0 : 1;
}

int CILUtility::MakeDir(const wchar_t* path)
{
    if (path == nullptr)
        return -1;
    // EEXIST counts as success, which lets MakePath walk over the parts of a path that are already
    // there.
    if (::mkdir(PathOf(path).c_str(), 0777) == 0 || errno == EEXIST)
        return 0;
    return -1;
}

int CILUtility::MakePath(const wchar_t* path)
{
    if (path == nullptr)
        return -1;
    const std::wstring text(path);
    const size_t colon = text.find(L':');
    if (colon != std::wstring::npos && text.size() < 4)
        return -1;
    // Starts after the drive part: in "C:\a\b" the scan begins at index 3, creates "C:\a" at the
    // next separator and leaves the full path to the last call. The min keeps the start within the
    // text.
    size_t start = colon == std::wstring::npos ? 0 : std::min(colon + 2, text.size());
    size_t segmentStart = start;
    for (size_t i = start; i < text.size(); ++i) {
        if (!IsSeparator(text[i]))
            continue;
        // A leading or doubled separator encloses an empty segment, for which there is nothing to
        // create.
        if (i > segmentStart) {
            if (const int result = MakeDir(text.substr(0, i).c_str()); result != 0)
                return result;
        }
        segmentStart = i + 1;
    }
    return MakeDir(text.c_str());
}

int CILUtility::CreateFolder(const wchar_t* path) { return MakePath(path); }

bool CILUtility::RemoveDirectoryW(const wchar_t* path) { return RemoveFolderTree(path, nullptr); }

bool CILUtility::RemoveDirectoryW(const wchar_t* path, const fs::path& allowedRoot)
{
    return RemoveFolderTree(path, &allowedRoot);
}

int CILUtility::IsWritePermissionInPath(const wchar_t* path)
{
    if (path == nullptr)
        return 0;
    // A missing folder is created as the test and stays in place afterwards.
    if (IsDirExist(path) == 0)
        return CreateFolder(path) == 0 ? 1 : 0;
    const fs::path folder = PathOf(path);
    // Really creating a folder is the test. A taken name moves on to "tmp1", "tmp2" and so on;
    // another error means not writable, and so does running out of the 1000 names.
    for (int n = 0; n < kMaxProbeFolders; ++n) {
        const fs::path probe = folder / (n == 0 ? std::string("tmp") : "tmp" + std::to_string(n));
        if (::mkdir(probe.c_str(), 0700) == 0) {
            ::rmdir(probe.c_str());   // only the folder this probe made
            return 1;
        }
        if (errno != EEXIST)
            return 0;
    }
    return 0;
}

void CILUtility::KyvGetCurTime(std::wstring& text)
{
    const SYSTEMTIME now = platform::LocalTime();
    text = platform::Format(L"%02d:%02d:%02d", int(now.wHour), int(now.wMinute), int(now.wSecond));
}

void CILUtility::KyvGetCurDate(std::wstring& text)
{
    const SYSTEMTIME now = platform::LocalTime();
    // Month first, then day, then the last two digits of the year, so 2031 prints as 31.
    text = platform::Format(L"%02d/%02d/%02d", int(now.wMonth), int(now.wDay), int(now.wYear % 100));
}

uint64_t CILUtility::TimestampDifference(uint64_t a, uint64_t b) { return b >= a ? b - a : a - b - 1; }

std::wstring CILUtility::GetVersionString()
{
    const char* version = LUMO_VERSION;
    if (*version == '\0')
        return {};
    int parts[4] = {0, 0, 0, 0};
    if (platform::Scan(version, "%d.%d.%d.%d", &parts[0], &parts[1], &parts[2], &parts[3]) < 1)
        return {};
    return platform::Format(L"%d.%d.%d.%d", parts[0], parts[1], parts[2], parts[3]);
}

SAutomationValue CILUtility::GetVariantFromArray(uint32_t count, const int32_t* values)
{
    SAutomationValue value;
    value.nType = SAutomationValue::kInt32Array;
    value.nLowerBound = 0;
    // With null values the array stays empty whatever count says.
    if (values != nullptr)
        value.values.assign(values, values + count);
    return value;
}

void CILUtility::ValidateAngle(float& angle)
{
    // Makes one turn at most: 190 becomes -170, but 600 becomes 240, so the input should lie
    // within -540 to 540. Both 180 and -180 are left as they are.
    if (angle > 180.0f)
        angle -= 360.0f;
    if (angle < -180.0f)
        angle += 360.0f;
}
