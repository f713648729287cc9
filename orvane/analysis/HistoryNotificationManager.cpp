/*
 * Turns pixel numbers into time spans and asks the recorded history what happened within them.
 * LoadHistory must have opened a reader first; until then each query returns false and leaves its
 * output alone. The page supplies the pixel-to-time file and the reader looks the pixel up in it,
 * so one reader serves both the forward and the reverse page.
 */
#include "orvane/analysis/HistoryNotificationManager.h"

#include <algorithm>
#include <array>

#include "kzo/model/ItemKinds.h"
#include "kzo/model/ItemParams.h"
#include "kzohistory/HistoryManager.h"
// The history library names a parameter "signals", which Qt's headers take for their keyword.
#pragma push_macro("signals")
#undef signals
#include "kzohistory/KzoHistory.h"
#pragma pop_macro("signals")
#include "qmvfileformat/KyvPage.h"

// The reader is given back through CloseHistory, not deleted, when the owning pointer lets go of
// it.
void CHistoryNotificationManager::SClose::operator()(CKzoHistory* history) const
{
    if (history != nullptr)
        history->CloseHistory();
}

CHistoryNotificationManager::CHistoryNotificationManager() = default;
CHistoryNotificationManager::~CHistoryNotificationManager() = default;

// The first history opened stays for the object's life: a later call with another page returns at
// once.
void CHistoryNotificationManager::LoadHistory(const CKyvPage& page)
{
    if (m_pHistory || !page.HasHistory())
        return;
    std::wstring folder;
    page.GetHistoryPath(folder);
    if (folder.empty())
        return;
    m_pHistory.reset(CHistoryManager::GetInstance()->GetHistory(folder));
}

// Needs an open reader, so callers test m_pHistory before they come here. A page without a time
// file counts as a failed lookup.
bool CHistoryNotificationManager::PixelTimes(const CKyvPage& page, int pixel, ULONGLONG& start, ULONGLONG& end)
{
    std::wstring file;
    page.GetPixel2TimeFile(file);
    return !file.empty() && m_pHistory->GetTimeForPixel(file, pixel, start, end);
}

bool CHistoryNotificationManager::GetNotificationDataList(const CKyvPage& page, int pixel, std::list<SNotifData>& data)
{
    ULONGLONG start = 0;
    ULONGLONG end = 0;
    if (!m_pHistory || !PixelTimes(page, pixel, start, end))
        return false;
    return m_pHistory->GetNotificationData(start, end, data);
}

bool CHistoryNotificationManager::GetParamDataList(const CKyvPage& page, const CKyvPage* reversePage, int pixel,
                                                   std::list<SParamData>& data, bool scanDirection, bool isLastInLine,
                                                   bool isLastPixel)
{
    ULONGLONG start = 0;
    ULONGLONG end = 0;
    if (!m_pHistory || !PixelTimes(page, pixel, start, end))
        return false;
    if (!isLastPixel) {
        ULONGLONG nextStart = 0;
        ULONGLONG nextEnd = 0;
        bool found = false;
        if (scanDirection && reversePage != nullptr) {
            // The reverse scan of this line runs between this pixel and the next one here.
            tagRECT_SIZE rect{};
            page.GetPageRect(rect);
            const int width = std::max(1, rect.width);
            // With a width of 100, pixel 199 ends its line and gives 100, the index that starts
            // the same row; pixel 150 gives 151. An empty page rectangle counts as one pixel wide.
            const int next = isLastInLine ? pixel - width + 1 : pixel + 1;
            found = PixelTimes(*reversePage, next, nextStart, nextEnd);
        } else {
            found = PixelTimes(page, pixel + 1, nextStart, nextEnd);
        }
        // The span only ever grows. A pixel timed 100 to 110 whose successor starts at 130 covers
        // 100 to 130; a successor starting at 105 leaves the end at 110. When the next time is not
        // found, the pixel's own span is used.
        if (found)
            end = std::max(end, nextStart);
    }
    return m_pHistory->GetParamData(start, end, data);
}

bool CHistoryNotificationManager::GetParamDataListForReversePage(const CKyvPage& reversePage, int firstPixel,
                                                                 int lastPixel,
                                                                 std::map<std::wstring, SParamData>& changes)
{
    ULONGLONG start = 0;
    ULONGLONG end = 0;
    ULONGLONG lastStart = 0;
    // The pixels may come in either order: 199 and 100 take the start from pixel 100 and the end
    // from pixel 199. The second lookup overwrites end on purpose, and lastStart is not used
    // further.
    if (!m_pHistory || !PixelTimes(reversePage, std::min(firstPixel, lastPixel), start, end) ||
        !PixelTimes(reversePage, std::max(firstPixel, lastPixel), lastStart, end))
        return false;
    std::list<SParamData> all;
    if (!m_pHistory->GetParamData(start, end, all))
        return false;
    for (const SParamData& change : all)
        FilterParamsForReversePage(change, changes);
    return true;
}

bool CHistoryNotificationManager::MattersForReversePage(const SParamData& change)
{
    // What changes the geometry or the speed of the scan, and the bias: the reverse line ran
    // with them already.
    namespace S = KzoParams::ScanAreaWindow;
    static constexpr std::array<int32_t, 6> kScanParams{S::kXOffset, S::kYOffset, S::kRotation,
                                                        S::kNavigationSpeed0, S::kTimePerLine, S::kNavigationSpeed};
    // The parameter number is compared only after the item type, since it identifies a parameter
    // only within its type.
    const auto type = static_cast<EKzoItemType>(change.m_nItemType);
    const auto id = static_cast<int32_t>(change.m_nParamId);
    if (type == kItemScanAreaWindow)
        return std::find(kScanParams.begin(), kScanParams.end(), id) != kScanParams.end();
    return type == kItemBias && id == KzoParams::Bias::kBias;
}

void CHistoryNotificationManager::FilterParamsForReversePage(const SParamData& change,
                                                             std::map<std::wstring, SParamData>& changes)
{
    if (!MattersForReversePage(change))
        return;
    // The separator keeps pairs apart: type 1 with id 12 gives "1_12", type 11 with id 2 gives
    // "11_2". try_emplace leaves an existing entry alone, so the first change seen wins, also over
    // several calls with the same map.
    const std::wstring key = std::to_wstring(change.m_nItemType) + L"_" + std::to_wstring(change.m_nParamId);
    changes.try_emplace(key, change);
}
