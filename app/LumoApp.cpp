/*
 * Keeps the application's single instance pointer, its ini settings and the list of recently used
 * files. The list lives in m_recentFiles with the newest path at index 0 and is stored under the
 * keys File1, File2 and so on. InitializeRecentFileList reads it once, and each change afterwards
 * rewrites the stored keys at once.
 */
#include "app/LumoApp.h"

#include <algorithm>

#include <QSettings>
#include <QStandardPaths>
#include <QString>

namespace {

CLumoApp* g_pApp = nullptr;

const QString kGroup = QStringLiteral("Recent File List");

QString EntryKey(int nIndex) { return QStringLiteral("File%1").arg(nIndex + 1); }

QSettings OpenSettings()
{
    return QSettings(QString::fromStdString(CLumoApp::SettingsFile().string()), QSettings::IniFormat);
}

}  // namespace

QString CLumoApp::SupportSetting(const QString& key)
{
    // A missing key gives an empty string, the same as a key stored empty.
    return OpenSettings().value(QStringLiteral("Support/") + key).toString();
}

CLumoApp::CLumoApp() { g_pApp = this; }

CLumoApp::~CLumoApp()
{
    // If a later instance has taken over the pointer, destroying an older one must not clear it.
    if (g_pApp == this)
        g_pApp = nullptr;
}

CLumoApp* CLumoApp::GetInstance() { return g_pApp; }

std::filesystem::path CLumoApp::SettingsFile()
{
    // Asked every time: the folder follows $XDG_CONFIG_HOME as it is now.
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return std::filesystem::path(folder.toStdString()) / "KYV" / "Lumo.ini";
}

void CLumoApp::InitializeRecentFileList()
{
    m_recentFiles.clear();
    QSettings settings = OpenSettings();
    settings.beginGroup(kGroup);
    for (int i = 0; i < kMaxRecentFiles; ++i) {
        // Gaps close up here: with only File1 and File3 stored, their paths get indexes 0 and 1.
        const QString value = settings.value(EntryKey(i)).toString();
        if (!value.isEmpty())
            m_recentFiles.push_back(value.toStdWString());
    }
    settings.endGroup();
}

void CLumoApp::AddToRecentFileList(const std::wstring& strPath)
{
    if (strPath.empty())
        return;
    // Removing the path first moves a known file to the front without a duplicate: adding C to A,
    // B, C gives C, A, B.
    std::erase(m_recentFiles, strPath);
    m_recentFiles.insert(m_recentFiles.begin(), strPath);
    if (m_recentFiles.size() > static_cast<size_t>(kMaxRecentFiles))
        m_recentFiles.resize(kMaxRecentFiles);
    WriteRecentFileList();
}

void CLumoApp::GetRecentFileList(std::vector<std::wstring>& list) const
{
    // Appends oldest first, the reverse of the stored order, and does not clear the caller's list.
    // Of three entries, the first one appended has index 2 for RemoveFromRecentFileList.
    for (auto it = m_recentFiles.rbegin(); it != m_recentFiles.rend(); ++it)
        if (!it->empty())
            list.push_back(*it);
}

void CLumoApp::RemoveFromRecentFileList(int nIndex)
{
    if (nIndex < 0 || static_cast<size_t>(nIndex) >= m_recentFiles.size())
        return;
    m_recentFiles.erase(m_recentFiles.begin() + nIndex);
    WriteRecentFileList();
}

void CLumoApp::ClearRecentFileList()
{
    while (!m_recentFiles.empty())
        m_recentFiles.pop_back();
    WriteRecentFileList();
}

void CLumoApp::WriteRecentFileList() const
{
    QSettings settings = OpenSettings();
    settings.beginGroup(kGroup);
    for (int i = 0; i < kMaxRecentFiles; ++i) {
        if (static_cast<size_t>(i) < m_recentFiles.size())
            settings.setValue(EntryKey(i), QString::fromStdWString(m_recentFiles[static_cast<size_t>(i)]));
        else
            settings.remove(EntryKey(i));
    }
    settings.endGroup();
    settings.sync();
}
