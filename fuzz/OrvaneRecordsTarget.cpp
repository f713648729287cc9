// The display library's XML records as session and preference files give them: the three image
// records, window placements, colours and fonts read by a session record that claims nested
// records, each record written back and read again; and the window list through XmlReader, from
// the file and as text, with the window rectangle read from every element.

#include <string>

#include "fuzz/FuzzSupport.h"
#include "fuzz/XmlRecordText.h"
#include "orvane/foundation/ImageSessions.h"
#include "orvane/foundation/XmlDataNode.h"
#include "orvane/foundation/XmlStreams.h"
#include "ovik/TXmlReader.h"

namespace {

// A session record that claims the image records and sessions nested in it, and reads the
// placement, colour and font helpers from its own element.
class CFuzzSession : public CKyvSession {
public:
    CXmlDataNode* CreateNode(const std::wstring& name) override
    {
        if (name == CImage2DSettingsSession::kElement)
            return new CImage2DSettingsSession;
        if (name == CImageColorInfoSession::kElement)
            return new CImageColorInfoSession;
        if (name == COrq3DContrastSession::kElement)
            return new COrq3DContrastSession;
        if (name == L"Session")
            return new CFuzzSession;
        return nullptr;
    }
    CXmlDataNode* CreateNode(const std::wstring& name, CTXmlReader&) override
    {
        return name == L"Member" ? &m_member : nullptr;
    }
    int OnReadXmlFinish(const std::wstring& name, CXmlDataNode* child, CTXmlReader& reader) override
    {
        if (name == L"Member")
            return -1;
        if (name == L"Drop")
            return 0;
        return CKyvSession::OnReadXmlFinish(name, child, reader);
    }
    void ReadAttributes(CTXmlReader& reader) override
    {
        CKyvPersistence::ReadWindowPlacement(reader, m_placement);
        m_session.ReadWindowPlacement(reader);
        m_nColour = ReadColorRefAttribute(reader, L"Color", 0);
        ReadFontAttribute(reader, L"Font", m_font);
        m_dValue = ReadDoubleAttribute(reader, L"Value", 0.0);
        m_nId = ReadLongAttribute(reader, L"Id", 0);
    }

    CKyvPersistence::SWindowPlacement m_placement;
    CWndSession m_session;
    COLORREF m_nColour = 0;
    LOGFONTW m_font{};
    double m_dValue = 0.0;
    LONG m_nId = 0;
    CImageColorInfoSession m_member;
};

// A record written and read back writes the same text again once its numbers have settled.
template <class Record>
void CheckRoundTrip(CXmlDataNode& record)
{
    const std::wstring once = fuzz::ReadAndWriteXml<Record>(fuzz::WrittenXml(record));
    const std::wstring twice = fuzz::ReadAndWriteXml<Record>(once);
    fuzz::Require(fuzz::ReadAndWriteXml<Record>(twice) == twice, "an image record reads back what it wrote");
}

void CheckChildren(const CXmlDataNode& parent)
{
    for (CXmlDataNode* child : parent.GetChildren()) {
        fuzz::Require(child->GetParent() == &parent && child->GetRefCount() == 1, "a child holds one reference of its parent");
        if (auto* plot = dynamic_cast<CImage2DSettingsSession*>(child))
            CheckRoundTrip<CImage2DSettingsSession>(*plot);
        else if (auto* colour = dynamic_cast<CImageColorInfoSession*>(child))
            CheckRoundTrip<CImageColorInfoSession>(*colour);
        else if (auto* contrast = dynamic_cast<COrq3DContrastSession*>(child))
            CheckRoundTrip<COrq3DContrastSession>(*contrast);
        else
            CheckChildren(*child);
    }
}

// Every element of the window list, as the offline frame walks it.
void WalkWindowList(XmlReader& reader, int depth = 0)
{
    CTXmlReader& cursor = reader.GetCursor();
    if (depth > 64 || cursor.SetFirstChild() == 0)
        return;
    do {
        if (cursor.GetDomNodeType() != CTXmlReader::kElement)
            continue;
        reader.getAttribute(L"Name");
        reader.getAttribute(L"PageID");
        WINDOWPLACEMENT wp{};
        CWindowPlacement::ReadWindowPlacement(reader, wp);
        fuzz::Require(wp.length == sizeof(WINDOWPLACEMENT), "a placement read has its length");
        WalkWindowList(reader, depth + 1);
    } while (cursor.Next() == 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    fuzz::ClearScratchFolder();
    const std::wstring path = fuzz::WriteScratchFile("records.xml", {data, size}).wstring();
    {
        CTXmlReader reader;
        if (reader.Open(path.c_str()) == 1 && reader.SetFirstChild() == 1) {
            while (reader.GetDomNodeType() != CTXmlReader::kElement && reader.Next() == 1)
                ;
            if (reader.GetDomNodeType() == CTXmlReader::kElement) {
                CFuzzSession session;
                session.ReadXml(reader);
                fuzz::Require(session.m_member.GetRefCount() == 0, "a member record is never a child");
                CheckChildren(session);
            }
        }
    }
    {
        XmlReader fromFile(path, false);
        fuzz::Require((fromFile.GetErrorCode() == 0) == fromFile.HasCurrentNode(), "a document without error has a cursor");
        if (fromFile.HasCurrentNode())
            WalkWindowList(fromFile);
    }
    {
        // As text: one character per byte, so the seeds stay XML.
        std::wstring text(reinterpret_cast<const char*>(data), reinterpret_cast<const char*>(data) + size);
        for (wchar_t& c : text)
            c = static_cast<wchar_t>(static_cast<unsigned char>(c));
        XmlReader fromText(text, true);
        if (fromText.HasCurrentNode())
            WalkWindowList(fromText);
    }
    return 0;
}
