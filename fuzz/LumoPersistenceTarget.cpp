// The main program's preference nodes ("Application" with its "MainWindow", "DockManager",
// "StatusBar", "RibbonControl"; "LUMOORQ") as a persistence document gives them: nothing crashes,
// and what is read writes text that reads back to the same text.

#include <string>

#include "app/LumoPersistence.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/XmlRecordText.h"
#include "ovik/TXmlReader.h"
#include "ovik/TXmlWriter.h"

namespace {

using fuzz::FirstElement;

template <typename Node>
std::wstring Written(Node& node)
{
    CTXmlWriter writer;
    writer.Open();
    node.WriteXml(writer);
    return writer.GetXml();
}

template <typename Node>
void ReadInto(Node& node, CTXmlReader& reader)
{
    if (FirstElement(reader))
        node.ReadXml(reader);
}

template <typename Node>
void CheckRoundTrip(const std::wstring& path)
{
    Node first;
    {
        CTXmlReader reader;
        if (reader.Open(path.c_str()) != 1)
            return;
        ReadInto(first, reader);
    }
    std::wstring text = Written(first);
    Node second;
    CTXmlReader reader;
    fuzz::Require(reader.Open(text.data()) == 1, "a written preference node parses");
    ReadInto(second, reader);
    fuzz::Require(Written(second) == text, "a preference node reads back to the text it wrote");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    fuzz::ClearScratchFolder();
    const std::wstring path = fuzz::WriteScratchFile("persistence.xml", {data, size}).wstring();
    CheckRoundTrip<App::CLumoPrefPersistence>(path);
    CheckRoundTrip<App::CLumoOrqPersistence>(path);
    return 0;
}
