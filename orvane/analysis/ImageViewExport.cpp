// The image view's export file name: the file dialog with the export panel.

#include <algorithm>
#include <string>

#include "orvane/analysis/ImageMDIChildFrm.h"
#include "orvane/analysis/ImageView.h"
#include "orvane/analysis/ImgViewFileDialog.h"
#include "orvane/frames/KyvFileDialog.h"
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
    // The page and window sizes the person may pick; left at zero they fail the size check
    // after the dialog has closed.
    tagRECT_SIZE rc{0, 0, 256, 256};
    if (const CKyvPage* page = m_frame.GetPage())
        page->GetPageRect(rc);
    const auto side = [](int value) { return std::clamp(value, CKyvFileDialog::kMinSize, CKyvFileDialog::kMaxSize); };
    dialog.m_nPageWidth = side(rc.width);
    dialog.m_nPageHeight = side(rc.height);
    dialog.m_nWindowWidth = side(width());
    dialog.m_nWindowHeight = side(height());
    if (dialog.DoModal() != IDOK)
        return {};
    dialog.UpdateData(true);
    dialog.SetOutputParams();
    const int chosen = CImgViewFileDialog::GetExportToFormatFromFileFilterIndex(dialog.GetFilterIndex());
    m_nLastExportFormat = chosen != 0 ? chosen : format;
    return dialog.GetExportPath();
}
