#pragma once
// The page graph window of the real-time charts: a channel table in place of the page graph's
// pages, the line-change lock the application's line-change path holds, and the page-change
// rules. The real-time window below adds the update queue fed from the acquisition threads.
// User-interface thread only, except what the real-time window says otherwise.

#include <memory>
#include <span>
#include <vector>

#include "orvane/pagegraph/KyvGraphWnd.h"
#include "orvane/realtime/QuonChannelTable.h"
#include "platform/Sync.h"

class CChartCurveGroup;
class CKyvPage;

class CQuonGraphWnd : public CKyvGraphWnd, public IQuonChannelHost {
public:
    CQuonGraphWnd();
    ~CQuonGraphWnd() override;
    CQuonGraphWnd(const CQuonGraphWnd&) = delete;
    CQuonGraphWnd& operator=(const CQuonGraphWnd&) = delete;

    const SRealTimeChannelInfo* GetChannelByIndex(int index) const override { return m_channels.FindByIndex(index); }
    int GetPhaseChannelIndex() const override { return m_channels.GetPhaseChannelIndex(); }
    int GetAmplitudeChannelIndex() const override { return m_channels.GetAmplitudeChannelIndex(); }
    int IsPhaseChannel(int position) const;
    int IsAmplitudeChannel(int position) const;

    // Page changed (data-modified 12): the next data start a new page; with the reset-axes flag
    // every channel's buffers are emptied and data-modified 32 follows.
    virtual int UpdatePageChange(int arg);
    // Page line changed (data-modified 13), under the line-change lock for the whole run.
    virtual int UpdatePageLineChange(int arg);
    virtual void UpdateChannelPage(SRealTimeChannelInfo& /*channel*/) {}
    virtual void UpdateChannelCurrentLine(SRealTimeChannelInfo& /*channel*/) {}
    // Non-zero lets the line-change path run; these classes have none to take.
    virtual int UpdatePageLineChangeInfo(int /*arg*/) { return 0; }
    // A channel starts showing a new page: its buffers are emptied and the curve count follows
    // the page.
    virtual void UpdateFirstLineChangeAfterPageChange(SRealTimeChannelInfo& channel);
    // Captions from the pages: every axis of the channel takes the page's Y label and Z unit; every
    // chart's X axis the page's X label and unit ("distance" and "m" for an image page).
    void UpdateYAxisLabel(SRealTimeChannelInfo& channel);
    void UpdateGraphXUnits(const CKyvPage& page);
    // Label and unit of the first channel's page that there is; false without one.
    virtual bool GetXLabel(std::wstring& label, std::wstring& unit) const;
    // Pixel count of the channel's curve (the valid count of its buffer).
    virtual int GetPixelCount(int channelIndex, int curve) const;
    // Every buffer of every channel emptied.
    virtual void ResetCurveData();

    // Puts the channel (a position in the table) on the axis (1 left, 2 right) of the chart:
    // missing charts up to it are made hidden, the chart is shown, the axis made when absent; a
    // channel the axis showed before leaves it. 0 for a position outside the table or a failure.
    int ChangeAxis(int channel, int chartIndex, int axis) override;
    // The axis shows the channel: caption, channel id, one curve group with a curve per curve
    // built (m_nCurveCount); on failure the chart goes. 0 on failure.
    virtual int InitializeChannelChart(SRealTimeChannelInfo& channel, CGraphChart* chart, CChartYAxis* axis);
    // A new group's average curve: made over every curve built, hidden.
    void InitializeAverageCurve(CChartCurveGroup& group) const;
    // The first channels each on a chart of their own, left axis: 2 in window modes 1 and 2, else 4.
    virtual void InitializeChart();
    // Takes the channel's axes off their charts: a chart whose left axis goes keeps its right
    // axis as the left one, a chart left with no axis goes.
    void RemoveChannelAxes(SRealTimeChannelInfo& channel);
    // Every curve of that index in every group of the channel's axes shows count points.
    void SetPixelCount(SRealTimeChannelInfo& channel, int curve, int count, int flag);
    // Every curve of every group of the channel's axes told its position and the channel's index.
    void IndexChannelCurves(SRealTimeChannelInfo& channel);
    // The chart and axis type holding the axis; null when no chart does.
    CGraphChart* FindAxisChart(const CChartYAxis* axis, int& type) const;

    // At the start of a scan every curve of every channel's axes is emptied and each group gets
    // exactly curves curves.
    virtual void OnStartScan(int curves);
    virtual void OnStopScan() { BackupChannelCurvePage(); }
    // A paused scan keeps its curves as they are.
    virtual void OnPauseScan() {}
    // Curves each group shows while a scan runs.
    virtual int GetScanModeCurveCount() const { return m_nCurveCount; }
    // The page a curve of the channel (a channel index) shows: every curve shows a line of the
    // channel's current page here; null for an unknown channel or curve.
    virtual CKyvPage* GetChannelCurvePage(int channelIndex, int curve) const;
    // Frames that keep the pages of finished scans forget them; these classes keep none.
    virtual void ResetChannelCurvePage() {}
    // The ids of the channels in table order; their number.
    virtual int GetChannelSelection(std::vector<int>& ids) const;
    // Every axis of the channel captioned with its label and unit.
    virtual void ModifyYAxisLabel(SRealTimeChannelInfo& channel);
    // Each record names the channel of its id anew (label, page label); the axes follow, then
    // data-modified 15. Records of unknown ids are skipped.
    void ChangeChannelName(std::span<const SRealTimeChannelInfo* const> records);
    virtual void BackupChannelCurvePage() {}
    virtual void InitailizeChannelCurve(int curves);

    // The empty record of a new channel of the table; derived windows make their own kind.
    virtual std::unique_ptr<SRealTimeChannelInfo> CreateChannelInfo() const;

    // The whole set: the table replaced by copies sorted by id, then a new layout.
    virtual void UpdateChannelInfo(std::span<const SRealTimeChannelInfo* const> records);
    // The channel an axis of the chart shows, by its position in the table; -1 when none.
    int GetPageIndex(int chartIndex, int axis) override;

    CQuonChannelTable& GetChannelTable() { return m_channels; }
    const CQuonChannelTable& GetChannelTable() const { return m_channels; }
    platform::CriticalSection& GetLineChangeLock() { return m_lineChangeLock; }
    int GetCurveCount() const { return m_nCurveCount; }
    int GetCurrentLine() const { return m_nCurrentLine; }
    BOOL GetPageChanged() const { return m_bPageChanged; }
    void SetResetAxes(BOOL on) { m_bResetAxes = on; }
    int GetWindowMode() const { return m_nWindowMode; }
    void SetWindowMode(int mode) { m_nWindowMode = mode; }

protected:
    // The page graph's label array follows the table's, so the curve pages list the channels.
    void TakeChannelLabels() { SetPageLabels(m_channels.GetLabels()); }

    CQuonChannelTable m_channels;
    platform::CriticalSection m_lineChangeLock;
    int m_nCurveCount = 2;   // curves built per curve group
    int m_nCurrentLine = 0;
    BOOL m_bPageChanged = 0;
    BOOL m_bResetAxes = 0;
    int m_nWindowMode = 0;
};
