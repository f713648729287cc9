#pragma once
// Writing model elements to memory and reading them back from text, for the descriptor tests.

#include <memory>
#include <string>

#include "kzo/model/ItemProfileFile.h"
#include "ovik/TXmlReader.h"
#include "ovik/TXmlWriter.h"

namespace kzo_test {

// A memory writer laid out as the profile files are.
inline std::unique_ptr<CTXmlWriter> MemoryWriter()
{
    auto writer = std::make_unique<CTXmlWriter>(1, 63, false);
    writer->SetLineSize(-1);
    return writer;
}

// A reader on the root element of the text.
inline std::unique_ptr<CTXmlReader> ReaderOnRoot(std::wstring text)
{
    auto reader = std::make_unique<CTXmlReader>();
    reader->Open(text.data());
    if (reader->SetFirstChild()) {
        while (reader->GetDomNodeType() != CTXmlReader::kElement && reader->Next()) {
        }
    }
    return reader;
}

// The XML a writer function produces through a profile-file context.
template <typename WriteFn>
std::wstring WrittenXml(WriteFn&& write)
{
    auto writer = MemoryWriter();
    CItemProfileFile file(nullptr, writer.get());
    write(file);
    return writer->GetXml();
}

}  // namespace kzo_test
