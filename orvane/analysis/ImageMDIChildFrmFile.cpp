// The analysis image window's files: Save into the page's own file, Save As, the export of the
// picture and the listing, and the page information.

#include <algorithm>
#include <filesystem>
#include <list>
#include <memory>
#include <string>
#include <system_error>

#include <QFileInfo>
#include <QFontMetrics>
#include <QPainter>

#include "fotrix/Analyze.h"
#include "fotrix/ImageDisplayProcessor.h"
#include "fotrix/Process.h"
#include "orvane/analysis/ImageMDIChildFrm.h"
#include "orvane/analysis/ImageView.h"
#include "orvane/analysis/ImgViewFileDialog.h"
#include "orvane/analysis/OrqMDIFrameWnd.h"
#include "orvane/controls/AppendOverwriteDlg.h"
#include "orvane/controls/FileDialogEx.h"
#include "orvane/controls/MessageBoxDlg.h"
#include "orvane/foundation/UserDialogs.h"
#include "orvane/frames/AppPrefPersistence.h"
#include "orvane/image/ExportImage.h"
#include "orvane/image/OrqWrapper.h"
#include "platform/Files.h"
#include "platform/Format.h"
#include "qmvfileformat/KyvFileProcessor.h"
#include "qmvfileformat/KyvPage.h"
#include "qmvfileformat/LoadString.h"

using fotrix::CImageDisplayProcessor;

namespace image_frame_file {

// Pairs of description and pattern separated by bars, with a double bar closing the list.
constexpr const wchar_t* kImageWz4Filter = L"WZ4 Files (*.wz4)|*.wz4|All Files (*.*)|*.*||";

std::wstring FileText(UINT id) { return CLoadString(id).GetResourceString(); }

// Whether the file holds a page of that id; false for a file that cannot be read.
bool FileHoldsPage(const std::wstring& path, const GUID& id)
{
    if (path.empty())
        return false;
    // With an error code the test does not throw: a missing or unreachable path simply counts as
    // not a regular file.
    std::error_code error;
    if (!std::filesystem::is_regular_file(platform::FromStoredPath(path), error))
        return false;
    CKyvFileProcessor processor(path.c_str());
    std::list<CKyvPage*> pages;
    processor.GetPageList(&pages);
    for (const CKyvPage* page : pages) {
        GUID other;
        page->GetPageId(other);
        // Byte comparison is enough because a GUID is 16 bytes without padding.
        if (std::memcmp(&other, &id, sizeof(GUID)) == 0)
            return true;
    }
    return false;
}

// The header version a page of the new file carries, so that the next save goes to it directly.
void TakeVersionFromFile(CKyvPage& page, const std::wstring& path)
{
    // The stored page is found by its id, and if none matches, the page keeps the version it had.
    GUID id;
    page.GetPageId(id);
    CKyvFileProcessor processor(path.c_str());
    std::list<CKyvPage*> pages;
    processor.GetPageList(&pages);
    for (const CKyvPage* stored : pages) {
        GUID other;
        stored->GetPageId(other);
        if (std::memcmp(&other, &id, sizeof(GUID)) == 0) {
            std::copy(std::begin(stored->m_sPage.szVersion), std::end(stored->m_sPage.szVersion), page.m_sPage.szVersion);
            return;
        }
    }
}

}  // namespace image_frame_file

using image_frame_file::FileHoldsPage;
using image_frame_file::FileText;
using image_frame_file::kImageWz4Filter;
using image_frame_file::TakeVersionFromFile;

// ---- saving ----

void CImageMDIChildFrm::MarkSaved()
{
    // Needs a page; FileSave and SavePageAs have both checked for one. The flags are cleared only
    // after a successful write, so a failed save leaves the page marked as it was.
    m_bUndo = FALSE;
    m_bModified = FALSE;
    m_bNotInFile = FALSE;
    SetParams();
    // The backup becomes a copy of the colours as saved. A page without a colour list gets an
    // empty backup, so that no older colours linger.
    if (const auto* list = m_pPage->GetClrInfoList(); list != nullptr)
        m_colorBackup = *list;
    else
        m_colorBackup.clear();
}

// TRUE also covers a page with nothing to save. FALSE stands for a failed write as well as for a
// Save As that was cancelled.
BOOL CImageMDIChildFrm::FileSave()
{
    if (!m_pPage)
        return FALSE;
    if (IsPageModified() == FALSE)
        return TRUE;
    std::wstring path;
    m_pPage->GetPath(path);
    GUID id;
    m_pPage->GetPageId(id);
    // Replacing needs a file that already holds this page. A page flagged as in no file, a file
    // that has gone, or one without this id goes to Save As instead. The flag is tested first,
    // which spares opening the file.
    if (m_bNotInFile != FALSE || !FileHoldsPage(path, id))
        return FileSaveAs();
    if (m_pPage->GetVersion() == 5) {
        // A page of the older generation goes into a file of the current one beside it.
        std::wstring newPath;
        if (SaveInNewFormat(m_pPage.get(), path, newPath, TRUE) == FALSE)
            return FALSE;
        // The path and the version are both changed before the page is marked saved. The next save
        // then finds the page by its id in the new file and takes the replace branch below.
        m_pPage->SetPath(newPath);
        TakeVersionFromFile(*m_pPage, newPath);
        MarkSaved();
        // The new file has to be announced to the browser as a file. The replace branch below only
        // refreshes the page's thumbnail, since its file was there before.
        COrqWrapper::GetInstance()->UpdateBrowserFileAdded(newPath, 0);
        return TRUE;
    }
    CKyvFileProcessor processor;
    if (processor.ReplacePageInFile(path.c_str(), m_pPage.get()) != 1) {
        GetUserDialogs().MessageBox(this, platform::Format(FileText(IDS_SAVE_FAILED).c_str(), path.c_str()),
                                    FileText(IDS_DATA_FILE_CAPTION), MB_OK | MB_ICONEXCLAMATION);
        return FALSE;
    }
    MarkSaved();
    COrqWrapper::GetInstance()->UpdateBrowserThumbNail(m_pPage.get());
    return TRUE;
}

BOOL CImageMDIChildFrm::FileSaveAs()
{
    if (!m_pPage)
        return FALSE;
    std::wstring name;
    m_pPage->GetPath(name);
    // No overwrite prompt is requested in the flags, because WritePageAs asks its own question,
    // with append as a further answer.
    CFileDialogEx dialog(FALSE, L"*.wz4", name, OFN_HIDEREADONLY, kImageWz4Filter, this);
    if (dialog.DoModal() != IDOK)
        return FALSE;
    const std::wstring path = dialog.GetPathName();
    return path.empty() ? FALSE : SavePageAs(path);
}

// The window's state changes only after the write has succeeded. The browser is told only when
// there is a main frame.
BOOL CImageMDIChildFrm::SavePageAs(const std::wstring& path)
{
    if (!m_pPage || WritePageAs(this, *m_pPage, path) == FALSE)
        return FALSE;
    MarkSaved();
    if (m_pOrqFrame != nullptr)
        m_pOrqFrame->UpdateBrowser(path);
    return TRUE;
}

// Writes the page to a new file, over an old one or onto the end of its pages. It works only on
// the page passed in. The page's path changes as the very last step, so a cancelled or failed
// write leaves it pointing to its former file.
BOOL CImageMDIChildFrm::WritePageAs(COrvaneMDIChildWnd* parent, CKyvPage& page, const std::wstring& path)
{
    if (path.empty())
        return FALSE;
    // Hands back FALSE after the message, so that each failing branch can report and leave in one
    // statement.
    const auto failed = [&] {
        GetUserDialogs().MessageBox(parent, platform::Format(FileText(IDS_SAVE_FAILED).c_str(), path.c_str()),
                                    FileText(IDS_DATA_FILE_CAPTION), MB_OK | MB_ICONEXCLAMATION);
        return FALSE;
    };
    // A whole new file, put in place only when complete: a failure keeps any old file.
    const auto writeWhole = [&] {
        std::list<CKyvPage*> pages{&page};
        CKyvFileProcessor writer;
        return writer.PutImageFile(path.c_str(), &pages, 1) == 1;
    };
    std::error_code error;
    // An error while testing counts as no file, and the plain write below then reports the failure
    // if there is one.
    if (std::filesystem::exists(platform::FromStoredPath(path), error)) {
        CAppendOverwriteDlg question(parent);
        question.m_strMessage = platform::Format(FileText(IDS_APPEND_QUESTION).c_str(), path.c_str());
        question.DoModal();
        // Closing the question without choosing append or overwrite is a cancel and needs no
        // message.
        if (question.m_nAnswer != CAppendOverwriteDlg::kAppend && question.m_nAnswer != CAppendOverwriteDlg::kOverwrite)
            return FALSE;
        // Tested after the answer, for append and overwrite alike. A file that vanished while the
        // question was open is refused here too.
        const QFileInfo info(QString::fromStdWString(path));
        if (!info.exists() || !info.isWritable()) {
            GetUserDialogs().MessageBox(parent, path + L" -" + FileText(IDS_READ_ONLY), FileText(IDS_DATA_FILE_CAPTION), MB_OK);
            return FALSE;
        }
        if (question.m_nAnswer == CAppendOverwriteDlg::kOverwrite) {
            if (!writeWhole())
                return failed();
        } else {
            // The file's pages and this one, rewritten safely; the page is the caller's again after.
            CKyvFileProcessor processor(path.c_str());
            // Appending needs the file's present pages. A file that could not be read is given up
            // here, before AddPage can rewrite it.
            if (processor.GetLastResult() != CKyvFileProcessor::kResultRead || !processor.AddPage(&page, true))
                return failed();
            processor.RemovePage(&page, false);
        }
    } else if (!writeWhole()) {
        return failed();
    }
    page.SetPath(path);
    return TRUE;
}

// ---- export ----

QImage CImageMDIChildFrm::RenderExportImage() const
{
    if (!m_pPage || !m_pPixMap)
        return {};
    SOutput output;
    CAppPrefPersistence::GetInstance().GetOutput(output);
    tagRECT_SIZE rc;
    m_pPage->GetPageRect(rc);
    // Without a view this is Qt's invalid size of -1 by -1, which the checks on width and height
    // below catch.
    const QSize viewSize = m_pView != nullptr ? m_pView->size() : QSize();
    QSize size;
    switch (output.GetExportSizeMode()) {
    case 1:
        size = QSize(rc.width, rc.height);
        break;
    case 2:
        size = viewSize;
        break;
    default:
        size = QSize(static_cast<int>(output.GetExportWidth()), static_cast<int>(output.GetExportHeight()));
        // A stored size equal to that of the whole window stands for the view, as the picture does
        // not include the window's frame.
        if (size == this->size())
            size = viewSize;
        break;
    }
    // Each side is limited on its own, so a page that is too wide only loses width.
    size = size.boundedTo(QSize(CKyvFileDialog::kMaxSize, CKyvFileDialog::kMaxSize));
    // A stored size with an empty side, such as 0 by 600, falls back to the view. The second test
    // catches a view that is missing or empty itself.
    if (size.width() < 1 || size.height() < 1)
        size = viewSize;
    if (size.width() < 1 || size.height() < 1)
        return {};
    // With the scales: the API scale (when its bar is open) on the left, the colour scale on the right.
    const bool scales = output.GetOverlay() != 0;
    return WithScaleBars(MakePicture(size), scales && GetAPIScaleBar() != nullptr, scales);
}

// Builds a separate map at the requested size, so the map on the screen is neither resized nor
// changed. An empty image means there was nothing to draw.
QImage CImageMDIChildFrm::MakePicture(QSize size) const
{
    if (!m_pPage || !m_pPixMap)
        return {};
    // The library takes the contrast by pointer. It gets a copy, which leaves the window's own
    // setting out of reach.
    tagSContrast contrast = m_sContrast;
    std::unique_ptr<fotrix::SPixMap> map = CImageDisplayProcessor::CreatePixmap(m_pPage.get(), &contrast);
    if (!map)
        return {};
    // The angle and the data rectangles come from the map on the screen, so the picture shows the
    // same part in the same rotation. They have to be set before UpdateImageData, which fills the
    // map from them.
    map->fAngle = m_fPlotAngle;
    map->rcData = m_pPixMap->rcData;
    map->rcDataRange = m_pPixMap->rcDataRange;
    CImageDisplayProcessor::UpdateImageData(map.get(), kPictureColors, size.width(), size.height(), FALSE);
    QImage picture = PictureOfMap(*map, size);
    CImageDisplayProcessor::PixmapDelete(std::move(map));
    return picture;
}

// Accepts formats 1 to 10 except 9. The format is remembered as soon as it is accepted, even if
// the write then fails, and the "last format" command and the menu's check mark go by it.
BOOL CImageMDIChildFrm::ExportToFile(int format, const std::wstring& path)
{
    if (!m_pPage || path.empty() || format < 1 || format > 10 || format == 9)
        return FALSE;
    m_nExportFormat = format;
    CExportImage exporter;
    const std::filesystem::path file = platform::FromStoredPath(path);
    if (format == CExportImage::kFormatAscii) {
        tagRECT_SIZE rc;
        m_pPage->GetPageRect(rc);
        // The corners are inclusive: a page of 512 by 256 is listed from 0, 0 to 511, 255.
        return exporter.ListDataPage(m_pPage.get(), CExportImage::kListImage, file, 0, 0, rc.width - 1, rc.height - 1) == 1 ? TRUE
                                                                                                                          : FALSE;
    }
    const QImage image = RenderExportImage();
    if (image.isNull())
        return FALSE;
    // Formats 2 and 6 are written with 32 bits per pixel, all others with 24.
    const int bits = format == 2 || format == 6 ? 32 : 24;
    return exporter.Export(format, image, file, image.width(), image.height(), bits) == 1 ? TRUE : FALSE;
}

void CImageMDIChildFrm::ExportToFormat(int format)
{
    if (m_pView == nullptr || format < 1 || format > 10 || format == 9)
        return;
    const std::wstring path = m_pView->GetFileName(format);
    if (path.empty())
        return;
    // Asked only after GetFileName, because the format may have been changed while the name was
    // chosen. Zero means no such choice, and the requested format stands.
    ExportToFile(m_pView->GetLastExportFormat() != 0 ? m_pView->GetLastExportFormat() : format, path);
}

// ---- page information ----

void CImageMDIChildFrm::ShowInformation(const std::wstring& text)
{
    CMessageBoxDlg box(this);
    box.m_strText = NormalizedLineEnds(text);
    box.DoModal();
}

void CImageMDIChildFrm::OnPageInfo()
{
    if (!m_pPage)
        return;
    fotrix::CAnalyze analyze;
    std::wstring text;
    analyze.PageInfo(m_pPage.get(), text);
    ShowInformation(text);
}

void CImageMDIChildFrm::OnVintorPageInfo()
{
    if (!m_pPage)
        return;
    fotrix::CAnalyze analyze;
    std::wstring text;
    analyze.VintorPageInfo(m_pPage.get(), text);
    ShowInformation(text);
}

// Drops every carriage return and then writes each line feed as a pair, so mixed input comes out
// uniform and existing pairs are not doubled. The text a, CR LF, b, LF, c becomes a, CR LF, b, CR
// LF, c. A carriage return standing alone disappears.
std::wstring CImageMDIChildFrm::NormalizedLineEnds(const std::wstring& text)
{
    std::wstring out;
    // Leaves room for one line end in eight characters, 900 for a text of 800. A text with more
    // lines only costs another allocation.
    out.reserve(text.size() + text.size() / 8);
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == L'\r')
            continue;
        if (text[i] == L'\n')
            out += L"\r\n";
        else
            out += text[i];
    }
    return out;
}

// ---- the file commands ----

BOOL CImageMDIChildFrm::OnFileCommand(UINT id)
{
    // Ten consecutive ids stand for formats 1 to 10, so ID_EXPORT_FIRST + 2 is format 3. The ninth
    // is refused inside ExportToFormat but still counts as handled.
    if (id >= ID_EXPORT_FIRST && id < ID_EXPORT_FIRST + 10) {
        ExportToFormat(static_cast<int>(id - ID_EXPORT_FIRST) + 1);
        return TRUE;
    }
    switch (id) {
    // From here on TRUE only says that the command was recognised; whether the save went through
    // is not passed on.
    case ID_FILE_SAVE:
        FileSave();
        return TRUE;
    case ID_FILE_SAVE_AS:
        FileSaveAs();
        return TRUE;
    case ID_EXPORT_LAST_FORMAT:
        ExportToFormat(m_nExportFormat);
        return TRUE;
    case ID_PAGE_INFO:
        OnPageInfo();
        return TRUE;
    case ID_VINTOR_PAGE_INFO:
        OnVintorPageInfo();
        return TRUE;
    default:
        return FALSE;
    }
}

// Three answers: no value for an id that is not a file command, otherwise whether it is enabled. A
// command added to OnFileCommand needs its case here as well.
std::optional<bool> CImageMDIChildFrm::FileCommandEnabled(UINT id) const
{
    if (id >= ID_EXPORT_FIRST && id < ID_EXPORT_FIRST + 10)
        return id != ID_EXPORT_FIRST + 8 && m_pPage != nullptr;   // format 9 has no writer
    switch (id) {
    case ID_FILE_SAVE:
        return m_pPage != nullptr && IsPageModified() != FALSE;
    case ID_FILE_SAVE_AS:
    case ID_PAGE_INFO:
    case ID_VINTOR_PAGE_INFO:
        return m_pPage != nullptr;
    case ID_EXPORT_LAST_FORMAT:
        // Zero means that no format has been accepted yet, so there is nothing to repeat.
        return m_pPage != nullptr && m_nExportFormat != 0;
    default:
        return std::nullopt;
    }
}

// Marks the format ExportToFile accepted last. Other ids give no value, which is different from
// being unchecked.
std::optional<bool> CImageMDIChildFrm::FileCommandChecked(UINT id) const
{
    if (id >= ID_EXPORT_FIRST && id < ID_EXPORT_FIRST + 10)
        return m_nExportFormat == static_cast<int>(id - ID_EXPORT_FIRST) + 1;
    return std::nullopt;
}
