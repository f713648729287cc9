#pragma once
// Small string, path, time and version helpers that every library above the model uses.

#include <cstdint>
#include <filesystem>
#include <list>
#include <string>
#include <vector>

// A one-dimensional array of 32-bit integers as the automation layer hands it on.
struct SAutomationValue {
    static constexpr uint16_t kInt32Array = 8195;   // array flag with the 32-bit integer element type

    uint16_t nType = 0;
    int32_t nLowerBound = 0;
    std::vector<int32_t> values;
};

// Static helpers only; paths given as text accept both '\' and '/' as separators.
class CILUtility {
public:
    virtual ~CILUtility() = default;

    // Strings.
    static void TrimLeft(std::wstring& s, const std::wstring& set);
    static void TrimRight(std::wstring& s, const std::wstring& set);
    static void Trim(std::wstring& s, const std::wstring& set);
    // Cuts leading blanks and line feeds and trailing blanks, line feeds and zeros; with
    // replaceSpecial 1 turns blanks, '+', '-', '&' and '|' into '_'; with limitLength not 0 keeps
    // at most maxLength characters.
    static void TrimAll(std::wstring& s, int replaceSpecial, int limitLength, int maxLength);
    // Capital phi becomes "Phase"; the result keeps at most 259 characters.
    static void ReplaceNonAsciiChars(std::wstring& s);
    // New zero-terminated copies in Windows-1252 and back; the caller frees them with delete[].
    // A null text gives null.
    static char* UnicodeToAnsi(const wchar_t* text);
    static wchar_t* AnsiToUnicode(const char* text);
    // 1 when the list holds the name without regard to case, else 0.
    static int IsNameExist(const std::wstring& name, const std::list<std::wstring>& names);
    // "$<hex> rest": stamp takes the hexadecimal number, s becomes the rest and the result is 1;
    // 0 and nothing changed when s holds no '$'.
    static int GetTimestamp(std::wstring& s, int& stamp);

    // Names and paths.
    static bool IsValidFileNameChar(wchar_t c);
    static bool IsValidFileName(const std::wstring& name);
    static bool IsValidPath(const std::wstring& path);
    // The program's folder, ending with '/'.
    static std::wstring GetModuleFolder();
    // Points GetModuleFolder at another folder; an empty path restores the program's own.
    static void SetModuleFolderForTesting(const std::filesystem::path& folder);
    // The folder part of a file name with its trailing separator ("" when there is none).
    static void FileName2Path(const wchar_t* file, std::wstring& folder);
    static int IsDirExist(const wchar_t* path);
    // 0 for null or a path that does not exist; 1 when it exists, and for every other error.
    static int IsFileExist(const wchar_t* path);
    // One folder, no parents: 0 when it exists or was created, -1 otherwise.
    static int MakeDir(const wchar_t* path);
    // Every missing folder of the path; -1 for a drive-qualified path shorter than 4 characters.
    static int MakePath(const wchar_t* path);
    static int CreateFolder(const wchar_t* path);
    // Deletes a folder with everything in it (symbolic links are removed, never followed). Refuses
    // an empty path, the root, a folder directly below it, the home and the program folders and
    // their parents; true when nothing of that name is left.
    static bool RemoveDirectoryW(const wchar_t* path);
    // The same, refusing every path that does not lie inside allowedRoot.
    static bool RemoveDirectoryW(const wchar_t* path, const std::filesystem::path& allowedRoot);
    // 1 when a folder can be created inside the path (a missing path is created); the probe
    // folder is "tmp", or "tmp1", "tmp2" ... when that exists, and only the probe is removed.
    static int IsWritePermissionInPath(const wchar_t* path);

    // Times, versions, automation values.
    static void KyvGetCurTime(std::wstring& text);   // "HH:MM:SS", local time
    static void KyvGetCurDate(std::wstring& text);   // "MM/DD/YY", local date
    // b - a when b is not smaller than a, otherwise a - b - 1.
    static uint64_t TimestampDifference(uint64_t a, uint64_t b);
    // The program's four-part version ("%d.%d.%d.%d"); empty when the build set none.
    static std::wstring GetVersionString();
    static SAutomationValue GetVariantFromArray(uint32_t count, const int32_t* values);
    // Folds an angle once each way into -180 .. 180.
    static void ValidateAngle(float& angle);
};
