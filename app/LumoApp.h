#pragma once
// The application base that the main program's shell derives from: the recent-file list of the
// program, kept in the user's settings (INI "KYV/Lumo.ini", group "Recent File List", "File1"
// newest to "File10").
//
// Threads: the user-interface thread.

#include <filesystem>
#include <string>
#include <vector>

#include <QString>

class CLumoApp {
public:
    static constexpr int kMaxRecentFiles = 10;

    CLumoApp();
    virtual ~CLumoApp();
    CLumoApp(const CLumoApp&) = delete;
    CLumoApp& operator=(const CLumoApp&) = delete;

    // The application object alive; null before and after.
    static CLumoApp* GetInstance();
    // $XDG_CONFIG_HOME/KYV/Lumo.ini, else ~/.config/KYV/Lumo.ini.
    static std::filesystem::path SettingsFile();
    // A setting of the maker's support ("Support/" + key: "MailAddress", "HomePage", "Contact");
    // empty when not set.
    static QString SupportSetting(const QString& key);

    // Reads the stored list (at most 10 entries, empty ones skipped).
    void InitializeRecentFileList();
    // The path goes to the front; one already listed moves there; the oldest beyond 10 goes.
    // Stored at once.
    void AddToRecentFileList(const std::wstring& strPath);
    // Appends every entry, least recent first.
    void GetRecentFileList(std::vector<std::wstring>& list) const;
    // By index, 0 the newest; an index outside the list changes nothing. Stored at once.
    void RemoveFromRecentFileList(int nIndex);
    // Removes every entry and stores the empty list.
    void ClearRecentFileList();
    // Newest first.
    const std::vector<std::wstring>& RecentFiles() const { return m_recentFiles; }

private:
    void WriteRecentFileList() const;

    std::vector<std::wstring> m_recentFiles;   // newest first
};
