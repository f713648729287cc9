#pragma once
// Puts an XML reader that just opened a document on its first element.

#include "ovik/TXmlReader.h"

namespace fuzz {

// Positions the reader on the first element of its document; false when it has none.
inline bool FirstElement(CTXmlReader& reader)
{
    if (reader.SetFirstChild() != 1)
        return false;
    while (reader.GetDomNodeType() != CTXmlReader::kElement)
        if (reader.Next() != 1)
            return false;
    return true;
}

}  // namespace fuzz
