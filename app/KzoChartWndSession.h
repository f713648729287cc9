#pragma once
// The session record of an oscilloscope window: its time range beside the Y axis settings of
// every pane ("ChartInfo", one per pane, in pane order).
//
// Threads: the thread that reads or writes the session, the user-interface thread.

#include <string>

#include "tracel/TracelXml.h"

class CKzoChartWndSession : public CTracelSession {
public:
    void ReadAttributes(CTXmlReader& reader) override;
    void WriteAttributes(CTXmlWriter& writer) override;
    // The element the record is written as ("Tracel" unless set).
    void SetElementName(const std::wstring& strName) { m_strElementName = strName; }

    double m_dTimeRange = 2.0;   // seconds; a record without one reads as 0
};
