// The image view's history markers: where the recorded history of the page holds controller
// notifications or parameter changes.

#include <algorithm>
#include <cmath>
#include <list>
#include <map>

#include "fotrix/ImageDisplayProcessor.h"
#include "orvane/analysis/HistoryMarker.h"
#include "orvane/analysis/HistoryNotificationManager.h"
#include "orvane/analysis/ImageMDIChildFrm.h"
#include "orvane/analysis/ImageView.h"
#include "orvane/foundation/PrivateMessage.h"
#include "qmvfileformat/ImagePage.h"
#include "qmvfileformat/KyvFileProcessor.h"
#include "qmvfileformat/KyvPage.h"

namespace {

// Walks the page's pixels in scan order and puts a small child widget with a tooltip on each pixel
// whose history yields text to show. The flag setter and both toggles lead into
// MarkHistoryChangesOnImage, which discards the old markers, loads the history and builds new ones
// in page coordinates. DrawHistoryChanges then places them through the frame's current transform,
// so markers can be moved without reading the history again. Parameter changes on a line-scan page
// may also draw on a second page, that of the other line direction.
constexpr const wchar_t* kLineEnd = L" \r\n";

// The lines of the page to walk: those scanned, all of them for a finished page.
int ScannedLines(const CKyvPage& page, int height)
{
    // A page of another class, or a count of 0, gives the full height. With height 256 a count of
    // 100 walks 100 lines, and a count of 300 is cut to 256.
    const auto* image = dynamic_cast<const CImageDataPage*>(&page);
    const int count = image != nullptr ? image->GetScanLineCount() : 0;
    return count > 0 ? std::min(count, height) : height;
}

}  // namespace

// Unlike the toggles, this sends no message to the frame. Unchanged flags return early, which
// spares a walk over every pixel.
void CImageView::SetHistoryFlags(BOOL notifications, BOOL parameters)
{
    if (m_bShowNotifications == notifications && m_bShowParameterChanges == parameters)
        return;
    m_bShowNotifications = notifications;
    m_bShowParameterChanges = parameters;
    MarkHistoryChangesOnImage();
}

// The markers are remade before the message goes out, so the frame hears of the new state when the
// view already has it.
void CImageView::OnShowHistoryNotifications()
{
    m_bShowNotifications = m_bShowNotifications == FALSE ? TRUE : FALSE;
    MarkHistoryChangesOnImage();
    SendPrivateMessage(&m_frame, CImageMDIChildFrm::WM_HISTORY_NOTIFICATIONS, 1, m_bShowNotifications);
}

void CImageView::OnShowHistoryParamChanges()
{
    m_bShowParameterChanges = m_bShowParameterChanges == FALSE ? TRUE : FALSE;
    MarkHistoryChangesOnImage();
    SendPrivateMessage(&m_frame, CImageMDIChildFrm::WM_HISTORY_PARAMS, 1, m_bShowParameterChanges);
}

void CImageView::ClearHistoryMarkers()
{
    // The markers are Qt children of the view, so Qt may have deleted one already; its QPointer is
    // then null, and deleting null does nothing.
    for (QPointer<CHistoryMarker>& marker : m_historyMarkers)
        delete marker.data();
    m_historyMarkers.clear();
}

std::vector<CHistoryMarker*> CImageView::GetHistoryMarkers() const
{
    std::vector<CHistoryMarker*> markers;
    for (const QPointer<CHistoryMarker>& marker : m_historyMarkers)
        if (!marker.isNull())
            markers.push_back(marker.data());
    return markers;
}

// Gives null when the page has no path or no partner matches. The caller owns the result, a copy,
// because the reader is local and ends with this call.
std::unique_ptr<CKyvPage> CImageView::ReadReversePage(const CKyvPage& page)
{
    std::wstring path;
    page.GetPath(path);
    if (path.empty())
        return nullptr;
    // The partner is the page of the same channel and size scanned the other way along the line.
    CKyvFileProcessor reader(path.c_str());
    std::list<CKyvPage*> pages;
    reader.GetPageList(&pages);
    tagRECT_SIZE rect{};
    page.GetPageRect(rect);
    std::wstring label;
    page.GetLabel(label);
    for (CKyvPage* other : pages) {
        tagRECT_SIZE otherRect{};
        other->GetPageRect(otherRect);
        std::wstring otherLabel;
        other->GetLabel(otherLabel);
        // The exclusive or flips the lowest bit, so scan 0 pairs with 1 and scan 2 with 3. The
        // first match in the list wins.
        if (other->GetGroupId() == page.GetGroupId() && otherLabel == label && otherRect.width == rect.width &&
            otherRect.height == rect.height && other->GetScan() == (page.GetScan() ^ 1))
            return std::unique_ptr<CKyvPage>(other->GetCopy(0));
    }
    return nullptr;
}

void CImageView::MarkHistoryChangesOnImage()
{
    ClearHistoryMarkers();
    CKyvPage* page = m_frame.GetPage();
    // With both flags off or no history the view is still redrawn, since the old markers are
    // already gone.
    if ((m_bShowNotifications == FALSE && m_bShowParameterChanges == FALSE) || page == nullptr || !page->HasHistory()) {
        UpdateDisplay();
        return;
    }
    if (!m_pHistoryNotifications)
        m_pHistoryNotifications = std::make_unique<CHistoryNotificationManager>();
    CHistoryNotificationManager& history = *m_pHistoryNotifications;
    history.LoadHistory(*page);
    if (!history.IsLoaded()) {
        UpdateDisplay();
        return;
    }
    tagRECT_SIZE rect{};
    page->GetPageRect(rect);
    const int width = rect.width;
    const int lines = ScannedLines(*page, rect.height);
    const auto* image = dynamic_cast<const CImageDataPage*>(page);
    const bool lineScan = image != nullptr && image->GetLineScanDirection();
    // Stays null unless parameter changes are shown on a line-scan page, and also when no partner
    // is found; the code below must allow for that.
    std::unique_ptr<CKyvPage> reverse;
    if (m_bShowParameterChanges != FALSE && lineScan)
        reverse = m_reversePageSource ? m_reversePageSource(*page) : ReadReversePage(*page);

    std::map<std::wstring, SParamData> lineStart;   // changes shown at the next line's start
    for (int y = 0; y < lines; ++y) {
        for (int x = 0; x < width; ++x) {
            const int p = y * width + x;
            std::list<SParamData> params;
            std::list<SNotifData> notes;
            if (m_bShowParameterChanges != FALSE)
                history.GetParamDataList(*page, reverse.get(), p, params, lineScan, x == width - 1,
                                         y == lines - 1 && x == width - 1);
            if (m_bShowNotifications != FALSE)
                history.GetNotificationDataList(*page, p, notes);
            // Asks for the whole line just finished: at width 256 and y 2, p is 512 and the range
            // is 256 to 511. This must come before the map is turned into text below.
            if (x == 0 && y > 0 && m_bShowParameterChanges != FALSE && reverse)
                history.GetParamDataListForReversePage(*reverse, p - width, p - 1, lineStart);
            // Changes of the scan's kinds took effect with the next line: shown at its start.
            for (auto it = params.begin(); it != params.end();) {
                // A change of these kinds leaves the pixel's own list and goes through the filter
                // into the line-start map, so it does not appear twice. One found at x 0 after the
                // first line still shows at that pixel, because the map is emptied further down.
                if (CHistoryNotificationManager::MattersForReversePage(*it)) {
                    CHistoryNotificationManager::FilterParamsForReversePage(*it, lineStart);
                    it = params.erase(it);
                } else {
                    ++it;
                }
            }
            std::wstring text;
            if (x == 0 && y > 0) {
                for (const auto& [key, change] : lineStart)
                    text += change.GetParamChangeInfo(3) + kLineEnd;
                // Without this the same changes would be repeated at the start of each later line.
                lineStart.clear();
            }
            for (const SParamData& change : params)
                text += change.GetParamChangeInfo(3) + kLineEnd;
            for (const SNotifData& note : notes)
                text += note.GetNotifyInfo() + kLineEnd;
            if (text.empty())
                continue;
            auto* marker = new CHistoryMarker(this);
            // The half puts the marker at the pixel's centre: pixel (10, 4) is kept as (10.5,
            // 4.5).
            marker->SetPagePosition(static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f);
            marker->SetMarkerToolTip(text);
            m_historyMarkers.emplace_back(marker);
        }
    }
    reverse.reset();
    DrawHistoryChanges();
    UpdateDisplay();
}

void CImageView::DrawHistoryChanges()
{
    const fotrix::SPixMap* map = m_frame.GetPixMap();
    for (const QPointer<CHistoryMarker>& marker : m_historyMarkers) {
        if (marker.isNull())
            continue;
        // Without a pixel map there is no transform to place by, so the markers are hidden but
        // kept for a later call.
        if (map == nullptr) {
            marker->hide();
            continue;
        }
        float fx = marker->GetPageX();
        float fy = marker->GetPageY();
        fotrix::CImageDisplayProcessor::Transform(fx, fy, FALSE, map->sTransform);
        // Floor rounds towards minus infinity, so the step is even across the view's edge: 120.7
        // gives 117, and -0.4 gives -4 where a plain cast would give -3.
        marker->setGeometry(static_cast<int>(std::floor(fx)) - 3, static_cast<int>(std::floor(fy)) - 3,
                            CHistoryMarker::kSide, CHistoryMarker::kSide);
        marker->show();
        // Raised above sibling widgets, such as the cursor-mode markers, so that they do not cover
        // it.
        marker->raise();
    }
}
