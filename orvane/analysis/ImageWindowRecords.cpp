/*
 * Converts a page's id, an MDI window's geometry and a page's colour list to the forms kept in
 * session records, and reads the last two back; the functions hold no state.
 */
#include "orvane/analysis/ImageWindowRecords.h"

#include <QMdiSubWindow>

#include "orvane/foundation/WindowPlacement.h"
#include "platform/Guid.h"
#include "qmvfileformat/KyvPage.h"

namespace image_window_records {

std::wstring PageIdOf(const CKyvPage& page)
{
    GUID id;
    page.GetPageId(id);
    return orq_session::ReadPageIdText(platform::GuidToString(id));
}

void StorePlacement(const QMdiSubWindow& window, WINDOWPLACEMENT& placement)
{
    const QRect place = window.geometry();
    // QRect's right() is the last column inside, while a RECT's right edge lies just outside,
    // hence the + 1: left 10 and width 100 give right() 109, stored as 110, and StoredPlacement
    // gets 110 - 10 = 100 back.
    placement.rcNormalPosition = {place.left(), place.top(), place.right() + 1, place.bottom() + 1};
    placement.showCmd = window.isMaximized() ? 3 : (window.isMinimized() ? 2 : 1);
}

std::optional<QRect> StoredPlacement(const WINDOWPLACEMENT& placement)
{
    const RECT& rc = placement.rcNormalPosition;
    if (!IsSanePlacement(rc))
        return std::nullopt;
    return QRect(rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top);
}

void StoreColorList(CKyvPage& page, orq_session::TRecordList<CImageColorInfoSession>& records)
{
    const std::vector<SColorInfo>* list = page.GetClrInfoList();
    // A page without a list leaves the records as they are.
    if (list == nullptr)
        return;
    for (const SColorInfo& info : *list) {
        auto* colour = new CImageColorInfoSession();
        colour->AddRef();
        colour->m_sColorInfo = info;
        records.emplace_back(colour);
    }
}

std::vector<SColorInfo> StoredColorList(const orq_session::TRecordList<CImageColorInfoSession>& records)
{
    std::vector<SColorInfo> list;
    list.reserve(records.size());
    for (const auto& colour : records)
        list.push_back(colour->m_sColorInfo);
    return list;
}

}  // namespace image_window_records
