#pragma once
// The analysis image view's access to the history recorded with its page: which controller
// notifications and parameter changes fell into the time a pixel was acquired. One reader is
// opened on first use and closed with the object. User-interface thread only.

#include <list>
#include <map>
#include <memory>
#include <string>

#include "kzohistory/HistoryRecords.h"

class CKyvPage;
class CKzoHistory;

class CHistoryNotificationManager {
public:
    CHistoryNotificationManager();
    ~CHistoryNotificationManager();
    CHistoryNotificationManager(const CHistoryNotificationManager&) = delete;
    CHistoryNotificationManager& operator=(const CHistoryNotificationManager&) = delete;

    // Opens the page's history when none is open and the page has one; a history that cannot
    // be opened leaves the reader empty.
    void LoadHistory(const CKyvPage& page);
    bool IsLoaded() const { return m_pHistory != nullptr; }

    // The notifications that arrived while the pixel was acquired, appended to the list.
    bool GetNotificationDataList(const CKyvPage& page, int pixel, std::list<SNotifData>& data);
    // The parameter changes between this pixel's time and the next one's: with a line-scan
    // direction the next time is the reverse page's (the pixel one line back plus one at the
    // last pixel of a line, else pixel + 1); the last pixel of the image takes its own span.
    bool GetParamDataList(const CKyvPage& page, const CKyvPage* reversePage, int pixel, std::list<SParamData>& data,
                          bool scanDirection, bool isLastInLine, bool isLastPixel);
    // The changes over a line of the reverse page that matter for the reverse scan, by key.
    bool GetParamDataListForReversePage(const CKyvPage& reversePage, int firstPixel, int lastPixel,
                                        std::map<std::wstring, SParamData>& changes);
    // Keeps the change under its key "type_id" when it is of a kind that matters and no change
    // of that key is kept yet.
    static void FilterParamsForReversePage(const SParamData& change, std::map<std::wstring, SParamData>& changes);
    static bool MattersForReversePage(const SParamData& change);

private:
    struct SClose {
        void operator()(CKzoHistory* history) const;
    };
    bool PixelTimes(const CKyvPage& page, int pixel, ULONGLONG& start, ULONGLONG& end);

    std::unique_ptr<CKzoHistory, SClose> m_pHistory;
};
