// The image view's export file name: the file dialog with the export panel.

#include <string>

#include "orvane/analysis/ImageMDIChildFrm.h"
#include "orvane/analysis/ImageView.h"
#include "orvane/analysis/ImgViewFileDialog.h"
#include "platform/Files.h"
#include "qmvfileformat/KyvPage.h"

std::wstring CImageView::GetFileName(int format)
{
    const int filter = CImgViewFileDialog::GetFilterIndexFromExportFormat(format);
    // The page's file name with the format's extension, or ".*" with the fourth filter.
    const int shownFilter = filter == CImgViewFileDialog::kAllFilesFilter ? 4 : filter;
    std::wstring name;
    if (const CKyvPage* page = m_frame.GetPage()) {
        std::wstring path;
        page->GetPath(path);
        name = platform::StoredFileName(path);
        if (const size_t dot = name.rfind(L'.'); dot != std::wstring::npos)
            name.erase(dot);
        if (!name.empty())
            name += CImgViewFileDialog::GetFileExtnFromExportToFormat(filter);
    }
    CImgViewFileDialog dialog(name, shownFilter, this);
    if (dialog.DoModal() != IDOK)
        return {};
    dialog.UpdateData(true);
    dialog.SetOutputParams();
    const int chosen = CImgViewFileDialog::GetExportToFormatFromFileFilterIndex(dialog.GetFilterIndex());
    m_nLastExportFormat = chosen != 0 ? chosen : format;
    return dialog.GetExportPath();
}
