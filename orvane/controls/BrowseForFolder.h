#pragma once
// The folder browser: Qt's directory dialog titled "Select Folder" with "&Select" and "&Close",
// a status line naming the folder chosen so far and, on request, a read-only edit with its path.

#include <string>

#include <QLineEdit>
#include <QPointer>
#include <QString>

#include "platform/WinTypes.h"

class QFileDialog;
class QLabel;
class QLineEdit;
class QWidget;

class CBrowseForFolder {
public:
    static constexpr int kPathEditId = 9390;
    static constexpr int kStatusId = 14146;
    static constexpr int kFolderViewId = 14147;
    static constexpr int kNewFolderId = 14150;

    explicit CBrowseForFolder(QWidget* owner = nullptr);
    virtual ~CBrowseForFolder();
    // Copies take the owner, the folder and the flag; a copy has no browser and no edit of its own.
    CBrowseForFolder(const CBrowseForFolder& other);
    CBrowseForFolder& operator=(const CBrowseForFolder& other);

    // Runs the browser from the selected folder through the dialogs in place; 1 with the folder
    // chosen (now the selected folder), else 0 and the selected folder emptied.
    int ShowDialog();
    // 0: no folder can be made in the browser.
    void ShowNewFolderButton(BOOL show) { m_bNewFolderButton = show; }
    int GetSelectedFolderPath(std::wstring& path) const;
    int SetSelectedFolderPath(const std::wstring& path);
    // While the browser is shown and has none yet: the read-only path edit below the folder view.
    bool CreateFolderPathEdit();

    // The browser's captions and start folder.
    void OnInitDlg();
    // The status line (and the path edit) below the folder view.
    void MoveWindows();
    // At each selection change: the status line names the folder.
    void OnSelectionChanged(const QString& path);

    QFileDialog* GetBrowser() const { return m_pBrowser; }
    QLineEdit* GetPathEdit() const { return m_pPathEdit.data(); }
    QLabel* GetStatus() const { return m_pStatus; }

private:
    QWidget* m_pOwner = nullptr;
    QFileDialog* m_pBrowser = nullptr;        // only while ShowDialog runs
    QPointer<QLineEdit> m_pPathEdit;          // a child of the browser, which owns it
    QLabel* m_pStatus = nullptr;              // a child of the browser
    std::wstring m_strSelectedFolder;
    BOOL m_bNewFolderButton = TRUE;
};
