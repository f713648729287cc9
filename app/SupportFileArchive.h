#pragma once
// The support-file archive: what a service engineer needs to look at an installation, collected
// into one ZIP archive the user chooses: the experiment, the persistence document, the default
// palette, the validation rules, two generated pages (controller and system information), the
// newest run log with a copy of the current one, and the compiled procedure scripts. No shell
// and no outside program runs; the system page never holds the host, the user or the domain.
//
// Threads: the user-interface thread.

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "kzo/model/LumoHardwareInfo.h"

class QWidget;

namespace App {

class CSupportFileArchive {
public:
    static constexpr const wchar_t* kTitle = L"Export Support Files As";
    static constexpr const wchar_t* kFilter = L"ZIP Files (*.zip)|*.zip||";
    static constexpr const wchar_t* kSecondFilter = L" ZIP Files (*.zip)|*.zip||";
    static constexpr const wchar_t* kReplaceQuestion = L"File Already Exists - Do you want to Replace it?";
    static constexpr const wchar_t* kCreateFailedFormat = L"%s %s\n%s";
    static constexpr const wchar_t* kCreateFailed = L"Can not create Export File in";
    static constexpr const wchar_t* kCreateFailedHint =
        L"Please select a different folder with sufficient privileges/space.";
    static constexpr const wchar_t* kCompleted = L"Exporting Support Files Completed Successfully.";
    static constexpr const wchar_t* kControllerInfoFile = L"Controller_Info.htm";
    static constexpr const wchar_t* kSystemInfoFile = L"System_Info.htm";
    static constexpr const wchar_t* kCurrentLogFile = L"Lumo_log_current.txt";
    static constexpr const wchar_t* kPersistenceFile = L"LumoPeristence.xml";

    // One file of the archive: its name there and where it is read from.
    struct SEntry {
        std::wstring strName;
        std::filesystem::path source;
    };

    explicit CSupportFileArchive(std::filesystem::path workingFolder, QWidget* pOwner = nullptr);

    // What the archive takes beyond the working folder's own files.
    void SetExperimentFile(std::filesystem::path file) { m_experiment = std::move(file); }
    void SetPersistenceFile(std::filesystem::path file) { m_persistence = std::move(file); }
    void SetPaletteFile(std::filesystem::path file) { m_palette = std::move(file); }
    void SetCurrentLogFile(std::filesystem::path file) { m_currentLog = std::move(file); }
    void SetController(bool bConnected, SLumoHardwareInfo info)
    {
        m_bConnected = bConnected;
        m_hardware = std::move(info);
    }

    // The command after the save: the files collected, the pages made, the archive chosen and
    // written; the generated files are deleted in every case. True when the archive was written.
    bool Export();

    // The files of the top level, "Log/" and "Scripts/" as the archive holds them.
    const std::vector<SEntry>& TopLevelFiles() const { return m_files; }
    const std::vector<SEntry>& LogFiles() const { return m_logs; }
    const std::vector<SEntry>& ScriptFiles() const { return m_scripts; }

    // The newest "Lumo_*.txt" of the folder (ties keep the one found first) and the copy of the
    // current run log as "Lumo_log_current.txt".
    void FindAndCopyLogFiles(const std::filesystem::path& folder, std::vector<SEntry>& list) const;
    // Every "*.fs" of the folder, named "<subfolder>/<name>".
    static void CopyProcedurefiles(const std::filesystem::path& folder, std::wstring_view subFolder,
                                   std::vector<SEntry>& list);
    // The chosen path, perhaps replaced by a second choice; empty when the export ends.
    std::wstring ValidateZipFile(const std::wstring& strPath);

    // The controller page; false when the file cannot be written.
    static bool CreateInfoFile(const std::filesystem::path& file, bool bConnected, const SLumoHardwareInfo& info);
    static std::wstring InfoPage(bool bConnected, const SLumoHardwareInfo& info);
    // The system page from the operating system's own files, formatted; false when not written.
    static bool CreateSystemInfoFile(const std::filesystem::path& file);
    // "OS Name:", "OS Version:", "System Type:", "Processor(s):", "Total Physical Memory:" lines
    // from the files under root (the machine's "/" unless a test gives its own).
    static std::wstring SystemInfoText(const std::filesystem::path& root = "/");
    // The lines from the three files' contents; whatever they hold, one line per label at most.
    static std::wstring SystemInfoLines(std::string_view osRelease, std::string_view cpuInfo, std::string_view memInfo);
    // Reads the file as Windows-1252 text and rewrites it as the page: UTF-16LE, no byte-order mark.
    static bool FormatSystemInfoFile(const std::filesystem::path& file);
    // The page of the text: header, the text without the lines holding the six private keys, footer.
    static std::wstring FormatSystemInfoText(std::wstring_view text);
    // Searches the key from the position: the text before its line goes to out; the index after
    // that line's end is returned, or -1 (nothing written) when the key is not there.
    static std::ptrdiff_t DeleteSubStringFromFile(std::wstring& out, std::wstring_view text, std::size_t from,
                                                  std::wstring_view key);

private:
    void DeleteGeneratedFiles() const;
    // The save dialog; empty when cancelled.
    std::wstring AskPath(const wchar_t* filter, bool bOverwritePrompt);
    void Show(const std::wstring& text, unsigned type) const;

    std::filesystem::path m_working;
    QWidget* m_pOwner;
    std::filesystem::path m_experiment;
    std::filesystem::path m_persistence;
    std::filesystem::path m_palette;
    std::filesystem::path m_currentLog;
    bool m_bConnected = false;
    SLumoHardwareInfo m_hardware;
    std::vector<SEntry> m_files;
    std::vector<SEntry> m_logs;
    std::vector<SEntry> m_scripts;
};

}  // namespace App
