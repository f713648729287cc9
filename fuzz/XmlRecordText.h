#pragma once
// What the targets of XML records share: a record written to memory text, and that text read
// back into a fresh record and written again, so a target can check that what it read writes
// text that reads back to itself.

#include <string>

#include "fuzz/XmlFirstElement.h"
#include "orvane/foundation/XmlDataNode.h"
#include "ovik/TXmlReader.h"
#include "ovik/TXmlWriter.h"

namespace fuzz {

inline std::wstring WrittenXml(CXmlDataNode& record)
{
    CTXmlWriter writer(1, 63, false);
    record.WriteXml(writer);
    return writer.GetXml();
}

// The text read into a new Record from its first element, then written again.
template <class Record>
std::wstring ReadAndWriteXml(std::wstring text)
{
    CTXmlReader reader;
    reader.Open(text.data());
    Record record;
    if (FirstElement(reader))
        record.ReadXml(reader);
    return WrittenXml(record);
}

}  // namespace fuzz
