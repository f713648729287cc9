/*
 * Runs the export's save dialog and translates between its 1-based filter index, the file
 * extension and the export format number through two parallel tables.
 */
#include "orvane/analysis/ImgViewFileDialog.h"

#include <QStringList>

namespace img_view_file_dialog {

// Indexed by filter number minus 1, in the order of kFilter; kFormats must keep the same order and
// length.
constexpr const wchar_t* kExtensions[] = {L".raw", L".pcx", L".eps", L".eps", L".bmp", L".tif", L".txt", L".png", L".jpg"};
constexpr int kFormats[] = {1, 2, 3, 4, 5, 6, 10, 7, 8};

}  // namespace img_view_file_dialog

CImgViewFileDialog::CImgViewFileDialog(const std::wstring& fileName, int filterIndex, QWidget* parent)
    : CKyvFileDialog(FALSE, GetFileExtnFromExportToFormat(filterIndex), fileName, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                     kFilter, parent, kExportTemplate)
{
    const QStringList filters = nameFilters();
    // Filters count from 1 but the list from 0; an index outside it leaves the dialog's own
    // selection.
    if (filterIndex >= 1 && filterIndex <= filters.size())
        selectNameFilter(filters[filterIndex - 1]);
}

std::wstring CImgViewFileDialog::GetFileExtnFromExportToFormat(int filterIndex)
{
    if (filterIndex < 1 || filterIndex > 9)
        return L".*";
    return img_view_file_dialog::kExtensions[filterIndex - 1];
}

int CImgViewFileDialog::GetExportToFormatFromFileFilterIndex(int filterIndex)
{
    if (filterIndex < 1 || filterIndex > 9)
        return 0;
    return img_view_file_dialog::kFormats[filterIndex - 1];
}

int CImgViewFileDialog::GetFilterIndexFromExportFormat(int format)
{
    for (int i = 0; i < 9; ++i)
        if (img_view_file_dialog::kFormats[i] == format)
            return i + 1;
    return kAllFilesFilter;
}

int CImgViewFileDialog::GetFilterIndex() const
{
    const int at = static_cast<int>(nameFilters().indexOf(selectedNameFilter()));
    return at >= 0 ? at + 1 : kAllFilesFilter;
}

std::wstring CImgViewFileDialog::GetExportPath() const
{
    std::wstring path = GetPathName();
    const std::wstring extension = GetFileExtnFromExportToFormat(GetFilterIndex());
    if (path.empty() || extension == L".*")
        return path;
    // Only a dot after the last slash starts an extension. With the TIFF filter, "my.data/scan"
    // becomes "my.data/scan.tif" and "scan.bmp" becomes "scan.tif"; without the slash test the
    // first would be cut to "my".
    const size_t slash = path.find_last_of(L"/\\");
    const size_t dot = path.rfind(L'.');
    if (dot != std::wstring::npos && (slash == std::wstring::npos || dot > slash))
        path.erase(dot);
    return path + extension;
}
