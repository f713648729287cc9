// The 3-D view's page as a file and on paper: Save As into a file the user picks, the page
// information and its controller's in the text-box dialog, and printing the area as shown.

#include <algorithm>
#include <string>

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPaintDevice>
#include <QPainter>

#include "fotrix/Analyze.h"
#include "orvane/analysis/3DViewMDIChildWnd.h"
#include "orvane/analysis/ImageMDIChildFrm.h"
#include "orvane/analysis/OrqMDIFrameWnd.h"
#include "orvane/controls/FileDialogEx.h"
#include "orvane/controls/MessageBoxDlg.h"
#include "qmvfileformat/KyvPage.h"

namespace view_3d_file {

constexpr const wchar_t* kWz4Filter = L"WZ4 Files (*.wz4)|*.wz4|All Files (*.*)|*.*||";

// NormalizedLineEnds runs over the text before the box takes it, so both information commands show
// their lines broken the same way. DoModal holds the caller until the user closes the box.
void ShowInformation(QWidget* parent, const std::wstring& text)
{
    CMessageBoxDlg box(parent);
    box.m_strText = CImageMDIChildFrm::NormalizedLineEnds(text);
    box.DoModal();
}

}  // namespace view_3d_file

BOOL C3DViewMDIChildWnd::FileSaveAs()
{
    // The dialog opens with the page's present path as the suggested name. Cancelling it, or
    // getting an empty path back, leaves the page and its flags untouched.
    if (!m_pPage)
        return FALSE;
    std::wstring name;
    m_pPage->GetPath(name);
    CFileDialogEx dialog(FALSE, L"*.wz4", name, OFN_HIDEREADONLY, view_3d_file::kWz4Filter, this);
    if (dialog.DoModal() != IDOK)
        return FALSE;
    const std::wstring path = dialog.GetPathName();
    return path.empty() ? FALSE : SavePageAs(path);
}

BOOL C3DViewMDIChildWnd::SavePageAs(const std::wstring& path)
{
    if (!m_pPage || CImageMDIChildFrm::WritePageAs(this, *m_pPage, path) == FALSE)
        return FALSE;
    // The flags are cleared only once the page is written. After a failure the page still counts
    // as changed, so FileSave stays possible and OnChangePage keeps refusing.
    m_bDataChanged = FALSE;
    m_bModified = FALSE;
    if (m_pOrqFrame != nullptr)
        m_pOrqFrame->UpdateBrowser(path);
    return TRUE;
}

void C3DViewMDIChildWnd::OnPageInfo()
{
    if (!m_pPage)
        return;
    std::wstring text;
    fotrix::CAnalyze().PageInfo(m_pPage.get(), text);
    view_3d_file::ShowInformation(this, text);
}

void C3DViewMDIChildWnd::OnVintorPageInfo()
{
    if (!m_pPage)
        return;
    std::wstring text;
    fotrix::CAnalyze().VintorPageInfo(m_pPage.get(), text);
    view_3d_file::ShowInformation(this, text);
}

// Returns 0 when no picture was printed and 1 when it was. The information text goes first, and
// the picture takes the height that is left.
int C3DViewMDIChildWnd::PrintPage(QPainter& painter)
{
    QPaintDevice* device = painter.device();
    if (device == nullptr || !m_pPage || m_picture.isNull() || m_pArea == nullptr)
        return 0;
    const QRect sheet(0, 0, device->width(), device->height());
    // Margins of 2% at the sides and 4% at top and bottom, in whole device pixels: a sheet of 5000
    // by 7000 loses 100 on each side and 280 above and below, leaving 4800 by 6440.
    QRect area = sheet.adjusted(sheet.width() * 2 / 100, sheet.height() * 4 / 100, -sheet.width() * 2 / 100,
                                -sheet.height() * 4 / 100);
    if (m_bPrintPageInfo != FALSE) {
        std::wstring text;
        fotrix::CAnalyze().PageInfo(m_pPage.get(), text);
        QFont font(QStringLiteral("Liberation Sans"));
        // The height stands for 792 points, so the font scales with the device: 6440 pixels give
        // 6440 * 14 / 792 = 113. The floor of 8 keeps a small device from getting an unreadable or
        // zero size.
        font.setPixelSize(std::max(8, area.height() * 14 / 792));   // 14 points of the printed page
        painter.setFont(font);
        painter.setPen(Qt::black);
        const QFontMetrics metrics(font);
        int y = area.top();
        for (const QString& line : QString::fromStdWString(text).remove(QLatin1Char('\r')).split(QLatin1Char('\n'))) {
            // A line too wide for the area loses its middle, so the start and end of a long path
            // stay readable and each line takes just one row.
            const QString shown = metrics.elidedText(line, Qt::ElideMiddle, area.width());
            painter.drawText(QRect(area.left(), y, area.width(), metrics.height()), Qt::AlignLeft | Qt::TextSingleLine, shown);
            y += metrics.lineSpacing();
        }
        // The gap is a fortieth of the full area height, 161 of 6440 pixels, because the height is
        // read before setTop changes it. The bottom edge stays where it was.
        area.setTop(y + area.height() / 40);
    }
    // Long information can use up the sheet; then there is no room for a picture.
    if (area.height() <= 0)
        return 0;
    // What the user sees: surface, labels and box.
    const QImage shown = m_pArea->grab().toImage();
    // The picture is scaled to the largest size that keeps its proportions, centred across and set
    // against the top: a square one in 4800 by 6000 becomes 4800 by 4800.
    const QSize fitted = shown.size().scaled(area.size(), Qt::KeepAspectRatio);
    const QRect target(area.left() + (area.width() - fitted.width()) / 2, area.top(), fitted.width(), fitted.height());
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.drawImage(target, shown);
    return 1;
}
