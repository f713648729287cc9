// The real-time windows' records as session files and the channel-display configuration give
// them: the chart frame's record with its channels, charts, axes, curves and cursor mode, and the
// image display's record with its plot settings and colour records, read from any element. Every
// listed record is held once, fixed parts are never children, channel ids stay numbers, and what
// is read writes text that reads back to itself.

#include <string>

#include "fuzz/FuzzSupport.h"
#include "fuzz/XmlRecordText.h"
#include "orvane/foundation/QuonSessions.h"
#include "ovik/TXmlReader.h"

namespace {

void CheckChartFrame(CQuonTracelWndSession& session)
{
    fuzz::Require(session.GetChildren().empty(), "a chart frame record keeps no extra children");
    fuzz::Require(session.m_cursorMode.GetRefCount() == 0, "the cursor mode is never a child");
    fuzz::Require(session.m_strTitleFontName.size() <= CQuonTracelWndSession::kMaxFaceName &&
                      session.m_strLabelFontName.size() <= CQuonTracelWndSession::kMaxFaceName,
                  "face names fit the font record");
    for (const CQUONTracelChannelInfoSession* channel : session.GetChannels())
        fuzz::Require(channel->GetRefCount() == 1, "a channel record is held once");
    for (const CQUONTracelChartSession* chart : session.GetCharts()) {
        fuzz::Require(chart->GetRefCount() == 1 && chart->GetChildren().empty(), "a chart record is held once, without extras");
        fuzz::Require(chart->m_priAxis.m_nKind == 1 && chart->m_secAxis.m_nKind == 2, "the axes keep their kinds");
        for (const CQUONTracelAxisSession* axis : {&chart->m_priAxis, &chart->m_secAxis})
            for (const CQuonCurveAttributeSession* curve : axis->GetCurveAttributes())
                fuzz::Require(curve->GetRefCount() == 1, "a curve record is held once");
    }
    const std::wstring once = fuzz::ReadAndWriteXml<CQuonTracelWndSession>(fuzz::WrittenXml(session));
    const std::wstring twice = fuzz::ReadAndWriteXml<CQuonTracelWndSession>(once);
    fuzz::Require(fuzz::ReadAndWriteXml<CQuonTracelWndSession>(twice) == twice, "a chart frame record reads back what it wrote");
}

void CheckImageWindow(CQuonImageWndSession& session)
{
    fuzz::Require(session.m_plotSettings.GetRefCount() == 0, "the plot settings are never a child");
    for (const CXmlDataNode* child : session.GetChildren())
        fuzz::Require(child->GetRefCount() == 1 && dynamic_cast<const CImageColorInfoSession*>(child) != nullptr,
                      "only colour records are extra children, held once");
    const std::wstring once = fuzz::ReadAndWriteXml<CQuonImageWndSession>(fuzz::WrittenXml(session));
    const std::wstring twice = fuzz::ReadAndWriteXml<CQuonImageWndSession>(once);
    fuzz::Require(fuzz::ReadAndWriteXml<CQuonImageWndSession>(twice) == twice, "an image window record reads back what it wrote");
}

// Each record read from every element of the document, as a channel display reads its
// "Persistence" wherever it sits.
void ReadEveryElement(CTXmlReader& reader, int depth = 0)
{
    if (depth > 32)
        return;
    do {
        if (reader.GetDomNodeType() != CTXmlReader::kElement)
            continue;
        void* here = reader.GetCurrentNode();
        {
            CQuonTracelWndSession chartFrame;
            chartFrame.ReadXml(reader);
            CheckChartFrame(chartFrame);
        }
        reader.SetCurrentNode(here);
        {
            CQuonImageWndSession image;
            image.ReadXml(reader);
            CheckImageWindow(image);
        }
        reader.SetCurrentNode(here);
        if (depth < 2 && reader.SetFirstChild() == 1) {
            ReadEveryElement(reader, depth + 1);
            reader.SetCurrentNode(here);
        }
    } while (reader.Next() == 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    fuzz::ClearScratchFolder();
    const std::wstring path = fuzz::WriteScratchFile("session.xml", {data, size}).wstring();
    CTXmlReader reader;
    if (reader.Open(path.c_str()) == 1 && reader.SetFirstChild() == 1)
        ReadEveryElement(reader);
    return 0;
}
