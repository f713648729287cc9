#pragma once
// The root of the history chart: it owns the reading side of the recorded history and knows the
// recording's start, the default time range (a page's pixels, or the first second) and which
// recorded signal each pane shows; it answers its curves' requests for blocks and records with
// time stamps relative to the start of the recording.

#include <list>
#include <map>
#include <string>

#include "chronel/KzoHistoryPtr.h"
#include "kurvix/engine/Kurvix.h"
#include "kzo/model/Signal.h"
#include "platform/WinTypes.h"

struct SNotifData;
struct SParamData;

class CHistoryGraph : public NChart::CKurvix {
    KURVIX_CHART_CLASS(NChart::CKurvix)
public:
    static constexpr ULONGLONG kTicksPerSecond = 100000000;
    static constexpr double kChartPerTick = 10.0;   // chart X = relative time stamp x 10

    // What a signal pane shows: the item and pin of the recorded signal, label and unit.
    struct SPaneData {
        int nItemType = 0;
        int nPinType = 0;
        std::wstring strLabel;
        std::wstring strUnit;
    };

    CHistoryGraph();
    ~CHistoryGraph() override;

    // Chart X and relative time stamps; X below 0 (or not a number) is time 0.
    static ULONGLONG ChartToTicks(double x);
    static double TicksToChart(ULONGLONG ticks) { return double(ticks) * kChartPerTick; }

    // Curves are made as history curves, X axes as time axes.
    CHART_CLASSBASE_NAMESPACE::CClassRef* CreateClassObject(const wchar_t* name,
                                                            CHART_CLASSBASE_NAMESPACE::CClassRef* parent) override;

    // Takes the history and its start time stamp.
    void SetHistory(KzoHistoryPtr pHistory);
    CKzoHistory* GetHistory() const { return m_pHistory.get(); }
    ULONGLONG GetStartTimeStamp() const { return m_ullStartTimeStamp; }
    // The page's pixel-to-time index file (a path; empty when opened by folder).
    void SetIndexFileName(const std::wstring& strIndexFile) { m_strIndexFile = strIndexFile; }
    const std::wstring& GetIndexFileName() const { return m_strIndexFile; }

    // The range from the time of the first pixel to the end of the last one, or without an index
    // file (or pixels it does not know) the recording's first second.
    void SetDefaultXRange(int nFirstPixel, int nLastPixel);
    ULONGLONG GetDefaultStart() const { return m_ullDefaultStart; }
    ULONGLONG GetDefaultEnd() const { return m_ullDefaultEnd; }

    void AddPaneData(int nPaneId, SPaneData data) { m_mapPaneData[nPaneId] = std::move(data); }
    const SPaneData* GetPaneData(int nPaneId) const;
    // Forgets the pane's data; false when it has none.
    bool RemoveKeyEntry(int nPaneId);

    // The recorded blocks of the pane's signal between the relative times (within the stretch the
    // channel was recorded), their time stamps made relative; false for an unknown pane or when
    // nothing of the range was recorded.
    bool GetSignalList(int nPaneId, ULONGLONG t0, ULONGLONG t1, std::list<SSignalPtr>& blocks);
    bool GetNotificationList(ULONGLONG t0, ULONGLONG t1, std::list<SNotifData>& records);
    bool GetParameterList(ULONGLONG t0, ULONGLONG t1, std::list<SParamData>& records);
    // One request per signal pane that holds exactly one block in the zoom selector's range;
    // false without a zoom selector.
    bool GetZoomSelectorSignalList(std::list<SignalToPage>& requests);
    // The text of the notification or parameter-change marker within 3 pixels of the window point
    // in the pane (its chart area widened by 40 pixels left and right and 10 up and down).
    bool GetToolTipText(const POINT& point, int nPaneId, std::wstring& text) const;

private:
    // The first and last time stamp (absolute) at which the pin's channel was recorded.
    struct SRecorded {
        bool bKnown = false;
        ULONGLONG ullFirst = 0;
        ULONGLONG ullLast = 0;
    };
    const SRecorded& RecordedRange(DWORD nPinType);
    ULONGLONG Relative(ULONGLONG ullTimeStamp) const;

    std::map<int, SPaneData> m_mapPaneData;
    std::wstring m_strIndexFile;
    ULONGLONG m_ullDefaultStart = 0;                 // relative
    ULONGLONG m_ullDefaultEnd = kTicksPerSecond;     // relative
    ULONGLONG m_ullStartTimeStamp = 0;
    KzoHistoryPtr m_pHistory;
    std::map<DWORD, SRecorded> m_mapRecorded;        // by pin type, found on first use
};
