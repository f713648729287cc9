// The XY graph sessions as the application's documents give them: a "Tracel" element read by a
// window session that also reads every typed attribute from it, its "ChartInfo" nodes checked,
// written and read back until the text settles; nodes the session drops or keeps are freed once.

#include <string>

#include "fuzz/FuzzSupport.h"
#include "ovik/TXmlReader.h"
#include "ovik/TXmlWriter.h"
#include "tracel/TracelXml.h"

namespace {

// A window session as the application derives one: attributes of its own, colours and fonts.
class CFuzzSession : public CTracelSession {
public:
    void ReadAttributes(CTXmlReader& reader) override
    {
        m_nChannel = ReadINTAttribute(reader, L"Channel", 0);
        m_nId = ReadLongAttribute(reader, L"Id", 0);
        m_fScale = ReadFloatAttribute(reader, L"Scale", 1.0f);
        m_dSpan = ReadDoubleAttribute(reader, L"Span", 0.0);
        m_bShown = ReadBOOLAttribute(reader, L"Shown", 0);
        m_color = ReadColorRefAttribute(reader, L"Color", 0);
        ReadFontAttribute(reader, L"Font", m_font);
    }
    void WriteAttributes(CTXmlWriter& writer) override
    {
        WriteINTAttribute(writer, L"Channel", m_nChannel);
        WriteLongAttribute(writer, L"Id", m_nId);
        WriteFloatAttribute(writer, L"Scale", m_fScale);
        WriteDoubleAttribute(writer, L"Span", m_dSpan);
        WriteBOOLAttribute(writer, L"Shown", m_bShown);
        WriteColorRefAttribute(writer, L"Color", m_color);
        WriteFontAttribute(writer, L"Font", m_font);
    }

    int m_nChannel = 0;
    LONG m_nId = 0;
    float m_fScale = 1.0f;
    double m_dSpan = 0.0;
    BOOL m_bShown = 0;
    COLORREF m_color = 0;
    LOGFONTW m_font{};
};

// Reads the first element of the text into a session; the number of "ChartInfo" nodes read.
int Read(CTXmlReader& reader, CFuzzSession& session)
{
    if (reader.SetFirstChild() != 1)
        return -1;
    while (reader.GetDomNodeType() != CTXmlReader::kElement)
        if (reader.Next() != 1)
            return -1;
    session.ReadXml(reader);
    std::wstring name;
    reader.GetNodeName(name);
    fuzz::Require(reader.GetDomNodeType() == CTXmlReader::kElement, "the reader ends on the session's element");
    for (int i = 0; i < session.GetChartInfoCount(); ++i) {
        const CTracelChartSession* info = session.GetChartInfo(i);
        fuzz::Require(info != nullptr && info->GetRefCount() == 1, "a chart info node is held once, by the session");
        fuzz::Require(info->GetParent() == &session && info->GetNodeName() == CTracelChartSession::kElement,
                      "a chart info node knows its element and parent");
        fuzz::Require((info->m_bYAutoScale == 0 || info->m_bYAutoScale == 1) &&
                          (info->m_bYLogarithmic == 0 || info->m_bYLogarithmic == 1),
                      "booleans read as 0 or 1");
    }
    fuzz::Require(session.GetChildCount() == 0, "nothing else is kept");
    return session.GetChartInfoCount();
}

std::wstring Written(CFuzzSession& session)
{
    CTXmlWriter writer(1, 63, false);
    session.WriteXml(writer);
    return writer.GetXml();
}

std::wstring ReadAndWrite(std::wstring text, int expectedCount)
{
    CTXmlReader reader;
    reader.Open(text.data());
    CFuzzSession session;
    fuzz::Require(Read(reader, session) == expectedCount, "a written session reads back every chart info");
    return Written(session);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    CTXmlReader reader;
    if (reader.Open(bytes.c_str()) != 1)
        return 0;
    CFuzzSession session;
    const int count = Read(reader, session);
    if (count < 0)
        return 0;
    // Numbers settle after one round ("%lg" keeps six digits, and a value out of range reads as
    // what its written form reads as).
    const std::wstring once = ReadAndWrite(Written(session), count);
    const std::wstring twice = ReadAndWrite(once, count);
    fuzz::Require(ReadAndWrite(twice, count) == twice, "a session reads back what it wrote");
    session.DeleteAllNodes();
    fuzz::Require(session.GetChartInfoCount() == 0, "the chart info nodes are released");
    return 0;
}
