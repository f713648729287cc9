#pragma once
// The session record of an oscilloscope window: its time range beside the Y axis settings of
// every pane ("ChartInfo", one per pane, in pane order).
//
// Threads: the thread that reads or writes the session, the user-interface thread.

#include "tracel/TracelXml.h"

class CKzoChartWndSession : public CTracelSession {
public:
    void ReadAttributes(CTXmlReader& reader) override;
    void WriteAttributes(CTXmlWriter& writer) override;

    double m_dTimeRange = 2.0;   // seconds; a record without one reads as 0
};
