#pragma once
// The display library's file dialog: Qt's own (not the desktop's) with the system's filter texts
// ("Desc|pattern|...||"), whose default extension follows the filter the user picks. Accepting a
// name asks OnFileNameOK first and, with OFN_OVERWRITEPROMPT, before an existing file is replaced.

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <QFileDialog>

#include "orvane/controls/DialogBody.h"
#include "platform/WinTypes.h"

inline constexpr DWORD OFN_OVERWRITEPROMPT = 0x2;
inline constexpr DWORD OFN_HIDEREADONLY = 0x4;   // accepted and ignored: Qt's dialog has no such box

class CFileDialogEx : public CDialogBodyT<QFileDialog> {
public:
    CFileDialogEx(BOOL openFileDialog, const std::wstring& defaultExtension = {}, const std::wstring& fileName = {},
                  DWORD flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, const std::wstring& filter = {},
                  QWidget* parent = nullptr);

    // The pattern of the 1-based filter index, 1; without such a filter the default extension, 0.
    BOOL GetFileExtension(int filterIndex, std::wstring& extension) const;
    // The filter chosen became filterIndex: its pattern is the default extension unless it has ".*".
    void OnTypeChange(int filterIndex);

    // Whether the chosen name may be taken; false keeps the dialog open.
    virtual bool OnFileNameOK() { return true; }
    void accept() override;

    const std::wstring& GetDefaultExtension() const { return m_strDefExt; }
    std::wstring GetPathName() const;
    // The prompt before an existing file is replaced.
    void SetOverwritePrompt(bool on) { m_bOverwritePrompt = on; }
    bool GetOverwritePrompt() const { return m_bOverwritePrompt; }

protected:
    // Puts panel below the dialog's own controls, across all their columns, and hands each new
    // size of it to onSize(width, height).
    void AttachPanel(QWidget& panel, std::function<void(int, int)> onSize);

    std::vector<std::pair<std::wstring, std::wstring>> m_filters;   // description, pattern
    std::wstring m_strDefExt;
    bool m_bOpen;
    bool m_bOverwritePrompt;
};
