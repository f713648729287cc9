#pragma once
// The file dialog with one of three option panels below the file view, chosen by a template
// identifier: 9616 image export sizes and text-export options, 133 the session-save folder option,
// 32 automatic scan saving. The export values come from and go back to the output preferences.

#include <string>

#include "orvane/controls/FileDialogEx.h"

class CColorButton;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QRadioButton;

class CKyvFileDialog : public CFileDialogEx {
public:
    static constexpr WORD kExportTemplate = 9616;
    static constexpr WORD kSessionTemplate = 133;
    static constexpr WORD kAutoSaveTemplate = 32;
    static constexpr int kMinSize = 1;
    static constexpr int kMaxSize = 8192;
    static constexpr int kExportRule = 9737;   // the line over the export panel

    CKyvFileDialog(BOOL openFileDialog, const std::wstring& defaultExtension = {}, const std::wstring& fileName = {},
                   DWORD flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, const std::wstring& filter = {},
                   QWidget* parent = nullptr, WORD templateId = 0);

    // The panel's initialisation (template 9616): the separators, then GetOutputParams.
    BOOL OnInitDialog() override;
    // Fields to controls (save false) or back (save true); false when a size is outside 1..8192.
    bool UpdateData(bool save);

    void GetOutputParams();
    void SetOutputParams();
    void UpdateExportType(int mode);
    // Leaving the width or height field: a size outside 1..8192 gets its previous value back.
    void OnKillFocusSize(int id);
    void OnSessionFolderCheck();
    // The panel is now cx wide and cy high: the export panel's line follows the width.
    void OnSize(int cx, int cy);

    bool OnFileNameOK() override;
    void done(int result) override;

    // The control of the panel with that id; null when the panel has none.
    QWidget* GetControl(int id) const;

    int m_nWidth = 0;
    int m_nHeight = 0;
    int m_nPageWidth = 0;
    int m_nPageHeight = 0;
    int m_nWindowWidth = 0;
    int m_nWindowHeight = 0;
    int m_bOverlay = 0;   // -1: no overlay offered, the check box is not exchanged
    CColorButton* m_pOverlayColor = nullptr;   // children of the dialog
    QComboBox* m_pSeparator = nullptr;
    int m_bColumnHeading = 0;
    int m_bHeaderSuppression = 0;
    int m_nSeparator = 0;
    int m_bAutoSave = 1;
    int m_bAutoName = 0;
    int m_bSessionFolder = 1;
    WORD m_nTemplate = 0;
    int m_nSizeMode = 0;
    int m_nLastRestoredId = 0;
    std::wstring m_strSessionFolder;

private:
    void BuildExportPanel(QWidget& panel);
    void BuildSessionPanel(QWidget& panel);
    void BuildAutoSavePanel(QWidget& panel);
    QLineEdit* Edit(int id) const;
    QCheckBox* Check(int id) const;
    // Puts the session folder's name in place of the chosen file's; false keeps the dialog open.
    bool TakeSessionFolder();

    QWidget* m_pPanel = nullptr;
};
