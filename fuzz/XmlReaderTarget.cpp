// The XML reader over narrow text, wide text and a file, each walked node by node with every
// typed attribute getter.

#include <string>

#include "fuzz/FuzzSupport.h"
#include "fuzz/XmlWalk.h"
#include "ovik/TXmlReader.h"

namespace {

void WalkAll(CTXmlReader& reader)
{
    if (reader.IsOpen() == 0)
        return;
    fuzz::CXmlWalk(reader).Walk();
    CTXmlReader copy(reader);   // a closed reader with the same names
    fuzz::CXmlWalk(copy).Walk();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const std::string narrow(reinterpret_cast<const char*>(data), size);
    {
        CTXmlReader reader;
        if (reader.Open(narrow.c_str()) == 1)
            WalkAll(reader);
    }
    {
        // Wide text as callers hand it over: one character per byte, so every seed stays XML.
        std::wstring wide(narrow.begin(), narrow.end());
        for (wchar_t& c : wide)
            c = static_cast<wchar_t>(static_cast<unsigned char>(c));
        CTXmlReader reader;
        reader.Open(wide.data());
        WalkAll(reader);
    }
    {
        fuzz::ClearScratchFolder();
        const std::wstring path = fuzz::WriteScratchFile("input.xml", {data, size}).wstring();
        CTXmlReader reader;
        if (reader.Open(path.c_str()) == 1)
            WalkAll(reader);
    }
    return 0;
}
