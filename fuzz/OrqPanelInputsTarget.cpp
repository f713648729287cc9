// What the analysis frame reads from outside before it trusts it: a file offered as a session
// (only an XML document whose root is "OrqSession" is one), the window records of a session
// file as its reader makes them (read, then written again), and the process status text the
// memory pane is fed from. Graph window records read their image links as the running frame does.

#include <string>
#include <string_view>

#include "fuzz/FuzzSupport.h"
#include "orvane/analysis/ImageGraphLink.h"
#include "orvane/analysis/ProcessMemoryMonitor.h"
#include "orvane/frames/OrqTracelSessions.h"
#include "orvane/image/OrqWrapper.h"
#include "ovik/TXmlReader.h"
#include "ovik/TXmlWriter.h"

namespace {

void ReadSessionRecords(const std::wstring& path)
{
    CTXmlReader reader;
    if (reader.Open(path.c_str()) != 1)
        return;
    void* document = reader.GetCurrentNode();
    if (!reader.SetFirstChild() || reader.GetCurrentNode() == document)
        return;
    std::wstring name;
    do {
        if (reader.GetDomNodeType() != CTXmlReader::kElement)
            continue;
        reader.GetNodeName(name);
        if (name != L"OrqSession" || !reader.SetFirstChild())
            continue;
        do {
            if (reader.GetDomNodeType() != CTXmlReader::kElement)
                continue;
            reader.GetNodeName(name);
            CKyvDataNode* record = CreateOrqSessionRecord(name, reader);
            if (record == nullptr)
                continue;
            record->ReadXml(reader);
            CTXmlWriter writer(1, 0, false);
            record->WriteXml(writer);
            static_cast<void>(writer.GetXml());
            record->Release(0);
        } while (reader.Next());
        return;
    } while (reader.Next());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    static const bool linked = [] {
        COrqTracelWndSession::SetLinkFactory([](const std::wstring& name) -> CKyvDataNode* { return CImageGraphLink::CreateByElement(name); });
        return true;
    }();
    static_cast<void>(linked);
    fuzz::ClearScratchFolder();
    const auto path = fuzz::WriteScratchFile("input.xms", {data, size});
    static_cast<void>(COrqWrapper::IsSessionFile(path.wstring()));
    ReadSessionRecords(path.wstring());
    static_cast<void>(CProcStatusMemorySource::Parse(std::string_view(reinterpret_cast<const char*>(data), size)));
    return 0;
}
