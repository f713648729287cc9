#pragma once
// The browser's own settings: its folder and how it draws thumbnails. OK stores what changed and
// tells the browser, which refreshes its folder item for a new folder and redraws the thumbnails
// of every browser for new list settings. User-interface thread only.

#include <string>

#include "orvane/analysis/BrowserPrefDlg.h"
#include "orvane/controls/DialogBody.h"
#include "platform/WinTypes.h"

class IOrqBrowserWindow;
class QLineEdit;
class QPushButton;

class CBrowserSettingsDlg : public CDialogBody {
public:
    static constexpr UINT IDD = 0x196A;
    static constexpr int IDC_BROWSER_FOLDER = 0x1A39;
    static constexpr int IDC_BROWSE_FOLDER = 0x1F90;

    // The browse folder of the preferences.
    static std::wstring GetBrowseFolder();
    static void SetBrowseFolder(const std::wstring& folder);

    // browser: the browser to tell; may be null.
    explicit CBrowserSettingsDlg(IOrqBrowserWindow* browser, QWidget* parent = nullptr);

    BOOL OnInitDialog() override;
    void OnOK() override;
    // The folder browser from the folder shown; the choice is shown.
    void OnBrowseFolder();

    QLineEdit* GetFolder() const { return m_pFolder; }
    QPushButton* GetBrowseButton() const { return m_pBrowse; }
    const SBrowserListControls& GetListControls() const { return m_controls; }
    QPushButton* GetOkButton() const { return m_pOk; }
    QPushButton* GetCancelButton() const { return m_pCancel; }

private:
    IOrqBrowserWindow* m_pBrowserWindow = nullptr;   // not owned
    QLineEdit* m_pFolder = nullptr;                  // children of the dialog
    QPushButton* m_pBrowse = nullptr;
    SBrowserListControls m_controls;
    QPushButton* m_pOk = nullptr;
    QPushButton* m_pCancel = nullptr;
};
