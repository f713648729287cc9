/*
 * Stores an oscilloscope window's time range as an attribute, ahead of those the base session
 * reads and writes itself.
 */
#include "app/KzoChartWndSession.h"

void CKzoChartWndSession::ReadAttributes(CTXmlReader& reader)
{
    m_dTimeRange = ReadDoubleAttribute(reader, L"TimeRange", 0.0);
    CTracelSession::ReadAttributes(reader);
}

void CKzoChartWndSession::WriteAttributes(CTXmlWriter& writer)
{
    WriteDoubleAttribute(writer, L"TimeRange", m_dTimeRange);
    CTracelSession::WriteAttributes(writer);
}
