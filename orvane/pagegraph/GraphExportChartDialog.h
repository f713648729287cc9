#pragma once
// The save dialog of a graph's export: the file dialog with the export panel (template 9616) and
// the chart options below it (which panes, which Y axes, the listing's page values). The file type
// chooses the export format; the name proposed comes from the graph's file or its frame's caption.
// After OK the caller stores the output settings and runs the export (StoreAndExport does both).
// User-interface thread only.

#include <string>

#include "orvane/frames/KyvFileDialog.h"

class CKyvGraphWnd;
class QLineEdit;

class CGraphExportChartDialog : public CKyvFileDialog {
public:
    static constexpr int kSelectedPaneRadio = 0x27DD;
    static constexpr int kAllPanesRadio = 0x27DE;
    static constexpr int kPrimaryAxisCheck = 0x27DF;
    static constexpr int kSecondaryAxisCheck = 0x27E0;
    static constexpr int kBottomLine = 0x27E1;        // stretched to the dialog's width
    static constexpr int kDelimiterCombo = 0x1D42;
    static constexpr int kDataOnlyCheck = 0x1D43;
    static constexpr int kColumnHeaderCheck = 0x1D44;
    static constexpr int kPageValuesCheck = 0xE835;  // the listing's option
    static constexpr int kAsciiFormat = 10;
    static constexpr int kNoFilter = 11;              // the filter index of a format outside the table
    static constexpr UINT IDS_NO_EXPORT_TYPE = 30460;
    static const wchar_t* const kFilter;
    static const wchar_t* const kDefaultName;        // "Generated Graph"

    // The format table: a format's extension ("" outside the table) and filter index, the format a
    // filter index chooses (current for an index outside the table), and the format itself when
    // it is in the table, else 0.
    static std::wstring GetFormatExtension(int format);
    static int GetFilterIndex(int format);
    static int GetFormatFromFilter(int filterIndex, int current);
    static int ValidFormat(int format);
    // The name proposed: fileName, else caption, else "Generated Graph", without folder and
    // extension and without characters a file name cannot hold, with the format's extension
    // ("Image" and the extension when nothing remains).
    static std::wstring DefaultFileName(const std::wstring& fileName, const std::wstring& caption, int format);
    // name with the extension of its file name (after the last dot) replaced by extension.
    static std::wstring ReplaceExtension(const std::wstring& name, const std::wstring& extension);

    CGraphExportChartDialog(CKyvGraphWnd* graph, int format, QWidget* parent = nullptr);

    // The panels as they start: the output record, the pane and axis choices, the controls' states.
    BOOL OnInitDialog() override;
    // Which controls the format and the selected chart allow, and the pane choice without one.
    void UpdateDlgCtrls();
    // The user chose the 1-based filter index.
    void OnFileTypeChange(int filterIndex);
    // An axis check was clicked: the last one checked stays checked.
    void OnAxisCheck(int id);
    // A format outside the table keeps the dialog open with a message.
    bool OnFileNameOK() override;

    // The listing's delimiter, header and data-only choices into the output record.
    void SetOutputParams();
    // Writes the export into the chosen file: the ASCII listing for format 10, else the picture of
    // the selected pane or of all. 1 when the graph window wrote it; a format outside the table
    // shows an error and writes nothing.
    int ExportImageToFormat();
    // SetOutputParams, then ExportImageToFormat.
    int StoreAndExport();

    int GetFormat() const { return m_nFormat; }
    int GetFilterIndex() const { return GetFilterIndex(m_nFormat); }
    // 1 selected pane, 0 all panes, -1 not chosen yet.
    int GetPaneChoice() const { return m_nPaneChoice; }
    BOOL GetPrimaryAxis() const { return m_bPrimary; }
    BOOL GetSecondaryAxis() const { return m_bSecondary; }
    QLineEdit* GetFileNameEdit() const;
    // A control of either panel by id; null when there is none.
    QWidget* GetDlgItem(int id) const;

private:
    void BuildChartPanel();
    // The selected chart when it is visible; -1 when there is none.
    int SelectedPane() const;
    bool ChartHasAxis(int pane, int axis) const;
    // The frame's caption above the graph window.
    std::wstring FrameCaption() const;
    void ReadChartControls();

    CKyvGraphWnd* m_pGraphWnd;   // not owned
    int m_nFormat;
    int m_nPaneChoice = -1;
    BOOL m_bPrimary = TRUE;
    BOOL m_bSecondary = FALSE;
    BOOL m_bPageValues = FALSE;
    QWidget* m_pChartPanel = nullptr;   // a child of the dialog
};

// The graph window's export: the dialog for graph and, unless cancelled, the output settings stored
// and the export written under a wait cursor. 1 when a file was written.
int RunGraphExportChartDialog(CKyvGraphWnd& graph, int format);
