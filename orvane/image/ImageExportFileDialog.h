#pragma once
// The save dialog of the image export: the file dialog with the export panel (template 9616),
// whose controls follow the chosen file type, and whose file name takes the type's extension when
// the type changes. User-interface thread only.

#include <string>

#include "orvane/frames/KyvFileDialog.h"

class QLineEdit;

class CImageExportFileDialog : public CKyvFileDialog {
public:
    // The file-name field of the common dialog.
    static constexpr int kFileNameControl = 1152;
    // Filter indexes of the types that take no image size.
    static constexpr int kRawFilter = 1;
    static constexpr int kAsciiFilter = 7;

    // Which of the panel's controls a file type enables.
    struct SControlStates {
        bool bSizeChoice = false;      // 9725, 9726
        bool bUserSize = false;        // 9728, 9729
        bool bListing = false;         // 7490, 7491, 7492
        friend bool operator==(const SControlStates&, const SControlStates&) = default;
    };
    // userSizeChecked: 9725 (the size the user gives) is checked.
    static SControlStates ControlStates(int filterIndex, bool userSizeChecked);
    // The file name with the extension of the filter pattern ("*.tif") in place of its own; as it
    // was for a pattern with ".*".
    static std::wstring ReplaceExtension(const std::wstring& name, const std::wstring& pattern);

    CImageExportFileDialog(const std::wstring& defaultExtension, const std::wstring& fileName,
                           const std::wstring& filter, int filterIndex, QWidget* parent = nullptr);

    // The panel as it starts: the output preferences, then the rules of the chosen type.
    BOOL OnInitDialog() override;
    // The user chose the 1-based filter index.
    void OnFileTypeChange(int filterIndex);
    // The 1-based index of the filter chosen.
    int GetFilterIndex() const { return m_nFilterIndex; }
    QLineEdit* GetFileNameEdit() const;

private:
    void ApplyControlStates();

    int m_nFilterIndex = 1;
};
