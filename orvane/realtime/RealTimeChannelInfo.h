#pragma once
// The channel record of the real-time chart window: what the page-graph record names, the Y
// axes that show the channel, the channel's curve buffers and the page it shows now. Owned by
// the window's channel table; copies made for another thread carry only the description.

#include <memory>
#include <vector>

#include "orvane/pagegraph/ChannelInfo.h"
#include "orvane/realtime/QuonPageCurveData.h"

class CKyvPage;
class CChartYAxis;

// The base record's fields as this window uses them: nChannelId the caller's channel id,
// nDisplayIndex the position in the table, strLabel the Y caption, strText1 the page label,
// strText2 the unit, nSignalKind the channel type id, dFactor the full scale.
struct SRealTimeChannelInfo : SChannelInfo {
    SRealTimeChannelInfo() = default;
    // Releases the page. Virtual: windows make records of their own kind (CreateChannelInfo).
    virtual ~SRealTimeChannelInfo();
    SRealTimeChannelInfo(const SRealTimeChannelInfo&) = delete;
    SRealTimeChannelInfo& operator=(const SRealTimeChannelInfo&) = delete;

    // A record with this one's description (id, index, label, page label, unit, type id, full
    // scale): no axes, buffers or page.
    std::unique_ptr<SRealTimeChannelInfo> CopyDescription() const;
    // The same description given to a record made elsewhere (a window's CreateChannelInfo).
    void CopyDescriptionTo(SRealTimeChannelInfo& into) const;

    // The Y buffer of a curve, made when missing; the X buffer likewise.
    CQuonPageCurveData::SDataInfo& GetYData(int curve);
    CQuonPageCurveData::SDataInfo& GetXData();
    // Takes the page with a reference the caller added; the old page is released.
    void SetPage(CKyvPage* page);

    std::vector<CChartYAxis*> axes;                                     // not owned: the charts hold them
    std::vector<std::unique_ptr<CQuonPageCurveData::SDataInfo>> yData;   // by curve index
    std::unique_ptr<CQuonPageCurveData::SDataInfo> xData;                // may be null
    CKyvPage* pPage = nullptr;                                           // one reference
    int nPageChanged = 0;
};

// The line of a notice copied out of the channel's page into its buffers: the line's curve is
// line mod the page's curves to display (0 for an image page), a direction flag of 1 counts only
// on odd lines (the retrace), and only the count values the notice covers are read, since the
// rest of the line may still be written: the first ones, or for a retrace (stored from the line's
// end) the last ones, at their places in the buffer. Pages of the X-Y kinds also give the X
// buffer every point of their first line. The curve, or -1 when the page has no such line.
struct SLineCopy {
    int nCurve = -1;
    int nFlag = 0;     // the direction taken
    int nPoints = 0;   // points per line of the page
    int nCount = 0;    // values copied
};
SLineCopy CopyLineToChannel(SRealTimeChannelInfo& channel, int count, int line, int flag, int imagePage);

// Page source kinds whose first line holds the X values of the others (36, 37, 39).
bool IsExplicitXSource(int source);

// Points per line of a page: its X size for scans along X (scan direction below 2), else its Y size.
int GetPagePointsPerLine(const CKyvPage& page);
