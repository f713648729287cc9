// The analysis image window's autocorrelation: a template region correlated with the image, its
// peaks picked, and the average of the patches around them opened as a new image; the main
// frame's autocorrelation dialog works on the correlation page the window keeps.

#include <array>
#include <memory>
#include <string>

#include <QGuiApplication>

#include "fotrix/Analyze.h"
#include "orvane/analysis/AutoCorrelateDlg.h"
#include "orvane/analysis/ImageMDIChildFrm.h"
#include "orvane/analysis/ImageView.h"
#include "orvane/analysis/OrqMDIFrameWnd.h"
#include "orvane/foundation/UserDialogs.h"
#include "qmvfileformat/KyvPage.h"
#include "qmvfileformat/LoadString.h"

namespace image_frame_correlation {

// Qt keeps override cursors on a stack, so each set needs exactly one restore. Doing it in the
// destructor covers every way out of the scope, and copying is ruled out because a copy would
// restore a second time.
class CCorrelationWaitCursor {
public:
    CCorrelationWaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~CCorrelationWaitCursor() { QGuiApplication::restoreOverrideCursor(); }
    CCorrelationWaitCursor(const CCorrelationWaitCursor&) = delete;
    CCorrelationWaitCursor& operator=(const CCorrelationWaitCursor&) = delete;
};

// The main frame's dialog when it works for this window.
CAutoCorrelateDlg* DialogOf(COrqMDIFrameWnd* frame, const CImageMDIChildFrm* window)
{
    auto* dialog = frame != nullptr ? dynamic_cast<CAutoCorrelateDlg*>(frame->GetAutoCorrelateDlg()) : nullptr;
    return dialog != nullptr && dialog->GetImageWindow() == window ? dialog : nullptr;
}

}  // namespace image_frame_correlation

// Returns 1 once the average image has been opened and 0 otherwise. A correlation page kept from
// an earlier run is dropped even if this run fails.
int CImageMDIChildFrm::PerformImageAutoCorrelation(const std::array<int, 4>& rect)
{
    using namespace image_frame_correlation;
    if (!m_pPage || m_pOrqFrame == nullptr)
        return 0;
    // The dialog lets go of the previous page before it goes.
    if (CAutoCorrelateDlg* dialog = DialogOf(m_pOrqFrame, this))
        dialog->SetImageWindow(nullptr);
    m_pAutoCorrelatePage.reset();
    fotrix::CAnalyze analyze;
    std::unique_ptr<CKyvPage> correlation;
    std::unique_ptr<CKyvPage> average;
    {
        // The inner block ends the wait cursor before a new image window or the dialog appears.
        CCorrelationWaitCursor wait;
        correlation = analyze.AutoCorrelate(m_pPage.get(), rect[0], rect[1], rect[2], rect[3]);
        if (correlation) {
            tagRECT_SIZE rc{};
            correlation->GetPageRect(rc);
            // The whole page has to be searched before the average is taken from it, so each pixel
            // in turn is offered as a start point.
            for (int y = 0; y < rc.height; ++y)
                for (int x = 0; x < rc.width; ++x)
                    fotrix::CAnalyze::CorrelateSearch(correlation.get(), x, y, 1);
            average = fotrix::CAnalyze::AutoCorrelateAverage(correlation.get(), m_pPage.get());
        }
    }
    // This also covers a failed correlation, because the average is computed only when there is a
    // correlation page. The kept page is empty by now, so the dialog has nothing to work on and
    // goes.
    if (!average) {
        m_pOrqFrame->DestroyAutoCorrelateModelessDlg(this);
        return 0;
    }
    // Kept before the dialog is attached, since OpenNewAutoCorrelateAverageImage reads the page
    // from here.
    m_pAutoCorrelatePage = std::move(correlation);
    OpenNewPage(std::move(average));
    // Without the dialog the call still counts as done: the average is already open.
    if (m_pOrqFrame->CreateAutoCorrelateModelessDlg(this) == FALSE)
        return 1;
    if (auto* dialog = dynamic_cast<CAutoCorrelateDlg*>(m_pOrqFrame->GetAutoCorrelateDlg())) {
        dialog->SetImageWindow(this);
        dialog->show();
        dialog->raise();
    }
    return 1;
}

// Averages again from the kept correlation page, without repeating the correlation or the search.
// It gives 0 until PerformImageAutoCorrelation has succeeded on this window.
int CImageMDIChildFrm::OpenNewAutoCorrelateAverageImage()
{
    if (!m_pPage || !m_pAutoCorrelatePage)
        return 0;
    std::unique_ptr<CKyvPage> average = fotrix::CAnalyze::AutoCorrelateAverage(m_pAutoCorrelatePage.get(), m_pPage.get());
    if (!average)
        return 0;
    OpenNewPage(std::move(average));
    return 1;
}

void CImageMDIChildFrm::OnImageCorrelate()
{
    // Read ahead of the region test but used only after it. Only the first four of the five values
    // describe the template.
    const std::array<int, 5> region = RegionValues(0);
    if (m_pView == nullptr || m_pView->GetRegions().empty()) {
        GetUserDialogs().MessageBox(this, CLoadString(IDS_NO_REGION).GetResourceString(),
                                    CLoadString(IDS_CLOSE_CAPTION).GetResourceString(), MB_OK | MB_ICONINFORMATION);
        return;
    }
    PerformImageAutoCorrelation({region[0], region[1], region[2], region[3]});
}
