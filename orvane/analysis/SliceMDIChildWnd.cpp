/*
 * Hosts the slicing panel in an MDI child window of fixed size. CanSlice is a static test that
 * needs no window, so a caller can ask before making one. Create then builds the panel around the
 * page, and only after its OnInitDialog succeeds does the panel become the window's widget and set
 * the window's size.
 */
#include "orvane/analysis/SliceMDIChildWnd.h"

#include <QStyle>

#include "orvane/analysis/OrqMDIFrameWnd.h"
#include "orvane/analysis/OrqSlicingDlg.h"
#include "orvane/foundation/OrvaneGlobal.h"
#include "orvane/foundation/UserDialogs.h"
#include "qmvfileformat/KyvPage.h"
#include "qmvfileformat/LoadString.h"

CSliceMDIChildWnd::CSliceMDIChildWnd(COrqMDIFrameWnd* pFrame, QWidget* parent) : COrvaneMDIChildWnd(parent), m_pFrame(pFrame)
{
    setWindowFlags(Qt::SubWindow | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Slicing"));
}

CSliceMDIChildWnd::~CSliceMDIChildWnd() = default;

bool CSliceMDIChildWnd::CanSlice(CKyvPage* page)
{
    if (page == nullptr || page->m_sPage.nGridXSize <= 0 || page->m_sPage.nGridYSize <= 0)
        return false;
    CKyvPage* header = nullptr;
    const int found = COrvaneGlobal::GetInstance()->GetImagePageHeader(page, header);
    // Only the result code is of use here; the header handed out belongs to this function and
    // would leak without the delete.
    delete header;
    return found == 1;
}

BOOL CSliceMDIChildWnd::Create(std::unique_ptr<CKyvPage> page)
{
    auto dlg = std::make_unique<COrqSlicingDlg>(std::move(page), m_pFrame);
    // On failure the unique_ptr still owns the panel and destroys it on return, so m_pDlg is left
    // unchanged.
    if (!dlg->OnInitDialog()) {
        GetUserDialogs().MessageBox(this, CLoadString(IDS_CANNOT_CREATE).GetResourceString(), L"Lumo",
                                    MB_OK | MB_ICONEXCLAMATION);
        return FALSE;
    }
    m_pDlg = dlg.release();
    setWidget(m_pDlg);   // the window takes it
    m_pDlg->show();
    SetSize2Dlg();
    return TRUE;
}

void CSliceMDIChildWnd::SetSize2Dlg()
{
    if (m_pDlg == nullptr)
        return;
    const QSize inner = m_pDlg->sizeHint().expandedTo(m_pDlg->minimumSizeHint());
    // The frame's borders: the title bar above, the frame width around.
    const int frame = style()->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, this);
    const int title = style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this);
    // The frame counts on both sides but only once in height, as the title bar takes the top. With
    // a frame of 4 and a title of 24, a 300 x 200 panel gives 308 x 228.
    const QSize outer(inner.width() + 2 * frame, inner.height() + title + frame);
    // No sizing frame: the size stays the panel's.
    setFixedSize(outer);
}
