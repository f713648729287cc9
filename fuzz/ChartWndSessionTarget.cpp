// The oscilloscope window's session as a chart item's record gives it: read from the text, applied
// to a window of two panes, and taken back from the window; the window keeps a usable time range
// and Y ranges, and a session it wrote reads back as it was.

#include <cmath>
#include <string>
#include <vector>

#include "app/KzoChartWndSession.h"
#include "app/OscilloscopeGraph.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/QtApplication.h"
#include "ovik/TXmlReader.h"
#include "ovik/TXmlWriter.h"

namespace {

// Reads the first element of the text into the session; false when there is none.
bool Read(CTXmlReader& reader, CKzoChartWndSession& session)
{
    if (reader.SetFirstChild() != 1)
        return false;
    while (reader.GetDomNodeType() != CTXmlReader::kElement)
        if (reader.Next() != 1)
            return false;
    session.ReadXml(reader);
    return true;
}

std::wstring Written(CKzoChartWndSession& session)
{
    CTXmlWriter writer(1, 63, false);
    session.WriteXml(writer);
    return writer.GetXml();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    fuzz::EnsureQtApplication();
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    CTXmlReader reader;
    if (reader.Open(bytes.c_str()) != 1)
        return 0;
    CKzoChartWndSession session;
    if (!Read(reader, session))
        return 0;

    COscilloscopeGraph graph;
    fuzz::Require(graph.Create() == TRUE, "the window is made");
    const std::vector<SChannel> channels = {{1, L"A", L"V"}, {2, L"B", L"A"}};
    graph.OnChannelChange(&channels);
    graph.SetSession(session);
    fuzz::Require(std::isfinite(graph.GetTimeRange()) && graph.GetTimeRange() >= 0.0,
                  "the time range stays a finite length");
    const int interval = COscilloscopeGraph::TimerInterval(graph.GetTimeRange());
    fuzz::Require(interval >= 1 && interval <= 200, "the update timer waits 1 to 200 ms");
    fuzz::Require(graph.GetPaneCount() == 2 && graph.GetTracel().GetPaneCount() == 2, "the session adds no pane");

    CKzoChartWndSession taken;
    graph.GetSession(taken);
    fuzz::Require(taken.GetChartInfoCount() == 2, "one record per pane");
    fuzz::Require(taken.m_dTimeRange == graph.GetTimeRange(), "the session holds the window's time range");
    for (int pane = 0; pane < 2; ++pane) {
        const CTracelChartSession* info = taken.GetChartInfo(pane);
        fuzz::Require(info != nullptr && info->GetRefCount() == 1, "each record is held once, by the session");
        if (pane < session.GetChartInfoCount() && session.GetChartInfo(pane) != nullptr)
            fuzz::Require(info->m_bYLogarithmic == session.GetChartInfo(pane)->m_bYLogarithmic &&
                              info->m_bYAutoScale == session.GetChartInfo(pane)->m_bYAutoScale,
                          "the pane took the record's switches");
    }

    // What the window wrote reads back as it was written.
    const std::wstring once = Written(taken);
    CTXmlReader again;
    std::wstring text = once;
    fuzz::Require(again.Open(text.data()) == 1, "the written session is XML");
    CKzoChartWndSession back;
    fuzz::Require(Read(again, back), "the written session has its element");
    fuzz::Require(back.GetChartInfoCount() == 2, "every record reads back");
    fuzz::Require(Written(back) == once, "a written session reads back as it was");
    return 0;
}
